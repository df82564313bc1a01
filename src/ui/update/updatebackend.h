#pragma once

#include "host/update/updater.h"

#include <functional>
#include <memory>
#include <vector>

namespace tavelo {

// What the update state holders ask of the platform: a check of the release feed, a download
// and install with progress events, and a relaunch. The window uses the host's updater; tests
// put a stand-in in its place.
class UpdateBackend
{
public:
    virtual ~UpdateBackend() = default;
    // False when the build has no feed address or key: nothing is ever checked.
    virtual bool isConfigured() const = 0;
    virtual void check(std::function<void(Updater::CheckResult)> done) = 0;
    virtual void downloadAndInstall(const AvailableUpdate &update,
                                    std::function<void(const DownloadEvent &)> progress,
                                    std::function<void(Result<Ok>)> done)
        = 0;
    virtual void relaunch() = 0;
};

// The host's updater with the build's settings. The banner and the settings dialog may both
// ask to install: the second request joins the download already running instead of starting
// another one over the same files. Relaunching ends this run through
// `requestQuit` (the window's close, so unsaved changes are asked about first) and starts the
// installed program once this run has really ended.
class HostUpdateBackend : public UpdateBackend
{
public:
    HostUpdateBackend(UpdaterConfig config, std::function<void()> requestQuit);
    ~HostUpdateBackend() override;

    bool isConfigured() const override;
    void check(std::function<void(Updater::CheckResult)> done) override;
    void downloadAndInstall(const AvailableUpdate &update,
                            std::function<void(const DownloadEvent &)> progress,
                            std::function<void(Result<Ok>)> done) override;
    void relaunch() override;

private:
    struct Listener
    {
        std::function<void(const DownloadEvent &)> progress;
        std::function<void(Result<Ok>)> done;
    };
    // The install under way: who waits for it and what it has reported so far.
    struct InFlight
    {
        std::vector<Listener> listeners;
        bool started = false;
        std::optional<qint64> contentLength;
        qint64 received = 0;
    };

    std::unique_ptr<Updater> m_updater;
    std::shared_ptr<InFlight> m_inFlight;
    std::function<void()> m_requestQuit;
    bool m_relaunchArmed = false;
    bool m_quitPending = false;
};

} // namespace tavelo
