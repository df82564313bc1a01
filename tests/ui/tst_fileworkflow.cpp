/*
 * Drives the main window's file commands through WindowFixture and checks what the user would see.
 * It covers the window title as the path and unsaved state change, the suggested save name, Save
 * and Save As, failed saves, refused opens, the recent-files list with its menu and stored JSON,
 * open requests sent as signals, and names still being typed in an inline entry. Each test builds
 * its own fixture and queues dialog answers in advance through f.dialogs (saveAnswers,
 * openAnswers, confirmAnswers). It then reads back what was asked or shown (saveSuggestions,
 * confirmTexts, messages, openCalls). makeDocument is the shared setup: it leaves a one-member
 * file on disk and in the recent list, with an empty, clean document loaded.
 */
#include "host/startup/appstate.h"
#include "ui/common/fileworkflow.h"
#include "ui/common/menubuilder.h"
#include "ui/common/recentfiles.h"
#include "ui/panels/organizationnameeditor.h"
#include "ui/views/levelnameheader.h"
#include "ui/views/leveltableview.h"
#include "uitestsupport.h"

#include <QLineEdit>

#include <QMenu>
#include <QSignalSpy>

using namespace tavelo;
using namespace tavelo::test;

namespace {

// Flattens the recent submenu into its visible texts, writing each separator as an em dash, so a
// whole menu can be compared as one QStringList.
QStringList recentMenuTexts(WindowFixture &f)
{
    QStringList texts;
    for (QAction *a : f.window->appState().recentSubmenu->actions())
        texts << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return texts;
}

// Saves a one-member document named `org` to `name` in the fixture's home and starts afresh.
QString makeDocument(WindowFixture &f, const QString &name, const QString &member)
{
    // Starting afresh first means the saved file holds exactly the one member added next.
    f.store().newFile();
    f.addPerson(member);
    const QString path = f.path(name);
    // Queues the path the save dialog will return, so saveFileAs writes there without any user
    // input.
    f.dialogs.saveAnswers = {path};
    f.window->files().saveFileAs();
    // The second newFile runs after the save, so the file exists and sits in the recent list while
    // the fixture holds an empty, clean document.
    f.store().newFile();
    return path;
}

} // namespace

class TestFileWorkflow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void titleFollowsPathAndDirtyFlag();
    void suggestedName_data();
    void suggestedName();
    void saveAsThenSave();
    void versionActionsSaveAtOnce();
    void failedSaveKeepsDocumentDirty();
    void openRefusedFileShowsFile001();
    void openEmptyFileDoesNothing();
    void recentMenuMirrorsTheList();
    void recentEntryOpensItsFile();
    void recentListIsStoredAsJson();
    void storedRecentListIsPushedAtStartUp();
    void openFileEvents();
    void typedNameIsNotLost_data();
    void typedNameIsNotLost();
};

void TestFileWorkflow::titleFollowsPathAndDirtyFlag()
{
    WindowFixture f;
    // A fresh window shows only the application name. After the first edit, the title switches to
    // the untitled file name followed by the ● marker.
    QCOMPARE(f.window->windowTitle(), QStringLiteral("tavelo"));
    f.addPerson(QStringLiteral("A"));
    QCOMPARE(f.window->windowTitle(), QStringLiteral("無題.org ●"));
    f.dialogs.saveAnswers = {f.path(QStringLiteral("plan.json"))};
    QVERIFY(f.window->files().saveFileAs());
    // The chosen name "plan.json" gets ".org" appended in the title, and the marker goes away once
    // the save succeeds.
    QCOMPARE(f.window->windowTitle(), QStringLiteral("plan.json.org"));
    // Undoing past the save point makes the document dirty again, so the marker returns.
    f.store().undo();
    QCOMPARE(f.window->windowTitle(), QStringLiteral("plan.json.org ●"));
    // New on a dirty document asks first; the queued true accepts the prompt and discards the
    // edit.
    f.dialogs.confirmAnswers = {true};
    f.window->files().newFile();
    QCOMPARE(f.window->windowTitle(), QStringLiteral("無題.org"));
    QVERIFY(!f.store().isDirty());
}

