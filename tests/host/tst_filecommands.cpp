#include "host/files/atomicfile.h"
#include "host/files/filecommands.h"
#include "host/files/filelock.h"
#include "host/files/recoverystore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tavelo;

namespace {

QByteArray slurp(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

void spit(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Names of the files in a folder, hidden ones included (temporary files are hidden).
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class TestFileCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTextAndRefusesWhatIsNotText_data();
    void readsTextAndRefusesWhatIsNotText();
    void readOfMissingFileNamesTheOsError();
    void writeCreatesFoldersAndFile();
    void writeReplacesAndKeepsPermissions();
    void writeFollowsSymbolicLink();
    void failedWriteOnFullDiskKeepsOldFile();
    void writeInPieces_data();
    void writeInPieces();
    void failedWriteOnFullTmpfsKeepsOldFile();
    void writeIntoUnwritableFolderFails();
    void refusedNameIsNeverReplaced();
    void inputFilesMustBeRegular();
    void inputReadInPieces();
    void plantedLinkIsRefused();
    void privateFilesAreNeverFollowedAndStayPrivate();
    void privateReadsTakeRegularFilesOnly_data();
    void privateReadsTakeRegularFilesOnly();
    void documentReadsTakeRegularFilesOnly();
    void privateFolderIsTightened();
    void lockWaitsABoundedTime();
    void readOnlyDocumentIsNotReplaced();
    void staleTemporaryFilesAreRemoved();
    void recoveryCopiesArePrivate();
    void oneDocumentLimitForEveryReader();
};

void TestFileCommands::readsTextAndRefusesWhatIsNotText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ascii") << QByteArray("{\"version\":1}") << true;
    QTest::newRow("japanese") << QByteArray("組織図 ✓") << true;
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("latin1 byte") << QByteArray("caf\xe9") << false;
    QTest::newRow("truncated sequence") << QByteArray("\xe7\xb5") << false;
}

void TestFileCommands::readsTextAndRefusesWhatIsNotText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.org"));
    spit(path, bytes);
    const auto text = FileCommands::readFile(path);
    QCOMPARE(text.ok(), accepted);
    if (accepted)
        QCOMPARE(text.value(), QString::fromUtf8(bytes));
    else
        QVERIFY(!text.error().isEmpty());
}

void TestFileCommands::readOfMissingFileNamesTheOsError()
{
    QTemporaryDir dir;
    const auto text = FileCommands::readFile(dir.filePath(QStringLiteral("missing.org")));
    QVERIFY(!text.ok());
    QVERIFY2(text.error().contains(QLatin1String("(os error 2)")), qPrintable(text.error()));
}

void TestFileCommands::writeCreatesFoldersAndFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a b/組織/new.org"));
    QVERIFY(FileCommands::writeFile(path, QStringLiteral("内容")).ok());
    QCOMPARE(slurp(path), QStringLiteral("内容").toUtf8());

    // An empty content leaves an empty file, and no temporary file is left behind.
    QVERIFY(FileCommands::writeFile(path, QByteArray()).ok());
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(QFileInfo(path).size(), 0);
    QCOMPARE(entries(QFileInfo(path).absolutePath()), QStringList{QStringLiteral("new.org")});
}

void TestFileCommands::writeReplacesAndKeepsPermissions()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("team.org"));
    spit(path, QByteArray(5000, 'x'));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);

    QVERIFY(FileCommands::writeFile(path, QByteArray("short")).ok());
    QCOMPARE(slurp(path), QByteArray("short"));
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), 0640);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("team.org")});
}

void TestFileCommands::writeFollowsSymbolicLink()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString target = dir.filePath(QStringLiteral("real/doc.org"));
    const QString link = dir.filePath(QStringLiteral("link.org"));
    spit(target, QByteArray("old"));
    QVERIFY(QFile::link(target, link));

    QVERIFY(FileCommands::writeFile(link, QByteArray("new")).ok());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QCOMPARE(slurp(target), QByteArray("new"));
}

