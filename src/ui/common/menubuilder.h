#pragma once

#include "core/result.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QMenuBar;
class QWidget;

namespace tavelo {

class CommandRegistry;
struct AppState;

namespace menuid {
inline const QString fileNew = QStringLiteral("file_new");
inline const QString fileOpen = QStringLiteral("file_open");
inline const QString fileOpenRecent = QStringLiteral("file_open_recent");
inline const QString fileOpenRecentEmpty = QStringLiteral("file_open_recent_empty");
inline const QString fileOpenRecentPrefix = QStringLiteral("file_open_recent:");
inline const QString fileClearRecent = QStringLiteral("file_clear_recent");
inline const QString fileSave = QStringLiteral("file_save");
inline const QString fileSaveAs = QStringLiteral("file_save_as");
inline const QString fileImport = QStringLiteral("file_import");
inline const QString fileExport = QStringLiteral("file_export");
inline const QString settings = QStringLiteral("settings");
inline const QString editUndo = QStringLiteral("edit_undo");
inline const QString editRedo = QStringLiteral("edit_redo");
inline const QString editFind = QStringLiteral("edit_find");
inline const QString viewGraph = QStringLiteral("view_graph");
inline const QString viewList = QStringLiteral("view_list");
inline const QString themeLight = QStringLiteral("theme_light");
inline const QString themeDark = QStringLiteral("theme_dark");
inline const QString themeSystem = QStringLiteral("theme_system");
inline const QString viewReload = QStringLiteral("view_reload");
inline const QString helpShortcuts = QStringLiteral("help_shortcuts");
// The platform's own items carry these object names; they send no id.
inline const QString platformQuit = QStringLiteral("platform_quit");
inline const QString platformCut = QStringLiteral("platform_cut");
inline const QString platformCopy = QStringLiteral("platform_copy");
inline const QString platformPaste = QStringLiteral("platform_paste");
inline const QString platformSelectAll = QStringLiteral("platform_select_all");
inline const QString platformAbout = QStringLiteral("platform_about");
} // namespace menuid

// What the platform items do; the window supplies them.
struct PlatformMenuHandlers
{
    std::function<void()> quit;
    std::function<void()> about;
};

// Builds the menu bar (ファイル, 編集, 表示, ヘルプ) into `bar`, the recent-files submenu holding
// only its placeholder, and fills the submenu handles of `state`. Items with an id are the
// registered commands' own actions (registerAppCommands must have run); the recent-files
// entries and the clear item call `onChosen` with their ids.
void buildMenuBar(QMenuBar *bar, AppState &state, CommandRegistry &commands,
                  const std::function<void(const QString &)> &onChosen,
                  const PlatformMenuHandlers &platform);

// Rebuilds the recent-files submenu from `files` (newest first, at most 10 shown).
Result<Ok> setRecentFilesMenu(AppState &state, const QStringList &files);

// "file_open_recent:" followed by the path, every byte but A-Z a-z 0-9 - _ . ~ as %XX.
QString recentEntryId(const QString &path);
// The path inside a recent entry's id; nothing when the id is not one or does not decode.
std::optional<QString> pathFromRecentEntryId(const QString &id);

} // namespace tavelo