void TestFileWorkflow::suggestedName_data()
{
    QTest::addColumn<QString>("orgName");
    QTest::addColumn<QString>("expected");
    // An empty organisation name falls back to the untitled default.
    QTest::newRow("empty name") << QString() << "無題.org";
    QTest::newRow("japanese name") << "営業本部"
                                   << "営業本部.org";
    // A slash in the name becomes an underscore, so the suggestion stays a single file name inside
    // the home folder.
    QTest::newRow("slash in name") << "R/D"
                                   << "R_D.org";
}

void TestFileWorkflow::suggestedName()
{
    QFETCH(QString, orgName);
    QFETCH(QString, expected);
    WindowFixture f;
    f.store().setOrganizationName(orgName);
    // No save answer is queued; only the path offered to the save dialog (home folder plus name)
    // is checked.
    f.window->files().saveFileAs();
    QCOMPARE(f.dialogs.saveSuggestions.size(), 1);
    QCOMPARE(f.dialogs.saveSuggestions.first(), f.home.path() + QLatin1Char('/') + expected);
}

void TestFileWorkflow::saveAsThenSave()
{
    WindowFixture f;
    const QString a = makeDocument(f, QStringLiteral("a/Team.org"), QStringLiteral("Alice"));
    const QString b = makeDocument(f, QStringLiteral("B.org"), QStringLiteral("Bob"));
    // The recent list is newest first, so the second save puts b ahead of a.
    QCOMPARE(f.window->recentFiles().paths(), (QStringList{b, a}));

    // Open a, edit, plain save: no dialog, the recent list keeps its order.
    f.dialogs.openAnswers = {a};
    f.window->files().openFile();
    QCOMPARE(f.store().currentFilePath(), std::optional(a));
    // Opening a moves it back to the front.
    QCOMPARE(f.window->recentFiles().paths(), (QStringList{a, b}));
    f.addPerson(QStringLiteral("Carol"));
    f.dialogs.saveSuggestions.clear();
    // Ctrl+S on a document that already has a path saves in place. An empty saveSuggestions proves
    // no save dialog was offered.
    f.press(Qt::Key_S, Qt::ControlModifier);
    QVERIFY(f.dialogs.saveSuggestions.isEmpty());
    QVERIFY(!f.store().isDirty());
    // The title shows only the file name, without its folder "a/".
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Team.org"));
    QFile file(a);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("Carol"));

    // Save As suggests the current file's name in its folder.
    f.window->files().saveFileAs();
    // Save As on a saved document suggests its full current path.
    QCOMPARE(f.dialogs.saveSuggestions, QStringList{a});
}

void TestFileWorkflow::versionActionsSaveAtOnce()
{
    WindowFixture f;
    const QString a = makeDocument(f, QStringLiteral("versions.org"), QStringLiteral("Alice"));
    f.dialogs.openAnswers = {a};
    f.window->files().openFile();
    // Creating a draft version writes the file without an explicit save. QTRY waits because the
    // write may land later in the event loop.
    const QString id = f.store().createDraftVersion(QStringLiteral("春の改編"));
    QTRY_VERIFY(!f.store().isDirty());
    QFile file(a);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // The written JSON must hold a versions array and the new version's id.
    QVERIFY(written.contains("\"versions\": ["));
    QVERIFY(written.contains(id.toUtf8()));
}

void TestFileWorkflow::failedSaveKeepsDocumentDirty()
{
    WindowFixture f;
    f.addPerson(QStringLiteral("A"));
    f.dialogs.saveAnswers = {f.home.path()}; // a folder cannot be written as a file
    // saveFileAs reports failure, and every piece of state below stays as it was before the
    // attempt.
    QVERIFY(!f.window->files().saveFileAs());
    QVERIFY(f.store().isDirty());
    QCOMPARE(f.store().currentFilePath(), std::nullopt);
    QCOMPARE(f.window->windowTitle(), QStringLiteral("無題.org ●"));
    QVERIFY(f.window->recentFiles().paths().isEmpty());
    // The user learns why, once.
    QCOMPARE(f.dialogs.messages.size(), 1);
}