// The disk fills up part-way through the write: simulated with a per-process file size
// limit, which makes write() stop short exactly like a full file system does.
void TestFileCommands::failedWriteOnFullDiskKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("team.org"));
    const QByteArray old(3000, 'o');
    spit(path, old);

    struct rlimit saved;
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    const auto result = FileCommands::writeFile(path, QByteArray(10000, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!result.ok());
    QVERIFY2(result.error().contains(QLatin1String("os error")), qPrintable(result.error()));
    QCOMPARE(slurp(path), old);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("team.org")});
}

// A text handed over piece by piece ends up whole, or, when the writer gives up or the disk
// fills part-way, not at all.
void TestFileCommands::writeInPieces_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<bool>("writerGivesUp");
    QTest::addColumn<bool>("diskFills");
    QTest::addColumn<bool>("written");
    const QByteArrayList pieces{QByteArray("{\n"), QByteArray(), QByteArray(300000, 'a'),
                                QByteArray("\n}")};
    QTest::newRow("joined") << pieces << false << false << true;
    QTest::newRow("writer gives up") << pieces << true << false << false;
    QTest::newRow("disk fills") << pieces << false << true << false;
}

void TestFileCommands::writeInPieces()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(bool, writerGivesUp);
    QFETCH(bool, diskFills);
    QFETCH(bool, written);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("team.org"));
    const QByteArray old("old");
    spit(path, old);

    struct rlimit saved;
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (diskFills) {
        struct rlimit small = saved;
        small.rlim_cur = 65536;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    }
    int handed = 0;
    const auto result = FileCommands::writeFileInPieces(path, [&](const auto &sink) {
        for (const QByteArray &piece : pieces) {
            if (!sink(std::string_view(piece.constData(), size_t(piece.size()))))
                return false;
            ++handed;
        }
        return !writerGivesUp;
    });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(result.ok(), written);
    QCOMPARE(slurp(path), written ? pieces.join() : old);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("team.org")});
    if (diskFills) {
        // The writer was stopped at the piece that did not fit, with the OS's reason.
        QCOMPARE(handed, 2);
        QVERIFY2(result.error().contains(QLatin1String("os error")), qPrintable(result.error()));
    }
}

// The same on a real, tiny tmpfs (needs the right to mount; skipped otherwise).
void TestFileCommands::failedWriteOnFullTmpfsKeepsOldFile()
{
    QTemporaryDir dir;
    const QString mountPoint = dir.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(mountPoint));
    if (::geteuid() != 0)
        QSKIP("mounting a tmpfs needs root");
    const int rc
        = QProcess::execute(QStringLiteral("mount"),
                            {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                             QStringLiteral("size=64k"), QStringLiteral("tmpfs"), mountPoint});
    if (rc != 0)
        QSKIP("cannot mount a tmpfs here");
    auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {mountPoint}); });

    const QString path = mountPoint + QStringLiteral("/team.org");
    const QByteArray old(20 * 1024, 'o');
    QVERIFY(FileCommands::writeFile(path, old).ok());

    // 20 KiB are in use; 60 KiB more cannot fit beside them while the old file is kept.
    const auto result = FileCommands::writeFile(path, QByteArray(60 * 1024, 'n'));
    QVERIFY(!result.ok());
    QVERIFY2(result.error().contains(QLatin1String("(os error 28)")), qPrintable(result.error()));
    QCOMPARE(slurp(path), old);
    QCOMPARE(entries(mountPoint), QStringList{QStringLiteral("team.org")});

    // A content that fits is still written afterwards.
    QVERIFY(FileCommands::writeFile(path, QByteArray("fits")).ok());
    QCOMPARE(slurp(path), QByteArray("fits"));
}

void TestFileCommands::writeIntoUnwritableFolderFails()
{
    if (::geteuid() == 0)
        QSKIP("root may write anywhere");
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/team.org");
    spit(path, QByteArray("old"));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
    const auto result = FileCommands::writeFile(path, QByteArray("new"));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QVERIFY(!result.ok());
    QCOMPARE(slurp(path), QByteArray("old"));
}

