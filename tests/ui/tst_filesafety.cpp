// Work is never lost to a crash or to another program: the recovery copy, its restore at the
// next start, and the open file changing on disk.
#include "core/i18n/catalog.h"
#include "host/files/filecommands.h"
#include "host/files/filelock.h"
#include "host/files/recoverystore.h"
#include "ui/app/externalchangewatcher.h"
#include "ui/app/recoverycontroller.h"
#include "ui/common/fileworkflow.h"
#include "uitestsupport.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

using namespace tavelo;
using namespace tavelo::test;

namespace {

// Linear scan by display name; it returns at the first match.
bool hasMember(OrgStore &store, const QString &name)
{
    for (const auto &member : store.data().members)
        if (member.name() == name)
            return true;
    return false;
}

// Starts a new document with one person, queues the path as the save dialog's answer, and saves
// as. The path is returned whether or not the save worked; callers check what follows.
QString saveDocument(WindowFixture &f, const QString &name, const QString &member)
{
    f.store().newFile();
    f.addPerson(member);
    const QString path = f.path(name);
    f.dialogs.saveAnswers = {path};
    f.window->files().saveFileAs();
    return path;
}

// A process id that ran and has ended.
qint64 endedProcessId()
{
    // Runs "true" to the end. When processId() gives 0, 999999 is used as the id instead.
    QProcess process;
    process.start(QStringLiteral("true"), {});
    process.waitForFinished();
    return process.processId() ? process.processId() : 999999;
}

// Truncates and rewrites the same file in place rather than replacing it with a new one.
void replaceOnDisk(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A minimal version-1 document named "Outside" with one person "m1". The name is pasted into the
// JSON unescaped, so it must not contain quotes or backslashes.
QByteArray documentNamed(const QString &member)
{
    return QStringLiteral(R"({"version":1,"organizationName":"Outside","members":[)"
                          R"({"id":"m1","parentId":null,"order":0,"type":"person","name":"%1"}]})")
        .arg(member)
        .toUtf8();
}

// The child side of the kill test: edits, waits for the recovery copy, reports, edits on.
int runEditingChild(const QString &folder)
{
    WindowFixture f;
    RecoveryController recovery(f.store(), f.window->files(), RecoveryStore(folder), 50);
    f.addPerson(QStringLiteral("Before the kill"));
    QSignalSpy written(&recovery, &RecoveryController::copyWritten);
    if (!written.wait(10000))
        return 1;
    std::printf("written\n");
    std::fflush(stdout);
    for (;;)
        QTest::qWait(1000);
}

} // namespace

class TestFileSafety : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copyFollowsUnsavedWorkAndGoesAfterSave();
    void restoreBringsBackUnsavedWorkBoundToItsFile();
    void declinedCopyIsRemoved();
    void restoredCopyOfAFileThatIsGone();
    void endedWhileAskingKeepsTheCopy();
    void killedProcessLosesOnlyTheLastSeconds();
    void changeOnDiskOffersReload();
    void declinedReloadIsNotAskedAgainButSaveAsks();
    void failedReloadSaysWhyAndKeepsTheDocument_data();
    void failedReloadSaysWhyAndKeepsTheDocument();
    void ownSavesAreNotChangesFromOutside();
    void saveNeverWaitsForAnotherWritersLock_data();
    void saveNeverWaitsForAnotherWritersLock();
};

// The store is built with id 4242, so the copy's name is known in advance. The copy must hold both
// the saved and the unsaved member and be unreadable by group and others. No further write may
// follow when nothing changes. A successful save removes the copy.
void TestFileSafety::copyFollowsUnsavedWorkAndGoesAfterSave()
{
    WindowFixture f;
    QTemporaryDir folder;
    RecoveryStore store(folder.path(), 4242);
    RecoveryController recovery(f.store(), f.window->files(), store, 20);
    QSignalSpy written(&recovery, &RecoveryController::copyWritten);

    const QString path = saveDocument(f, QStringLiteral("team.org"), QStringLiteral("Ana"));
    f.addPerson(QStringLiteral("Unsaved Ben"));
    QVERIFY(written.wait());
    const QString copy = folder.filePath(QStringLiteral("session-4242.org"));
    QFile file(copy);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("Unsaved Ben"));
    QVERIFY(text.contains("Ana"));
    QCOMPARE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());

    // Nothing new: nothing written again.
    QTest::qWait(100);
    QCOMPARE(written.size(), 1);

    f.dialogs.saveAnswers = {path};
    QVERIFY(f.window->files().saveFile());
    QTRY_VERIFY(!QFileInfo::exists(copy));
}

