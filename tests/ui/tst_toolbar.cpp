/*
 * Tests the toolbar as it sits in the real main window built by WindowFixture, so its controls run
 * the window's registered commands and reflect the OrgStore's state. Each test gets a fresh window
 * from init(), with the catalog set to Japanese, and cleanup() destroys it; child() finds toolbar
 * widgets by object name. Documents are loaded with loadFromFile from bytes built by deepDoc, and
 * changes are made through the store or simulated clicks. The tests then read enablement, checked
 * state, visibility, labels, tooltips, shortcut hints, and the overflow menu's actions, order and
 * placement.
 */
#include "../core/membersfixture.h"
#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "core/settings/keyvaluestorage.h"
#include "ui/common/commandregistry.h"
#include "ui/common/systemappearance.h"
#include "ui/common/theme.h"
#include "ui/panels/organizationnameeditor.h"
#include "ui/panels/toolbar.h"
#include "ui/panels/versionbadge.h"
#include "ui/widgets/iconbutton.h"
#include "uitestsupport.h"

#include <boost/json.hpp>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace tavelo;
using tavelo::test::rec;

namespace {

// A department tree deep enough that collapse all folds something.
QByteArray deepDoc(int poolSize = 0)
{
    // Records a and b are marked department, with b under a and c under b; poolSize extra records
    // p0, p1, and so on, with no parent, fill the pool.
    std::vector<boost::json::object> pool;
    for (int i = 0; i < poolSize; ++i)
        pool.push_back(rec(("p" + std::to_string(i)).c_str(), nullptr, 0));
    return tavelo::test::doc({rec("a", nullptr, 0, "department"), rec("b", "a", 0, "department"),
                              rec("c", "b", 0), rec("d", "a", 1)},
                             pool);
}

QString nativeKeys(QKeyCombination keys)
{
    // Native text makes the expected hints match the platform's key names on macOS and elsewhere
    // alike.
    return QKeySequence(keys).toString(QKeySequence::NativeText);
}

} // namespace

class TestToolbar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void poolBadge_data();
    void poolBadge();
    void fileNameAndDirtyMark_data();
    void fileNameAndDirtyMark();
    void historyAndFoldButtons();
    void viewAndDirectionButtons();
    void filterChips();
    void nameEditor();
    void versionBadge_data();
    void versionBadge();
    void commandsAndOverflowMenu();
    void instantTooltipWithHint();
    void languageSwitch();

private:
    template<typename T = QWidget>
    T *child(const char *name)
    {
        // qFatal stops the whole run, not just the current test, so a renamed control fails loudly
        // instead of crashing on a null pointer.
        auto *w = m_toolbar->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("missing %s", name);
        return w;
    }

    // The toolbar in the real window: its controls run the window's commands.
    std::unique_ptr<tavelo::test::WindowFixture> m_fixture;
    // These pointers are not owned; they point into the fixture's window and are valid only from
    // init() until cleanup() resets the fixture.
    OrgStore *m_store = nullptr;
    CommandRegistry *m_commands = nullptr;
    ThemeManager *m_theme = nullptr;
    Toolbar *m_toolbar = nullptr;
    QWidget *m_window = nullptr;
};

void TestToolbar::init()
{
    // The language is set before each window is built, so every test starts from Japanese text
    // whatever an earlier test left behind.
    Catalog::instance().setLanguage(Catalog::Japanese);
    m_fixture = std::make_unique<tavelo::test::WindowFixture>();
    m_window = m_fixture->window.get();
    m_store = &m_fixture->store();
    m_commands = &m_fixture->window->commands();
    m_theme = &m_fixture->window->theme();
    m_toolbar = m_window->findChild<Toolbar *>(QStringLiteral("toolbar"));
    QVERIFY(m_toolbar);
}

void TestToolbar::cleanup()
{
    m_fixture.reset();
}

void TestToolbar::poolBadge_data()
{
    // The badge is empty for an empty pool, shows the count up to 99 and "99+" above it, while the
    // tooltip always carries the full count; 120 gives "99+" but "（120人）".
    QTest::addColumn<int>("poolSize");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("empty") << 0 << ""
                           << "未配置メンバープール";
    QTest::newRow("five") << 5 << "5"
                          << "未配置メンバープール（5人）";
    QTest::newRow("ninety-nine") << 99 << "99"
                                 << "未配置メンバープール（99人）";
    QTest::newRow("hundred twenty") << 120 << "99+"
                                    << "未配置メンバープール（120人）";
}

