/*
 * Tests for the settings dialog and the keyboard help dialog, run inside a full window fixture.
 * Most tests build their own WindowFixture, open the dialog through the settings menu action and
 * find widgets by object name. They then check both what the widgets show and what landed in the
 * fixture's storage. The language lives in the process-wide Catalog singleton, so cleanup puts it
 * back to Japanese after every test, and the next test's Japanese text checks still hold. The
 * update tests swap in a backend that counts checks and never answers.
 */
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "core/settings/settingsstore.h"
#include "ui/app/settingspanels.h"
#include "ui/common/commandregistry.h"
#include "ui/common/menubuilder.h"
#include "ui/common/theme.h"
#include "ui/settings/keyboardhelpdialog.h"
#include "ui/settings/settingsdialog.h"
#include "ui/update/updatearea.h"
#include "ui/update/updatebackend.h"
#include "uitestsupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

using namespace tavelo;
using namespace tavelo::test;

namespace {

// A release feed that is set up and never answers.
class QuietBackend : public UpdateBackend
{
public:
    // Reports itself configured, so the settings panels build an update area for it.
    bool isConfigured() const override { return true; }
    // Only counts calls and never invokes the callback, so no result ever reaches the update area.
    void check(std::function<void(Updater::CheckResult)>) override { ++checks; }
    void downloadAndInstall(const AvailableUpdate &, std::function<void(const DownloadEvent &)>,
                            std::function<void(Result<Ok>)>) override
    {
    }
    void relaunch() override {}
    // Number of check calls so far; updateAreaFromTheUpdater waits for it to reach 1.
    int checks = 0;
};

// Opens the dialog through the settings menu action and returns it, or null when no widget has
// that object name. It waits for the window to be exposed so that visibility and focus checks
// afterwards see a shown dialog; the wait's result is discarded and callers check the dialog
// themselves.
SettingsDialog *openSettings(WindowFixture &f)
{
    f.action(menuid::settings)->trigger();
    auto *dialog = f.window->findChild<SettingsDialog *>(QStringLiteral("SettingsDialog"));
    if (dialog)
        (void)QTest::qWaitForWindowExposed(dialog);
    return dialog;
}

// Defaults to QWidget so child(dialog, name) finds any widget type; it returns null when nothing
// has the name.
template<typename T = QWidget>
T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

// Reads the JSON text stored under "tavelo-settings" and serializes one field back to JSON, so
// strings keep their quotes ("\"list\"") while booleans read as true or false. boost::json::parse
// throws on empty text and at() throws when the field is absent.
QString storedSetting(WindowFixture &f, const char *field)
{
    const auto json = f.storage->value(QStringLiteral("tavelo-settings")).value_or(QString());
    const auto object = boost::json::parse(json.toStdString()).as_object();
    return QString::fromStdString(boost::json::serialize(object.at(field)));
}

// Collects the key-cap label texts in the order findChildren returns them, which is what the
// expected lists are compared against.
QStringList capsOf(QWidget *row)
{
    QStringList caps;
    for (QLabel *cap : row->findChildren<QLabel *>(QStringLiteral("key-cap")))
        caps.append(cap->text());
    return caps;
}

} // namespace

class TestSettingsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Catalog is a process-wide singleton, so a test that switches to English would otherwise
    // leave every later test in English.
    void cleanup() { Catalog::instance().setLanguage(Catalog::Japanese); }

    void choicesApplyAndStore_data();
    void choicesApplyAndStore();
    void languageSwitchesOpenTextsAtOnce();
    void chatSwitchMountsThePanel();
    void recentFilesClearWithoutAsking();
    void aboutAndUpdateArea();
    void integrationsShowTheFileAndReset();
    void updateAreaFromTheUpdater();
    void keyboardAccess();
    void keyboardHelpOpensFromKeyAndMenu();
    void keyboardHelpRows_data();
    void keyboardHelpRows();
};

