#pragma once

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

    // The file name proposed by Save As.
    QString suggestedFileName() const;
    void updateTitle();

private:
    void commitPendingEdits();
    bool writeTo(const QString &path);
    void onStoreChanged();

    OrgStore &m_store;
    Dialogs &m_dialogs;
    RecentFiles &m_recent;
    QWidget *m_window;
    bool m_lastDirty = false;
};

} // namespace tavelo
