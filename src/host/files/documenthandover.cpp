#include "documenthandover.h"
#include "core/text/utf8.h"

#include <QTimer>

namespace tavelo {

DocumentHandover::DocumentHandover(QObject *parent)
    : QObject(parent)
{
}

bool DocumentHandover::isOrgPath(const QString &path)
{
    return path.size() >= 4 && path.endsWith(QLatin1String(".org"), Qt::CaseSensitive);
}

QString DocumentHandover::firstOrgArgument(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (isOrgPath(arguments.at(i)))
            return arguments.at(i);
    }
    return QString();
}

QString DocumentHandover::pathFromOpenedUrl(const QString &urlText)
{
    static const QLatin1String prefix("file://");
    if (urlText.size() <= 6 || !urlText.startsWith(prefix))
        return urlText;
    QStringView rest(urlText);
    while (rest.startsWith(prefix))
        rest = rest.mid(prefix.size());
    const QByteArray decoded = QByteArray::fromPercentEncoding(rest.toUtf8());
    return isValidUtf8(decoded) ? QString::fromUtf8(decoded) : QString();
}

void DocumentHandover::handOverArguments(const QStringList &arguments)
{
    const QString path = firstOrgArgument(arguments);
    if (!path.isEmpty())
        sendLater(path, 0);
}

void DocumentHandover::handOverUrls(const QList<QUrl> &urls, int delayMs)
{
    for (const QUrl &url : urls)
        handOverUrlText(url.toString(QUrl::FullyEncoded), delayMs);
}

void DocumentHandover::handOverUrlText(const QString &urlText, int delayMs)
{
    const QString path = pathFromOpenedUrl(urlText);
    if (isOrgPath(path))
        sendLater(path, delayMs);
}

void DocumentHandover::sendLater(const QString &path, int delayMs)
{
    // A timer on the event loop does what a sleeping thread would, without a thread.
    QTimer::singleShot(delayMs, this, [this, path] { Q_EMIT openFile(path); });
}

} // namespace tavelo
