#include "sheetsfetcher.h"

#include "core/io/importtext.h"
#include "core/io/rostersource.h"
#include "httpget.h"

#include <QTimer>

namespace tavelo {

SheetsFetcher::SheetsFetcher(QObject *parent)
    : QObject(parent)
{
}

void SheetsFetcher::fetch(const QString &linkText, std::function<void(Result<QString>)> done)
{
    const auto address = toSheetsCsvUrl(trimImportText(linkText));
    if (!address) {
        QTimer::singleShot(0, this, [done = std::move(done)] {
            done(Result<QString>::failure(QString::fromLatin1(kErrorKey)));
        });
        return;
    }
    QUrl url(*address);
    if (m_testBase.isValid()) {
        url.setScheme(m_testBase.scheme());
        url.setHost(m_testBase.host());
        url.setPort(m_testBase.port());
    }
    httpGet(
        m_network, url, m_timeoutMs,
        [done = std::move(done)](HttpGetResult result) {
            if (!result.succeeded()) {
                done(Result<QString>::failure(QString::fromLatin1(kErrorKey)));
                return;
            }
            done(decodeUtf8Text(result.body));
        },
        this);
}

} // namespace tavelo