// An empty field means the choice is stored as plain text under its own storage key. Otherwise it
// is a field of the settings JSON, compared in serialized form and therefore quoted.
void TestSettingsDialog::choicesApplyAndStore_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("storageKey");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::newRow("dark theme") << "settings-theme-dark"
                                << "theme"
                                << ""
                                << "dark";
    QTest::newRow("light theme") << "settings-theme-light"
                                 << "theme"
                                 << ""
                                 << "light";
    QTest::newRow("list view") << "settings-view-list"
                               << "tavelo-settings"
                               << "defaultViewMode"
                               << "\"list\"";
    QTest::newRow("english") << "settings-language-en"
                             << "tavelo-settings"
                             << "language"
                             << "\"en\"";
}

void TestSettingsDialog::choicesApplyAndStore()
{
    QFETCH(QString, button);
    QFETCH(QString, storageKey);
    QFETCH(QString, field);
    QFETCH(QString, stored);
    WindowFixture f;
    SettingsDialog *dialog = openSettings(f);
    QVERIFY(dialog && dialog->isVisible());
    auto *choice = dialog->findChild<QPushButton *>(button);
    QVERIFY(choice);
    // Every choice tested starts outlined, so none of them is the current choice when the dialog
    // opens.
    QCOMPARE(choice->property("kind").toString(), QStringLiteral("outline"));

    choice->click();
    if (field.isEmpty())
        QCOMPARE(f.storage->value(storageKey), std::optional<QString>(stored));
    else
        QCOMPARE(storedSetting(f, field.toLatin1().constData()), stored);
    // The pressed choice is drawn filled, its neighbours outlined.
    QCOMPARE(choice->property("kind").toString(), QStringLiteral("primary"));
    // section(-, 0, 1) keeps the first two dash-separated parts: "settings-theme-dark" gives
    // "settings-theme", and every other button starting with "settings-theme-" must stay outlined.
    const QString group = button.section(QLatin1Char('-'), 0, 1);
    for (QPushButton *other : dialog->findChildren<QPushButton *>()) {
        if (other != choice && other->objectName().startsWith(group + QLatin1Char('-')))
            QCOMPARE(other->property("kind").toString(), QStringLiteral("outline"));
    }
    // Applied at once.
    if (button == QLatin1String("settings-theme-dark"))
        QCOMPARE(f.window->theme().resolvedTheme(), QStringLiteral("dark"));
    if (button == QLatin1String("settings-language-en"))
        QCOMPARE(Catalog::instance().language(), Catalog::English);
    if (button == QLatin1String("settings-view-list"))
        QCOMPARE(f.window->settings().settings().defaultViewMode, ViewMode::List);
}

// Switching to English must rewrite the texts of the dialog that is already open (title, tab
// names, version and update lines) without reopening it.
void TestSettingsDialog::languageSwitchesOpenTextsAtOnce()
{
    WindowFixture f;
    SettingsDialog *dialog = openSettings(f);
    QVERIFY(dialog);
    auto *tabs = child<QTabWidget>(dialog, "settings-tabs");
    QCOMPARE(tabs->tabText(0), QStringLiteral("一般"));
    child<QPushButton>(dialog, "settings-language-en")->click();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Integrations"));
    QCOMPARE(child<QLabel>(dialog, "settings-version")->text(),
             QStringLiteral("Version 0.1.0-beta.9"));
    // The label's text is compared with the phrase joiners removed, because the expected string
    // has none.
    QCOMPARE(withoutPhraseJoiners(child<QLabel>(dialog, "settings-update-not-configured")->text()),
             QStringLiteral("Checking for updates is not set up in this build"));
    // The rest of the window follows too.
    QCOMPARE(f.window->locale().language(), QLocale::English);
    // Switching back must rewrite the same tab again, which shows the change goes both ways.
    child<QPushButton>(dialog, "settings-language-ja")->click();
    QCOMPARE(tabs->tabText(1), QStringLiteral("連携"));
}

