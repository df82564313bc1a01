#include "externalchangewatcher.h"
#include "core/document/orgstore.h"
#include "core/document/recentfilelist.h"
#include "core/i18n/catalog.h"
#include "ui/common/dialogs.h"
#include "ui/common/fileworkflow.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QTimer>

namespace tavelo {

namespace {
// Writers often touch a file several times in a row (truncate, write, rename); one question
// after they settle.
constexpr int kSettleMs = 300;
} // namespace

ExternalChangeWatcher::ExternalChangeWatcher(OrgStore &store, FileWorkflow &files, Dialogs &dialogs,
                                             QWidget *window, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_files(files)
    , m_dialogs(dialogs)
    , m_window(window)
    , m_watcher(new QFileSystemWatcher(this))
    , m_settle(new QTimer(this))
{
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettleMs);
    connect(m_settle, &QTimer::timeout, this, &ExternalChangeWatcher::check);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this,
            &ExternalChangeWatcher::scheduleCheck);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &ExternalChangeWatcher::scheduleCheck);
    connect(&m_store, &OrgStore::changed, this, [this](OrgStore::Changes changes) {
        if (changes & OrgStore::FilePath)
            watchCurrentFile();
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    scheduleCheck();
            });
    watchCurrentFile();
}

void ExternalChangeWatcher::watchCurrentFile()
{
    const QString path = m_store.currentFilePath().value_or(QString());
    if (path == m_watchedPath && (path.isEmpty() || m_watcher->files().contains(path)))
        return;
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    m_watchedPath = path;
    if (path.isEmpty())
        return;
    m_watcher->addPath(QFileInfo(path).absolutePath());
    if (QFileInfo::exists(path))
        m_watcher->addPath(path);
}

void ExternalChangeWatcher::scheduleCheck()
{
    // A replaced file drops out of the watch list; follow the new one.
    if (!m_watchedPath.isEmpty() && !m_watcher->files().contains(m_watchedPath)
        && QFileInfo::exists(m_watchedPath))
        m_watcher->addPath(m_watchedPath);
    m_settle->start();
}

void ExternalChangeWatcher::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    if (!held)
        scheduleCheck();
}

void ExternalChangeWatcher::check()
{
    // One question at a time; a change that arrives while one is open is looked at afterwards.
    if (m_asking || m_held || !m_files.hasUnansweredDiskChange())
        return;
    // A name still being typed counts as a change of ours.
    m_files.commitPendingEdits();
    const QString file = recentfiles::fileNameOf(m_watchedPath);
    const QString question
        = text(m_store.isDirty() ? "fileSafety.changedOnDiskDirty" : "fileSafety.changedOnDisk",
               {{QStringLiteral("file"), file}});
    m_asking = true;
    const bool reload = m_dialogs.confirm(m_window, question);
    m_asking = false;
    if (!reload || !m_files.reloadFromDisk())
        m_files.declineDiskChange();
}

} // namespace tavelo