void TestToolbar::poolBadge()
{
    QFETCH(int, poolSize);
    QFETCH(QString, badge);
    QFETCH(QString, tooltip);
    // A false result means the load succeeded; loading replaces the pool with poolSize members.
    QVERIFY(!m_store->loadFromFile(QStringLiteral("/tmp/x.org"), deepDoc(poolSize)));
    auto *pool = child<IconButton>("pool-open-button");
    QCOMPARE(pool->badge(), badge);
    QCOMPARE(pool->toolTip(), tooltip);

    // One click must reach the registry as exactly one "pool_open" command and make the root
    // request the Pool panel once.
    QSignalSpy spy(m_commands, &CommandRegistry::triggered);
    QSignalSpy panels(&m_fixture->root(), &AppRoot::panelRequested);
    QTest::mouseClick(pool, Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("pool_open"));
    QCOMPARE(panels.count(), 1);
    QCOMPARE(panels.at(0).at(0).value<AppRoot::Panel>(), AppRoot::Panel::Pool);
}

void TestToolbar::fileNameAndDirtyMark_data()
{
    // An untitled dirty document shows the mark alone, and a Windows path with backslashes still
    // shows only its last name.
    QTest::addColumn<QString>("path"); // empty: untitled
    QTest::addColumn<bool>("edit");
    QTest::addColumn<QString>("shown"); // empty: hidden
    QTest::newRow("untitled, clean") << "" << false << "";
    QTest::newRow("untitled, dirty") << "" << true << "●";
    QTest::newRow("file, clean") << "/Users/me/plans/plan.org" << false << "plan.org";
    QTest::newRow("file, dirty") << "/Users/me/plans/plan.org" << true << "● plan.org";
    QTest::newRow("backslashes") << "C:\\Users\\me\\plan.org" << false << "plan.org";
}

void TestToolbar::fileNameAndDirtyMark()
{
    QFETCH(QString, path);
    QFETCH(bool, edit);
    QFETCH(QString, shown);
    if (!path.isEmpty())
        QVERIFY(!m_store->loadFromFile(path, deepDoc()));
    if (edit)
        m_store->setLayoutDirection(QStringLiteral("TB"));
    auto *label = child<QLabel>("file-name-label");
    // isVisibleTo judges visibility relative to the toolbar, so it holds whether or not the window
    // is shown on screen.
    QCOMPARE(label->isVisibleTo(m_toolbar), !shown.isEmpty());
    if (!shown.isEmpty())
        QCOMPARE(label->text(), shown);
}

void TestToolbar::historyAndFoldButtons()
{
    QVERIFY(!m_store->loadFromFile(QStringLiteral("/tmp/x.org"), deepDoc()));
    auto *undo = child<IconButton>("undo-button");
    auto *redo = child<IconButton>("redo-button");
    auto *expand = child<IconButton>("expand-all-button");
    auto *collapse = child<IconButton>("collapse-all-button");
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());
    QVERIFY(collapse->isEnabled());
    QVERIFY(!expand->isEnabled()); // depth-1 departments start open

    // Collapse all, then undo: the fold state is outside the history, so expand stays on.
    QTest::mouseClick(collapse, Qt::LeftButton);
    QVERIFY(!m_store->collapsedNodeIds().isEmpty());
    QVERIFY(expand->isEnabled());
    QVERIFY(undo->isEnabled());
    // A single undo empties the history, so the collapse added one entry; the folds remain,
    // keeping expand enabled.
    QTest::mouseClick(undo, Qt::LeftButton);
    QVERIFY(expand->isEnabled());
    QVERIFY(redo->isEnabled());
    QVERIFY(!undo->isEnabled());

    // A disabled button ignores the pointer.
    QSignalSpy changed(m_store, &OrgStore::changed);
    QTest::mouseClick(undo, Qt::LeftButton);
    QCOMPARE(changed.count(), 0);

    QTest::mouseClick(expand, Qt::LeftButton);
    QVERIFY(m_store->collapsedNodeIds().isEmpty());
    QVERIFY(!expand->isEnabled());

    // Save is filled while the document is dirty.
    auto *save = child<IconButton>("save-file-button");
    // The undo and the expand still leave the document dirty; reloading it clears the flag, and
    // save goes back to outline.
    QVERIFY(m_store->isDirty());
    QVERIFY(save->isFilled());
    QVERIFY(!m_store->loadFromFile(QStringLiteral("/tmp/x.org"), deepDoc()));
    QVERIFY(!save->isFilled());
}

