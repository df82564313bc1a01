/*
 * Qt Test suite for the main window's menus and keyboard handling, driven through a WindowFixture
 * that each test slot builds afresh. It checks the starting window, each menu item's id, text and
 * shortcut, and the order of the menu bar. It then triggers items or presses keys and watches the
 * effects through QSignalSpy on AppRoot, CommandRegistry and OrgStore, through the store's
 * contents, and through the fixture's scripted dialog answers and logs. It also checks when keys
 * are not the window's: while a text field, the organisation name entry or a panel marked with
 * keepWindowKeys has the focus, the window leaves those keys alone. Data-driven slots pair a
 * "_data" function, which adds the rows, with a slot of the same name that reads each row through
 * QFETCH.
 */
#include "core/document/treeops.h"
#include "host/startup/appstate.h"
#include "ui/common/appcommands.h"
#include "ui/common/commandregistry.h"
#include "ui/common/menubuilder.h"
#include "ui/panels/organizationnameeditor.h"
#include "uitestsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStackedWidget>

using namespace tavelo;
using namespace tavelo::test;

// Each private slot is one test case run by QTest; a slot ending in "_data" supplies the rows for
// the slot of the same name without that suffix.
class TestMenus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowStartsAsDescribed();
    void menuItems_data();
    void menuItems();
    void menuBarOrderAndThemeSubmenu();
    void menuEventsReachActions_data();
    void menuEventsReachActions();
    void shortcutsRunOnce_data();
    void shortcutsRunOnce();
    void keysInTextFieldsAreLeftAlone();
    void memberKeys();
    void reloadKeyOnCleanDocumentIsSwallowedAndDoesNothing();
    void oneActionPerCommand();
    void enterInNameFieldCommitsWithoutOpeningForm();
    void panelsCanKeepTheWindowKeys();
};

void TestMenus::windowStartsAsDescribed()
{
    WindowFixture f;
    QCOMPARE(f.window->objectName(), QStringLiteral("main"));
    QCOMPARE(f.window->windowTitle(), QStringLiteral("tavelo"));
    QCOMPARE(f.window->size(), QSize(1280, 800));
    QCOMPARE(f.window->minimumSize(), QSize(800, 600));
    // Asking for 400x300, which is below the minimum size, must leave the window at no less than
    // 800x600.
    f.window->resize(400, 300);
    QVERIFY(f.window->width() >= 800 && f.window->height() >= 600);
    QVERIFY(!f.store().isLoading());
    // The stacked root widget must be showing the page named "app-content" at start.
    auto *pages = f.window->findChild<QStackedWidget *>(QStringLiteral("root-pages"));
    QVERIFY(pages);
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("app-content"));
    // The chat folder is the application's business at start-up, not the window's; the
    // recent-files submenu starts with its placeholder only.
    const auto entries = f.window->appState().recentSubmenu->actions();
    // Exactly one entry, the placeholder, and it must be disabled so it cannot be chosen.
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first()->text(), QStringLiteral("最近のファイルはありません"));
    QVERIFY(!entries.first()->isEnabled());
}

