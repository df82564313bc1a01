#include "updatebackend.h"

#include <QCoreApplication>
#include <QDebug>

namespace tavelo {

HostUpdateBackend::HostUpdateBackend(UpdaterConfig config, std::function<void()> requestQuit)
    : m_updater(std::make_unique<Updater>(std::move(config)))
    , m_requestQuit(std::move(requestQuit))
{
}

HostUpdateBackend::~HostUpdateBackend() = default;

bool HostUpdateBackend::isConfigured() const
{
    return m_updater->isConfigured();
}

void HostUpdateBackend::check(std::function<void(Updater::CheckResult)> done)
{
    m_updater->check(std::move(done));
}

void HostUpdateBackend::downloadAndInstall(const AvailableUpdate &update,
                                           std::function<void(const DownloadEvent &)> progress,
                                           std::function<void(Result<Ok>)> done)
{
    if (m_inFlight) {
        // Catch the newcomer up with what the running download has reported.
        if (m_inFlight->started)
            progress({DownloadEvent::Kind::Started, m_inFlight->contentLength, std::nullopt});
        if (m_inFlight->received > 0)
            progress({DownloadEvent::Kind::Progress, std::nullopt, m_inFlight->received});
        m_inFlight->listeners.push_back({std::move(progress), std::move(done)});
        return;
    }
    auto run = std::make_shared<InFlight>();
    run->listeners.push_back({std::move(progress), std::move(done)});
    m_inFlight = run;
    m_updater->downloadAndInstall(
        update,
        [run](const DownloadEvent &event) {
            if (event.kind == DownloadEvent::Kind::Started) {
                run->started = true;
                run->contentLength = event.contentLength;
            } else if (event.kind == DownloadEvent::Kind::Progress) {
                run->received += event.chunkLength.value_or(0);
            }
            for (const Listener &l : std::vector<Listener>(run->listeners))
                l.progress(event);
        },
        [this, run](Result<Ok> outcome) {
            if (m_inFlight == run)
                m_inFlight.reset();
            for (const Listener &l : run->listeners)
                l.done(outcome);
        });
}

void HostUpdateBackend::relaunch()
{
    // The new version starts when this run ends, never beside it: ending goes through the
    // unsaved-changes guard, and a user who keeps working gets the new version on leaving.
    if (!std::exchange(m_relaunchArmed, true)) {
        const InstallTarget installed = m_updater->config().install;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [installed] {
            if (!Updater::startRelaunched(installed))
                qWarning().noquote()
                    << QStringLiteral("Failed to relaunch:") << installed.relaunchProgram();
        });
    }
    // Both holders of a shared install ask; the window is asked to close once.
    if (!m_requestQuit || std::exchange(m_quitPending, true))
        return;
    QMetaObject::invokeMethod(
        m_updater.get(),
        [this] {
            m_quitPending = false;
            m_requestQuit();
        },
        Qt::QueuedConnection);
}

} // namespace tavelo
