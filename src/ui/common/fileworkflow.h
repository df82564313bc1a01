#pragma once

#include "host/files/diskstamp.h"

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace tavelo {

class Dialogs;
class OrgStore;
class RecentFiles;

// The user's side of documents on disk: new, open, save, save as, loading a given file, the
// window title and the recent list. Questions go through the Dialogs seam.
class FileWorkflow : public QObject
{
    Q_OBJECT

public:
    FileWorkflow(OrgStore &store, Dialogs &dialogs, RecentFiles &recent, QWidget *window,
                 QObject *parent = nullptr);

    void newFile();
    void openFile();
    // Parses `text` and, when accepted, makes it the open document bound to `path`; a refused
    // text is reported with the FILE-001 message box. True when loaded.
    bool loadFromFile(const QString &path, const QByteArray &text);
    // True when the document is clean afterwards.
    bool saveFile();
    bool saveFileAs();
    // An entry of the recent list was chosen (the start screen's list).
    void openRecentFile(const QString &path);

    // Whether the open file on disk is no longer what this window last read or wrote (another
    // program, a checkout or the assistant replaced it).
    bool changedOnDisk() const;
    // Reads the open file again, replacing the document; when it cannot be read or parsed, says
    // why and keeps the document. False then.
    bool reloadFromDisk();
    // A change on disk the user has not been asked about yet.
    bool hasUnansweredDiskChange() const;
    // The user chose to keep the window's document over the file as it is now: not asked again
    // for this change, but a save still asks before replacing it.
    void declineDiskChange();

    // The file name proposed by Save As.
    QString suggestedFileName() const;
    // Where an untitled document came from (a recovered copy of a file that is gone): its name
    // shows in the title, and Save As proposes that name and folder. Forgotten once the document
    // is bound to a file or replaced.
    void proposePath(const QString &path);
    const std::optional<QString> &proposedPath() const { return m_proposedPath; }
    void updateTitle();
    // Why the last write failed; empty after a successful one.
    const QString &lastWriteError() const { return m_lastWriteError; }
    // Commits a name still being typed (organisation, level) into the document; every action
    // here does it first.
    void commitPendingEdits();

Q_SIGNALS:
    // The save that follows a change of the version list ended: `saved` when the document is
    // clean now; otherwise `error` says why the write failed (empty when Save As was cancelled).
    void versionSaveFinished(bool saved, const QString &error);

private:
    bool writeTo(const QString &path);
    // Tells the user why a save the user asked for did not happen.
    void reportWriteError();
    void onStoreChanged(int changes);
    void rememberDiskState();

    OrgStore &m_store;
    Dialogs &m_dialogs;
    RecentFiles &m_recent;
    QWidget *m_window;
    bool m_lastDirty = false;
    // The open file as this window last read or wrote it.
    DiskStamp m_diskStamp;
    DiskStamp m_declinedStamp;
    QString m_lastWriteError;
    // Set while a version change is written: the version panel reports its failure itself.
    bool m_versionSave = false;
    std::optional<QString> m_proposedPath;
};

} // namespace tavelo