void TestMenus::menuItems_data()
{
    // A row holds the command id, its menu text and its shortcut; an empty QKeySequence means the
    // item has no shortcut.
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("keys");
    // Helpers that build Ctrl+key and Ctrl+Shift+key sequences, so rows can name just the key.
    const auto ctrl = [](int k) {
        return QKeySequence(Qt::CTRL | k);
    };
    const auto ctrlShift = [](int k) {
        return QKeySequence(Qt::CTRL | Qt::SHIFT | k);
    };
    QTest::newRow("new") << "file_new"
                         << "新規作成" << ctrl(Qt::Key_N);
    QTest::newRow("open") << "file_open"
                          << "開く…" << ctrl(Qt::Key_O);
    QTest::newRow("save") << "file_save"
                          << "保存" << ctrl(Qt::Key_S);
    QTest::newRow("save as") << "file_save_as"
                             << "名前を付けて保存…" << ctrlShift(Qt::Key_S);
    QTest::newRow("import") << "file_import"
                            << "CSVインポート…" << QKeySequence();
    QTest::newRow("export") << "file_export"
                            << "エクスポート…" << QKeySequence();
    QTest::newRow("settings") << "settings"
                              << "設定…" << ctrl(Qt::Key_Comma);
    // Rows built from a QKeySequence::StandardKey compare against the platform's standard binding,
    // so the expected keys differ per platform.
    QTest::newRow("quit") << "platform_quit"
                          << "終了" << QKeySequence(QKeySequence::Quit);
    QTest::newRow("undo") << "edit_undo"
                          << "元に戻す" << ctrl(Qt::Key_Z);
    QTest::newRow("redo") << "edit_redo"
                          << "やり直し" << ctrlShift(Qt::Key_Z);
    QTest::newRow("cut") << "platform_cut"
                         << "カット" << QKeySequence(QKeySequence::Cut);
    QTest::newRow("copy") << "platform_copy"
                          << "コピー" << QKeySequence(QKeySequence::Copy);
    QTest::newRow("paste") << "platform_paste"
                           << "ペースト" << QKeySequence(QKeySequence::Paste);
    QTest::newRow("select all") << "platform_select_all"
                                << "すべて選択" << QKeySequence(QKeySequence::SelectAll);
    QTest::newRow("find") << "edit_find"
                          << "検索…" << ctrl(Qt::Key_K);
    QTest::newRow("fill readings") << "edit_fill_readings"
                                   << "読みを一括推測…" << QKeySequence();
    QTest::newRow("graph") << "view_graph"
                           << "グラフ表示" << QKeySequence();
    QTest::newRow("list") << "view_list"
                          << "リスト表示" << QKeySequence();
    QTest::newRow("light") << "theme_light"
                           << "ライト" << QKeySequence();
    QTest::newRow("dark") << "theme_dark"
                          << "ダーク" << QKeySequence();
    QTest::newRow("system") << "theme_system"
                            << "システム" << QKeySequence();
    QTest::newRow("reload") << "view_reload"
                            << "キャッシュクリア＆リロード" << ctrlShift(Qt::Key_R);
    // The help key is a bare question mark with no modifier in the sequence.
    QTest::newRow("shortcuts") << "help_shortcuts"
                               << "キーボードショートカット" << QKeySequence(Qt::Key_Question);
    QTest::newRow("about") << "platform_about"
                           << "tave-lo について" << QKeySequence();
}

void TestMenus::menuItems()
{
    QFETCH(QString, id);
    QFETCH(QString, text);
    QFETCH(QKeySequence, keys);
    WindowFixture f;
    // Looks the action up by command id; QVERIFY2 prints the id when no action exists.
    QAction *item = f.action(id);
    QVERIFY2(item, qPrintable(id));
    QCOMPARE(item->text(), text);
    QCOMPARE(item->shortcut(), keys);
    // Every item is enabled, undo and redo too when there is no history: choosing them then
    // changes nothing, and only the toolbar's buttons look disabled.
    QVERIFY(item->isEnabled());
    // Only undo and redo are checked further. With an empty history their toolbar buttons are
    // disabled, yet triggering the menu item must emit no changed signal and must leave the
    // document clean.
    if (id == QLatin1String("edit_undo") || id == QLatin1String("edit_redo")) {
        const QString button = id == QLatin1String("edit_undo") ? QStringLiteral("undo-button")
                                                                : QStringLiteral("redo-button");
        auto *toolbarButton = f.window->findChild<QWidget *>(button);
        QVERIFY(toolbarButton);
        QVERIFY(!toolbarButton->isEnabled());
        QSignalSpy changed(&f.store(), &OrgStore::changed);
        item->trigger();
        QCOMPARE(changed.count(), 0);
        QVERIFY(!f.store().isDirty());
        // Two additions followed by one undo leave one past step and one future step, so both the
        // menu item and its toolbar button must be enabled.
        f.addPerson(QStringLiteral("A"));
        f.addPerson(QStringLiteral("B"));
        f.store().undo();
        QVERIFY(item->isEnabled());
        QVERIFY(toolbarButton->isEnabled());
    }
}

