#include "templateservice.h"

#include "core/document/apperror.h"
#include "core/document/orgformat.h"
#include "httpget.h"

#include <QTimer>
#include <QtDebug>

namespace tavelo {

namespace {

void logFailure(ErrorKey key, const QString &context, const QString &error)
{
    const ErrorCodeEntry &entry = errorEntry(key);
    qWarning().noquote() << QLatin1Char('[') + QString::fromUtf8(entry.code) + QStringLiteral("] ")
                                + QString::fromUtf8(entry.message) + context + QLatin1Char(':')
                         << error;
}

std::optional<boost::json::value> parseBody(const QByteArray &body)
{
    auto parsed = parseJsonText(std::string_view(body.constData(), size_t(body.size())));
    if (!parsed)
        return std::nullopt;
    return std::move(parsed).value();
}

} // namespace

TemplateService::TemplateService(QObject *parent)
    : TemplateService(configuredBaseUrl(), parent)
{
}

TemplateService::TemplateService(const QUrl &baseUrl, QObject *parent)
    : QObject(parent)
    , m_baseUrl(baseUrl)
{
}

QUrl TemplateService::configuredBaseUrl()
{
#ifdef TAVELO_TEMPLATE_SERVICE_URL
    return QUrl(QString::fromUtf8(TAVELO_TEMPLATE_SERVICE_URL));
#else
    return QUrl();
#endif
}

QUrl TemplateService::address(const QString &fileName) const
{
    QString base = m_baseUrl.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QLatin1Char('/') + fileName, QUrl::StrictMode);
}

void TemplateService::fetchTemplateList(std::function<void(std::vector<OrgTemplateMeta>)> done)
{
    if (!isConfigured()) {
        QTimer::singleShot(0, this, [done = std::move(done)] { done(builtinTemplateMetas()); });
        return;
    }
    httpGet(
        m_network, address(QStringLiteral("index.json")), m_timeoutMs,
        [done = std::move(done)](HttpGetResult result) {
            if (result.answered() && !result.succeeded()) {
                done(builtinTemplateMetas());
                return;
            }
            QString error = result.failure;
            if (error.isEmpty()) {
                const auto json = parseBody(result.body);
                if (auto list = json ? templateListFromJson(*json) : std::nullopt) {
                    done(std::move(*list));
                    return;
                }
                error = QStringLiteral("the response holds no template list");
            }
            logFailure(ErrorKey::TMPL_001, QString(), error);
            done(builtinTemplateMetas());
        },
        this);
}

void TemplateService::fetchTemplate(const QString &id,
                                    std::function<void(std::optional<OrgTemplate>)> done)
{
    if (!isConfigured()) {
        QTimer::singleShot(0, this, [id, done = std::move(done)] { done(builtinTemplate(id)); });
        return;
    }
    // The id comes from the service's own list; encoded, it can only name a file in the base
    // folder.
    const QString fileName
        = QString::fromLatin1(QUrl::toPercentEncoding(id)) + QStringLiteral(".json");
    httpGet(
        m_network, address(fileName), m_timeoutMs,
        [id, done = std::move(done)](HttpGetResult result) {
            if (result.answered() && !result.succeeded()) {
                done(builtinTemplate(id));
                return;
            }
            QString error = result.failure;
            if (error.isEmpty()) {
                const auto json = parseBody(result.body);
                if (auto orgTemplate = json ? templateFromJson(*json) : std::nullopt) {
                    done(std::move(orgTemplate));
                    return;
                }
                error = QStringLiteral("the response is not a template");
            }
            logFailure(ErrorKey::TMPL_002, QStringLiteral(" (id=") + id + QLatin1Char(')'), error);
            done(builtinTemplate(id));
        },
        this);
}

} // namespace tavelo
