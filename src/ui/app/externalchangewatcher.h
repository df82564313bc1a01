#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QTimer;
class QWidget;

namespace tavelo {

class Dialogs;
class FileWorkflow;
class OrgStore;

// Notices when the open file is changed by something else (another program, a git checkout, the
// assistant's server) and offers to reload it. The file and its folder are watched, since a
// replacing save puts a new file in place of the watched one; the application coming back to
// the front checks again, which also covers changes made while the window was busy.
class ExternalChangeWatcher : public QObject
{
    Q_OBJECT

public:
    ExternalChangeWatcher(OrgStore &store, FileWorkflow &files, Dialogs &dialogs, QWidget *window,
                          QObject *parent = nullptr);

    // Compares the file with what the window last read or wrote and asks when it differs.
    void check();
    // While the assistant works on the open file its changes are expected and read back when
    // it ends; nothing is asked meanwhile. Releasing looks again.
    void setHeld(bool held);

private:
    void watchCurrentFile();
    void scheduleCheck();

    OrgStore &m_store;
    FileWorkflow &m_files;
    Dialogs &m_dialogs;
    QWidget *m_window;
    QFileSystemWatcher *m_watcher;
    QTimer *m_settle;
    QString m_watchedPath;
    bool m_asking = false;
    bool m_held = false;
};

} // namespace tavelo
