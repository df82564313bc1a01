/*
 * Checks the release feed for a newer version, then downloads, verifies and installs it. check()
 * fetches and parses the manifest, compares its version with the running one, and returns the
 * first of the configured targets that the feed lists. downloadAndInstall() streams that package
 * to a temporary file under a size limit, an overall deadline, a minimum rate and a stall
 * time-out. On a worker thread it then checks the minisign signature and the release and target
 * the signature is bound to, and installs. All the download lambdas share one Download record
 * through a shared_ptr. Final answers are queued onto the Updater's thread.
 */
#include "updater.h"
#include "core/i18n/catalog.h"
#include "host/net/httpget.h"
#include "minisign.h"

#include <QFutureWatcher>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QTemporaryFile>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace tavelo {

namespace {

QString notConfigured()
{
    return text("updateError.notConfigured");
}

QString megabytes(qint64 bytes)
{
    // Integer division rounds down: 1,572,864 bytes shows as "1".
    return QString::number(bytes / (1024 * 1024));
}

// A signature is good for one release on one target only: its trusted comment, which the
// signature covers, reads "tavelo <version> <target>". A package signed for an older release,
// or for another machine, is refused even though the signature itself is genuine.
Result<Ok> checkSignedFor(const MinisignSignature &signature, const QString &version,
                          const QString &target)
{
    // Example: "tavelo 1.4.0 linux-x86_64-appimage" gives three words; any further words are
    // ignored.
    const QStringList words
        = QString::fromUtf8(signature.trustedComment).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Comparing words[1] with itself is empty only when it does not parse, so this is the check
    // that it is a version.
    if (words.size() < 3 || words[0] != QLatin1String("tavelo")
        || !compareVersions(words[1], words[1]))
        return Result<Ok>::failure(text("updateError.unboundComment"));
    // Versions are compared as versions, so a signed "v1.4.0" matches an offered "1.4.0".
    if (compareVersions(words[1], version) != 0)
        return Result<Ok>::failure(
            text("updateError.wrongVersion",
                 {{QStringLiteral("signed"), words[1]}, {QStringLiteral("offered"), version}}));
    // The target must match exactly, suffix included.
    if (words[2] != target)
        return Result<Ok>::failure(
            text("updateError.wrongTarget",
                 {{QStringLiteral("signed"), words[2]}, {QStringLiteral("target"), target}}));
    return Ok{};
}

// Verification and installation read and write the whole package: off the interface thread.
// Empty when the package verified, was signed for this offer and is installed; otherwise why
// not.
QString verifyAndInstall(const QString &packagePath, const QByteArray &signatureText,
                         const QString &publicKey, const QString &version, const QString &target,
                         const InstallTarget &install)
{
    // Each check runs before the next, and installPackage is reached only after all of them pass.
    // Runs on a QtConcurrent worker thread.
    const auto key = MinisignPublicKey::parse(publicKey);
    if (!key)
        return key.error();
    const auto signature = MinisignSignature::parse(signatureText);
    if (!signature)
        return signature.error();
    if (auto verified = verifyMinisignFile(packagePath, signature.value(), key.value()); !verified)
        return verified.error();
    if (auto bound = checkSignedFor(signature.value(), version, target); !bound)
        return bound.error();
    const auto installed = installPackage(packagePath, install);
    return installed ? QString() : installed.error();
}

// One download in flight: the reply, the file it fills and the callbacks.
struct Download
{
    // Holds the downloaded package; it is reset, deleting the temporary file, once installation
    // has finished.
    std::unique_ptr<QTemporaryFile> file;
    std::function<void(const DownloadEvent &)> progress;
    std::function<void(Result<Ok>)> done;
    // started and finished, each set through std::exchange, make the Started event and the final
    // callback happen at most once.
    bool started = false;
    bool finished = false;
    // The first failure reason; once it is set, the reply is being aborted and later reasons are
    // dropped.
    QString failure;
    qint64 received = 0;
    // The received count at the previous rate tick.
    qint64 receivedAtWindowStart = 0;