void TestFileWorkflow::openRefusedFileShowsFile001()
{
    WindowFixture f;
    const QString bad = f.path(QStringLiteral("bad.org"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Valid JSON that is not an organisation document.
    file.write("{\"not\": \"an org file\"}");
    file.close();
    f.addPerson(QStringLiteral("Kept"));
    // The document is dirty, so opening asks first; the queued true accepts. The refusal still
    // keeps the existing member, and the file never enters the recent list.
    f.dialogs.confirmAnswers = {true};
    f.dialogs.openAnswers = {bad};
    f.window->files().openFile();
    QCOMPARE(f.dialogs.messages,
             QStringList{QStringLiteral("[FILE-001] ファイルを読み込めませんでした。"
                                        "ファイルが存在するか確認してください。")});
    QCOMPARE(int(f.store().members().size()), 1);
    QVERIFY(f.window->recentFiles().paths().isEmpty());
}

void TestFileWorkflow::openEmptyFileDoesNothing()
{
    WindowFixture f;
    const QString empty = f.path(QStringLiteral("empty.org"));
    QFile file(empty);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // A zero-byte file picked in the open dialog is ignored without any message, and no path is
    // taken on.
    f.dialogs.openAnswers = {empty};
    f.window->files().openFile();
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(f.store().currentFilePath(), std::nullopt);

    // The same file from the recent list is reported.
    f.window->files().openRecentFile(empty);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(f.dialogs.messages.first().startsWith(QLatin1String("[FILE-001] ")));
}

void TestFileWorkflow::recentMenuMirrorsTheList()
{
    WindowFixture f;
    auto &recent = f.window->recentFiles();
    // Adds f12 first and f1 last, so f1 ends up newest. Of the 12 entries, the menu numbers only
    // the first ten as "n  name" (two spaces), followed by a separator and the clear item.
    for (int i = 12; i >= 1; --i)
        recent.add(QStringLiteral("/tmp/f%1.org").arg(i));
    QStringList expected;
    for (int i = 1; i <= 10; ++i)
        expected << QStringLiteral("%1  f%1.org").arg(i);
    expected << QStringLiteral("—") << QStringLiteral("メニューを消去");
    QCOMPARE(recentMenuTexts(f), expected);
    QCOMPARE(recent.entries().size(), 10); // the stored list is capped too

    // Adding again moves to the front without duplicates.
    recent.add(QStringLiteral("/tmp/f5.org"));
    // f5 was fifth; after adding it again it is entry 1, and the count check shows it appears only
    // once.
    QCOMPARE(recentMenuTexts(f).first(), QStringLiteral("1  f5.org"));
    QCOMPARE(recent.paths().count(QStringLiteral("/tmp/f5.org")), 1);

    // Clear from the menu: back to the single disabled placeholder, twice in a row.
    f.action(QStringLiteral("file_clear_recent"))->trigger();
    QCOMPARE(recentMenuTexts(f), QStringList{QStringLiteral("最近のファイルはありません")});
    // Clearing removes the stored key entirely instead of storing an empty list.
    QVERIFY(!f.storage->value(RecentFiles::storageKey).has_value());
    // A second clear on an already empty list leaves the same placeholder.
    recent.clear();
    QCOMPARE(recentMenuTexts(f), QStringList{QStringLiteral("最近のファイルはありません")});
}

void TestFileWorkflow::recentEntryOpensItsFile()
{
    WindowFixture f;
    // A folder with a space and a Japanese file name.
    const QString path = makeDocument(f, QStringLiteral("my docs/組織.org"), QStringLiteral("Z"));
    QCOMPARE(recentMenuTexts(f).first(), QStringLiteral("1  組織.org"));
    QAction *entry = f.window->appState().recentItems.first();
    // The action's object name comes from recentEntryId: "file_open_recent:" followed by the
    // percent-encoded path. The leading slash becomes %2F, the space becomes %20, and the file
    // name's UTF-8 bytes are escaped.
    QCOMPARE(entry->objectName(), recentEntryId(path));
    QVERIFY(entry->objectName().startsWith(QLatin1String("file_open_recent:%2F")));
    QVERIFY(entry->objectName().contains(QLatin1String("my%20docs%2F%E7%B5%84%E7%B9%94.org")));

    QSignalSpy opened(f.window.get(), &MainWindow::openFileRequested);
    // Triggering the entry emits openFileRequested with the decoded path, and that request opens
    // the file.
    entry->trigger();
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), path);
    QCOMPARE(f.store().currentFilePath(), std::optional(path));
    QCOMPARE(int(f.store().members().size()), 1);

    // Ids that do not decode are dropped.
    f.window->onMenuChosen(QStringLiteral("file_open_recent:%FF.org"));
    // The count stays at one: the malformed id produced no request.
    QCOMPARE(opened.count(), 1);
}

