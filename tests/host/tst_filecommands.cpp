#include "host/files/atomicfile.h"
#include "host/files/filecommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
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
    const int rc = QProcess::execute(QStringLiteral("mount"),
                                     {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                      QStringLiteral("-o"), QStringLiteral("size=64k"),
                                      QStringLiteral("tmpfs"), mountPoint});
    if (rc != 0)
        QSKIP("cannot mount a tmpfs here");
    auto unmount = qScopeGuard(
        [&] { QProcess::execute(QStringLiteral("umount"), {mountPoint}); });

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
    const auto refused = FileCommands::readInputFileInPieces(path, [&](std::string_view) {
        return ++calls < 2;
    });
    QVERIFY(!refused.ok());
    QCOMPARE(calls, 2);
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
