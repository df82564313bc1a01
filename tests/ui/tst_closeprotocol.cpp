/*
 * Checks that every way of closing, quitting or reloading a document with unsaved edits goes
 * through the unsaved-changes dialog, and that each answer does what it says. Each test builds a
 * fresh WindowFixture, makes the document dirty with addPerson, and sends the request. It finds
 * the dialog through unsavedDialog and answers it through click. It then checks the root's pending
 * window action, the fixture's quitCount and the store. A request is held in pendingWindowAction
 * while the dialog is open and is cleared once the dialog is answered.
 */
#include "uitestsupport.h"

#include <QPushButton>

using namespace tavelo;
using namespace tavelo::test;

namespace {

// Returns the dialog only while it is visible, so a hidden dialog that is still a child of the
// window counts as absent; tests use the null result to assert that no question is up.
QDialog *unsavedDialog(WindowFixture &f)
{
    auto *dialog = f.window->findChild<QDialog *>(QStringLiteral("unsaved-changes-dialog"));
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

// A failed QVERIFY here returns from this helper only: the failure is recorded, but the calling
// test keeps running until its own next check.
void click(WindowFixture &f, const char *button)
{
    auto *dialog = unsavedDialog(f);
    QVERIFY(dialog);
    // The button object names are unsaved-save, unsaved-discard and unsaved-cancel.
    auto *b = dialog->findChild<QPushButton *>(QString::fromLatin1(button));
    QVERIFY(b);
    b->click();
}

} // namespace

class TestCloseProtocol : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanCloseQuitsWithoutAsking();
    void dialogShowsItsTexts();
    void answers_data();
    void answers();
    void saveFailureKeepsDialogOpen();
    void quitItemAsksToo();
    void reloadOfCleanDocumentStartsAfresh();
};

void TestCloseProtocol::cleanCloseQuitsWithoutAsking()
{
    WindowFixture f;
    f.window->close();
    // A clean document closes at once, with exactly one quit request and no dialog.
    QCOMPARE(f.quitCount, 1);
    QVERIFY(!unsavedDialog(f));
}

void TestCloseProtocol::dialogShowsItsTexts()
{
    WindowFixture f;
    f.addPerson(QStringLiteral("A"));
    f.window->close();
    // The close is held back: there is no quit, and the window stays visible behind the dialog.
    QCOMPARE(f.quitCount, 0);
    QVERIFY(f.window->isVisible());
    auto *dialog = unsavedDialog(f);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("変更が保存されていません"));
    QStringList buttons;
    for (auto *b : dialog->findChildren<QPushButton *>())
        buttons << b->objectName() + QLatin1Char('=') + b->text();
    // findChildren returns children in creation order, so this comparison also fixes the order of
    // the buttons.
    QCOMPARE(buttons, (QStringList{QStringLiteral("unsaved-discard=保存しない"),
                                   QStringLiteral("unsaved-cancel=キャンセル"),
                                   QStringLiteral("unsaved-save=保存")}));
    // A second close request while the dialog is up keeps one dialog.
    f.window->close();
    // This counts every child with that name, hidden or not, so a second dialog created by the
    // repeated close would make the count 2.
    QCOMPARE(f.window->findChildren<QDialog *>(QStringLiteral("unsaved-changes-dialog")).size(), 1);
    // Escape counts as cancel.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QVERIFY(!unsavedDialog(f));
    // Cancelling clears the pending action, so a later dialog starts with no request waiting.
    QCOMPARE(f.root().pendingWindowAction(), AppRoot::WindowAction::None);
    QCOMPARE(f.quitCount, 0);
}

void TestCloseProtocol::answers_data()
{
    QTest::addColumn<QString>("trigger"); // close, ctrl+w, ctrl+r, view_reload
    QTest::addColumn<QString>("answer");  // save, discard, cancel
    // Four triggers times three answers gives twelve rows, named for example "ctrl+r cancel".
    for (const char *trigger : {"close", "ctrl+w", "ctrl+r", "view_reload"}) {
        for (const char *answer : {"save", "discard", "cancel"}) {
            QTest::addRow("%s %s", trigger, answer)
                << QString::fromLatin1(trigger) << QString::fromLatin1(answer);
        }
    }
}