void TestFileWorkflow::recentListIsStoredAsJson()
{
    WindowFixture f;
    f.window->recentFiles().add(QStringLiteral("/Users/me/Team.org"));
    // The list is stored under the key "tavelo-recent-files" as a JSON array of objects with path,
    // name (the last path component) and openedAt.
    const auto stored = f.storage->value(QStringLiteral("tavelo-recent-files"));
    QVERIFY(stored);
    QVERIFY2(stored->startsWith(QLatin1String(
                 "[{\"path\":\"/Users/me/Team.org\",\"name\":\"Team.org\",\"openedAt\":\"")),
             qPrintable(*stored));
    // What is not a list reads as an empty list.
    f.storage->setValue(QStringLiteral("tavelo-recent-files"), QStringLiteral("{oops"));
    // Stored text that does not parse as a list reads back as no entries.
    QVERIFY(f.window->recentFiles().entries().isEmpty());
}

void TestFileWorkflow::storedRecentListIsPushedAtStartUp()
{
    // The fixture takes the stored recent JSON before the window is built, and the menu must show
    // both entries in stored order.
    WindowFixture f(QStringLiteral(
        "[{\"path\":\"/a/One.org\",\"name\":\"One.org\",\"openedAt\":\"2026-01-01T00:00:00.000Z\"},"
        "{\"path\":\"/b/"
        "Two.org\",\"name\":\"Two.org\",\"openedAt\":\"2026-01-01T00:00:00.000Z\"}]"));
    QCOMPARE(recentMenuTexts(f),
             (QStringList{QStringLiteral("1  One.org"), QStringLiteral("2  Two.org"),
                          QStringLiteral("—"), QStringLiteral("メニューを消去")}));
}

void TestFileWorkflow::openFileEvents()
{
    WindowFixture f;
    const QString path = makeDocument(f, QStringLiteral("Team.org"), QStringLiteral("Alice"));

    // Unreadable: nothing changes, nothing is shown.
    f.addPerson(QStringLiteral("Draft"));
    f.dialogs.confirmAnswers = {true};
    Q_EMIT f.window->openFileRequested(f.path(QStringLiteral("missing.org")));
    // The missing file changes nothing: the draft member is still the only one.
    QCOMPARE(int(f.store().members().size()), 1);
    QVERIFY(f.dialogs.messages.isEmpty());

    // Dirty: asked first; Cancel keeps the document.
    f.dialogs.confirmTexts.clear();
    f.dialogs.confirmAnswers = {false};
    Q_EMIT f.window->openFileRequested(path);
    QCOMPARE(f.dialogs.confirmTexts,
             QStringList{QStringLiteral(
                 "未保存の変更があります。ファイルを開くと変更が失われます。続けますか？")});
    // Cancelling the prompt leaves the untitled draft in place.
    QCOMPARE(f.store().currentFilePath(), std::nullopt);

    f.dialogs.confirmAnswers = {true};
    Q_EMIT f.window->openFileRequested(path);
    QCOMPARE(f.store().currentFilePath(), std::optional(path));
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Team.org"));

    // A deleted file chosen from the start screen's list asks to remove it; Cancel keeps it.
    QFile::remove(path);
    f.dialogs.confirmAnswers = {false};
    f.window->files().openRecentFile(path);
    QVERIFY(f.window->recentFiles().paths().contains(path));
    // The prompt for a vanished file names its path.
    QVERIFY(f.dialogs.confirmTexts.last().contains(path));
    f.dialogs.confirmAnswers = {true};
    f.window->files().openRecentFile(path);
    // Accepting drops the vanished path from the recent list.
    QVERIFY(!f.window->recentFiles().paths().contains(path));
}

