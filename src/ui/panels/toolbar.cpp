/*
 * The window's top bar. On the left are the organization name editor, the file and version labels
 * and a version badge; on the right are command buttons, filter chips, view toggles and an
 * overflow menu. Most buttons are bound to CommandRegistry actions, so they run and enable with
 * those commands, while the menu items mirror actions but show the toolbar's own translated texts.
 * The constructor builds the widgets, then the menu, then texts, colours and state, in that order,
 * because each later step fills in widgets the earlier steps created. refresh rereads everything
 * shown from OrgStore and runs on every store change, language change and check-button click.
 */
#include "toolbar.h"

#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "organizationnameeditor.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/common/appcommands.h"
#include "ui/common/commandregistry.h"
#include "ui/common/menubuilder.h"
#include "ui/common/theme.h"
#include "ui/widgets/filterchip.h"
#include "ui/widgets/iconbutton.h"
#include "versionbadge.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>

namespace tavelo {

namespace {

// Fixed bar height in pixels. paintEvent draws the bottom border on the last pixel row, which the
// layout's 1 px bottom margin keeps free.
constexpr int kHeight = 52;

// A thin vertical rule. The "separator" property is how applyTheme finds every rule to recolour
// it.
QWidget *separator(QWidget *parent, const QString &name = {})
{
    auto *line = new QWidget(parent);
    line->setFixedSize(1, 20);
    // WA_StyledBackground lets a plain QWidget paint the style sheet background that applyTheme
    // gives it.
    line->setAttribute(Qt::WA_StyledBackground);
    line->setObjectName(name.isEmpty() ? QStringLiteral("toolbar-separator") : name);
    line->setProperty("separator", true);
    return line;
}

// The last component of a path split at "/" or "\".
QString lastPathComponent(const QString &path)
{
    // Example: "C:\docs/org.json" is cut at the later separator (index 7) and gives "org.json". A
    // path with no separator comes back whole, because both searches return -1.
    const qsizetype cut = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return cut < 0 ? path : path.mid(cut + 1);
}

// The icon for the current theme setting: "dark", "light", or any other value.
QString themeIcon(const QString &theme)
{
    if (theme == QLatin1String("dark"))
        return QStringLiteral("moon");
    if (theme == QLatin1String("light"))
        return QStringLiteral("sun");
    return QStringLiteral("monitor");
}

// Each theme setting maps to its own label key. The final case covers every value other than
// "dark" and "light".
const char *themeLabelKey(const QString &theme)
{
    if (theme == QLatin1String("dark"))
        return "toolbar.theme.toLight";
    if (theme == QLatin1String("light"))
        return "toolbar.theme.toSystem";
    return "toolbar.theme.toDark";
}

} // namespace

Toolbar::Toolbar(OrgStore &store, CommandRegistry &commands, ThemeManager *theme, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_commands(commands)
    , m_theme(theme)
{
    setObjectName(QStringLiteral("toolbar"));
    setFixedHeight(kHeight);
    // Order matters: build and buildMenu create the widgets and actions that retranslate,
    // applyTheme and refresh then fill in.
    build();
    buildMenu();
    retranslate();
    applyTheme();
    refresh();

    connect(&m_store, &OrgStore::changed, this, [this](OrgStore::Changes changes) {
        // A name change also refreshes the name editor; every store change, of any kind, rereads
        // the rest of the bar.
        if (changes & OrgStore::OrganizationName)
            m_nameEditor->refresh();
        refresh();
    });
    connect(&Catalog::instance(), &Catalog::languageChanged, this, &Toolbar::retranslate);
    // Without a ThemeManager the theme item is hidden and no theme signals are connected;
    // applyTheme has run once above.
    if (m_theme) {
        connect(m_theme, &ThemeManager::themeChanged, this, &Toolbar::applyTheme);
        connect(m_theme, &ThemeManager::settingChanged, this, &Toolbar::refreshThemeItem);
    }
}

void Toolbar::build()
{
    auto *row = new QHBoxLayout(this);
    // The 1 px bottom margin keeps child widgets off the border line painted in paintEvent.
    row->setContentsMargins(16, 0, 12, 1);
    row->setSpacing(4);

    // Left: what document this is.
    m_nameEditor = new OrganizationNameEditor(m_store, this);
    row->addWidget(m_nameEditor);
    row->addSpacing(8);

    QFont small = font();
    small.setPixelSize(12);
    m_fileName = new QLabel(this);
    m_fileName->setObjectName(QStringLiteral("file-name-label"));
    m_fileName->setFont(small);
    m_fileName->setMaximumWidth(192);
    row->addWidget(m_fileName);

    m_versionName = new QLabel(this);
    m_versionName->setObjectName(QStringLiteral("version-name-label"));
    m_versionName->setFont(small);
    m_versionName->setMaximumWidth(160);
    row->addWidget(m_versionName);

    m_badge = new VersionBadge(this);
    // A pill as tall as its text, not the whole bar.
    row->addWidget(m_badge, 0, Qt::AlignVCenter);
    row->addStretch(1);

    // Right: the commands.
    // A button runs its command's action and is enabled with it.
    auto button = [this, row](const QString &icon, int size, const QString &name,
                              const QString &command = {}) {
        auto *b = new IconButton(icon, size, this);
        if (!name.isEmpty())
            b->setObjectName(name);
        if (!command.isEmpty())
            b->setAction(m_commands.action(command));
        row->addWidget(b);
        return b;
    };

    m_add = button(QStringLiteral("plus"), 36, QStringLiteral("add-member-button"));
    connect(m_add, &IconButton::clicked, this, [this] {
        // The signal carries the bottom centre of the button in window coordinates, for placing a
        // popup there.
        Q_EMIT addRequested(m_add->mapTo(window(), QPoint(m_add->width() / 2, m_add->height())));
    });
    m_search = button(QStringLiteral("search"), 36, QStringLiteral("search-open-button"),
                      menuid::editFind);

    // Initial colours; applyTheme replaces both chips' colours for each theme.
    m_skillChip = new FilterChip(QColor(0xdb, 0xea, 0xfe), QColor(0x14, 0x47, 0xe6), this);
    m_skillChip->setObjectName(QStringLiteral("skill-filter-chip"));
    connect(m_skillChip, &FilterChip::clicked, this,
            [this] { m_store.setSkillFilter(std::nullopt); });
    row->addWidget(m_skillChip);
    m_groupChip = new FilterChip(QColor(0xed, 0xe9, 0xfe), QColor(0x70, 0x08, 0xe7), this);
    m_groupChip->setObjectName(QStringLiteral("group-filter-chip"));
    connect(m_groupChip, &FilterChip::clicked, this,
            [this] { m_store.setTeamTagFilter(std::nullopt); });
    row->addWidget(m_groupChip);

    m_pool = button(QStringLiteral("users"), 36, QStringLiteral("pool-open-button"),
                    commandid::poolOpen);

    row->addWidget(separator(this));
    // The menu's undo and redo stay enabled; the buttons show whether there is history.
    m_undo = button(QStringLiteral("undo-2"), 36, QStringLiteral("undo-button"));
    // refresh enables these two buttons from canUndo and canRedo instead.
    m_undo->setAction(m_commands.action(menuid::editUndo), false);
    m_redo = button(QStringLiteral("redo-2"), 36, QStringLiteral("redo-button"));
    m_redo->setAction(m_commands.action(menuid::editRedo), false);

    row->addWidget(separator(this));
    // A click toggles a button's check state; the store decides it, so it is read back after
    // the command ran.
    auto pressedFollowsStore = [this](IconButton *b) {
        b->setCheckable(true);
        connect(b, &IconButton::clicked, this, &Toolbar::refresh);
    };
    m_graph = button(QStringLiteral("layout-grid"), 32, QStringLiteral("view-graph-button"),
                     menuid::viewGraph);
    pressedFollowsStore(m_graph);
    m_list
        = button(QStringLiteral("list"), 32, QStringLiteral("view-list-button"), menuid::viewList);
    pressedFollowsStore(m_list);

    // Kept as a member because refresh hides it together with the direction buttons outside graph
    // view.
    m_layoutSeparator = separator(this, QStringLiteral("layout-separator"));
    row->addWidget(m_layoutSeparator);
    m_lr = button(QStringLiteral("arrow-right"), 32, QStringLiteral("layout-lr-button"),
                  commandid::layoutHorizontal);
    pressedFollowsStore(m_lr);
    m_tb = button(QStringLiteral("arrow-down"), 32, QStringLiteral("layout-tb-button"),
                  commandid::layoutVertical);
    pressedFollowsStore(m_tb);

    row->addWidget(separator(this));
    m_expand = button(QStringLiteral("chevrons-up-down"), 32, QStringLiteral("expand-all-button"),
                      commandid::expandAll);
    m_collapse = button(QStringLiteral("chevrons-down-up"), 32,
                        QStringLiteral("collapse-all-button"), commandid::collapseAll);

    row->addWidget(separator(this));
    m_save
        = button(QStringLiteral("save"), 36, QStringLiteral("save-file-button"), menuid::fileSave);
    m_more = button(QStringLiteral("ellipsis"), 36, QStringLiteral("overflow-menu-button"));
    connect(m_more, &IconButton::clicked, this, [this] {
        // Brings the theme item's text and icon up to date before the menu appears.
        refreshThemeItem();
        // Right-aligned under the button.
        const QSize size = m_menu->sizeHint();
        // Example: a 208 px wide menu under a 36×36 button opens at (-172, 40) relative to the
        // button, so the two right edges line up.
        m_menu->popup(
            m_more->mapToGlobal(QPoint(m_more->width() - size.width(), m_more->height() + 4)));
    });
}

QAction *Toolbar::addMenuItem(const QString &objectName, const QString &icon,
                              const QString &command)
{
    // The overflow menu speaks the toolbar's texts, so its items stand in for the commands'
    // actions: they run them, follow their enabled state and show their keys as a hint only.
    auto *action = new QAction(m_menu);
    if (!objectName.isEmpty())
        action->setObjectName(objectName);
    // Stores the icon name rather than an icon, so applyTheme can render it in each theme's
    // foreground colour.
    m_menuIcons.append({action, icon});
    // Items without a command, such as the theme item, get no hint and keep their default enabled
    // state.
    if (QAction *target = command.isEmpty() ? nullptr : m_commands.action(command)) {
        action->setProperty("hint", m_commands.shortcutHint(command));
        // Triggering the item triggers the registry's action, so the command runs through that
        // action's own handlers.
        connect(action, &QAction::triggered, target, &QAction::trigger);
        action->setEnabled(target->isEnabled());
        // The enabled state is copied now and again on every change of the target. The item is the
        // connection's context, so the connection ends when the item is destroyed.
        connect(target, &QAction::changed, action,
                [action, target] { action->setEnabled(target->isEnabled()); });
    }
    m_menu->addAction(action);
    return action;
}

void Toolbar::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("overflow-menu"));
    m_menu->setMinimumWidth(208);

