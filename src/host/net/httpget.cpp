/*
 * Starts one GET and reports it at most once through `done` when the reply finishes. A single-shot
 * timer owned by the reply aborts it after timeoutMs, and optional size checks abort it once the
 * declared or received length passes maxBytes. Shared flags tell the finished handler which of
 * these ended the reply, so the failure text names the timeout or the size rather than a bare
 * abort. A context that is destroyed first suppresses the call.
 */
#include "httpget.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace tavelo {

void httpGet(QNetworkAccessManager &network, const QUrl &url, int timeoutMs,
             std::function<void(HttpGetResult)> done, QObject *context, qint64 maxBytes)
{
    QNetworkRequest request(url);
    // Redirects are followed only when they do not go from HTTPS to HTTP, up to 10; cookies and
    // credentials are neither loaded into the request nor saved from it automatically.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    request.setMaximumRedirectsAllowed(10);

    QNetworkReply *reply = network.get(request);
    auto timedOut = std::make_shared<bool>(false);
    // Parented to the reply, so the timer goes when the reply is deleted.
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    timer->start(timeoutMs);

    auto tooLarge = std::make_shared<bool>(false);
    // A negative maxBytes means no limit and installs no checks.
    if (maxBytes >= 0) {
        // Declared or received, a body over the limit is dropped before it is held in memory.
        auto check = [reply, tooLarge, maxBytes](qint64 received) {
            const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
            // A missing Content-Length converts to 0 and passes; metaDataChanged passes 0, so only
            // the header is judged there. With maxBytes 1000 and a declared 5000, the reply is
            // aborted as soon as the headers arrive. Once flagged, later progress queues no
            // further aborts.
            if (*tooLarge || (received <= maxBytes && declared.toLongLong() <= maxBytes))
                return;
            *tooLarge = true;
            // Queued, so the abort runs after the reply's current signal has been handled rather
            // than inside it.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [check] { check(0); });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [check](qint64 received, qint64) { check(received); });
    }

    QPointer<QObject> guard(context);
    // Kept apart from the guard so that no context at all always delivers, while a context
    // destroyed before the end suppresses `done`.
    const bool hasContext = context != nullptr;
    QObject::connect(
        reply, &QNetworkReply::finished, reply,
        [reply, timedOut, tooLarge, maxBytes, timeoutMs, guard, hasContext,
         done = std::move(done)] {
            // The reply and its timer are freed after this handler returns, whichever way it
            // leaves.
            reply->deleteLater();
            if (hasContext && !guard)
                return;
            HttpGetResult result;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // The size flag is tested before the timeout, since both end the reply through abort.
            if (*tooLarge) {
                result.tooLarge = true;
                result.failure = QStringLiteral("the answer is longer than %1 bytes").arg(maxBytes);
            } else if (*timedOut) {
                result.failure = QStringLiteral("timed out after %1 ms").arg(timeoutMs);
            } else if (status.isValid()) {
                result.status = status.toInt();
                result.body = reply->readAll();
            } else {
                result.failure = reply->errorString();
                if (result.failure.isEmpty())
                    result.failure = QStringLiteral("no response");
            }
            done(std::move(result));
        });
}

} // namespace tavelo
