#pragma once

#include <QTextDocument>
#include <QUrl>

#include <functional>

namespace tavelo {

// An assistant reply laid out from Markdown. A reply is text from outside the program, so it
// may show only text: raw HTML stays literal, and nothing it names is ever loaded — no image,
// no file, no address. Images show as a neutral placeholder of the same size whatever they
// name.
class ReplyDocument : public QTextDocument
{
    Q_OBJECT

public:
    explicit ReplyDocument(QObject *parent = nullptr);

    // Paragraphs, emphasis, inline code, lists, tables and strike-through; no HTML.
    void setReply(const QString &markdown);

    // Draws the reply's links in this colour.
    void setLinkColor(const QColor &color);

    // The link target under a point of the laid-out document, if any.
    QString linkAt(const QPointF &point) const;

    // What every image of a reply shows.
    static QImage placeholderImage();
    static QUrl placeholderUrl();

    // Only https addresses may be opened, and only by the user's click.
    static bool isOpenableLink(const QString &href);
    // Opens a link in the system browser when it may be opened; true when handed over.
    static bool openLink(const QString &href);
    // Replaces the system browser (tests); pass {} to restore.
    static void setLinkOpenerForTesting(std::function<void(const QUrl &)> opener);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    void neutraliseImages();
    void styleBlocks();
};

} // namespace tavelo
