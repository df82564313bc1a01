/*
 * Tracks one holder's update check and download, and announces every change through changed(). The
 * constructor schedules a first check when a configured backend is present. checkUpdate asks the
 * backend and, when it replies, clears the state and keeps any update it found in m_pending.
 * installUpdate hands that kept update to the backend, adds up bytes from its progress events and
 * relaunches on success. Each callback captures a QPointer, so a reply that arrives after this
 * object is gone does nothing. The updatetext helpers turn byte counts into the percent and
 * megabyte texts.
 */
#include "updatestate.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

namespace tavelo {

UpdateState::UpdateState(std::shared_ptr<UpdateBackend> backend, QObject *parent,
                         int firstCheckDelayMs)
    : QObject(parent)
    , m_backend(std::move(backend))
{
    // Precise: a coarse timer of this length may fire a few per cent early.
    if (isConfigured())
        QTimer::singleShot(firstCheckDelayMs, Qt::PreciseTimer, this, &UpdateState::checkUpdate);
}

UpdateState::~UpdateState() = default;

bool UpdateState::isConfigured() const
{
    // Both parts are needed: a null backend counts as unconfigured rather than being dereferenced.
    return m_backend && m_backend->isConfigured();
}

void UpdateState::reset()
{
    m_checking = false;
    m_available = false;
    m_version.clear();
    m_downloading = false;
    m_downloadedBytes = 0;
    m_totalBytes = 0;
    m_error.clear();
    // m_installed is left alone, so a later check cannot make a finished install look undone.
    m_pending.reset();
}

void UpdateState::checkUpdate()
{
    // A download in flight also blocks a check, because the reply's reset would clear m_pending
    // and the progress counters under it.
    if (!isConfigured() || m_checking || m_downloading)
        return;
    m_error.clear();
    m_checking = true;
    Q_EMIT changed();
    QPointer<UpdateState> self(this);
    // The result holds either an error, an empty optional (no newer version), or the update; the
    // empty case leaves everything as reset cleared it.
    m_backend->check([self](Updater::CheckResult result) {
        if (!self)
            return;
        self->reset();
        if (!result) {
            self->m_error = result.error();
        } else if (result->has_value()) {
            self->m_pending = result->value();
            self->m_available = true;
            self->m_version = self->m_pending->version;
        }
        Q_EMIT self->changed();
    });
}

void UpdateState::installUpdate()
{
    // After a completed install, pressing the button again only repeats the relaunch request and
    // never downloads twice.
    if (m_installed) {
        m_backend->relaunch();
        return;
    }
    if (!m_pending || m_downloading)
        return;
    m_downloading = true;
    m_downloadedBytes = 0;
    m_totalBytes = 0;
    m_error.clear();
    Q_EMIT changed();
    QPointer<UpdateState> self(this);
    m_backend->downloadAndInstall(
        *m_pending,
        [self](const DownloadEvent &event) {
            if (!self)
                return;
            switch (event.kind) {
            case DownloadEvent::Kind::Started:
                // An unknown length becomes 0, so percent() shows 0 until the download finishes.
                self->m_totalBytes = event.contentLength.value_or(0);
                break;
            case DownloadEvent::Kind::Progress:
                // Chunks are added up rather than read as a running total; missing lengths add
                // nothing.
                self->m_downloadedBytes += event.chunkLength.value_or(0);
                break;
            case DownloadEvent::Kind::Finished:
                // Finished emits nothing, because the completion callback below reports the
                // outcome.
                return;
            }
            Q_EMIT self->changed();
        },
        [self](Result<Ok> outcome) {
            if (!self)
                return;
            // On failure m_pending is kept, so the same update can be retried.
            if (!outcome) {
                self->m_downloading = false;
                self->m_error = outcome.error();
                Q_EMIT self->changed();
                return;
            }
            self->m_downloading = false;
            self->m_installed = true;
            Q_EMIT self->changed();
            self->m_backend->relaunch();
        });
}

namespace updatetext {

int percent(qint64 downloaded, qint64 total)
{
    // A total of zero or below means the size is unknown; this also avoids dividing by zero.
    if (total <= 0)
        return 0;
    // A server that sends more than it announced never shows past the end.
    return int(std::lround(std::min(100.0, double(downloaded) / double(total) * 100.0)));
}

QString megabytes(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("0 MB");
    // Uses binary megabytes: 1,572,864 bytes is 1.5 exactly and prints "1.5 MB".
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

} // namespace updatetext

} // namespace tavelo