void TestToolbar::viewAndDirectionButtons()
{
    auto *graph = child<IconButton>("view-graph-button");
    auto *list = child<IconButton>("view-list-button");
    auto *lr = child<IconButton>("layout-lr-button");
    auto *tb = child<IconButton>("layout-tb-button");
    auto *sep = child("layout-separator");
    // A fresh window starts in graph view with left-to-right layout.
    QVERIFY(graph->isChecked() && !list->isChecked());
    QVERIFY(lr->isChecked() && !tb->isChecked());
    QCOMPARE(graph->accessibleName(), QStringLiteral("グラフ表示"));

    QTest::mouseClick(tb, Qt::LeftButton);
    QCOMPARE(m_store->layoutDirection(), QStringLiteral("TB"));
    QVERIFY(tb->isChecked() && !lr->isChecked());
    // Clicking the pressed button keeps it pressed.
    QTest::mouseClick(tb, Qt::LeftButton);
    QVERIFY(tb->isChecked());

    // List view hides the two direction buttons and their separator but keeps expand all;
    // returning to graph shows them again.
    QTest::mouseClick(list, Qt::LeftButton);
    QCOMPARE(m_store->viewMode(), ViewMode::List);
    QVERIFY(list->isChecked() && !graph->isChecked());
    QVERIFY(!lr->isVisibleTo(m_toolbar));
    QVERIFY(!tb->isVisibleTo(m_toolbar));
    QVERIFY(!sep->isVisibleTo(m_toolbar));
    QVERIFY(child("expand-all-button")->isVisibleTo(m_toolbar));

    QTest::mouseClick(graph, Qt::LeftButton);
    QVERIFY(lr->isVisibleTo(m_toolbar) && sep->isVisibleTo(m_toolbar));
}

void TestToolbar::filterChips()
{
    auto *skill = child<QAbstractButton>("skill-filter-chip");
    auto *group = child<QAbstractButton>("group-filter-chip");
    // Chips are hidden while no filter is set, show the filter's text once one is set, and
    // clicking a chip clears only its own filter.
    QVERIFY(!skill->isVisibleTo(m_toolbar));
    QVERIFY(!group->isVisibleTo(m_toolbar));

    m_store->setSkillFilter(QStringLiteral("React"));
    m_store->setTeamTagFilter(QStringLiteral("Alpha"));
    QVERIFY(skill->isVisibleTo(m_toolbar) && group->isVisibleTo(m_toolbar));
    QCOMPARE(skill->text(), QStringLiteral("React"));
    QCOMPARE(group->text(), QStringLiteral("Alpha"));
    QCOMPARE(skill->toolTip(), QStringLiteral("フィルターを解除"));
    QVERIFY(skill->x() < group->x());

    QTest::mouseClick(group, Qt::LeftButton);
    QVERIFY(!m_store->teamTagFilter());
    QCOMPARE(*m_store->skillFilter(), QStringLiteral("React"));
    QVERIFY(!group->isVisibleTo(m_toolbar));
    QTest::mouseClick(skill, Qt::LeftButton);
    QVERIFY(!m_store->skillFilter());
}

