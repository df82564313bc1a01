#pragma once

#include "core/document/apperror.h"
#include "ui/panels/memberform.h"

#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QStackedWidget;
class QVBoxLayout;

namespace tavelo {

class AddTypePicker;
class CommandRegistry;
class CrashScreen;
class DeleteConfirmDialog;
class Dialogs;
class FileWorkflow;
class NodeContextMenu;
class OrgStore;
class RecentFiles;
class UnsavedChangesDialog;

// The content of the main window: it starts the store, lays out the toolbar and the main area,
// owns which panels and dialogs are open, and handles the window's commands (files, panels,
// themes, keys), handed-over files and the window's close request.
class AppRoot : public QWidget
{
    Q_OBJECT

public:
    enum class Panel {
        Search,
        Export,
        Import,
        Templates,
        Pool,
        Versions,
        Chat,
        KeyboardHelp,
        Settings,
        Feedback,
        MemberForm,
    };
    Q_ENUM(Panel)

    enum class WindowAction { None, Close, Reload };
    Q_ENUM(WindowAction)

    // What the next opening of the member form edits or adds, and where it is shown.
    using MemberFormTarget = MemberForm::Params;

    AppRoot(OrgStore &store, FileWorkflow &files, RecentFiles &recent, Dialogs &dialogs,
            QWidget *parent = nullptr);
    ~AppRoot() override;

    // Start-up: loads the empty untitled document and pushes the recent list to the menu.
    void startUp();

    // Commits a name still being typed (organisation, level), so that saving, closing or
    // replacing the document sees it. Every file and window action calls this first; panels
    // that write or replace the document (versions) call it too.
    void commitPendingEdits();
    // The toolbar's add button: the add-type picker below it, adding under the selection.
    void requestAdd(const QPoint &anchor);
    // "open-file": a document handed over by the system, the command line or the recent menu.
    void handleOpenFile(const QString &path);
    // The window was asked to close.
    void handleCloseRequest();
    // "view_reload": the interface starts afresh, after the unsaved-changes guard.
    void requestReload();

    // Applied when the crash screen's way back is taken, and by an unhandled error.
    void showCrash(const std::optional<AppError> &error, const QString &message,
                   const QString &stackTrace = QString());

    WindowAction pendingWindowAction() const { return m_pending; }
    bool isPanelOpen(Panel panel) const { return m_openPanels.contains(panel); }
    // Panels report their own closing (and opening, when they open themselves).
    void setPanelOpen(Panel panel, bool open);
    // Asks for a panel from elsewhere in the window (start screen, guide).
    void openPanel(Panel panel) { requestPanel(panel); }
    // The start screen added its first member: select it and open the form to edit it.
    void onStartFromScratch(const QString &memberId);
    // What an unhandled error shows.
    CrashScreen *crashScreen() const { return m_crash; }
    // The toolbar and the main area: what a picture of the window's content shows.
    QWidget *contentArea() const { return m_content; }
    const MemberFormTarget &memberFormTarget() const { return m_formTarget; }
    std::optional<QString> deleteTarget() const { return m_deleteTarget; }
    std::optional<QPoint> addTypePickerAnchor() const { return m_pickerAnchor; }

    // The window's commands: the root handles the files, panels, themes and the window's keys
    // among them. Enter and Delete are enabled only while they apply, so that with nothing
    // selected (or the search palette open) they stay with the focused widget.
    void setCommands(CommandRegistry *commands);

    // Ends the application; the window replaces it in tests.
    void setForceQuit(std::function<void()> forceQuit) { m_forceQuit = std::move(forceQuit); }
    // The window's toolbar and the views of the main area (placed by the window).
    void setToolbar(QWidget *toolbar);
    void setListView(QWidget *view);
    void setGraphView(QWidget *view);
    void setEmptyView(QWidget *view);