// The chat switch is stored as a JSON boolean, and the window's chat panel exists only while it is
// on.
void TestSettingsDialog::chatSwitchMountsThePanel()
{
    WindowFixture f;
    SettingsDialog *dialog = openSettings(f);
    auto *toggle = child<QPushButton>(dialog, "settings-chat-toggle");
    QCOMPARE(toggle->text(), QStringLiteral("OFF"));
    QVERIFY(!f.window->chatPanel());
    toggle->click();
    QCOMPARE(toggle->text(), QStringLiteral("ON"));
    QCOMPARE(toggle->property("kind").toString(), QStringLiteral("primary"));
    QCOMPARE(storedSetting(f, "chatEnabled"), QStringLiteral("true"));
    QVERIFY(f.window->chatPanel());
    toggle->click();
    QCOMPARE(toggle->text(), QStringLiteral("OFF"));
    QVERIFY(!f.window->chatPanel());
}

// The fixture with no history shows a zero count and a disabled clear button.
void TestSettingsDialog::recentFilesClearWithoutAsking()
{
    WindowFixture empty;
    SettingsDialog *dialog = openSettings(empty);
    QCOMPARE(child<QLabel>(dialog, "settings-recent-count")->text(), QStringLiteral("0 件の履歴"));
    QVERIFY(!child<QPushButton>(dialog, "settings-clear-history")->isEnabled());

    // This fixture is built with a recent-files list of two entries.
    WindowFixture f(QStringLiteral(R"([{"path":"/a/one.org","name":"one.org","openedAt":1},)"
                                   R"({"path":"/a/two.org","name":"two.org","openedAt":2}])"));
    QCOMPARE(f.window->recentFiles().paths().size(), 2);
    dialog = openSettings(f);
    QCOMPARE(child<QLabel>(dialog, "settings-recent-count")->text(), QStringLiteral("2 件の履歴"));
    auto *clear = child<QPushButton>(dialog, "settings-clear-history");
    QVERIFY(clear->isEnabled());
    clear->click();
    // No confirmation is asked before clearing, since the fixture's dialog double recorded no
    // confirm text.
    QVERIFY(f.dialogs.confirmTexts.isEmpty());
    QVERIFY(f.window->recentFiles().paths().isEmpty());
    // The count label and the button update in the open dialog straight after clearing.
    QCOMPARE(child<QLabel>(dialog, "settings-recent-count")->text(), QStringLiteral("0 件の履歴"));
    QVERIFY(!clear->isEnabled());
}

// Checks the fixed About texts, then installs an arbitrary widget as the update area.
void TestSettingsDialog::aboutAndUpdateArea()
{
    WindowFixture f;
    SettingsDialog *dialog = openSettings(f);
    QCOMPARE(child<QLabel>(dialog, "settings-product-name")->text(), QStringLiteral("tavelo"));
    QCOMPARE(child<QLabel>(dialog, "settings-version")->text(),
             QStringLiteral("バージョン 0.1.0-beta.9"));
    QCOMPARE(withoutPhraseJoiners(child<QLabel>(dialog, "settings-app-description")->text()),
             QStringLiteral("チームの組織図を作成・編集・共有するツール"));
    auto *notConfigured = child<QLabel>(dialog, "settings-update-not-configured");
    QVERIFY(notConfigured->isVisible());
    QCOMPARE(withoutPhraseJoiners(notConfigured->text()),
             QStringLiteral("このビルドではアップデートの確認が設定されていません"));

    auto *area = new QLabel(QStringLiteral("update area"));
    area->setObjectName(QStringLiteral("UpdateArea"));
    // The area is put inside the dialog, shown, and replaces the not-configured line.
    dialog->setUpdateArea(area);
    QCOMPARE(dialog->updateArea(), area);
    QVERIFY(dialog->isAncestorOf(area));
    QVERIFY(area->isVisible());
    QVERIFY(!notConfigured->isVisible());
    // It sits in the About section, below the description.
    QVERIFY(area->mapTo(dialog, QPoint()).y()
            > child<QLabel>(dialog, "settings-app-description")->mapTo(dialog, QPoint()).y());
}