void TestToolbar::nameEditor()
{
    auto *editor = m_toolbar->nameEditor();
    QCOMPARE(editor->heading()->text(), QStringLiteral("組織図")); // empty name: default text
    QCOMPARE(editor->heading()->toolTip(), QStringLiteral("クリックして社名を編集"));

    // Click, then leave without changing: the same name is committed and marks the document.
    QVERIFY(!m_store->loadFromFile(QStringLiteral("/tmp/x.org"), deepDoc()));
    // A freshly loaded document is clean, so the later dirty flag comes only from the commit.
    QVERIFY(!m_store->isDirty());
    QTest::mouseClick(editor->heading(), Qt::LeftButton);
    QVERIFY(editor->isEditing());
    QCOMPARE(editor->entry()->text(), QStringLiteral("Org"));
    // QTRY waits, since focus may reach the entry only after pending events are processed.
    QTRY_VERIFY(editor->entry()->hasFocus());
    // Moving focus elsewhere ends editing and commits the unchanged "Org".
    child<IconButton>("search-open-button")->setFocus();
    QTRY_VERIFY(!editor->isEditing());
    QCOMPARE(m_store->organizationName(), QStringLiteral("Org"));
    QVERIFY(m_store->isDirty());

    // Empty entry + Enter keeps the old name.
    QTest::mouseClick(editor->heading(), Qt::LeftButton);
    // The entry ends up holding only spaces, which trim to empty, so Enter keeps the previous
    // name.
    editor->entry()->clear();
    QTest::keyClicks(editor->entry(), QStringLiteral("   "));
    QTest::keyClick(editor->entry(), Qt::Key_Return);
    QVERIFY(!editor->isEditing());
    QCOMPARE(m_store->organizationName(), QStringLiteral("Org"));

    // Trimmed on commit.
    QTest::mouseClick(editor->heading(), Qt::LeftButton);
    editor->entry()->setText(QStringLiteral("  営業本部 "));
    QTest::keyClick(editor->entry(), Qt::Key_Return);
    QCOMPARE(m_store->organizationName(), QStringLiteral("営業本部"));
    QCOMPARE(editor->heading()->text(), QStringLiteral("営業本部"));

    // Escape changes nothing.
    QTest::mouseClick(editor->heading(), Qt::LeftButton);
    // keyClicks appends "X" to the current name before Escape discards the edit.
    QTest::keyClicks(editor->entry(), QStringLiteral("X"));
    QTest::keyClick(editor->entry(), Qt::Key_Escape);
    QVERIFY(!editor->isEditing());
    QCOMPARE(m_store->organizationName(), QStringLiteral("営業本部"));
}

void TestToolbar::versionBadge_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("ja");
    QTest::newRow("draft") << "draft"
                           << "下書き";
    QTest::newRow("scheduled") << "scheduled"
                               << "予約公開";
    QTest::newRow("published") << "published"
                               << "公開中";
    QTest::newRow("archived") << "archived"
                              << "アーカイブ";
}

void TestToolbar::versionBadge()
{
    QFETCH(QString, state);
    QFETCH(QString, ja);
    auto *badge = child<VersionBadge>("version-badge");
    auto *name = child<QLabel>("version-name-label");
    QVERIFY(!badge->isVisibleTo(m_toolbar));
    QVERIFY(!name->isVisibleTo(m_toolbar));

    // A version with the minimum fields; only the state varies between data rows.
    boost::json::object v;
    v["id"] = "v1";
    v["name"] = "2025 春";
    v["state"] = state.toStdString();
    v["members"] = boost::json::array();
    v["createdAt"] = "2025-01-01T00:00:00.000Z";
    v["updatedAt"] = "2025-01-01T00:00:00.000Z";
    m_store->setCurrentVersion(OrgVersion(v));
    QVERIFY(badge->isVisibleTo(m_toolbar));
    QCOMPARE(badge->text(), ja);
    // The name label carries a "/ " prefix before the version name.
    QCOMPARE(name->text(), QStringLiteral("/ 2025 春"));
    // A pill as tall as its 12 px text, centred in the bar rather than stretched to its height.
    QTRY_VERIFY(badge->height() > 0 && badge->height() <= 22);
    // The bar is taller than 36 px, so a badge of at most 22 px cannot have been stretched to the
    // bar's height; its centre must sit within 2 px of the bar's.
    QVERIFY(m_toolbar->height() > 36);
    QVERIFY(qAbs(badge->geometry().center().y() - m_toolbar->rect().center().y()) <= 2);
    m_store->setCurrentVersion(std::nullopt);
    QVERIFY(!badge->isVisibleTo(m_toolbar));
}