    auto item = [this](const QString &name, const QString &icon, const char *key,
                       const QString &command) {
        QAction *a = addMenuItem(name, icon, command);
        // Records each item's text key so retranslate can set its text, and reset it on every
        // language change.
        m_menuTexts.append({a, QString::fromLatin1(key)});
        return a;
    };
    item(QStringLiteral("new-file-button"), QStringLiteral("file-plus"), "toolbar.newFile",
         menuid::fileNew);
    item(QStringLiteral("open-file-button"), QStringLiteral("folder-open"), "toolbar.openFile",
         menuid::fileOpen);
    item(QStringLiteral("save-file-as-button"), QStringLiteral("save-all"), "toolbar.saveAs",
         menuid::fileSaveAs);
    m_menu->addSeparator();
    item(QStringLiteral("import-open-button"), QStringLiteral("upload"), "toolbar.importCsv",
         menuid::fileImport);
    item(QStringLiteral("toolbar-template-open"), QStringLiteral("layout-grid"),
         "toolbar.fromTemplate", commandid::templateOpen);
    item(QStringLiteral("export-open-button"), QStringLiteral("download"), "toolbar.export",
         menuid::fileExport);
    m_menu->addSeparator();
    item(QStringLiteral("version-panel-open-button"), QStringLiteral("git-branch"),
         "toolbar.versionControl", commandid::versionsOpen);
    item(QStringLiteral("help-open-button"), QStringLiteral("circle-help"), "toolbar.shortcuts",
         menuid::helpShortcuts);
    m_menu->addSeparator();
    // The document's choice of compact blocks for wide spans, saved with the document.
    auto *compact = new QMenu(m_menu);
    compact->setObjectName(QStringLiteral("compact-layout-menu"));
    QAction *compactItem = m_menu->addMenu(compact);
    compactItem->setObjectName(QStringLiteral("compact-layout-button"));
    m_menuIcons.append({compactItem, QStringLiteral("grid-2x2")});
    m_menuTexts.append({compactItem, QStringLiteral("toolbar.compactLayout")});
    auto *modes = new QActionGroup(compact);
    // Each mode string serves twice: as the action's data, which refresh compares with the store's
    // value, and as the value passed to setCompactLayout. The action group keeps only one mode
    // checked at a time.
    for (const auto &[mode, key] :
         {std::pair{"auto", "toolbar.compactAuto"}, std::pair{"always", "toolbar.compactAlways"},
          std::pair{"never", "toolbar.compactNever"}}) {
        // The text is empty for now; retranslate fills it from the recorded key.
        QAction *a = compact->addAction(QString());
        a->setObjectName(QStringLiteral("compact-layout-") + QLatin1String(mode));
        a->setCheckable(true);
        a->setData(QLatin1String(mode));
        modes->addAction(a);
        m_menuTexts.append({a, QString::fromLatin1(key)});
        // mode points to a string literal, so capturing the pointer by value stays valid for the
        // program's lifetime.
        connect(a, &QAction::triggered, this,
                [this, mode] { m_store.setCompactLayout(QLatin1String(mode)); });
        m_compactModes.append(a);
    }
    m_dottedLines = m_menu->addAction(QString());
    m_dottedLines->setObjectName(QStringLiteral("dotted-lines-toggle"));
    m_dottedLines->setCheckable(true);
    m_menuTexts.append({m_dottedLines, QStringLiteral("toolbar.showDottedLines")});
    // The checked state after the click goes to the store; refresh later sets the check mark from
    // the store's value.
    connect(m_dottedLines, &QAction::triggered, this,
            [this](bool checked) { m_store.setShowDottedLines(checked); });
    QAction *themeSeparator = m_menu->addSeparator();
    // The theme item has no command and no recorded text key; its text and icon come from
    // refreshThemeItem.
    m_themeAction
        = addMenuItem(QStringLiteral("theme-toggle-button"), QStringLiteral("monitor"), {});
    connect(m_themeAction, &QAction::triggered, this, [this] {
        if (m_theme)
            m_theme->setTheme(ThemeManager::nextTheme(m_theme->theme()));
    });
    // The item and its separator are hidden together when there is no ThemeManager.
    m_themeAction->setVisible(m_theme != nullptr);
    themeSeparator->setVisible(m_theme != nullptr);
    m_menu->addSeparator();
    item(QStringLiteral("feedback-open-button"), QStringLiteral("message-square-plus"),
         "toolbar.feedback", commandid::feedbackOpen);
    m_menu->addSeparator();
    item(QStringLiteral("settings-open-button"), QStringLiteral("settings"), "toolbar.settings",
         menuid::settings);
}