// The copy is written under an ended process's id, so a controller over the same folder sees it as
// an orphan. Agreeing restores the unsaved member, binds the document to the original path, leaves
// it dirty and removes the orphan.
void TestFileSafety::restoreBringsBackUnsavedWorkBoundToItsFile()
{
    WindowFixture f;
    const QString path = saveDocument(f, QStringLiteral("team.org"), QStringLiteral("Ana"));
    f.addPerson(QStringLiteral("Recovered Ben"));
    QTemporaryDir folder;
    const qint64 ended = endedProcessId();
    const std::string text = f.store().fileText();
    QVERIFY(RecoveryStore(folder.path(), ended).write(path, QByteArray::fromStdString(text)));
    // The window is emptied first, so the member found afterwards must come from the restore.
    f.store().newFile();

    RecoveryController recovery(f.store(), f.window->files(), RecoveryStore(folder.path()));
    QCOMPARE(recovery.store().orphans().size(), 1);
    f.dialogs.confirmAnswers = {true};
    recovery.offerRestore(f.dialogs, f.window.get());

    QCOMPARE(f.dialogs.confirmTexts.size(), 1);
    QVERIFY(f.dialogs.confirmTexts.first().contains(QStringLiteral("team.org")));
    QVERIFY(hasMember(f.store(), QStringLiteral("Recovered Ben")));
    QCOMPARE(f.store().currentFilePath(), std::optional<QString>(path));
    QVERIFY(f.store().isDirty());
    QVERIFY(recovery.store().orphans().isEmpty());
}

// The original was deleted after the copy was made: the question says so, its buttons say what
// they do, and the restored document keeps the original's name and folder for saving.
void TestFileSafety::restoredCopyOfAFileThatIsGone()
{
    WindowFixture f;
    QVERIFY(QDir(f.home.path()).mkpath(QStringLiteral("projects")));
    const QString path
        = saveDocument(f, QStringLiteral("projects/team.org"), QStringLiteral("Ana"));
    f.addPerson(QStringLiteral("Recovered Ben"));
    QTemporaryDir folder;
    QVERIFY(RecoveryStore(folder.path(), endedProcessId())
                .write(path, QByteArray::fromStdString(f.store().fileText())));
    f.store().newFile();
    QVERIFY(QFile::remove(path));

    RecoveryController recovery(f.store(), f.window->files(), RecoveryStore(folder.path()));
    f.dialogs.confirmAnswers = {true};
    recovery.offerRestore(f.dialogs, f.window.get());

    QCOMPARE(f.dialogs.confirmTexts.size(), 1);
    const QString question = f.dialogs.confirmTexts.first();
    QVERIFY2(question.contains(QStringLiteral("元のファイルはもうありません")),
             qPrintable(question));
    QVERIFY2(question.contains(path), qPrintable(question));
    // One list of button labels is recorded for the single question.
    QCOMPARE(f.dialogs.askButtons,
             (QList<QStringList>{{QStringLiteral("復元する"), QStringLiteral("破棄する")}}));
    QVERIFY(hasMember(f.store(), QStringLiteral("Recovered Ben")));
    QVERIFY(f.store().isDirty());
    QVERIFY(!f.store().currentFilePath()); // nothing is written behind the user's back
    // The title shows the original name with the unsaved marker even though no file path is bound.
    QCOMPARE(f.window->windowTitle(), QStringLiteral("team.org ●"));

    // Save asks where, proposing the original name in the original folder.
    f.dialogs.saveAnswers = {path};
    QVERIFY(f.window->files().saveFile());
    // The last suggestion given to the save dialog must be the original path.
    QCOMPARE(f.dialogs.saveSuggestions.last(), path);
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(f.window->windowTitle(), QStringLiteral("team.org"));

    // A new document forgets where the recovered one came from.
    f.store().newFile();
    f.window->files().updateTitle();
    QCOMPARE(f.window->windowTitle(), QStringLiteral("無題.org"));
}

