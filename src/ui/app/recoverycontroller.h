#pragma once

#include "host/files/recoverystore.h"

#include <QFutureWatcher>
#include <QObject>

class QTimer;
class QWidget;

namespace tavelo {

class Dialogs;
class FileWorkflow;
class OrgStore;

// Keeps a recovery copy of the open document while it has unsaved changes: every few seconds,
// written off the UI thread, removed again once the document is saved or closed cleanly. At the
// next start, copies left by a process that ended without saving are offered back.
class RecoveryController : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultIntervalMs = 3000;

    RecoveryController(OrgStore &store, FileWorkflow &files, RecoveryStore recovery,
                       int intervalMs = kDefaultIntervalMs, QObject *parent = nullptr);
    ~RecoveryController() override;

    const RecoveryStore &store() const { return m_recovery; }

    // The application is being ended from outside: writes the copy now, on this thread, when
    // there is anything unsaved, and keeps every copy left by earlier runs.
    void keepForTermination();
    // The application ends normally: nothing is left behind.
    void discardOwnCopy();
    // Asks about each copy left behind by an earlier run; a restored copy becomes the open
    // document with its changes unsaved. A declined copy is removed.
    void offerRestore(Dialogs &dialogs, QWidget *window);

Q_SIGNALS:
    // A copy reached the disk (tests wait for it).
    void copyWritten(quint64 revision);

private:
    void onTick();
    void onWritten();

    OrgStore &m_store;
    FileWorkflow &m_files;
    RecoveryStore m_recovery;
    QTimer *m_timer;
    QFutureWatcher<bool> m_writing;
    // The store revision the copy on disk (or being written) holds; 0 when there is none.
    quint64 m_copyRevision = 0;
    quint64 m_writingRevision = 0;
    bool m_terminating = false;
};

} // namespace tavelo