    void start(std::optional<qint64> length)
    {
        if (std::exchange(started, true))
            return;
        DownloadEvent e;
        e.kind = DownloadEvent::Kind::Started;
        e.contentLength = length;
        progress(e);
    }
    void finish(Result<Ok> outcome)
    {
        if (std::exchange(finished, true))
            return;
        done(std::move(outcome));
    }
};

} // namespace

Updater::Updater(UpdaterConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
}

// Compile-time setting; without it the URL is empty and isConfigured fails.
QUrl Updater::builtFeedUrl()
{
#ifdef TAVELO_UPDATE_FEED_URL
    return QUrl(QStringLiteral(TAVELO_UPDATE_FEED_URL), QUrl::StrictMode);
#else
    return {};
#endif
}

QString Updater::builtPublicKey()
{
#ifdef TAVELO_UPDATE_PUBKEY
    return QStringLiteral(TAVELO_UPDATE_PUBKEY);
#else
    return {};
#endif
}

UpdaterConfig Updater::builtConfig(const QString &currentVersion)
{
    UpdaterConfig config;
    config.feedUrl = builtFeedUrl();
    config.publicKey = builtPublicKey();
    config.currentVersion = currentVersion;
    config.install = InstallTarget::forThisProcess();
    // The targets follow from how this process is installed, most specific first.
    config.targets = updateTargets(config.install.feedKind());
    return config;
}

// Needs an absolute, valid feed URL and a public key that parses.
bool Updater::isConfigured(const UpdaterConfig &config)
{
    return config.feedUrl.isValid() && !config.feedUrl.isRelative()
           && MinisignPublicKey::parse(config.publicKey).ok();
}

void Updater::check(std::function<void(CheckResult)> done)
{
    auto finish = [this, done](CheckResult result) {
        // Always answer from the event loop, also for failures known at once.
        QMetaObject::invokeMethod(
            this, [done, result] { done(result); }, Qt::QueuedConnection);
    };
    // Even this immediate failure is delivered through the queued call in `finish`.
    if (!isConfigured()) {
        finish(CheckResult::failure(notConfigured()));
        return;
    }
    // httpGet limits the body to maxManifestBytes, and `this` as context ties the callback to the
    // Updater's lifetime.
    httpGet(
        m_network, m_config.feedUrl, m_config.checkTimeoutMs,
        [this, done](HttpGetResult reply) {
            using R = CheckResult;
            if (reply.tooLarge) {
                // The limit is shown in KiB.
                done(R::failure(text("updateError.manifestTooLarge",
                                     {{QStringLiteral("limit"),
                                       QString::number(m_config.maxManifestBytes / 1024)}})));
                return;
            }
            if (!reply.answered()) {
                done(R::failure(text("updateError.feedUnreachable",
                                     {{QStringLiteral("reason"), reply.failure}})));
                return;
            }
            // 204 No Content means there is no release to offer.
            if (*reply.status == 204) {
                done(std::optional<AvailableUpdate>());
                return;
            }
            if (!reply.succeeded()) {
                done(
                    R::failure(text("updateError.feedStatus",
                                    {{QStringLiteral("status"), QString::number(*reply.status)}})));
                return;
            }
            const auto manifest = UpdateManifest::parse(reply.body);
            if (!manifest) {
                done(R::failure(manifest.error()));
                return;
            }
            // Example: feed "1.5.0" against current "1.4.2" gives 1, an update. Since parse
            // already validated the feed's version, an empty result means the current version does
            // not parse.
            const auto order = compareVersions(manifest->version, m_config.currentVersion);
            if (!order) {
                done(R::failure(text("updateError.versionNotComparable",
                                     {{QStringLiteral("version"), m_config.currentVersion}})));
                return;
            }
            if (*order <= 0) {
                done(std::optional<AvailableUpdate>());
                return;
            }
            // The first listed target found decides the answer. A broken entry for it is reported
            // as a failure instead of falling back to a less specific target.
            for (const QString &target : m_config.targets) {
                const auto it = manifest->platforms.constFind(target);
                if (it == manifest->platforms.cend())
                    continue;
                const QHash<QString, QString> vars{{QStringLiteral("target"), target}};
                if (!it->url.isValid() || it->url.isRelative() || it->url.scheme().isEmpty())
                    done(R::failure(text("updateError.noPackageAddress", vars)));
                else if (it->signature.trimmed().isEmpty())
                    done(R::failure(text("updateError.noSignature", vars)));
                else if (it->size && *it->size > m_config.maxPackageBytes)
                    done(R::failure(
                        text("updateError.packageTooLarge",
                             {{QStringLiteral("limit"), megabytes(m_config.maxPackageBytes)}})));
                else
                    done(std::optional<AvailableUpdate>(AvailableUpdate{
                        manifest->version, manifest->notes, manifest->pubDate, target, *it}));
                return;
            }
            // A release that has no package for this machine is not an update for it.
            done(std::optional<AvailableUpdate>());
        },
        this, m_config.maxManifestBytes);
}