void TestToolbar::commandsAndOverflowMenu()
{
    QSignalSpy commands(m_commands, &CommandRegistry::triggered);
    QSignalSpy adds(m_toolbar, &Toolbar::addRequested);
    auto *add = child<IconButton>("add-member-button");
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(adds.count(), 1);
    // The request carries the button's bottom-centre in window coordinates: a 32 x 32 button
    // placed at (100, 4) in the window gives (116, 36).
    QCOMPARE(adds.at(0).at(0).toPoint(),
             add->mapTo(m_window, QPoint(add->width() / 2, add->height())));
    // These two clicks run edit_find and file_save, the first entries of the expected command
    // list.
    QTest::mouseClick(child<IconButton>("search-open-button"), Qt::LeftButton);
    QTest::mouseClick(child<IconButton>("save-file-button"), Qt::LeftButton);

    QMenu *menu = m_toolbar->overflowMenu();
    QCOMPARE(menu->objectName(), QStringLiteral("overflow-menu"));
    QStringList names;
    for (QAction *a : menu->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    QCOMPARE(
        names,
        (QStringList{QStringLiteral("new-file-button"), QStringLiteral("open-file-button"),
                     QStringLiteral("save-file-as-button"), QStringLiteral("-"),
                     QStringLiteral("import-open-button"), QStringLiteral("toolbar-template-open"),
                     QStringLiteral("export-open-button"), QStringLiteral("-"),
                     QStringLiteral("version-panel-open-button"),
                     QStringLiteral("help-open-button"), QStringLiteral("-"),
                     QStringLiteral("compact-layout-button"), QStringLiteral("dotted-lines-toggle"),
                     QStringLiteral("-"), QStringLiteral("theme-toggle-button"),
                     QStringLiteral("-"), QStringLiteral("feedback-open-button"),
                     QStringLiteral("-"), QStringLiteral("settings-open-button")}));
    // The theme and dotted-line items are left out here and tested below; the compact-layout item
    // adds no id to the list, so it runs no registry command.
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator() && a->objectName() != QLatin1String("theme-toggle-button")
            && a->objectName() != QLatin1String("dotted-lines-toggle"))
            a->trigger();
    }
    // The document's compact choice, checked as the store has it; the dotted-line filter.
    auto *never = menu->findChild<QAction *>(QStringLiteral("compact-layout-never"));
    QVERIFY(never);
    // A fresh document has compact layout "auto", and triggering "never" changes both the store
    // and the checked item.
    QVERIFY(menu->findChild<QAction *>(QStringLiteral("compact-layout-auto"))->isChecked());
    never->trigger();
    QCOMPARE(m_store->compactLayout(), QStringLiteral("never"));
    QVERIFY(never->isChecked());
    auto *dotted = menu->findChild<QAction *>(QStringLiteral("dotted-lines-toggle"));
    // Dotted lines start on; the toggle turns the store's flag off.
    QVERIFY(dotted->isChecked());
    dotted->trigger();
    QVERIFY(!m_store->showDottedLines());
    QStringList ids;
    // The ids are the two toolbar clicks, then the menu items in menu order.
    for (const auto &args : commands)
        ids << args.at(0).toString();
    QCOMPARE(ids, (QStringList{QStringLiteral("edit_find"), QStringLiteral("file_save"),
                               QStringLiteral("file_new"), QStringLiteral("file_open"),
                               QStringLiteral("file_save_as"), QStringLiteral("file_import"),
                               QStringLiteral("template_open"), QStringLiteral("file_export"),
                               QStringLiteral("versions_open"), QStringLiteral("help_shortcuts"),
                               QStringLiteral("feedback_open"), QStringLiteral("settings")}));
    // Hints are the commands' keys as the platform writes them; the keys belong to the window.
    auto *newFile = menu->findChild<QAction *>(QStringLiteral("new-file-button"));
    // The hint follows a tab in the item's text, and the action has no shortcut of its own.
    QCOMPARE(newFile->text(), QStringLiteral("新規作成\t") + nativeKeys(Qt::CTRL | Qt::Key_N));
    QVERIFY(newFile->shortcut().isEmpty());

    // The theme item cycles dark -> light -> system -> dark and names the next theme.
    auto *theme = menu->findChild<QAction *>(QStringLiteral("theme-toggle-button"));
    // A fresh window uses "system", and the item's text names the theme the next trigger selects.
    QCOMPARE(m_theme->theme(), QStringLiteral("system"));
    QCOMPARE(theme->text(), QStringLiteral("ダークモードに切替"));
    theme->trigger();
    QCOMPARE(m_theme->theme(), QStringLiteral("dark"));
    QCOMPARE(theme->text(), QStringLiteral("ライトモードに切替"));
    theme->trigger();
    QCOMPARE(m_theme->theme(), QStringLiteral("light"));
    QCOMPARE(theme->text(), QStringLiteral("システム設定に従う"));
    theme->trigger();
    QCOMPARE(m_theme->theme(), QStringLiteral("system"));

    // "More" opens the menu right-aligned under the button.
    auto *more = child<IconButton>("overflow-menu-button");
    QTest::mouseClick(more, Qt::LeftButton);
    QTRY_VERIFY(menu->isVisible());
    // (kept on screen when the button is further right than the test screen reaches)
    const int buttonRight = more->mapToGlobal(QPoint(more->width(), 0)).x() - 1;
    QCOMPARE(menu->geometry().right(), qMin(buttonRight, more->screen()->geometry().right()));
    // The menu's top lies below the button's bottom edge, and the menu is at least 208 px wide.
    QVERIFY(menu->geometry().top() > more->mapToGlobal(QPoint(0, more->height())).y());
    QVERIFY(menu->width() >= 208);
    menu->hide();
}

