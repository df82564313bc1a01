#pragma once

#include "updatebackend.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tavelo {

// One holder's view of updating: whether a check runs, whether (and which) update is
// available, the download's progress and the last failure. The banner and the settings
// dialog each keep their own and each check once, a few seconds after they are made.
class UpdateState : public QObject
{
    Q_OBJECT

public:
    static constexpr int kFirstCheckDelayMs = 3000;

    explicit UpdateState(std::shared_ptr<UpdateBackend> backend, QObject *parent = nullptr,
                         int firstCheckDelayMs = kFirstCheckDelayMs);
    ~UpdateState() override;

    bool isConfigured() const;
    bool checking() const { return m_checking; }
    bool available() const { return m_available; }
    const QString &version() const { return m_version; }
    bool downloading() const { return m_downloading; }
    // The new version is in place and starts when this run ends (also when the user kept the
    // program open at the unsaved-changes question).
    bool installed() const { return m_installed; }
    qint64 downloadedBytes() const { return m_downloadedBytes; }
    qint64 totalBytes() const { return m_totalBytes; }
    // Empty when there is none.
    const QString &error() const { return m_error; }

    // Asks the feed; a check already under way is not started twice.
    void checkUpdate();
    // Downloads and installs the update found by the last check, then relaunches. Nothing
    // happens without a kept update or while a download runs; once installed, it asks to
    // relaunch again.
    void installUpdate();

Q_SIGNALS:
    void changed();

private:
    void reset();

    std::shared_ptr<UpdateBackend> m_backend;
    bool m_checking = false;
    bool m_available = false;
    QString m_version;
    bool m_downloading = false;
    bool m_installed = false;
    qint64 m_downloadedBytes = 0;
    qint64 m_totalBytes = 0;
    QString m_error;
    std::optional<AvailableUpdate> m_pending;
};

namespace updatetext {
// The share downloaded, 0 to 100, rounded to the nearest whole number; 0 while the size is
// unknown.
int percent(qint64 downloaded, qint64 total);
// "0 MB" for nothing, otherwise megabytes with one decimal ("3.4 MB").
QString megabytes(qint64 bytes);
} // namespace updatetext

} // namespace tavelo
