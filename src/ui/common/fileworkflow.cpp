#include "fileworkflow.h"
#include "core/document/orgstore.h"
#include "core/document/recentfilelist.h"
#include "core/i18n/catalog.h"
#include "dialogs.h"
#include "host/files/atomicfile.h"
#include "host/files/filecommands.h"
#include "host/files/filelock.h"
#include "host/storage/paths.h"
#include "inlineeditor.h"
#include "recentfiles.h"
#include "uiconstants.h"

#include <QDebug>
#include <QFileInfo>
#include <QWidget>

namespace tavelo {

FileWorkflow::FileWorkflow(OrgStore &store, Dialogs &dialogs, RecentFiles &recent, QWidget *window,
                           QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_dialogs(dialogs)
    , m_recent(recent)
    , m_window(window)
    , m_lastDirty(store.isDirty())
{
    connect(&m_store, &OrgStore::changed, this,
            [this](OrgStore::Changes changes) { onStoreChanged(int(changes)); });
    // Creating, publishing and deleting versions are written to the file straight away.
    connect(
        &m_store, &OrgStore::saveRequested, this,
        [this] {
            m_lastWriteError.clear();
            m_versionSave = true;
            const bool saved = saveFile();
            m_versionSave = false;
            Q_EMIT versionSaveFinished(saved, saved ? QString() : m_lastWriteError);
        },
        Qt::QueuedConnection);
}

void FileWorkflow::onStoreChanged(int changes)
{
    if (changes & OrgStore::FilePath)
        m_proposedPath.reset();
    // A document read from its file (opened, or re-read after an assistant run) is what the disk
    // holds now.
    if ((changes & (OrgStore::FilePath | OrgStore::DataVersion)) && !m_store.isDirty())
        rememberDiskState();
    // The title follows the dirty flag; the replacing actions and saves set it themselves.
    if (m_store.isDirty() != m_lastDirty) {
        m_lastDirty = m_store.isDirty();
        updateTitle();
    }
}

void FileWorkflow::updateTitle()
{
    m_lastDirty = m_store.isDirty();
    if (m_window) {
        const auto &path = m_store.currentFilePath() ? m_store.currentFilePath() : m_proposedPath;
        m_window->setWindowTitle(formatWindowTitle(path, m_store.isDirty()));
    }
}

void FileWorkflow::proposePath(const QString &path)
{
    if (m_store.currentFilePath())
        return;
    m_proposedPath = path;
    updateTitle();
}

void FileWorkflow::newFile()
{
    commitPendingEdits();
    if (m_store.isDirty() && !m_dialogs.confirm(m_window, uitext::newFileConfirm))
        return;
    m_store.newFile();
    updateTitle();
}

void FileWorkflow::openFile()
{
    commitPendingEdits();
    if (m_store.isDirty() && !m_dialogs.confirm(m_window, uitext::openFileConfirm))
        return;
    const auto path = m_dialogs.openOrgFile(m_window);
    if (!path)
        return;
    const auto text = FileCommands::readFileUtf8(*path);
    if (!text) {
        qWarning().noquote() << QStringLiteral("Failed to open file:") << text.error();
        return;
    }
    if (text.value().isEmpty())
        return;
    loadFromFile(*path, text.value());
}

bool FileWorkflow::loadFromFile(const QString &path, const QByteArray &text)
{
    if (auto error = m_store.loadFromFile(path, text)) {
        m_dialogs.message(m_window, error->displayText());
        return false;
    }
    m_recent.add(path);
    updateTitle();
    return true;
}

void FileWorkflow::commitPendingEdits()
{
    // A name still in its entry is part of the document the user sees: count it before asking
    // about unsaved changes and before writing.
    InlineEditor::commitAll(m_window);
}

void FileWorkflow::rememberDiskState()
{
    const auto &path = m_store.currentFilePath();
    m_diskStamp = path ? DiskStamp::of(*path) : DiskStamp();
    m_declinedStamp = DiskStamp();
}

bool FileWorkflow::changedOnDisk() const
{
    const auto &path = m_store.currentFilePath();
    if (!path || !m_diskStamp.exists)
        return false;
    const DiskStamp now = DiskStamp::of(*path);
    return now.exists && now != m_diskStamp;
}

bool FileWorkflow::hasUnansweredDiskChange() const
{
    if (!changedOnDisk())
        return false;
    return DiskStamp::of(*m_store.currentFilePath()) != m_declinedStamp;
}

void FileWorkflow::declineDiskChange()
{
    if (const auto &path = m_store.currentFilePath())
        m_declinedStamp = DiskStamp::of(*path);
}

bool FileWorkflow::reloadFromDisk()
{
    const auto path = m_store.currentFilePath();
    if (!path)
        return false;
    // The user asked for this reload: a file that can no longer be read or parsed is reported
    // with the reason, and the document in the window stays as it was.
    const auto failed = [&](const QString &reason) {
        m_dialogs.message(m_window, text("fileSafety.reloadFailed",
                                         {{QStringLiteral("file"), recentfiles::fileNameOf(*path)},
                                          {QStringLiteral("reason"), reason}}));
        return false;
    };
    const auto content = FileCommands::readFileUtf8(*path);
    if (!content) {
        qWarning().noquote() << QStringLiteral("Failed to open file:") << content.error();
        return failed(content.error());
    }
    if (auto error = m_store.loadFromFile(*path, content.value()))
        return failed(error->message());
    m_recent.add(*path);
    updateTitle();
    return true;
}

bool FileWorkflow::writeTo(const QString &path)
{
    // The check and the write happen under the lock every writer of the file takes, so an
    // assistant's read-change-write cannot slip in between them. A file that does not exist
    // yet has nothing to lock. The window never waits for the lock: while another program
    // holds it, the save is refused and the document stays unsaved.
    FileLock lock;
    const auto takeLock = [&] {
        auto locked = FileLock::exclusive(path, 0);
        if (FileLock::isInUse(locked)) {
            qWarning().noquote() << QStringLiteral("[FILE-002]") << locked.error();
            m_lastWriteError = text("fileSafety.saveLocked",
                                    {{QStringLiteral("file"), recentfiles::fileNameOf(path)}});
            return false;
        }
        if (locked)
            lock = std::move(locked).value();
        return true;
    };
    if (!takeLock())
        return false;
    // Never replace a newer file on disk without asking. The lock is not held while the
    // question is open; a change made meanwhile is asked about again.
    while (m_store.currentFilePath() == path && changedOnDisk()) {
        const DiskStamp asked = DiskStamp::of(path);
        lock.release();
        if (!m_dialogs.confirm(m_window,
                               text("fileSafety.overwriteConfirm",
                                    {{QStringLiteral("file"), recentfiles::fileNameOf(path)}})))
            return false;
        if (!takeLock())
            return false;
        if (DiskStamp::of(path) == asked)
            break;
    }
    const quint64 revision = m_store.revision();
    // Written in pieces straight into the new file: no copy of the whole text in memory.
    AtomicFile file;
    auto written = file.open(path, AtomicFile::Existing::Replace, AtomicFile::Kind::Document);
    if (written) {
        m_store.writeFileText([&](std::string_view piece) {
            written = file.write(QByteArrayView(piece.data(), qsizetype(piece.size())));
            return written.ok();
        });
    }
    if (written)
        written = file.commit();
    if (!written) {
        // The document stays dirty and keeps its path.
        qWarning().noquote() << QStringLiteral("[FILE-002]") << written.error();
        m_lastWriteError = text("fileSafety.saveFailed",
                                {{QStringLiteral("file"), recentfiles::fileNameOf(path)},
                                 {QStringLiteral("reason"), written.error()}});
        return false;
    }
    m_lastWriteError.clear();
    m_store.markSaved(path, revision);
    rememberDiskState();
    return true;
}

bool FileWorkflow::saveFile()
{
    commitPendingEdits();
    const auto path = m_store.currentFilePath();
    if (!path)
        return saveFileAs();
    if (writeTo(*path))
        updateTitle();
    else
        reportWriteError();
    return !m_store.isDirty();
}

void FileWorkflow::reportWriteError()
{
    if (!m_versionSave && !m_lastWriteError.isEmpty())
        m_dialogs.message(m_window, m_lastWriteError);
}

QString FileWorkflow::suggestedFileName() const
{
    if (const auto &path = m_store.currentFilePath() ? m_store.currentFilePath() : m_proposedPath)
        return recentfiles::fileNameOf(*path);
    if (!m_store.organizationName().isEmpty())
        return m_store.organizationName() + QStringLiteral(".org");
    return uitext::untitledFileName;
}

bool FileWorkflow::saveFileAs()
{
    commitPendingEdits();
    const QString name = suggestedFileName();
    const auto &current = m_store.currentFilePath() ? m_store.currentFilePath() : m_proposedPath;
    const QString folder = current ? QFileInfo(*current).absolutePath() : paths::homeFolder();
    // A name holding "/" must not point the dialog into another folder.
    QString fileName = name;
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    const auto path = m_dialogs.saveOrgFile(m_window, folder + QLatin1Char('/') + fileName);
    if (!path)
        return false;
    if (!writeTo(*path)) {
        reportWriteError();
        return false;
    }
    m_recent.add(*path);
    updateTitle();
    return !m_store.isDirty();
}

void FileWorkflow::openRecentFile(const QString &path)
{
    commitPendingEdits();
    if (m_store.isDirty() && !m_dialogs.confirm(m_window, text("recentFiles.unsavedConfirm")))
        return;
    const auto content = FileCommands::readFileUtf8(path);
    if (!content) {
        if (m_dialogs.confirm(
                m_window, text("recentFiles.notFoundConfirm", {{QStringLiteral("path"), path}})))
            m_recent.remove(path);
        return;
    }
    loadFromFile(path, content.value());
}

} // namespace tavelo