    // Member editing, for every view (chart, level table) and key. Points are in the coordinates
    // of this root's window. Each call opens its widget.
    //
    // The add-type picker at `anchor` for a new member under `parentId` (none: top level), at
    // `insertOrder` among its siblings (none: after the last one); the member form follows.
    void requestAddMember(const std::optional<QString> &parentId,
                          const std::optional<double> &insertOrder, const QPoint &anchor);
    // The add-type picker for a new last child of `parentId` (a card's add-child button).
    void requestAddChild(const QString &parentId, const QPoint &anchor);
    // The member form editing `memberId`, attached to `anchor`.
    void requestEditMember(const QString &memberId, const QPoint &anchor);
    // The delete confirmation for `memberId`; nothing when no member has that id.
    void requestDelete(const QString &memberId);
    // Selects the member and opens its context menu at `windowPos`.
    void requestContextMenu(const QString &memberId, const QPoint &windowPos);

    // The editing widgets, once they were first opened (tests).
    AddTypePicker *addTypePicker() const { return m_picker; }
    MemberForm *memberForm() const { return m_memberForm; }
    DeleteConfirmDialog *deleteConfirmDialog() const { return m_deleteDialog; }
    NodeContextMenu *contextMenu() const;

    // The level table's hooks: click selects, double-click edits, right-click opens the menu.
    void onTableClicked(const QString &memberId);
    void onTableDoubleClicked(const QString &memberId);
    void onTableContextMenu(const QString &memberId, const QPoint &windowPos);

    // A member picked in the search palette: selects it and, in chart view, asks the chart to
    // bring its card to the centre.
    void showMember(const QString &memberId);

Q_SIGNALS:
    // A panel was asked for (menus, keys, toolbar); the panel itself opens on this.
    void panelRequested(tavelo::AppRoot::Panel panel);
    // The member form is to open for memberFormTarget().
    void memberFormRequested();
    // A member's context menu is to show at `windowPos`.
    void contextMenuRequested(const QString &memberId, const QPoint &windowPos);
    // The add-type picker is to show at addTypePickerAnchor().
    void addTypePickerRequested(const QPoint &anchor);
    // The delete confirmation is to show for deleteTarget().
    void deleteConfirmationRequested(const QString &memberId);
    // The theme was chosen from the menu: "light", "dark" or "system".
    void themeRequested(const QString &theme);
    // The context menu is to close (Escape).
    void contextMenuCloseRequested();
    // The chart is to centre on this member's card (the chart ignores members it does not show).
    void centerOnMemberRequested(const QString &memberId);

private:
    void requestPanel(Panel panel);
    void setPendingWindowAction(WindowAction action);
    void onUnsavedAnswer(int answer);
    void carryOut(WindowAction action);
    void forceQuit();
    void reload();
    void updateMainArea();
    void openMemberFormToEdit(const std::optional<QString> &memberId);
    bool memberKeysApply() const;
    void connectCommands();
    void updateCommandStates();
    // Open the editing widgets for the state set by the requests above.
    void showAddTypePicker(const QPoint &anchor);
    void showMemberForm();
    void showDeleteConfirmation(const QString &memberId);
    void showContextMenu(const QString &memberId, const QPoint &windowPos);
    void closeEditingWidgets();

    OrgStore &m_store;
    FileWorkflow &m_files;
    RecentFiles &m_recent;
    Dialogs &m_dialogs;

    QStackedWidget *m_pages = nullptr;
    QLabel *m_loading = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QWidget *m_toolbar = nullptr;
    QStackedWidget *m_mainArea = nullptr;
    QWidget *m_emptyView = nullptr;
    QWidget *m_listView = nullptr;
    QWidget *m_graphView = nullptr;
    CrashScreen *m_crash = nullptr;

    QSet<Panel> m_openPanels;
    MemberFormTarget m_formTarget;
    std::optional<QString> m_deleteTarget;
    std::optional<QPoint> m_pickerAnchor;
    WindowAction m_pending = WindowAction::None;
    UnsavedChangesDialog *m_unsavedDialog = nullptr;
    AddTypePicker *m_picker = nullptr;
    MemberForm *m_memberForm = nullptr;
    DeleteConfirmDialog *m_deleteDialog = nullptr;
    QPointer<QMenu> m_contextMenu;
    std::function<void()> m_forceQuit;
    CommandRegistry *m_commands = nullptr;
};

} // namespace tavelo
