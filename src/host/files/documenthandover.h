#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace tavelo {

// Hands documents named on the command line or opened through the operating system to the
// window as `openFile` signals. A document named on the command line arrives once the event loop
// runs (the window listens from its construction on); one opened through the operating system is
// delayed so that it arrives after the window has finished starting.
class DocumentHandover : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSystemOpenDelayMs = 1000;

    explicit DocumentHandover(QObject *parent = nullptr);

    // A path whose last four characters are exactly ".org".
    static bool isOrgPath(const QString &path);
    // The first argument after the program that is a .org path, or an empty text.
    static QString firstOrgArgument(const QStringList &arguments);
    // The path of a document the operating system opened: "file://" prefixes removed and the
    // rest percent-decoded (an empty text when that is not valid UTF-8); other texts unchanged.
    static QString pathFromOpenedUrl(const QString &urlText);

    // Sends the first .org argument once control returns to the event loop.
    void handOverArguments(const QStringList &arguments);
    // Sends every .org document among the URLs, each after kSystemOpenDelayMs.
    void handOverUrls(const QList<QUrl> &urls, int delayMs = kSystemOpenDelayMs);
    // The same for one URL already in text form.
    void handOverUrlText(const QString &urlText, int delayMs = kSystemOpenDelayMs);

Q_SIGNALS:
    void openFile(const QString &path);

private:
    void sendLater(const QString &path, int delayMs);
};

} // namespace tavelo