void TestFileCommands::refusedNameIsNeverReplaced()
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("taken.md"));
    spit(existing, "mine");
    AtomicFile file;
    QVERIFY(!file.open(existing, AtomicFile::Existing::Refuse).ok());

    // A dangling symbolic link counts as taken and is not followed.
    const QString link = dir.filePath(QStringLiteral("link.md"));
    const QString target = dir.filePath(QStringLiteral("target"));
    QVERIFY(QFile::link(target, link));
    QVERIFY(!file.open(link, AtomicFile::Existing::Refuse).ok());
    QVERIFY(!QFile::exists(target));

    // A file that appears while the output is written is not replaced either.
    const QString late = dir.filePath(QStringLiteral("late.md"));
    QVERIFY(file.open(late, AtomicFile::Existing::Refuse).ok());
    QVERIFY(file.write("ours").ok());
    spit(late, "theirs");
    QVERIFY(!file.commit().ok());
    QCOMPARE(slurp(late), QByteArray("theirs"));
    for (const QString &name : entries(dir.path()))
        QVERIFY2(!name.endsWith(QStringLiteral(".tmp")), qPrintable(name));
}

void TestFileCommands::inputFilesMustBeRegular()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big"));
    spit(path, QByteArray(2000, 'x'));
    QCOMPARE(FileCommands::readInputFile(path).value(), QByteArray(2000, 'x'));
    QVERIFY(!FileCommands::readInputFile(path, 1999).ok());
    QVERIFY(FileCommands::readInputFile(QStringLiteral("/dev/null")).ok());
    QCOMPARE(FileCommands::readInputFile(QStringLiteral("/dev/zero")).error(),
             QStringLiteral("not a regular file"));
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QCOMPARE(FileCommands::readInputFile(fifo).error(), QStringLiteral("not a regular file"));
}

QTEST_GUILESS_MAIN(TestFileCommands)
// A file larger than one piece arrives whole and in order; a sink that refuses a piece ends
// the read with a failure.
void TestFileCommands::inputReadInPieces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.org"));
    QByteArray content;
    for (int i = 0; content.size() < 3 * FileCommands::kInputPieceBytes; ++i)
        content += QByteArray::number(i) + ' ';
    spit(path, content);

    QByteArray joined;
    qint64 announced = -1;
    int pieces = 0;
    const auto read = FileCommands::readInputFileInPieces(
        path,
        [&](std::string_view piece) {
            joined.append(piece.data(), qsizetype(piece.size()));
            ++pieces;
            return true;
        },
        FileCommands::kMaxInputBytes, [&](qint64 size) { announced = size; });
    QVERIFY2(read.ok(), qPrintable(read.error()));
    QCOMPARE(announced, content.size());
    QVERIFY(pieces > 1);
    QVERIFY(joined == content);

    int calls = 0;
    const auto refused
        = FileCommands::readInputFileInPieces(path, [&](std::string_view) { return ++calls < 2; });
    QVERIFY(!refused.ok());
    QCOMPARE(calls, 2);
}

// A link that another user planted in a folder everybody can write to (a shared temporary
// folder) would send the write onto a file of their choosing: it is refused, and the file it
// names is untouched. The user's own link there is still followed.
void TestFileCommands::plantedLinkIsRefused()
{
    if (::geteuid() != 0)
        QSKIP("giving a link to another user needs root");
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared));
    QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString victim = dir.filePath(QStringLiteral("bashrc"));
    spit(victim, "the user's own file");
    const QString planted = shared + QStringLiteral("/chart.org");
    QVERIFY(QFile::link(victim, planted));
    QCOMPARE(::lchown(QFile::encodeName(planted).constData(), 65534, 65534), 0);

    const auto refused = FileCommands::writeFile(planted, QByteArray("{\"chart\":1}"));
    QVERIFY(!refused.ok());
    QVERIFY2(refused.error().contains(QStringLiteral("symbolic link")),
             qPrintable(refused.error()));
    QCOMPARE(slurp(victim), QByteArray("the user's own file"));
    AtomicFile file;
    QVERIFY(!file.open(planted).ok());

    const QString own = shared + QStringLiteral("/mine.org");
    QVERIFY(QFile::link(victim, own));
    QVERIFY(FileCommands::writeFile(own, QByteArray("new")).ok());
    QCOMPARE(slurp(victim), QByteArray("new"));
}