void Toolbar::refreshThemeItem()
{
    if (!m_theme)
        return;
    // Returns early without a ThemeManager, leaving the hidden item untouched.
    const QString theme = m_theme->theme();
    // The item shows the current theme's symbol and offers the next one.
    m_themeAction->setText(text(themeLabelKey(theme)));
    // Records the new icon name so the next applyTheme draws the theme item with the right symbol
    // instead of the one it was created with.
    for (auto &entry : m_menuIcons) {
        if (entry.first == m_themeAction)
            entry.second = themeIcon(theme);
    }
    // Also renders the icon now, in the current foreground colour.
    m_themeAction->setIcon(icons::icon(themeIcon(theme), Palette::current().foreground));
}

void Toolbar::retranslate()
{
    m_add->setTip(text("toolbar.addMember"));
    m_search->setTip(text("toolbar.search"), m_commands.shortcutHint(menuid::editFind));
    m_skillChip->setToolTip(text("toolbar.clearSkillFilter"));
    m_groupChip->setToolTip(text("toolbar.clearGroupFilter"));
    m_undo->setTip(text("toolbar.undo"), m_commands.shortcutHint(menuid::editUndo));
    m_redo->setTip(text("toolbar.redo"), m_commands.shortcutHint(menuid::editRedo));
    m_graph->setTip(text("toolbar.graphView"));
    m_list->setTip(text("toolbar.listView"));
    m_lr->setTip(text("toolbar.layoutLR"));
    m_tb->setTip(text("toolbar.layoutTB"));
    m_expand->setTip(text("toolbar.expandAll"));
    m_collapse->setTip(text("toolbar.collapseAll"));
    m_save->setTip(text("toolbar.save"), m_commands.shortcutHint(menuid::fileSave));
    // Menu texts are rebuilt from their keys each time, so switching language never stacks hints.
    // Example: key "toolbar.saveAs" with hint "Ctrl+Shift+S" becomes the translated text, a tab,
    // then "Ctrl+Shift+S".
    for (const auto &[action, key] : m_menuTexts) {
        const QString hint = action->property("hint").toString();
        // Text after a tab is shown as a right-aligned hint; it binds no key.
        action->setText(hint.isEmpty() ? text(key.toLatin1().constData())
                                       : text(key.toLatin1().constData()) + u'\t' + hint);
    }
    // These also show translated text: the theme label, the name editor, and the pool tooltip set
    // by refresh.
    refreshThemeItem();
    m_nameEditor->refresh();
    refresh();
}

