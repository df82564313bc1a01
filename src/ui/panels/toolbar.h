#pragma once

#include <QWidget>

class QLabel;
class QMenu;
class QAction;

namespace tavelo {

class CommandRegistry;
class OrgStore;
class ThemeManager;
class IconButton;
class FilterChip;
class OrganizationNameEditor;
class VersionBadge;

// The bar across the top of the window: the document's name, file, version and its state at
// the left; the editing and view commands and the overflow menu at the right. Every control
// runs a registered command (CommandRegistry) and takes its enabled state and key hint from it;
// the add button asks for the add-type picker with `addRequested`.
class Toolbar : public QWidget
{
    Q_OBJECT

public:
    // `theme` may be null (then the theme item is hidden).
    Toolbar(OrgStore &store, CommandRegistry &commands, ThemeManager *theme,
            QWidget *parent = nullptr);

    // The overflow menu (also reachable by objectName "overflow-menu").
    QMenu *overflowMenu() const { return m_menu; }
    OrganizationNameEditor *nameEditor() const { return m_nameEditor; }
    // Fills the overflow menu's theme item for the current theme setting.
    void refreshThemeItem();

Q_SIGNALS:
    // Open the add-type picker at `windowPoint` (the add button's bottom centre, in the
    // coordinates of the toolbar's window).
    void addRequested(const QPoint &windowPoint);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    void buildMenu();
    void refresh();
    void retranslate();
    void applyTheme();
    QAction *addMenuItem(const QString &objectName, const QString &icon, const QString &command);

    OrgStore &m_store;
    CommandRegistry &m_commands;
    ThemeManager *m_theme;

    OrganizationNameEditor *m_nameEditor = nullptr;
    QLabel *m_fileName = nullptr;
    QLabel *m_versionName = nullptr;
    VersionBadge *m_badge = nullptr;

    IconButton *m_add = nullptr;
    IconButton *m_search = nullptr;
    FilterChip *m_skillChip = nullptr;
    FilterChip *m_groupChip = nullptr;
    IconButton *m_pool = nullptr;
    IconButton *m_undo = nullptr;
    IconButton *m_redo = nullptr;
    IconButton *m_graph = nullptr;
    IconButton *m_list = nullptr;
    QWidget *m_layoutSeparator = nullptr;
    IconButton *m_lr = nullptr;
    IconButton *m_tb = nullptr;
    IconButton *m_expand = nullptr;
    IconButton *m_collapse = nullptr;
    IconButton *m_save = nullptr;
    IconButton *m_more = nullptr;

    QMenu *m_menu = nullptr;
    QAction *m_themeAction = nullptr;
    QList<QAction *> m_compactModes; // auto, always, never
    QAction *m_dottedLines = nullptr;
    QList<QPair<QAction *, QString>> m_menuTexts; // action, catalog key
    QList<QPair<QAction *, QString>> m_menuIcons; // action, icon name
};

} // namespace tavelo