void TestMenus::menuBarOrderAndThemeSubmenu()
{
    WindowFixture f;
    // Collects the top-level menu titles in bar order; the comparison below needs exactly these
    // four, in this order.
    QStringList titles;
    for (QAction *a : f.window->menuBar()->actions())
        titles << a->text();
    QCOMPARE(titles, (QStringList{QStringLiteral("ファイル"), QStringLiteral("編集"),
                                  QStringLiteral("表示"), QStringLiteral("ヘルプ")}));

    auto *file = f.window->findChild<QMenu *>(QStringLiteral("menu_file"));
    QStringList fileItems;
    // Separators are recorded as a dash, so the comparison also checks where each separator sits.
    for (QAction *a : file->actions())
        fileItems << (a->isSeparator() ? QStringLiteral("—") : a->text());
    // Thirteen entries in all, four of them separators; the recent-files submenu sits third, right
    // after open.
    QCOMPARE(fileItems,
             (QStringList{QStringLiteral("新規作成"), QStringLiteral("開く…"),
                          QStringLiteral("最近開いたファイル"), QStringLiteral("—"),
                          QStringLiteral("保存"), QStringLiteral("名前を付けて保存…"),
                          QStringLiteral("—"), QStringLiteral("CSVインポート…"),
                          QStringLiteral("エクスポート…"), QStringLiteral("—"),
                          QStringLiteral("設定…"), QStringLiteral("—"), QStringLiteral("終了")}));
    auto *theme = f.window->findChild<QMenu *>(QStringLiteral("menu_theme"));
    // The theme submenu holds just three actions, one for each theme row in menuItems_data.
    QCOMPARE(theme->actions().size(), 3);
}

void TestMenus::menuEventsReachActions_data()
{
    QTest::addColumn<QString>("id");
    // The expected column is a small text that the test parses: a "viewMode=", "panel=" or
    // "theme=" prefix with a value, the literal "members=0", or anything else, which means nothing
    // may change.
    QTest::addColumn<QString>("expected");
    QTest::newRow("list view") << "view_list"
                               << "viewMode=list";
    QTest::newRow("graph view") << "view_graph"
                                << "viewMode=graph";
    QTest::newRow("undo") << "edit_undo"
                          << "members=0";
    QTest::newRow("import") << "file_import"
                            << "panel=Import";
    QTest::newRow("export") << "file_export"
                            << "panel=Export";
    QTest::newRow("find") << "edit_find"
                          << "panel=Search";
    QTest::newRow("shortcuts") << "help_shortcuts"
                               << "panel=KeyboardHelp";
    QTest::newRow("settings") << "settings"
                              << "panel=Settings";
    QTest::newRow("dark theme") << "theme_dark"
                                << "theme=dark";
    QTest::newRow("system theme") << "theme_system"
                                  << "theme=system";
    QTest::newRow("new") << "file_new"
                         << "members=0";
    // An id with no registered action, used to check that unknown ids are ignored.
    QTest::newRow("unknown id") << "nothing_here"
                                << "unchanged";
}

// Each menu item, triggered as the user would, reaches its action (or nothing for unknown ids).
void TestMenus::menuEventsReachActions()
{
    QFETCH(QString, id);
    QFETCH(QString, expected);
    WindowFixture f;
    // One "yes" answer is queued, so the confirmation that file_new asks on a dirty document is
    // accepted and the document is cleared.
    f.dialogs.confirmAnswers = {true};
    // The window starts in the other view mode so the switch can be seen: List when the row is
    // view_graph, Graph for every other row.
    f.store().setViewMode(id == QLatin1String("view_graph") ? ViewMode::List : ViewMode::Graph);
    // One member makes the document dirty and gives undo one step, so both undo and new end with
    // zero members.
    f.addPerson(QStringLiteral("A"));
    QSignalSpy panels(&f.root(), &AppRoot::panelRequested);
    QSignalSpy themes(&f.root(), &AppRoot::themeRequested);

    // Known ids are triggered the way a click would trigger them; unknown ids go straight to
    // onMenuChosen, which must leave everything as it was.
    if (QAction *item = f.action(id))
        item->trigger();
    else
        f.window->onMenuChosen(id);

    // mid(9) drops the nine characters of "viewMode=", and mid(6) below drops "panel=" or
    // "theme=".
    if (expected.startsWith(QLatin1String("viewMode=")))
        QCOMPARE(viewModeText(f.store().viewMode()), expected.mid(9));
    else if (expected == QLatin1String("members=0"))
        QCOMPARE(int(f.store().members().size()), 0);
    else if (expected.startsWith(QLatin1String("panel="))) {
        QCOMPARE(panels.count(), 1);
        // The requested panel is turned back into its enumerator name through QMetaEnum, so
        // "Import" is compared with the key name of the enum value.
        const auto panel = panels.at(0).at(0).value<AppRoot::Panel>();
        QCOMPARE(QString::fromLatin1(QMetaEnum::fromType<AppRoot::Panel>().valueToKey(int(panel))),
                 expected.mid(6));
    } else if (expected.startsWith(QLatin1String("theme="))) {
        QCOMPARE(themes.count(), 1);
        QCOMPARE(themes.at(0).at(0).toString(), expected.mid(6));
        // Choosing a theme must also store it under the "theme" key of the fixture's storage.
        QCOMPARE(f.storage->value(QStringLiteral("theme")), std::optional(expected.mid(6)));
    } else {
        // Unknown id: the member is still there, no panel or theme was requested, and the document
        // is still dirty.
        QCOMPARE(int(f.store().members().size()), 1);
        QCOMPARE(panels.count() + themes.count(), 0);
        QVERIFY(f.store().isDirty());
    }
}

