#include "feedbackdelivery.h"
#include "feedbackmessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace tavelo {

namespace {

bool isLoopbackHost(const QString &host)
{
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1")
           || host == QLatin1String("localhost");
}

} // namespace

FeedbackDelivery::Config FeedbackDelivery::buildConfig()
{
    Config config;
#ifdef TAVELO_FEEDBACK_WEBHOOK_URL
    const QUrl url(QStringLiteral(TAVELO_FEEDBACK_WEBHOOK_URL), QUrl::StrictMode);
    if (isUsableWebhook(url))
        config.webhookUrl = url;
#endif
    return config;
}

bool FeedbackDelivery::isUsableWebhook(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    // Reports may hold what the user typed and stack traces: they travel encrypted, except
    // to a server on this machine.
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

FeedbackDelivery::FeedbackDelivery(QObject *parent)
    : FeedbackDelivery(buildConfig(), parent)
{
}

FeedbackDelivery::FeedbackDelivery(Config config, QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
    setConfig(std::move(config));
}

FeedbackDelivery::~FeedbackDelivery() = default;

void FeedbackDelivery::setConfig(Config config)
{
    if (!isUsableWebhook(config.webhookUrl))
        config.webhookUrl = QUrl();
    m_config = std::move(config);
}

bool FeedbackDelivery::isConfigured() const
{
    return !m_config.webhookUrl.isEmpty();
}

QString FeedbackDelivery::notConfiguredError()
{
    return QStringLiteral("feedback sending is not configured in this build");
}

void FeedbackDelivery::send(const FeedbackReport &report, std::function<void(Result<Ok>)> done)
{
    if (!isConfigured()) {
        // Reported from the event loop like every other outcome.
        QTimer::singleShot(
            0, this, [done = std::move(done)] { done(Result<Ok>::failure(notConfiguredError())); });
        return;
    }
    // The task database sink is not built: it is switched off, and a switched-off sink never
    // counts as a delivery. The chat sink's outcome is therefore the outcome of the send.
    postToChat(report, std::move(done));
}

void FeedbackDelivery::postToChat(const FeedbackReport &report,
                                  std::function<void(Result<Ok>)> done)
{
    QNetworkRequest request(m_config.webhookUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // A redirect is not a delivery, and a POST must not silently become a GET elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    const QByteArray body
        = QJsonDocument(QJsonObject{{QStringLiteral("text"), feedbackChatMessage(report)}})
              .toJson(QJsonDocument::Compact);

    QNetworkReply *reply = m_network->post(request, body);
    auto timedOut = std::make_shared<bool>(false);
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    timer->start(m_config.timeoutMs);

    const int timeoutMs = m_config.timeoutMs;
    connect(reply, &QNetworkReply::finished, this,
            [reply, timedOut, timeoutMs, done = std::move(done)] {
                reply->deleteLater();
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                if (*timedOut) {
                    done(Result<Ok>::failure(
                        QStringLiteral("slack send error: no answer within %1 ms").arg(timeoutMs)));
                    return;
                }
                if (!status.isValid()) {
                    QString cause = reply->errorString();
                    if (cause.isEmpty())
                        cause = QStringLiteral("no answer");
                    done(Result<Ok>::failure(QStringLiteral("slack send error: ") + cause));
                    return;
                }
                const int code = status.toInt();
                if (code >= 200 && code <= 299) {
                    done(Ok{});
                    return;
                }
                const QString reason
                    = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
                QString text = QStringLiteral("slack returned ") + QString::number(code);
                if (!reason.isEmpty())
                    text += QLatin1Char(' ') + reason;
                done(Result<Ok>::failure(text));
            });
}

} // namespace tavelo