void Updater::downloadAndInstall(const AvailableUpdate &update,
                                 std::function<void(const DownloadEvent &)> progress,
                                 std::function<void(Result<Ok>)> done)
{
    auto job = std::make_shared<Download>();
    job->progress = std::move(progress);
    // Results are queued onto this object's thread, whichever thread produced them.
    job->done = [this, done = std::move(done)](Result<Ok> r) {
        QMetaObject::invokeMethod(
            this, [done, r] { done(r); }, Qt::QueuedConnection);
    };
    if (!isConfigured()) {
        job->finish(Result<Ok>::failure(notConfigured()));
        return;
    }
    // Streamed to a file only this user can read, never held in memory; checked from there.
    job->file = std::make_unique<QTemporaryFile>();
    if (!job->file->open()) {
        job->finish(Result<Ok>::failure(text(
            "updateError.storeFailed", {{QStringLiteral("reason"), job->file->errorString()}})));
        return;
    }

    QNetworkRequest request(update.package.url);
    // Redirects are followed except to a less secure scheme. Cookies are neither sent nor stored
    // automatically. The transfer time-out aborts when no data arrives for stallTimeoutMs.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(m_config.stallTimeoutMs);
    QNetworkReply *reply = m_network.get(request);

    const qint64 limit = m_config.maxPackageBytes;
    const QString tooLarge
        = text("updateError.packageTooLarge", {{QStringLiteral("limit"), megabytes(limit)}});
    // Failing ends the download at once; the reply's own end then reports the failure.
    auto fail = [reply, job](const QString &why) {
        if (!job->failure.isEmpty())
            return;
        job->failure = why;
        // Not from inside the reply's own signal.
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    // Parented to the reply, so the timer goes away with it. It bounds the whole download.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    // Minutes are shown as at least 1, so 90,000 ms shows as "1".
    connect(deadline, &QTimer::timeout, reply, [fail, ms = m_config.downloadDeadlineMs] {
        fail(text("updateError.downloadDeadline",
                  {{QStringLiteral("minutes"), QString::number(std::max(1, ms / 60000))}}));
    });
    deadline->start(m_config.downloadDeadlineMs);
    auto *rate = new QTimer(reply);
    // On each tick, the bytes received since the previous tick must reach minRate times the
    // window. Example: a 10,000 ms window at 10,240 B/s needs 102,400 bytes. The first window also
    // counts the connection time.
    connect(rate, &QTimer::timeout, reply,
            [fail, job, window = m_config.rateWindowMs, minRate = m_config.minBytesPerSecond] {
                const qint64 moved
                    = job->received - std::exchange(job->receivedAtWindowStart, job->received);
                if (moved * 1000 < minRate * window)
                    fail(text("updateError.downloadTooSlow",
                              {{QStringLiteral("rate"), QString::number(minRate / 1024)}}));
            });
    rate->start(m_config.rateWindowMs);

    // A reply without an HTTP status counts as fine; otherwise only 2xx does.
    auto statusOk = [reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return !status.isValid() || (status.toInt() >= 200 && status.toInt() < 300);
    };
    connect(reply, &QNetworkReply::metaDataChanged, this,
            [reply, job, statusOk, fail, limit, tooLarge] {
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                // Metadata also arrives for redirect responses, which are skipped so that a 3xx is
                // not taken as a failure.
                if (!status.isValid()
                    || reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
                    return;
                if (!statusOk()) {
                    fail(text("updateError.downloadStatus",
                              {{QStringLiteral("status"), QString::number(status.toInt())}}));
                    return;
                }
                const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                // An announced Content-Length over the limit aborts before any body is read.
                if (length.isValid() && length.toLongLong() > limit) {
                    fail(tooLarge);
                    return;
                }
                job->start(length.isValid() ? std::optional<qint64>(length.toLongLong())
                                            : std::nullopt);
            });
    connect(reply, &QNetworkReply::readyRead, this, [reply, job, statusOk, fail, limit, tooLarge] {
        // The body of a non-2xx reply is never written to the file.
        if (!job->failure.isEmpty() || !statusOk())
            return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        // The count grows before writing, so a chunk that crosses the limit never reaches the
        // file.
        job->received += chunk.size();
        if (job->received > limit) {
            fail(tooLarge);
            return;
        }
        // Covers servers whose headers never triggered Started.
        job->start(std::nullopt);
        if (job->file->write(chunk) != chunk.size()) {
            fail(text("updateError.storeFailed",
                      {{QStringLiteral("reason"), job->file->errorString()}}));
            return;
        }
        DownloadEvent e;
        e.kind = DownloadEvent::Kind::Progress;
        e.chunkLength = chunk.size();
        job->progress(e);
    });
    // Runs for aborted replies too; deleteLater keeps `reply` usable through the rest of this
    // handler.
    connect(reply, &QNetworkReply::finished, this, [this, reply, job, statusOk, update] {
        reply->deleteLater();
        const auto error = reply->error();
        // Cancelled by nobody but the transfer time-out: nothing arrived for too long.
        if (job->failure.isEmpty()
            && (error == QNetworkReply::OperationCanceledError
                || error == QNetworkReply::TimeoutError))
            job->failure = text(
                "updateError.downloadTimedOut",
                {{QStringLiteral("seconds"), QString::number(m_config.stallTimeoutMs / 1000)}});
        if (job->failure.isEmpty() && error != QNetworkReply::NoError)
            job->failure = text("updateError.downloadFailed",
                                {{QStringLiteral("reason"), reply->errorString()}});
        // Catches a non-2xx status that came without any network error.
        if (job->failure.isEmpty() && !statusOk())
            job->failure = text("updateError.downloadFailed",
                                {{QStringLiteral("reason"), reply->errorString()}});
        // Flushing makes every byte visible to the worker, which reopens the file by name.
        if (job->failure.isEmpty() && !job->file->flush())
            job->failure = text("updateError.storeFailed",
                                {{QStringLiteral("reason"), job->file->errorString()}});
        if (!job->failure.isEmpty()) {
            job->finish(Result<Ok>::failure(job->failure));
            return;
        }
        // Started always comes before Finished, even for an empty body.
        job->start(std::nullopt);
        DownloadEvent e;
        e.kind = DownloadEvent::Kind::Finished;
        job->progress(e);

        // Parented to this; an empty result string means the package was verified and installed.
        auto *watcher = new QFutureWatcher<QString>(this);
        connect(watcher, &QFutureWatcher<QString>::finished, this, [watcher, job] {
            watcher->deleteLater();
            const QString error = watcher->result();
            job->finish(error.isEmpty() ? Result<Ok>(Ok{}) : Result<Ok>::failure(error));
            job->file.reset();
        });
        // QtConcurrent::run copies its arguments, so the worker does not depend on `update` or
        // m_config staying unchanged.
        watcher->setFuture(QtConcurrent::run(verifyAndInstall, job->file->fileName(),
                                             update.package.signature, m_config.publicKey,
                                             update.version, update.target, m_config.install));
    });
}

bool Updater::startRelaunched(const InstallTarget &installed, const QStringList &arguments)
{
    // Starts the installed program detached, so it does not depend on this process.
    return QProcess::startDetached(installed.relaunchProgram(), arguments);
}

} // namespace tavelo
