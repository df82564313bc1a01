#include "updatebackend.h"

#include <QCoreApplication>
#include <QDebug>

namespace tavelo {

HostUpdateBackend::HostUpdateBackend(UpdaterConfig config, std::function<void()> requestQuit)
    : m_updater(std::make_unique<Updater>(std::move(config))),
      m_requestQuit(std::move(requestQuit))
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
    m_updater->downloadAndInstall(update, std::move(progress), std::move(done));
}

void HostUpdateBackend::relaunch()
{
    // The new version starts when this run ends, never beside it: ending goes through the
    // unsaved-changes guard, and a user who keeps working gets the new version on leaving.
    if (!std::exchange(m_relaunchArmed, true)) {
        const InstallTarget installed = m_updater->config().install;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [installed] {
            if (!Updater::startRelaunched(installed))
                qWarning().noquote() << QStringLiteral("Failed to relaunch:")
                                     << installed.relaunchProgram();
        });
    }
    if (m_requestQuit)
        m_requestQuit();
}

} // namespace tavelo