// A link in place of a file the program keeps (a chat, the index, a recovery copy) is replaced
// by the file itself; what it pointed to is untouched. The file is the user's alone.
void TestFileCommands::privateFilesAreNeverFollowedAndStayPrivate()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("elsewhere"));
    spit(target, "keep");
    const QString link = dir.filePath(QStringLiteral("index.json"));
    QVERIFY(QFile::link(target, link));
    QVERIFY(FileCommands::writePrivateFile(link, QByteArray("{}")).ok());
    QCOMPARE(slurp(target), QByteArray("keep"));
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(slurp(link), QByteArray("{}"));

    // Readable by the user only, whatever the umask or the mode before.
    const QString chat = dir.filePath(QStringLiteral("chat.json"));
    spit(chat, "old");
    QCOMPARE(::chmod(QFile::encodeName(chat).constData(), 0644), 0);
    const mode_t oldMask = ::umask(0);
    const auto written = FileCommands::writePrivateFileInPieces(
        chat, [](const FileCommands::PieceSink &sink) { return sink("new"); });
    ::umask(oldMask);
    QVERIFY(written.ok());
    for (const QString &path : {link, chat}) {
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 07777), 0600);
    }
}

void TestFileCommands::privateReadsTakeRegularFilesOnly_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    QTest::newRow("link to a file") << QStringLiteral("link");
    QTest::newRow("link to /dev/zero") << QStringLiteral("zero");
    QTest::newRow("too large") << QStringLiteral("large");
    QTest::newRow("folder") << QStringLiteral("folder");
}

// A chat or index replaced by a pipe, a device or a link is refused at once: nothing waits for
// a writer, nothing reads without end.
void TestFileCommands::privateReadsTakeRegularFilesOnly()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chat.json"));
    const QString real = dir.filePath(QStringLiteral("real.json"));
    spit(real, "{}");
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(real, path));
    else if (kind == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (kind == QLatin1String("large"))
        spit(path, QByteArray(4097, ' '));
    else
        QVERIFY(QDir().mkpath(path));
    QVERIFY(!FileCommands::readPrivateFile(path, 4096).ok());
    QCOMPARE(FileCommands::readPrivateFile(real, 4096).value(), QByteArray("{}"));
}

// A document path can come from a file too (a recovery record): a device or a pipe there is
// refused rather than read for ever.
void TestFileCommands::documentReadsTakeRegularFilesOnly()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.org"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!FileCommands::readFileUtf8(fifo).ok());
    QVERIFY(!FileCommands::readFileUtf8(QStringLiteral("/dev/zero")).ok());
    QVERIFY(!FileCommands::readFile(QStringLiteral("/dev/zero")).ok());
}

// Files written before the folder was kept private are tightened; a link inside is left alone
// and its target is not touched.
void TestFileCommands::privateFolderIsTightened()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("chats"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    const QString chat = folder + QStringLiteral("/a.json");
    spit(chat, "{}");
    QCOMPARE(::chmod(QFile::encodeName(chat).constData(), 0644), 0);
    const QString outside = dir.filePath(QStringLiteral("outside"));
    spit(outside, "x");
    QCOMPARE(::chmod(QFile::encodeName(outside).constData(), 0644), 0);
    QVERIFY(QFile::link(outside, folder + QStringLiteral("/link.json")));

    QVERIFY(FileCommands::makePrivateFolder(folder));
    auto modeOf = [](const QString &path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    QCOMPARE(modeOf(folder), 0700);
    QCOMPARE(modeOf(chat), 0600);
    QCOMPARE(modeOf(outside), 0644);
    // A folder that does not exist yet is made private from the start.
    const QString fresh = dir.filePath(QStringLiteral("new/chats"));
    QVERIFY(FileCommands::makePrivateFolder(fresh));
    QCOMPARE(modeOf(fresh), 0700);
}

// Whoever can open the document can hold its lock; a writer gives up after a bounded wait with
// a clear reason, and gets the lock once it is free.
void TestFileCommands::lockWaitsABoundedTime()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.org"));
    spit(path, "{}");
    const int other = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(other >= 0);
    QCOMPARE(::flock(other, LOCK_EX), 0);
    for (int waitMs : {0, 200}) {
        const auto busy = FileLock::exclusive(path, waitMs);
        QVERIFY(!busy.ok());
        QVERIFY(FileLock::isInUse(busy));
        QCOMPARE(busy.error(), QStringLiteral("The file is in use by another program"));
    }
    ::close(other);
    auto free = FileLock::exclusive(path, 0);
    QVERIFY2(free.ok(), qPrintable(free.error()));
    QVERIFY(free->isHeld());
}