void TestSettingsDialog::updateAreaFromTheUpdater()
{
    WindowFixture f;
    auto *panels = f.window->findChild<SettingsPanels *>(QStringLiteral("settings-panels"));
    // This build checks for no updates: the dialog keeps its one line.
    SettingsDialog *dialog = openSettings(f);
    // Whether the dialog has an update area must follow whether the window's own backend is
    // configured.
    QCOMPARE(dialog->updateArea() != nullptr, f.window->updateBackend()->isConfigured());

    auto backend = std::make_shared<QuietBackend>();
    // Installing a configured backend through the panels must put an UpdateArea into the dialog
    // that is already open.
    panels->setUpdateBackend(backend);
    auto *area = qobject_cast<UpdateArea *>(dialog->updateArea());
    QVERIFY(area);
    QVERIFY(area->isVisible());
    QVERIFY(!child(dialog, "settings-update-not-configured")->isVisible());
    // It runs its own first check.
    QTRY_COMPARE_WITH_TIMEOUT(backend->checks, 1, 5000);
}

void TestSettingsDialog::integrationsShowTheFileAndReset()
{
    WindowFixture f;
    SettingsDialog *dialog = openSettings(f);
    // Index 1 is the integrations tab.
    child<QTabWidget>(dialog, "settings-tabs")->setCurrentIndex(1);
    auto *target = child<QLabel>(dialog, "settings-target-file");
    QCOMPARE(target->text(), QStringLiteral("一時ファイルで動作中"));

    f.addPerson(QStringLiteral("A"));
    // The queued answer is the path the fixture's save dialog double returns, and the label shows
    // only the file name.
    f.dialogs.saveAnswers.push_back(f.path(QStringLiteral("team.org")));
    QVERIFY(f.window->files().saveFileAs());
    QTRY_COMPARE(target->text(), QStringLiteral("team.org"));

    auto *reset = child<QPushButton>(dialog, "settings-mcp-reset");
    auto *hint = child<QLabel>(dialog, "settings-mcp-hint");
    auto *done = child(dialog, "settings-mcp-reset-done");
    QVERIFY(hint->isVisible());
    QVERIFY(!done->isVisible());
    // After a reset, the done note replaces the hint while the button stays enabled. After
    // kResetDoneMs the hint comes back, with 2000 ms added for timer delay.
    reset->click();
    QTRY_VERIFY(done->isVisible());
    QVERIFY(!hint->isVisible());
    QVERIFY(reset->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(hint->isVisible(), SettingsDialog::kResetDoneMs + 2000);
    QVERIFY(!done->isVisible());
}

void TestSettingsDialog::keyboardAccess()
{
    WindowFixture f;
    SettingsDialog *dialog = openSettings(f);
    QVERIFY(f.root().isPanelOpen(AppRoot::Panel::Settings));
    // Tab walks the general tab's choices in reading order.
    auto *light = child<QPushButton>(dialog, "settings-theme-light");
    light->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), light);
    // Each Tab press is sent to whichever widget has focus at that moment, so the loop follows the
    // real focus chain from light to list.
    for (const char *next : {"settings-theme-dark", "settings-theme-system", "settings-language-ja",
                             "settings-language-en", "settings-view-graph", "settings-view-list"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
    }
    // Space presses the focused choice.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(f.window->settings().settings().defaultViewMode, ViewMode::List);

    // Escape closes the dialog and also clears the root's record that the settings panel is open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog->isVisible());
    QVERIFY(!f.root().isPanelOpen(AppRoot::Panel::Settings));
}