void TestFileWorkflow::typedNameIsNotLost_data()
{
    QTest::addColumn<QString>("field"); // "org": the organisation name; "level": a level name
    QTest::addColumn<QString>("action");
    // Eight rows, two fields times four actions, named like "org, save".
    for (const char *field : {"org", "level"})
        for (const char *action : {"save", "close", "new", "open"})
            QTest::newRow(qPrintable(
                QStringLiteral("%1, %2").arg(QLatin1String(field), QLatin1String(action))))
                << QString::fromLatin1(field) << QString::fromLatin1(action);
}

// A name still in its entry counts: saving writes it, closing asks about it, New and Open ask
// before replacing it, and it never lands in the document that comes next.
void TestFileWorkflow::typedNameIsNotLost()
{
    QFETCH(QString, field);
    QFETCH(QString, action);
    WindowFixture f;
    const QString path = makeDocument(f, QStringLiteral("Team.org"), QStringLiteral("A"));
    // Opens the saved file so the document has a path and starts clean.
    f.window->openFileRequested(path);
    QVERIFY(!f.store().isDirty());
    // Sets list view mode before the LevelTableView lookup below.
    f.store().setViewMode(ViewMode::List);

    const QString typed = QStringLiteral("営業本部");
    QLineEdit *entry = nullptr;
    if (field == QLatin1String("org")) {
        auto *editor = f.window->findChild<OrganizationNameEditor *>();
        editor->startEditing();
        entry = editor->entry();
    } else {
        auto *header = f.window->findChild<LevelTableView *>()->header();
        header->startEditing(0);
        entry = header->entry();
    }
    // Focus reaches the entry through the event loop, hence QTRY.
    QTRY_VERIFY(entry->hasFocus());
    // setText only fills the entry; nothing is committed to the store yet.
    entry->setText(typed);
    // Reads the committed value for the chosen field. A missing level name reads as an empty
    // string.
    const auto stored = [&f, &field]() -> QString {
        return field == QLatin1String("org") ? f.store().organizationName()
                                             : f.store().data().levelName(0).value_or(QString());
    };

    if (action == QLatin1String("save")) {
        // Ctrl+S must take the pending text into the store before writing, so both the store and
        // the file hold it.
        f.press(Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(stored(), typed);
        QVERIFY(!f.store().isDirty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(file.readAll()).contains(typed));
    } else if (action == QLatin1String("close")) {
        // A quitCount of zero plus a pending Close action means closing stopped to ask instead of
        // quitting, because the typed name counted as a change.
        f.window->close();
        QCOMPARE(f.quitCount, 0);
        QCOMPARE(f.root().pendingWindowAction(), AppRoot::WindowAction::Close);
        QCOMPARE(stored(), typed);
    } else if (action == QLatin1String("new")) {
        f.dialogs.confirmAnswers = {true};
        f.press(Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(f.dialogs.confirmTexts.size(), 1); // the typed name made it a change
        QVERIFY(!entry->isVisible());
        // Moving focus away after New lets any late commit happen; the checks show the typed text
        // did not reach the new, empty document.
        f.window->setFocus();
        QCOMPARE(f.store().organizationName(), QString());
        QVERIFY(!f.store().data().levelName(0));
        QVERIFY(!f.store().isDirty());
    } else if (action == QLatin1String("open")) {
        // Declining the discard prompt must keep the name and the dirty state, and the open dialog
        // must never appear.
        f.dialogs.confirmAnswers = {false};
        f.dialogs.openAnswers = {path};
        f.press(Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(f.dialogs.confirmTexts.size(), 1);
        QCOMPARE(f.dialogs.openCalls, 0); // declined: the open dialog never showed
        QCOMPARE(stored(), typed);
        QVERIFY(f.store().isDirty());
    }
}

QTEST_MAIN(TestFileWorkflow)
#include "tst_fileworkflow.moc"
