#pragma once

#include "core/result.h"
#include "feedbackreport.h"

#include <QObject>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace tavelo {

// Delivers reports to the makers. The one sink built in is the chat channel's incoming
// webhook: the report as a chat message, POSTed as {"text": ...}. Its address is a build
// setting; without one, sending is not set up and every send fails at once.
//
// A report counts as sent only when a configured sink delivered it (an answer in 200-299):
// a sink that is switched off or has no address never turns a failed delivery into "sent".
class FeedbackDelivery : public QObject
{
    Q_OBJECT

public:
    struct Config
    {
        // Empty: not configured.
        QUrl webhookUrl;
        // A webhook that never answers fails after this long instead of keeping the user
        // waiting for ever.
        int timeoutMs = 30000;
    };

    // The address the build was configured with (TAVELO_FEEDBACK_WEBHOOK_URL); empty when it
    // was not set or is not an HTTPS address (plain HTTP is accepted for the local machine).
    static Config buildConfig();
    static bool isUsableWebhook(const QUrl &url);

    explicit FeedbackDelivery(QObject *parent = nullptr);
    FeedbackDelivery(Config config, QObject *parent = nullptr);
    ~FeedbackDelivery() override;

    const Config &config() const { return m_config; }
    void setConfig(Config config);
    // Whether any sink can deliver at all.
    bool isConfigured() const;

    // Sends `report` to every configured sink; `done` runs once, from the event loop, with
    // success when a sink delivered, otherwise with the sinks' errors joined by "; ".
    void send(const FeedbackReport &report, std::function<void(Result<Ok>)> done);

    // The error of a send while no sink is configured.
    static QString notConfiguredError();

private:
    void postToChat(const FeedbackReport &report, std::function<void(Result<Ok>)> done);

    Config m_config;
    QNetworkAccessManager *m_network;
};

} // namespace tavelo