void TestMenus::shortcutsRunOnce_data()
{
    // Key and modifiers are stored as ints. Many commands appear with both Ctrl and Meta, so
    // either modifier must reach the same command.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::addColumn<QString>("expected");
    const int ctrl = int(Qt::ControlModifier);
    const int meta = int(Qt::MetaModifier);
    const int shift = int(Qt::ShiftModifier);
    QTest::newRow("ctrl+k search") << int(Qt::Key_K) << ctrl << "search";
    QTest::newRow("meta+k search") << int(Qt::Key_K) << meta << "search";
    QTest::newRow("ctrl+z undo") << int(Qt::Key_Z) << ctrl << "undo";
    QTest::newRow("meta+z undo") << int(Qt::Key_Z) << meta << "undo";
    QTest::newRow("ctrl+shift+z redo") << int(Qt::Key_Z) << (ctrl | shift) << "redo";
    QTest::newRow("ctrl+s save") << int(Qt::Key_S) << ctrl << "save";
    QTest::newRow("ctrl+shift+s save as") << int(Qt::Key_S) << (ctrl | shift) << "saveAs";
    QTest::newRow("meta+s save") << int(Qt::Key_S) << meta << "save";
    QTest::newRow("ctrl+n new") << int(Qt::Key_N) << ctrl << "new";
    QTest::newRow("ctrl+o open") << int(Qt::Key_O) << ctrl << "open";
    // The question mark is sent with Shift, as a keyboard produces it.
    QTest::newRow("? help") << int(Qt::Key_Question) << shift << "help";
}

// Keys that both the menu and the window know run their command exactly once.
void TestMenus::shortcutsRunOnce()
{
    QFETCH(int, key);
    QFETCH(int, mods);
    QFETCH(QString, expected);
    WindowFixture f;
    f.addPerson(QStringLiteral("A"));
    f.addPerson(QStringLiteral("B"));
    f.store().undo(); // one undo and one redo step available
    QSignalSpy panels(&f.root(), &AppRoot::panelRequested);
    // Both confirmations are answered No, so new and open stop after asking and the test can count
    // how many times they asked.
    f.dialogs.confirmAnswers = {false, false};

    // A double dispatch, once through the menu shortcut and once through the window's own key
    // handling, would show as a second panel request, a second history step or a second dialog.
    f.press(key, Qt::KeyboardModifiers(mods));

    if (expected == QLatin1String("search") || expected == QLatin1String("help")) {
        QCOMPARE(panels.count(), 1);
        QCOMPARE(panels.at(0).at(0).value<AppRoot::Panel>(), expected == QLatin1String("search")
                                                                 ? AppRoot::Panel::Search
                                                                 : AppRoot::Panel::KeyboardHelp);
    } else if (expected == QLatin1String("undo")) {
        // Undo from one past step and one future step leaves no members and two future steps; a
        // second undo would have nothing left to undo.
        QCOMPARE(int(f.store().members().size()), 0);
        QCOMPARE(f.store().futureCount(), 2);
    } else if (expected == QLatin1String("redo")) {
        // Redo replays the single future step: two members and an empty future.
        QCOMPARE(int(f.store().members().size()), 2);
        QCOMPARE(f.store().futureCount(), 0);
    } else if (expected == QLatin1String("save") || expected == QLatin1String("saveAs")) {
        // Untitled: both ask for a path once.
        QCOMPARE(f.dialogs.saveSuggestions.size(), 1);
    } else if (expected == QLatin1String("new")) {
        QCOMPARE(f.dialogs.confirmTexts.size(), 1); // dirty: asked once, declined
        QCOMPARE(int(f.store().members().size()), 1);
    } else if (expected == QLatin1String("open")) {
        // Open on the dirty document asks first; declining means the open-file dialog is never
        // shown.
        QCOMPARE(f.dialogs.confirmTexts.size(), 1);
        QCOMPARE(f.dialogs.openCalls, 0);
    }
}

