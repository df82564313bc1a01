#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace tavelo {

// The outcome of one GET: an HTTP status when the server answered, the body, and the reason
// when the exchange failed before an answer (network error, time-out).
struct HttpGetResult
{
    std::optional<int> status;
    QByteArray body;
    QString failure;       // empty when the server answered
    bool tooLarge = false; // the answer was longer than allowed and was dropped (failure set)

    bool answered() const { return failure.isEmpty() && status.has_value(); }
    bool succeeded() const { return answered() && *status >= 200 && *status < 300; }
};

// One plain GET: redirects are followed (never from HTTPS down to HTTP), no cookies, no stored
// sign-in and no authentication prompts, aborted when the whole exchange takes longer than
// `timeoutMs`, or as soon as the body passes `maxBytes` (when not negative). `done` is called
// exactly once, from the event loop.
void httpGet(QNetworkAccessManager &network, const QUrl &url, int timeoutMs,
             std::function<void(HttpGetResult)> done, QObject *context = nullptr,
             qint64 maxBytes = -1);

} // namespace tavelo
