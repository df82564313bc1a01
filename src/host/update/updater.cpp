#include "updater.h"
#include "host/net/httpget.h"
#include "minisign.h"

#include <QFutureWatcher>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace tavelo {

namespace {

QString notConfigured()
{
    return QStringLiteral("checking for updates is not set up in this build");
}

// Verification and installation read and write the whole package: off the interface thread.
// Empty when the package verified and is installed; otherwise why not.
QString verifyAndInstall(const QString &packagePath, const QByteArray &signatureText,
                         const QString &publicKey, const InstallTarget &target)
{
    const auto key = MinisignPublicKey::parse(publicKey);
    if (!key)
        return key.error();
    const auto signature = MinisignSignature::parse(signatureText);
    if (!signature)
        return signature.error();
    if (auto verified = verifyMinisignFile(packagePath, signature.value(), key.value()); !verified)
        return verified.error();
    const auto installed = installPackage(packagePath, target);
    return installed ? QString() : installed.error();
}

// One download in flight: the reply, the file it fills and the callbacks.
struct Download
{
    std::unique_ptr<QTemporaryFile> file;
    std::function<void(const DownloadEvent &)> progress;
    std::function<void(Result<Ok>)> done;
    bool started = false;
    bool finished = false;
    QString failure;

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
    config.targets = updateTargets(config.install.feedKind());
    return config;
}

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
    if (!isConfigured()) {
        finish(CheckResult::failure(notConfigured()));
        return;
    }
    httpGet(
        m_network, m_config.feedUrl, m_config.checkTimeoutMs,
        [this, done](HttpGetResult reply) {
            using R = CheckResult;
            if (!reply.answered()) {
                done(R::failure(QStringLiteral("the release feed could not be reached: %1")
                                    .arg(reply.failure)));
                return;
            }
            if (*reply.status == 204) {
                done(std::optional<AvailableUpdate>());
                return;
            }
            if (!reply.succeeded()) {
                done(R::failure(
                    QStringLiteral("the release feed answered with status %1").arg(*reply.status)));
                return;
            }
            const auto manifest = UpdateManifest::parse(reply.body);
            if (!manifest) {
                done(R::failure(manifest.error()));
                return;
            }
            const auto order = compareVersions(manifest->version, m_config.currentVersion);
            if (!order) {
                done(R::failure(QStringLiteral("the running version \"%1\" cannot be compared")
                                    .arg(m_config.currentVersion)));
                return;
            }
            if (*order <= 0) {
                done(std::optional<AvailableUpdate>());
                return;
            }
            for (const QString &target : m_config.targets) {
                const auto it = manifest->platforms.constFind(target);
                if (it == manifest->platforms.cend())
                    continue;
                if (!it->url.isValid() || it->url.isRelative() || it->url.scheme().isEmpty())
                    done(R::failure(
                        QStringLiteral("the release feed gives no valid package address for %1")
                            .arg(target)));
                else if (it->signature.trimmed().isEmpty())
                    done(R::failure(
                        QStringLiteral("the release feed gives no signature for %1's package")
                            .arg(target)));
                else
                    done(std::optional<AvailableUpdate>(AvailableUpdate{
                        manifest->version, manifest->notes, manifest->pubDate, target, *it}));
                return;
            }
            // A release that has no package for this machine is not an update for it.
            done(std::optional<AvailableUpdate>());
        },
        this);
}

void Updater::downloadAndInstall(const AvailableUpdate &update,
                                 std::function<void(const DownloadEvent &)> progress,
                                 std::function<void(Result<Ok>)> done)
{
    auto job = std::make_shared<Download>();
    job->progress = std::move(progress);
    job->done = [this, done = std::move(done)](Result<Ok> r) {
        QMetaObject::invokeMethod(
            this, [done, r] { done(r); }, Qt::QueuedConnection);
    };
    if (!isConfigured()) {
        job->finish(Result<Ok>::failure(notConfigured()));
        return;
    }
    job->file = std::make_unique<QTemporaryFile>();
    if (!job->file->open()) {
        job->finish(Result<Ok>::failure(
            QStringLiteral("the update could not be stored: %1").arg(job->file->errorString())));
        return;
    }

    QNetworkRequest request(update.package.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(m_config.stallTimeoutMs);
    QNetworkReply *reply = m_network.get(request);

    auto statusOk = [reply] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return !status.isValid() || (status.toInt() >= 200 && status.toInt() < 300);
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, job, statusOk] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()
            || reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
            return;
        if (!statusOk()) {
            job->failure = QStringLiteral("the update package could not be downloaded: the server "
                                          "answered with status %1")
                               .arg(status.toInt());
            // Not from inside the reply's own signal.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        job->start(length.isValid() ? std::optional<qint64>(length.toLongLong()) : std::nullopt);
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, job, statusOk] {
        if (!job->failure.isEmpty() || !statusOk())
            return;
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        job->start(std::nullopt);
        if (job->file->write(chunk) != chunk.size()) {
            job->failure = QStringLiteral("the update could not be stored: %1")
                               .arg(job->file->errorString());
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        DownloadEvent e;
        e.kind = DownloadEvent::Kind::Progress;
        e.chunkLength = chunk.size();
        job->progress(e);
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, job, statusOk, signature = update.package.signature] {
                reply->deleteLater();
                if (job->failure.isEmpty() && reply->error() != QNetworkReply::NoError)
                    job->failure = QStringLiteral("the update package could not be downloaded: %1")
                                       .arg(reply->errorString());
                if (job->failure.isEmpty() && !statusOk())
                    job->failure = QStringLiteral("the update package could not be downloaded");
                if (job->failure.isEmpty() && !job->file->flush())
                    job->failure = QStringLiteral("the update could not be stored: %1")
                                       .arg(job->file->errorString());
                if (!job->failure.isEmpty()) {
                    job->finish(Result<Ok>::failure(job->failure));
                    return;
                }
                job->start(std::nullopt);
                DownloadEvent e;
                e.kind = DownloadEvent::Kind::Finished;
                job->progress(e);

                auto *watcher = new QFutureWatcher<QString>(this);
                connect(watcher, &QFutureWatcher<QString>::finished, this, [watcher, job] {
                    watcher->deleteLater();
                    const QString error = watcher->result();
                    job->finish(error.isEmpty() ? Result<Ok>(Ok{}) : Result<Ok>::failure(error));
                    job->file.reset();
                });
                watcher->setFuture(QtConcurrent::run(verifyAndInstall, job->file->fileName(),
                                                     signature, m_config.publicKey,
                                                     m_config.install));
            });
}

bool Updater::startRelaunched(const InstallTarget &installed, const QStringList &arguments)
{
    return QProcess::startDetached(installed.relaunchProgram(), arguments);
}

} // namespace tavelo
