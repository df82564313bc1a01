#include "feedbackdelivery.h"
#include "feedbackmessage.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <cstring>
#include <memory>

namespace tavelo {

namespace {

bool isLoopbackHost(const QString &host)
{
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1")
           || host == QLatin1String("localhost");
}

// A request body that can be read once and never rewound. When a connection drops before the
// answer, Qt's HTTP layer sends the request again on its own by rewinding the body; a report
// that the webhook may already have posted would then appear twice. With this body that
// second send fails instead, and the user decides whether to send again.
class OnceOnlyBody : public QIODevice
{
public:
    OnceOnlyBody(QByteArray data, QObject *parent)
        : QIODevice(parent)
        , m_data(std::move(data))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    bool seek(qint64 pos) override
    {
        // Moving back over bytes already handed out would send them again.
        if (pos < m_offset)
            return false;
        m_offset = pos;
        return QIODevice::seek(pos);
    }
    bool reset() override { return seek(0); }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min(max, qint64(m_data.size()) - m_offset);
        if (n <= 0)
            return 0;
        std::memcpy(out, m_data.constData() + m_offset, size_t(n));
        m_offset += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_offset = 0;
};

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

    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    auto *once = new OnceOnlyBody(body, nullptr);
    QNetworkReply *reply = m_network->post(request, once);
    once->setParent(reply);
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
