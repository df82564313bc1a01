#pragma once

#include "core/result.h"
#include "packageinstaller.h"
#include "updatemanifest.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace tavelo {

struct UpdaterConfig
{
    QUrl feedUrl;
    QString publicKey;
    QString currentVersion;
    QStringList targets; // feed target names that fit this machine, most specific first
    InstallTarget install;
    int checkTimeoutMs = 30000;
    int stallTimeoutMs = 60000; // a download that receives nothing this long fails
    // Nothing larger is downloaded or kept: not a package, not the feed's manifest.
    qint64 maxPackageBytes = qint64(512) * 1024 * 1024;
    qint64 maxManifestBytes = qint64(1024) * 1024;
    // A download must end within the deadline, and move at least `minBytesPerSecond` over
    // each window of `rateWindowMs`: a server that trickles a byte now and then is dropped.
    int downloadDeadlineMs = 60 * 60 * 1000;
    int rateWindowMs = 60000;
    qint64 minBytesPerSecond = 4 * 1024;
};

// A newer release that the feed offers for this machine.
struct AvailableUpdate
{
    QString version;
    QString notes;
    QString pubDate;
    QString target;
    UpdatePackage package;
};

// Progress of a download: "Started" (with the length when the server gave one), one
// "Progress" per received chunk, then "Finished" once every byte is in.
struct DownloadEvent
{
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Started;
    std::optional<qint64> contentLength;
    std::optional<qint64> chunkLength;
};

// The self-updater: asks the release feed for a newer version, downloads its package, checks
// the package's minisign signature against the key built into the application, and only then
// installs it. Every failure comes back as a message; the installed application is never
// touched by a package that did not verify.
class Updater : public QObject
{
    Q_OBJECT

public:
    using CheckResult = Result<std::optional<AvailableUpdate>>;

    explicit Updater(UpdaterConfig config, QObject *parent = nullptr);

    // The feed address and key set when the application was built (empty when not set).
    static QUrl builtFeedUrl();
    static QString builtPublicKey();
    // The build's settings for this process, comparing against `currentVersion`.
    static UpdaterConfig builtConfig(const QString &currentVersion);
    // Both a feed address and a readable key: without them checking is off.
    static bool isConfigured(const UpdaterConfig &config);
    bool isConfigured() const { return isConfigured(m_config); }
    const UpdaterConfig &config() const { return m_config; }

    // `done` runs once, from the event loop: an update, nothing (up to date, answer 204, or no
    // package for this machine), or why the check failed.
    void check(std::function<void(CheckResult)> done);
    // Downloads, verifies and installs. `progress` sees the download's events; `done` runs
    // once with the outcome.
    void downloadAndInstall(const AvailableUpdate &update,
                            std::function<void(const DownloadEvent &)> progress,
                            std::function<void(Result<Ok>)> done);
    // Starts the installed program anew, detached from this process; false when it could not.
    static bool startRelaunched(const InstallTarget &installed, const QStringList &arguments = {});

private:
    UpdaterConfig m_config;
    QNetworkAccessManager m_network;
};

} // namespace tavelo