void Toolbar::applyTheme()
{
    const Palette &pal = Palette::current();
    const QString muted = pal.mutedForeground.name(QColor::HexArgb);
    m_fileName->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    m_versionName->setStyleSheet(QStringLiteral("color: %1;").arg(muted));
    // Finds the separators by their property instead of keeping a list of them.
    for (QWidget *w : findChildren<QWidget *>()) {
        if (w->property("separator").toBool())
            w->setStyleSheet(
                QStringLiteral("background: %1;").arg(pal.border.name(QColor::HexArgb)));
    }
    // The chip colours switch with the theme; the light pair repeats the colours given in build.
    if (pal.isDark) {
        m_skillChip->setColors(QColor(0x1c, 0x39, 0x8e), QColor(0xbe, 0xdb, 0xff));
        m_groupChip->setColors(QColor(0x4d, 0x17, 0x9a), QColor(0xdd, 0xd6, 0xfe));
    } else {
        m_skillChip->setColors(QColor(0xdb, 0xea, 0xfe), QColor(0x14, 0x47, 0xe6));
        m_groupChip->setColors(QColor(0xed, 0xe9, 0xfe), QColor(0x70, 0x08, 0xe7));
    }
    // Menu icons are rendered again in the new foreground colour from their stored names.
    for (const auto &[action, icon] : m_menuIcons)
        action->setIcon(icons::icon(icon, pal.foreground));
    m_menu->setStyleSheet(
        QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; border-radius: "
                       "8px; padding: 4px; }"
                       "QMenu::item { padding: 6px 12px 6px 8px; border-radius: 4px; }"
                       "QMenu::item:selected { background: %4; color: %5; }"
                       "QMenu::separator { height: 1px; background: %3; margin: 4px 0; }"
                       "QMenu::icon { padding-left: 8px; }")
            .arg(pal.popover.name(QColor::HexArgb), pal.popoverForeground.name(QColor::HexArgb),
                 pal.border.name(QColor::HexArgb), pal.accent.name(QColor::HexArgb),
                 pal.accentForeground.name(QColor::HexArgb)));
    m_nameEditor->refresh();
    m_badge->refresh();
    update();
    // Each button is asked to repaint under the new palette.
    for (IconButton *b : findChildren<IconButton *>())
        b->update();
}