void TestFileSafety::declinedCopyIsRemoved()
{
    WindowFixture f;
    QTemporaryDir folder;
    // A copy with no file path behind it. Declining leaves the window's empty document clean and
    // deletes the copy, leaving the folder empty.
    QVERIFY(RecoveryStore(folder.path(), endedProcessId())
                .write(std::nullopt, documentNamed(QStringLiteral("Lost"))));
    RecoveryController recovery(f.store(), f.window->files(), RecoveryStore(folder.path()));
    f.dialogs.confirmAnswers = {false};
    recovery.offerRestore(f.dialogs, f.window.get());
    QCOMPARE(f.dialogs.confirmTexts.size(), 1);
    QVERIFY(!hasMember(f.store(), QStringLiteral("Lost")));
    QVERIFY(!f.store().isDirty());
    QVERIFY(recovery.store().orphans().isEmpty());
    QVERIFY(QDir(folder.path()).isEmpty());
}

// confirm() calls keepForTermination() before answering false. Unlike a plain refusal, as in
// declinedCopyIsRemoved, that answer must leave the orphan in place.
void TestFileSafety::endedWhileAskingKeepsTheCopy()
{
    // A logout or kill closes the open question as if cancelled; that is no answer.
    struct EndedWhileAsking : ScriptedDialogs
    {
        RecoveryController *recovery = nullptr;
        bool confirm(QWidget *, const QString &) override
        {
            recovery->keepForTermination();
            return false;
        }
    };
    WindowFixture f;
    QTemporaryDir folder;
    QVERIFY(RecoveryStore(folder.path(), endedProcessId())
                .write(std::nullopt, documentNamed(QStringLiteral("Kept"))));
    RecoveryController recovery(f.store(), f.window->files(), RecoveryStore(folder.path()));
    EndedWhileAsking dialogs;
    dialogs.recovery = &recovery;
    recovery.offerRestore(dialogs, f.window.get());
    QCOMPARE(recovery.store().orphans().size(), 1);
}

void TestFileSafety::killedProcessLosesOnlyTheLastSeconds()
{
    QTemporaryDir folder;
    QProcess child;
    // Starts this same test executable in child mode; main() sends it to runEditingChild().
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--editing-child"), folder.path()});
    QVERIFY(child.waitForStarted());
    QByteArray output;
    // readAllStandardOutput() takes what has arrived so far, so it is collected into output across
    // polls. The wait also ends if the child exits, and the check after it tells that case apart.
    QTRY_VERIFY_WITH_TIMEOUT((output += child.readAllStandardOutput()).contains("written")
                                 || child.state() == QProcess::NotRunning,
                             60000);
    QCOMPARE(child.state(), QProcess::Running);
    child.kill(); // SIGKILL: no chance to save anything
    QVERIFY(child.waitForFinished());

    WindowFixture f;
    RecoveryController recovery(f.store(), f.window->files(), RecoveryStore(folder.path()));
    QCOMPARE(recovery.store().orphans().size(), 1);
    f.dialogs.confirmAnswers = {true};
    recovery.offerRestore(f.dialogs, f.window.get());
    QVERIFY(hasMember(f.store(), QStringLiteral("Before the kill")));
    QVERIFY(f.store().isDirty());
    // The child never saved, so the restored document has no file path.
    QVERIFY(!f.store().currentFilePath());
}

