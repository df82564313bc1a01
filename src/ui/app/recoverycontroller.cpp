#include "recoverycontroller.h"
#include "core/document/orgformat.h"
#include "core/document/orgstore.h"
#include "core/document/recentfilelist.h"
#include "core/i18n/catalog.h"
#include "host/files/filecommands.h"
#include "ui/common/dialogs.h"
#include "ui/common/fileworkflow.h"
#include "ui/common/inlineeditor.h"
#include "ui/common/uiconstants.h"

#include <QDebug>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <QtConcurrent>

namespace tavelo {

namespace {

struct Snapshot
{
    OrgData data;
    VersionList versions;
    std::optional<QString> path;
};

bool writeSnapshot(const RecoveryStore &recovery, const Snapshot &snapshot)
{
    const auto written = recovery.write(snapshot.path, [&](const FileCommands::PieceSink &sink) {
        return writeOrgFile(snapshot.data, snapshot.versions, sink);
    });
    if (!written)
        qWarning().noquote() << QStringLiteral("Failed to write recovery copy:") << written.error();
    return bool(written);
}

} // namespace

RecoveryController::RecoveryController(OrgStore &store, FileWorkflow &files, RecoveryStore recovery,
                                       int intervalMs, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_files(files)
    , m_recovery(std::move(recovery))
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(intervalMs);
    connect(m_timer, &QTimer::timeout, this, &RecoveryController::onTick);
    connect(&m_writing, &QFutureWatcher<bool>::finished, this, &RecoveryController::onWritten);
    connect(&m_store, &OrgStore::changed, this, [this] {
        if (m_store.isDirty()) {
            if (!m_timer->isActive())
                m_timer->start();
        } else if (m_copyRevision != 0 || m_writing.isRunning()) {
            // Saved (or replaced by a clean document): the copy has served its purpose.
            m_timer->stop();
            if (!m_writing.isRunning())
                discardOwnCopy();
        }
    });
}

RecoveryController::~RecoveryController()
{
    m_writing.waitForFinished();
}

void RecoveryController::onTick()
{
    if (!m_store.isDirty()) {
        m_timer->stop();
        return;
    }
    if (m_writing.isRunning() || m_store.revision() == m_copyRevision)
        return;
    // The records are shared and immutable, so the copy of the lists is cheap and the text is
    // made on a worker while the user goes on editing.
    Snapshot snapshot{m_store.data(), m_store.versions(), m_store.currentFilePath()};
    m_writingRevision = m_store.revision();
    m_writing.setFuture(QtConcurrent::run([recovery = m_recovery, snapshot = std::move(snapshot)] {
        return writeSnapshot(recovery, snapshot);
    }));
}

void RecoveryController::onWritten()
{
    if (!m_writing.result())
        return;
    if (!m_store.isDirty()) {
        // Saved while the copy was being written.
        discardOwnCopy();
        return;
    }
    m_copyRevision = m_writingRevision;
    Q_EMIT copyWritten(m_copyRevision);
}

void RecoveryController::keepForTermination()
{
    m_terminating = true;
    // What is still being typed belongs in the copy too.
    InlineEditor::commitAll();
    m_writing.waitForFinished();
    if (!m_store.isDirty() || m_store.revision() == m_copyRevision)
        return;
    if (writeSnapshot(m_recovery, {m_store.data(), m_store.versions(), m_store.currentFilePath()}))
        m_copyRevision = m_store.revision();
}

void RecoveryController::discardOwnCopy()
{
    m_writing.waitForFinished();
    m_recovery.remove();
    m_copyRevision = 0;
}

void RecoveryController::offerRestore(Dialogs &dialogs, QWidget *window)
{
    for (const auto &entry : m_recovery.orphans()) {
        const QString file = entry.documentPath ? recentfiles::fileNameOf(*entry.documentPath)
                                                : uitext::untitledFileName;
        const QLocale locale(Catalog::instance().language());
        const QString time = locale.toString(entry.savedAt.toLocalTime(), QLocale::ShortFormat);
        // A copy of a file that was moved or deleted since: say so before the user decides.
        const bool originalGone = entry.documentPath && !QFileInfo::exists(*entry.documentPath);
        const QString question
            = originalGone ? text("fileSafety.restoreConfirmOriginalGone",
                                  {{QStringLiteral("file"), file},
                                   {QStringLiteral("time"), time},
                                   {QStringLiteral("path"), *entry.documentPath}})
                           : text("fileSafety.restoreConfirm",
                                  {{QStringLiteral("file"), file}, {QStringLiteral("time"), time}});
        // The buttons say what they do: declining throws the changes away.
        const bool restore
            = dialogs.ask(window, question, text("fileSafety.restore"), text("fileSafety.discard"));
        // Ended from outside while asking: the question was not answered.
        if (m_terminating)
            return;
        if (restore) {
            // The document comes back bound to its file (when that still opens) with the
            // recovered content as unsaved changes, so the user decides whether to save it.
            bool bound = false;
            if (entry.documentPath && !originalGone) {
                const auto original = FileCommands::readFileUtf8(*entry.documentPath);
                bound = original && m_files.loadFromFile(*entry.documentPath, original.value());
            }
            if (!bound)
                m_store.newFile();
            m_store.syncFromTempFile(entry.copyPath);
            // A file that is gone (or no longer opens) is not written behind the user's back:
            // the document stays untitled, and saving proposes its old name and folder.
            if (!bound && entry.documentPath)
                m_files.proposePath(*entry.documentPath);
        }
        m_recovery.discard(entry);
        if (restore)
            break;
    }
}

} // namespace tavelo