void TestMenus::keysInTextFieldsAreLeftAlone()
{
    WindowFixture f;
    const QString id = f.addPerson(QStringLiteral("A"));
    f.store().selectNode(id);
    // A line edit inside the root widget takes the focus; QTRY_VERIFY spins the event loop until
    // the focus has really moved.
    auto *field = new QLineEdit(&f.root());
    field->show();
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QSignalSpy deletes(&f.root(), &AppRoot::deleteConfirmationRequested);
    QSignalSpy forms(&f.root(), &AppRoot::memberFormRequested);

    // With the field focused, Return, Delete, Escape and Ctrl+R must reach the field only: no
    // form, no delete request, the selection kept, and no pending window action.
    f.press(Qt::Key_Return);
    f.press(Qt::Key_Delete);
    f.press(Qt::Key_Escape);
    f.press(Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(forms.count(), 0);
    QCOMPARE(deletes.count(), 0);
    QCOMPARE(f.store().selectedNodeId(), std::optional(id));
    QCOMPARE(f.root().pendingWindowAction(), AppRoot::WindowAction::None);
    // Undo in a text field is the field's own.
    field->setText(QStringLiteral("typed"));
    // Ctrl+Z after typing must leave the store's one member in place, so the store's undo did not
    // run.
    f.press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(int(f.store().members().size()), 1);
}

void TestMenus::memberKeys()
{
    WindowFixture f;
    const QString parent = f.addPerson(QStringLiteral("Parent"));
    f.addPerson(QStringLiteral("First"), parent);
    f.addPerson(QStringLiteral("Second"), parent);
    // The two children in their sibling order.
    const QByteArray parentUtf8 = parent.toUtf8();
    // sortedChildren takes a std::string_view over UTF-8 bytes. parentUtf8 is kept in a variable
    // so the bytes stay alive while the view is in use.
    const auto order = sortedChildren(f.store().members(),
                                      std::string_view(parentUtf8.constData(), parentUtf8.size()));
    QCOMPARE(int(order.size()), 2);
    // sortedChildren returns indices into members(), which are turned into ids here.
    const QString first = f.store().members()[order[0]].id();
    const QString second = f.store().members()[order[1]].id();
    f.window->setFocus();
    QSignalSpy deletes(&f.root(), &AppRoot::deleteConfirmationRequested);
    QSignalSpy forms(&f.root(), &AppRoot::memberFormRequested);

    // Nothing selected: Delete and Enter do nothing.
    f.press(Qt::Key_Delete);
    f.press(Qt::Key_Return);
    QCOMPARE(deletes.count() + forms.count(), 0);

    f.store().selectNode(second);
    // Backspace, like Delete, asks to confirm deleting the selected member and passes its id.
    f.press(Qt::Key_Backspace);
    QCOMPARE(deletes.count(), 1);
    QCOMPARE(deletes.at(0).at(0).toString(), second);
    // The confirmation takes the keyboard until Escape closes it.
    f.press(Qt::Key_Escape);
    // Closing the confirmation with Escape keeps the selection.
    QCOMPARE(f.store().selectedNodeId(), std::optional(second));
    // Return on a selected member asks for the member form in edit mode, with the member's id and
    // an anchor set.
    f.press(Qt::Key_Return);
    QCOMPARE(forms.count(), 1);
    QCOMPARE(f.root().memberFormTarget().editingId, std::optional(second));
    QVERIFY(f.root().memberFormTarget().anchor.has_value());
    // Escape closes the member form.
    f.press(Qt::Key_Escape);
    QVERIFY(!f.root().isPanelOpen(AppRoot::Panel::MemberForm));

    // Alt+Up moves the selected member above its sibling; on the first child it records nothing.
    const int before = f.store().pastCount();
    // The second child moves above the first, recording one undo step.
    f.press(Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(f.store().pastCount(), before + 1);
    // It is now the first child, so a second Alt+Up records nothing.
    f.press(Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(f.store().pastCount(), before + 1);
    QCOMPARE(
        f.store()
            .members()[sortedChildren(f.store().members(), std::string_view(parentUtf8.constData(),
                                                                            parentUtf8.size()))[0]]
            .id(),
        second);
    Q_UNUSED(first);

    // With the search palette open, Delete does nothing.
    f.root().setPanelOpen(AppRoot::Panel::Search, true);
    f.press(Qt::Key_Delete);
    QCOMPARE(deletes.count(), 1);

    // Escape must now leave no member selected.
    f.press(Qt::Key_Escape);
    QCOMPARE(f.store().selectedNodeId(), std::nullopt);
}

void TestMenus::reloadKeyOnCleanDocumentIsSwallowedAndDoesNothing()
{
    WindowFixture f;
    const QString file = f.path(QStringLiteral("Team.org"));
    f.addPerson(QStringLiteral("A"));
    // The queued save answer lets saveFileAs write to the path without asking, which leaves the
    // document clean and named.
    f.dialogs.saveAnswers = {file};
    QVERIFY(f.window->files().saveFileAs());
    // Ctrl+R on the clean document sets no pending window action and keeps the members and the
    // file path as they were.
    f.press(Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(f.root().pendingWindowAction(), AppRoot::WindowAction::None);
    QCOMPARE(int(f.store().members().size()), 1);
    QCOMPARE(f.store().currentFilePath(), std::optional(file));
    // Ctrl+W on a clean document is not the window's business.
    f.press(Qt::Key_W, Qt::ControlModifier);
    // The fixture's quit counter must stay at zero.
    QCOMPARE(f.quitCount, 0);
}

// The menu bar, the keys and the palette's list all use the one registered action of a command.
void TestMenus::oneActionPerCommand()
{
    WindowFixture f;
    CommandRegistry &commands = f.window->commands();
    QStringList menuIds;
    // Every QAction whose data holds a registered id must be the same object that the registry
    // hands out for that id.
    for (QAction *a : f.window->findChildren<QAction *>()) {
        const QString id = a->data().toString();
        if (!id.isEmpty() && commands.contains(id)) {
            QCOMPARE(a, commands.action(id));
            menuIds << id;
        }
    }
    QVERIFY(menuIds.contains(QStringLiteral("file_save")));
    QVERIFY(menuIds.contains(QStringLiteral("help_shortcuts")));

    // Registering an id again hands back the first action.
    QAction *save = commands.action(QStringLiteral("file_save"));
    // Registering file_save again with another text returns the existing action and leaves its
    // text as it was.
    QCOMPARE(commands.registerCommand({QStringLiteral("file_save"), QStringLiteral("x"), {}}),
             save);
    QCOMPARE(save->text(), QStringLiteral("保存"));

    // Every command does something when chosen; run() chooses only registered, enabled ones.
    for (QAction *a : commands.actions())
        QVERIFY2(commands.hasHandler(a->objectName()), qPrintable(a->objectName()));
    // run() returns false for an id that is not registered.
    QVERIFY(!commands.run(QStringLiteral("nothing_here")));
    QAction *expand = commands.action(QStringLiteral("expand_all"));
    // expand_all starts disabled, so run() returns false for it and emits nothing; collapse_all
    // runs, so triggered is counted exactly once.
    QVERIFY(!expand->isEnabled());
    QSignalSpy chosen(&commands, &CommandRegistry::triggered);
    QVERIFY(!commands.run(QStringLiteral("expand_all")));
    QVERIFY(commands.run(QStringLiteral("collapse_all")));
    QCOMPARE(chosen.count(), 1);

    // The palette's list: texts, keys in the platform's notation, enabled states.
    QHash<QString, CommandRegistry::Info> byId;
    // commands() lists one Info for each registered action, which is checked below by comparing
    // the sizes.
    const auto list = commands.commands();
    for (const auto &info : list)
        byId.insert(info.id, info);
    QCOMPARE(list.size(), commands.actions().size());
    QCOMPARE(byId.value(QStringLiteral("edit_find")).text, QStringLiteral("検索…"));
    // The hint is the shortcut rendered as native text, so it follows the platform's notation.
    QCOMPARE(byId.value(QStringLiteral("edit_find")).hint,
             QKeySequence(Qt::CTRL | Qt::Key_K).toString(QKeySequence::NativeText));
#ifndef Q_OS_MACOS
    // Outside macOS no hint may contain the command-key sign U+2318.
    for (const auto &info : list)
        QVERIFY2(!info.hint.contains(QChar(0x2318)), qPrintable(info.hint)); // no ⌘
#endif
    QCOMPARE(byId.value(QStringLiteral("pool_open")).text, QStringLiteral("未配置メンバープール"));
    // Undo is listed as enabled even when there is nothing to undo, as menuItems also checks;
    // expand_all is listed as disabled.
    QVERIFY(byId.value(QStringLiteral("edit_undo")).enabled);
    QVERIFY(!byId.value(QStringLiteral("expand_all")).enabled);
}

// Enter typed in the organisation name commits the name; it is not the window's Enter.
void TestMenus::enterInNameFieldCommitsWithoutOpeningForm()
{
    WindowFixture f;
    const QString id = f.addPerson(QStringLiteral("A"));
    f.store().selectNode(id);
    auto *editor = f.window->findChild<OrganizationNameEditor *>();
    QVERIFY(editor);
    // startEditing moves the focus into the name entry; QTRY_VERIFY waits until it has arrived.
    editor->startEditing();
    QTRY_VERIFY(editor->entry()->hasFocus());
    QSignalSpy forms(&f.root(), &AppRoot::memberFormRequested);
    QTest::keyClicks(editor->entry(), QStringLiteral("Sales"));
    // Return while the entry has the focus commits the typed name and must not ask for the member
    // form.
    f.press(Qt::Key_Return);
    QCOMPARE(f.store().organizationName(), QStringLiteral("Sales"));
    QCOMPARE(forms.count(), 0);
    // Focus has left the field: Enter is the window's again.
    f.window->setFocus();
    QTRY_VERIFY(!editor->entry()->hasFocus());
    f.press(Qt::Key_Return);
    QCOMPARE(forms.count(), 1);
}

// A panel in the window whose list answers Enter and Escape keeps those keys while it has the
// focus; menu keys such as Ctrl+K still work there.
void TestMenus::panelsCanKeepTheWindowKeys()
{
    WindowFixture f;
    const QString id = f.addPerson(QStringLiteral("A"));
    f.store().selectNode(id);
    auto *panel = new QWidget(&f.root());
    // The panel is marked before its list is created; the test then relies on the mark applying to
    // the panel's children while they have the focus.
    CommandRegistry::keepWindowKeys(panel);
    auto *list = new QListWidget(panel);
    list->addItems({QStringLiteral("one"), QStringLiteral("two")});
    panel->show();
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    QSignalSpy forms(&f.root(), &AppRoot::memberFormRequested);
    QSignalSpy deletes(&f.root(), &AppRoot::deleteConfirmationRequested);
    QSignalSpy activated(list, &QListWidget::itemActivated);
    // Row 1 is made current, so Return activates that item and itemActivated fires once.
    list->setCurrentRow(1);
    f.press(Qt::Key_Return);
    f.press(Qt::Key_Delete);
    f.press(Qt::Key_Escape);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(forms.count() + deletes.count(), 0);
    // Escape inside the panel keeps the member selected.
    QCOMPARE(f.store().selectedNodeId(), std::optional(id));

    // Back in the window, the keys are the window's again.
    f.window->setFocus();
    QTRY_VERIFY(!list->hasFocus());
    // With the focus back on the window, Delete asks to confirm deleting the selected member.
    f.press(Qt::Key_Delete);
    QCOMPARE(deletes.count(), 1);

    // Menu keys are the window's inside such a panel too.
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    QSignalSpy panels(&f.root(), &AppRoot::panelRequested);
    // Ctrl+K pressed in the marked panel still asks for a panel, since menu shortcuts are not kept
    // by the panel.
    f.press(Qt::Key_K, Qt::ControlModifier);
    QCOMPARE(panels.count(), 1);
}

// QTEST_MAIN supplies main() for this test class; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