// Both writes land before the window reacts. Exactly one question is asked, and reloading brings
// in the second write only. The later wait shows that no second question follows.
void TestFileSafety::changeOnDiskOffersReload()
{
    WindowFixture f;
    const QString path = saveDocument(f, QStringLiteral("team.org"), QStringLiteral("Ana"));
    QVERIFY(!f.store().isDirty());

    // Two writes in a row while the window is busy: one question, about the final content.
    replaceOnDisk(path, documentNamed(QStringLiteral("Half written")));
    replaceOnDisk(path, documentNamed(QStringLiteral("From outside")));
    f.dialogs.confirmAnswers = {true};
    QTRY_COMPARE(f.dialogs.confirmTexts.size(), 1);
    QVERIFY(f.dialogs.confirmTexts.first().contains(QStringLiteral("team.org")));
    QVERIFY(hasMember(f.store(), QStringLiteral("From outside")));
    QVERIFY(!hasMember(f.store(), QStringLiteral("Ana")));
    QVERIFY(!f.store().isDirty());
    QTest::qWait(500);
    QCOMPARE(f.dialogs.confirmTexts.size(), 1);
}

void TestFileSafety::declinedReloadIsNotAskedAgainButSaveAsks()
{
    WindowFixture f;
    const QString path = saveDocument(f, QStringLiteral("team.org"), QStringLiteral("Ana"));
    f.addPerson(QStringLiteral("Mine"));
    const QByteArray outside = documentNamed(QStringLiteral("Theirs"));
    replaceOnDisk(path, outside);

    f.dialogs.confirmAnswers = {false};
    // Refusing keeps the window's edits. An explicit check() afterwards must not ask about the
    // same change again.
    QTRY_COMPARE(f.dialogs.confirmTexts.size(), 1);
    // The dirty document is told that reloading would drop its changes.
    QCOMPARE(f.dialogs.confirmTexts.first(),
             text("fileSafety.changedOnDiskDirty",
                  {{QStringLiteral("file"), QStringLiteral("team.org")}}));
    QVERIFY(hasMember(f.store(), QStringLiteral("Mine")));
    f.window->externalChanges().check();
    QCOMPARE(f.dialogs.confirmTexts.size(), 1);

    // Saving would replace their file: asked, and refused, nothing is written.
    f.dialogs.confirmAnswers = {false};
    // The refused overwrite returns false and leaves the other program's bytes on disk.
    QVERIFY(!f.window->files().saveFile());
    QCOMPARE(f.dialogs.confirmTexts.size(), 2);
    QCOMPARE(f.dialogs.confirmTexts.last(),
             text("fileSafety.overwriteConfirm",
                  {{QStringLiteral("file"), QStringLiteral("team.org")}}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), outside);
    file.close();
    QVERIFY(f.store().isDirty());

    // Agreed: the window's document is written.
    f.dialogs.confirmAnswers = {true};
    QVERIFY(f.window->files().saveFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("Mine"));
}

void TestFileSafety::failedReloadSaysWhyAndKeepsTheDocument_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not a document") << QByteArray("{\"version\": 1, \"members\": [") << QString();
    // Bytes that are not valid UTF-8 must surface the decoder's reason. The truncated JSON row
    // expects no particular reason text.
    QTest::newRow("not UTF-8") << QByteArray("\x89PNG\r\n\x1a\n\xff\xfe")
                               << QStringLiteral("stream did not contain valid UTF-8");
}

