#pragma once

#include <QString>

namespace tavelo {

class CommandRegistry;
class OrgStore;

// Ids of the commands that no menu item carries (menu items use the ids of menubuilder.h).
namespace commandid {
// Panels the toolbar opens.
inline const QString poolOpen = QStringLiteral("pool_open");
inline const QString templateOpen = QStringLiteral("template_open");
inline const QString versionsOpen = QStringLiteral("versions_open");
inline const QString feedbackOpen = QStringLiteral("feedback_open");
// The chart's layout and folds.
inline const QString layoutHorizontal = QStringLiteral("layout_lr");
inline const QString layoutVertical = QStringLiteral("layout_tb");
inline const QString expandAll = QStringLiteral("expand_all");
inline const QString collapseAll = QStringLiteral("collapse_all");
// The chart's zoom, as its control strip sets it.
inline const QString zoomIn = QStringLiteral("chart_zoom_in");
inline const QString zoomOut = QStringLiteral("chart_zoom_out");
inline const QString zoomFit = QStringLiteral("chart_zoom_fit");
// Keys of the window only.
inline const QString reloadIfDirty = QStringLiteral("window_reload");
inline const QString closeIfDirty = QStringLiteral("window_close");
inline const QString clearSelection = QStringLiteral("selection_clear");
inline const QString deleteSelected = QStringLiteral("member_delete");
inline const QString editSelected = QStringLiteral("member_edit");
inline const QString moveSelectedUp = QStringLiteral("member_move_up");
inline const QString moveSelectedDown = QStringLiteral("member_move_down");
} // namespace commandid

// Registers every command of the window, with its text and keys, and keeps the enabled states
// that follow the document (undo, redo, expand all) in step with `store`.
void registerAppCommands(CommandRegistry &registry, OrgStore &store);

} // namespace tavelo