void Toolbar::refresh()
{
    // Undo and redo enablement follows the store's history, not the actions.
    m_undo->setEnabled(m_store.canUndo());
    m_redo->setEnabled(m_store.canRedo());
    // Left side.
    const bool dirty = m_store.isDirty();
    const auto &path = m_store.currentFilePath();
    QString fileText;
    // Example: path "/a/org.json" with unsaved changes shows "● org.json". With no path but
    // unsaved changes it shows "●". With no path and nothing unsaved the text is empty and the
    // label is hidden.
    if (path) {
        fileText = lastPathComponent(*path);
        if (dirty)
            fileText = QStringLiteral("● ") + fileText;
    } else if (dirty) {
        fileText = QStringLiteral("●");
    }
    // Elided to the same 192 px that build set as the label's maximum width.
    m_fileName->setText(m_fileName->fontMetrics().elidedText(fileText, Qt::ElideRight, 192));
    m_fileName->setToolTip(path ? *path : QString());
    m_fileName->setVisible(!fileText.isEmpty());

    const auto &versionName = m_store.currentVersionName();
    // Without a version name the old text stays but the label is hidden.
    if (versionName) {
        m_versionName->setText(m_versionName->fontMetrics().elidedText(
            QStringLiteral("/ ") + *versionName, Qt::ElideRight, 160));
    }
    m_versionName->setVisible(versionName.has_value());
    const auto state = m_store.currentVersionState();
    // The badge gets the state's text, or nothing when there is no version state.
    m_badge->setState(state ? std::optional<QString>(toQString(versionStateText(*state)))
                            : std::nullopt);

    // Filters.
    // Shown before the text is set, so the layout takes the new width (hidden widgets do not
    // pass size changes on).
    const auto &skill = m_store.skillFilter();
    m_skillChip->setVisible(skill.has_value());
    m_skillChip->setText(skill.value_or(QString()));
    const auto &group = m_store.teamTagFilter();
    m_groupChip->setVisible(group.has_value());
    m_groupChip->setText(group.value_or(QString()));

    // Pool.
    const int poolCount = int(m_store.poolMembers().size());
    // Example: 5 members gives the "toolbar.poolWithCount" tooltip with count 5 and badge "5". 150
    // members gives badge "99+". 0 members gives the plain "toolbar.pool" tooltip and an empty
    // badge.
    m_pool->setTip(poolCount > 0 ? text("toolbar.poolWithCount",
                                        {{QStringLiteral("count"), QString::number(poolCount)}})
                                 : text("toolbar.pool"));
    m_pool->setBadge(poolCount == 0   ? QString()
                     : poolCount > 99 ? QStringLiteral("99+")
                                      : QString::number(poolCount));

    // History and view.
    const bool graph = m_store.viewMode() == ViewMode::Graph;
    m_graph->setChecked(graph);
    m_list->setChecked(!graph);
    m_layoutSeparator->setVisible(graph);
    m_lr->setVisible(graph);
    m_tb->setVisible(graph);
    // Neither direction button is checked when the store's direction is anything other than "LR"
    // or "TB".
    m_lr->setChecked(m_store.layoutDirection() == QLatin1String("LR"));
    m_tb->setChecked(m_store.layoutDirection() == QLatin1String("TB"));
    m_dottedLines->setChecked(m_store.showDottedLines());
    for (QAction *mode : std::as_const(m_compactModes))
        mode->setChecked(mode->data().toString() == m_store.compactLayout());
    // The save button is drawn filled while the document has unsaved changes.
    m_save->setFilled(dirty);
}

void Toolbar::paintEvent(QPaintEvent *)
{
    const Palette &pal = Palette::current();
    QPainter p(this);
    // Fills the background, then draws a 1 px border line along the bottom pixel row.
    p.fillRect(rect(), pal.background);
    p.fillRect(QRect(0, height() - 1, width(), 1), pal.border);
}

} // namespace tavelo