// Agreeing to reload a file that has become unreadable says so, with the reason, and leaves
// the window's document (and its unsaved changes) as they were; the same change is not asked
// about again.
void TestFileSafety::failedReloadSaysWhyAndKeepsTheDocument()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    WindowFixture f;
    const QString path = saveDocument(f, QStringLiteral("team.org"), QStringLiteral("Ana"));
    f.addPerson(QStringLiteral("Unsaved Ben"));
    replaceOnDisk(path, content);

    f.dialogs.confirmAnswers = {true};
    QTRY_COMPARE(f.dialogs.confirmTexts.size(), 1);
    QTRY_COMPARE(f.dialogs.messages.size(), 1);
    const QString message = f.dialogs.messages.first();
    // Only the first line of the failure text, built with an empty reason, is compared, so the
    // check does not depend on how the reason is worded.
    QVERIFY2(message.startsWith(text("fileSafety.reloadFailed",
                                     {{QStringLiteral("file"), QStringLiteral("team.org")},
                                      {QStringLiteral("reason"), QString()}})
                                    .section(QStringLiteral("\n"), 0, 0)),
             qPrintable(message));
    if (!reason.isEmpty())
        QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY(hasMember(f.store(), QStringLiteral("Ana")));
    QVERIFY(hasMember(f.store(), QStringLiteral("Unsaved Ben")));
    QVERIFY(f.store().isDirty());
    QCOMPARE(f.store().currentFilePath(), std::optional<QString>(path));
    // A forced check after the failed reload must raise neither a new question nor a new message.
    f.window->externalChanges().check();
    QCOMPARE(f.dialogs.confirmTexts.size(), 1);
    QCOMPARE(f.dialogs.messages.size(), 1);
}

// Three quick saves of its own, then a pause and a forced check: none of them may be taken as an
// outside change.
void TestFileSafety::ownSavesAreNotChangesFromOutside()
{
    WindowFixture f;
    const QString path = saveDocument(f, QStringLiteral("team.org"), QStringLiteral("Ana"));
    for (int i = 0; i < 3; ++i) {
        f.addPerson(QStringLiteral("Member %1").arg(i));
        QVERIFY(f.window->files().saveFile());
    }
    QTest::qWait(600);
    f.window->externalChanges().check();
    QVERIFY(f.dialogs.confirmTexts.isEmpty());
    Q_UNUSED(path);
}

// Another program holds the document's lock (an assistant's server in the middle of its
// read-change-write, or any process that can read the file): the window never waits for it.
// The save is refused at once, the file stays as the other writer leaves it, and the document
// stays unsaved until a later save finds the lock free. The user is told why, in the
// window's language.
void TestFileSafety::saveNeverWaitsForAnotherWritersLock_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ja") << "ja"
                        << "「team.org」は他のプログラムが書き込み中のため、保存できませんでした。";
    QTest::newRow("en") << "en"
                        << "\"team.org\" is being written by another program, so it was not saved.";
}

void TestFileSafety::saveNeverWaitsForAnotherWritersLock()
{
    QFETCH(QString, language);
    QFETCH(QString, expected);
    Catalog::instance().setLanguage(language);
    // The guard restores Japanese even when a QVERIFY returns early from the test.
    const auto restore = qScopeGuard([] { Catalog::instance().setLanguage(Catalog::Japanese); });
    WindowFixture f;
    const QString path = saveDocument(f, QStringLiteral("team.org"), QStringLiteral("Ours"));
    f.addPerson(QStringLiteral("Unsaved"));
    QFile before(path);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray onDisk = before.readAll();

    // The file is opened on a separate descriptor and an exclusive flock() is taken on it. The
    // lock is released only after saveFile() returns, so a save that waited for it would hang this
    // test.
    const int other = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(other >= 0);
    QCOMPARE(::flock(other, LOCK_EX), 0);
    const bool saved = f.window->files().saveFile();
    ::close(other);

    QVERIFY(!saved);
    QVERIFY(f.store().isDirty());
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY2(f.dialogs.messages.first().startsWith(expected),
             qPrintable(f.dialogs.messages.first()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), onDisk);
    // The refusal is a message, not a question; nothing is offered to overwrite.
    QVERIFY(f.dialogs.confirmTexts.isEmpty());

    QVERIFY(f.window->files().saveFile());
    QVERIFY(!f.store().isDirty());
}

// A custom main() replaces QTEST_MAIN so the same executable can run either the tests or, given
// "--editing-child" and a folder, the child that is killed in
// killedProcessLosesOnlyTheLastSeconds.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--editing-child") == 0)
        return runEditingChild(QString::fromLocal8Bit(argv[2]));
    TestFileSafety test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filesafety.moc"