// Shift+? opens the help as a child of the window and marks its panel open. After Escape, the menu
// action shows the same dialog again.
void TestSettingsDialog::keyboardHelpOpensFromKeyAndMenu()
{
    WindowFixture f;
    f.window->activateWindow();
    f.press(Qt::Key_Question, Qt::ShiftModifier);
    auto *help = f.window->findChild<KeyboardHelpDialog *>(QStringLiteral("KeyboardHelpDialog"));
    QVERIFY(help);
    QTRY_VERIFY(help->isVisible());
    QVERIFY(f.root().isPanelOpen(AppRoot::Panel::KeyboardHelp));
    QCOMPARE(help->windowTitle(), QStringLiteral("キーボードショートカット"));
    QTest::keyClick(help, Qt::Key_Escape);
    QTRY_VERIFY(!help->isVisible());
    QVERIFY(!f.root().isPanelOpen(AppRoot::Panel::KeyboardHelp));

    f.action(menuid::helpShortcuts)->trigger();
    QTRY_VERIFY(help->isVisible());
}

void TestSettingsDialog::keyboardHelpRows_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("caps");
    // The caps printed on every platform; the footer explains ⌘.
    const QString cmd = QStringLiteral("⌘"), shift = QStringLiteral("⇧"),
                  alt = QStringLiteral("Alt");
    QTest::newRow("new file") << "newFile"
                              << "新規作成" << QStringList{cmd, "N"};
    QTest::newRow("save as") << "saveAs"
                             << "別名で保存" << QStringList{cmd, shift, "S"};
    QTest::newRow("redo") << "redo"
                          << "やり直す (Redo)" << QStringList{cmd, shift, "Z"};
    QTest::newRow("delete") << "delete"
                            << "選択中のノードを削除" << QStringList{"Del / BS"};
    QTest::newRow("edit") << "edit"
                          << "選択中のノードを編集" << QStringList{"↵"};
    QTest::newRow("move up") << "moveUp"
                             << "選択ノードを上に移動" << QStringList{alt, "↑"};
    QTest::newRow("move down") << "moveDown"
                               << "選択ノードを下に移動" << QStringList{alt, "↓"};
    QTest::newRow("escape") << "escape"
                            << "選択を解除・メニューを閉じる" << QStringList{"Esc"};
    QTest::newRow("zoom in") << "zoomIn"
                             << "拡大" << QStringList{cmd, "+"};
    // The zoom-out key is drawn with the Unicode minus sign rather than a hyphen.
    QTest::newRow("zoom out") << "zoomOut"
                              << "縮小" << QStringList{cmd, "\u2212"};
    QTest::newRow("fit view") << "fitView"
                              << "全体表示 (Fit View)" << QStringList{cmd, "0"};
    QTest::newRow("help") << "help"
                          << "このヘルプを表示" << QStringList{"?"};
}

// The dialog is built on its own, without a window.
void TestSettingsDialog::keyboardHelpRows()
{
    QFETCH(QString, action);
    QFETCH(QString, text);
    QFETCH(QStringList, caps);
    KeyboardHelpDialog help;
    auto *row = help.findChild<QWidget *>(QStringLiteral("keyboard-help-") + action);
    QVERIFY(row);
    QCOMPARE(withoutPhraseJoiners(
                 row->findChild<QLabel *>(QStringLiteral("keyboard-help-action"))->text()),
             text);
    QCOMPARE(capsOf(row), caps);
    // Between n caps there are n - 1 plus labels, so a one-cap row such as "Esc" has none.
    QCOMPARE(row->findChildren<QLabel *>(QStringLiteral("key-plus")).size(), caps.size() - 1);

    // Every row of every section is there, each with its text and at least one key.
    int rows = 0;
    for (const auto &section : KeyboardHelpDialog::sections()) {
        for (const auto &shortcut : section.shortcuts) {
            auto *r = help.findChild<QWidget *>(QStringLiteral("keyboard-help-") + shortcut.action);
            QVERIFY2(r, qPrintable(shortcut.action));
            QVERIFY(!capsOf(r).isEmpty());
            ++rows;
        }
    }
    // Pins the total across all sections at 16, more than the rows listed in the data table.
    QCOMPARE(rows, 16);
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