// A document the user made read-only is not replaced; its mode says what the user wants, also
// for a process that could write it anyway.
void TestFileCommands::readOnlyDocumentIsNotReplaced()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("final.org"));
    spit(path, "kept");
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const auto refused = FileCommands::writeFile(path, QByteArray("new"));
    QVERIFY(!refused.ok());
    QVERIFY2(refused.error().contains(QStringLiteral("read-only")), qPrintable(refused.error()));
    QCOMPARE(slurp(path), QByteArray("kept"));
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("final.org")});
}

// Temporary files of ours that a killed save left beside the document go at the next save; a
// fresh one (another save may be running) and files that only look similar stay.
void TestFileCommands::staleTemporaryFilesAreRemoved()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("team.org"));
    spit(path, "old");
    const QStringList stale
        = {QStringLiteral(".team.org.0123abcd.tmp"), QStringLiteral(".team.org.ffffffff.tmp")};
    const QStringList kept
        = {QStringLiteral(".team.org.fresh000.tmp"), QStringLiteral(".team.org.notours.tmp"),
           QStringLiteral(".other.org.0123abcd.tmp")};
    const QString fresh = QStringLiteral(".team.org.00000001.tmp");
    for (const QString &name : stale + kept + QStringList{fresh}) {
        spit(dir.filePath(name), "leftover");
        if (name == fresh)
            continue;
        const struct timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(dir.filePath(name)).constData(), old, 0),
                 0);
    }
    QVERIFY(FileCommands::writeFile(path, QByteArray("new")).ok());
    QCOMPARE(slurp(path), QByteArray("new"));
    QStringList expected = kept + QStringList{fresh, QStringLiteral("team.org")};
    expected.sort();
    QStringList found = entries(dir.path());
    found.sort();
    QCOMPARE(found, expected);
}

// A recovery copy holds the user's chart: it and its record are the user's alone, copies left
// readable by an earlier version are tightened when the next start looks for them, and a link
// planted in place of this process's copy is replaced, not written through.
void TestFileCommands::recoveryCopiesArePrivate()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("recovery"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    const QString oldCopy = folder + QStringLiteral("/session-999999.org");
    spit(oldCopy, "{}");
    QCOMPARE(::chmod(QFile::encodeName(oldCopy).constData(), 0644), 0);
    const QString target = dir.filePath(QStringLiteral("target"));
    spit(target, "keep");
    QVERIFY(QFile::link(target, folder + QStringLiteral("/session-42.org")));

    const RecoveryStore store(folder, 42);
    (void)store.orphans();
    auto modeOf = [](const QString &path) {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    QCOMPARE(modeOf(folder), 0700);
    QCOMPARE(modeOf(oldCopy), 0600);

    QVERIFY(store.write(QStringLiteral("/doc.org"), QByteArray("{\"version\":1}")).ok());
    QCOMPARE(slurp(target), QByteArray("keep"));
    for (const QString &name : entries(folder))
        QVERIFY2(modeOf(folder + QLatin1Char('/') + name) == 0600, qPrintable(name));
}

// The window's reads (open, reload, recovery) refuse what the command line and the MCP server
// refuse, with the same words, before reading anything.
void TestFileCommands::oneDocumentLimitForEveryReader()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.org"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(kMaxDocumentBytes + 1)); // sparse: nothing is written
    }
    const QString expected = QStringLiteral("the file is larger than 1024 MB");
    QCOMPARE(FileCommands::readFileUtf8(path).error(), expected);
    QCOMPARE(FileCommands::readInputFile(path).error(), expected);
    std::optional<QString> readError;
    QVERIFY(!FileCommands::inputFileSource(path, readError)([](std::string_view) { return true; }));
    QCOMPARE(readError, std::optional<QString>(expected));
}

#include "tst_filecommands.moc"