void TestToolbar::instantTooltipWithHint()
{
    auto *search = child<IconButton>("search-open-button");
    QCOMPARE(search->toolTip(), QStringLiteral("検索"));
    QCOMPARE(search->shortcutHint(), nativeKeys(Qt::CTRL | Qt::Key_K));
#ifndef Q_OS_MACOS
    // Outside macOS, the native text for Ctrl+K is the plain "Ctrl+K".
    QCOMPARE(search->shortcutHint(), QStringLiteral("Ctrl+K")); // no ⌘ outside macOS
#endif
    const QPointF local(search->width() / 2.0, search->height() / 2.0);
    QEnterEvent enter(local, search->mapTo(m_window, local), search->mapToGlobal(local));
    QApplication::sendEvent(search, &enter);
    // The tooltip is checked right after the enter event, with no waiting, so it must appear
    // without any hover delay.
    QVERIFY(search->isTooltipShown());
    auto *tip = search->findChild<HintTooltip *>();
    QVERIFY(tip);
    QCOMPARE(tip->text(), QStringLiteral("検索"));
    QCOMPARE(tip->hint(), search->shortcutHint());
    QEvent leave(QEvent::Leave);
    // A leave event hides the tooltip again.
    QApplication::sendEvent(search, &leave);
    QVERIFY(!search->isTooltipShown());

    QCOMPARE(child<IconButton>("redo-button")->shortcutHint(),
             nativeKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    QCOMPARE(child<IconButton>("save-file-button")->shortcutHint(),
             nativeKeys(Qt::CTRL | Qt::Key_S));
}

void TestToolbar::languageSwitch()
{
    auto *save = child<IconButton>("save-file-button");
    QCOMPARE(save->toolTip(), QStringLiteral("保存"));
    // Switching language updates widgets that already exist: tooltips, the default heading and
    // menu texts with their hints; switching back restores the Japanese text.
    Catalog::instance().setLanguage(Catalog::English);
    QCOMPARE(save->toolTip(), QStringLiteral("Save"));
    QCOMPARE(m_toolbar->nameEditor()->heading()->text(), QStringLiteral("Org Chart"));
    auto *open
        = m_toolbar->overflowMenu()->findChild<QAction *>(QStringLiteral("open-file-button"));
    QCOMPARE(open->text(), QStringLiteral("Open\t") + nativeKeys(Qt::CTRL | Qt::Key_O));
    Catalog::instance().setLanguage(Catalog::Japanese);
    QCOMPARE(save->toolTip(), QStringLiteral("保存"));
}

QTEST_MAIN(TestToolbar)
#include "tst_toolbar.moc"