// Every way of closing or reloading a dirty document asks, and each answer does what it says.
void TestCloseProtocol::answers()
{
    QFETCH(QString, trigger);
    QFETCH(QString, answer);
    WindowFixture f;
    const QString file = f.path(QStringLiteral("Team.org"));
    f.addPerson(QStringLiteral("A"));
    f.dialogs.saveAnswers = {file};
    // The first save binds the document to Team.org, so the later Save in the dialog writes there
    // without asking for a path.
    QVERIFY(f.window->files().saveFileAs());
    f.addPerson(QStringLiteral("B")); // dirty again, bound to a file
    // The window needs focus for the Ctrl+W and Ctrl+R presses to reach its shortcuts.
    f.window->setFocus();

    if (trigger == QLatin1String("close"))
        f.window->close();
    else if (trigger == QLatin1String("ctrl+w"))
        f.press(Qt::Key_W, Qt::ControlModifier);
    else if (trigger == QLatin1String("ctrl+r"))
        f.press(Qt::Key_R, Qt::ControlModifier);
    else
        f.action(QStringLiteral("view_reload"))->trigger();
    // close and ctrl+w must record Close; ctrl+r and view_reload must record Reload.
    const bool closing = trigger == QLatin1String("close") || trigger == QLatin1String("ctrl+w");
    QCOMPARE(f.root().pendingWindowAction(),
             closing ? AppRoot::WindowAction::Close : AppRoot::WindowAction::Reload);
    QCOMPARE(f.quitCount, 0);

    // Maps the answer to its button, for example "discard" to unsaved-discard.
    click(f, answer == QLatin1String("save")      ? "unsaved-save"
             : answer == QLatin1String("discard") ? "unsaved-discard"
                                                  : "unsaved-cancel");
    QVERIFY(!unsavedDialog(f));
    QCOMPARE(f.root().pendingWindowAction(), AppRoot::WindowAction::None);

    if (answer == QLatin1String("cancel")) {
        QCOMPARE(f.quitCount, 0);
        QVERIFY(f.store().isDirty());
        // Both A and B are still there after cancelling.
        QCOMPARE(int(f.store().members().size()), 2);
        return;
    }
    if (answer == QLatin1String("save")) {
        // The file now holds both members.
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The quoted name B in the file proves that the second member was written, not just the
        // first save.
        QVERIFY(saved.readAll().contains("\"B\""));
    }
    if (closing) {
        QCOMPARE(f.quitCount, 1);
    } else {
        QCOMPARE(f.quitCount, 0);
        // After a reload, save or discard leaves an empty, clean, untitled document in graph view.
        QCOMPARE(int(f.store().members().size()), 0);
        QCOMPARE(f.store().currentFilePath(), std::nullopt);
        QVERIFY(!f.store().isDirty());
        QCOMPARE(f.store().viewMode(), ViewMode::Graph);
    }
}

void TestCloseProtocol::saveFailureKeepsDialogOpen()
{
    WindowFixture f;
    f.addPerson(QStringLiteral("A"));
    f.window->close();
    // Untitled: Save asks for a path; cancelling it keeps the dialog and the window.
    click(f, "unsaved-save");
    // One save suggestion means the path prompt was shown once. No path was given, so the save did
    // not happen and the pending Close stays.
    QCOMPARE(f.dialogs.saveSuggestions.size(), 1);
    QVERIFY(unsavedDialog(f));
    QCOMPARE(f.root().pendingWindowAction(), AppRoot::WindowAction::Close);
    QCOMPARE(f.quitCount, 0);

    // A write that fails (the chosen path is a folder) keeps it too.
    f.dialogs.saveAnswers = {f.home.path()};
    // The home folder is a directory, so writing to it fails; the document stays dirty and
    // untitled.
    click(f, "unsaved-save");
    QVERIFY(unsavedDialog(f));
    QVERIFY(f.store().isDirty());
    QCOMPARE(f.store().currentFilePath(), std::nullopt);
    QCOMPARE(f.quitCount, 0);

    // A writable path lets the save succeed, and the held Close then completes with one quit.
    f.dialogs.saveAnswers = {f.path(QStringLiteral("ok.org"))};
    click(f, "unsaved-save");
    QVERIFY(!unsavedDialog(f));
    QCOMPARE(f.quitCount, 1);
}

void TestCloseProtocol::quitItemAsksToo()
{
    WindowFixture f;
    f.addPerson(QStringLiteral("A"));
    // The platform quit action follows the same protocol as closing the window.
    f.action(QStringLiteral("platform_quit"))->trigger();
    QVERIFY(unsavedDialog(f));
    QCOMPARE(f.quitCount, 0);
    click(f, "unsaved-discard");
    QCOMPARE(f.quitCount, 1);
}

void TestCloseProtocol::reloadOfCleanDocumentStartsAfresh()
{
    WindowFixture f;
    // Changes only view state on a clean document, so the reload must reset it without asking.
    f.store().setViewMode(ViewMode::List);
    f.store().setSkillFilter(QStringLiteral("Go"));
    f.action(QStringLiteral("view_reload"))->trigger();
    QVERIFY(!unsavedDialog(f));
    QCOMPARE(f.store().viewMode(), ViewMode::Graph);
    QCOMPARE(f.store().skillFilter(), std::nullopt);
    QVERIFY(!f.store().isLoading());
}

QTEST_MAIN(TestCloseProtocol)
#include "tst_closeprotocol.moc"
