// What the command line does with outputs that fail, names that exist, and inputs that are not
// documents, run as the real executable.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "clirun.h"
#include "core/io/importtext.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A chain of `levels` departments, each the parent of the next.
QByteArray chain(int levels)
{
    // The first member m0 has a null parent and each later mi has m(i-1) as parent; for example
    // chain(3) gives m0 ← m1 ← m2, three levels deep.
    QByteArray text = R"({"version":1,"organizationName":"Deep","members":[)";
    for (int i = 0; i < levels; ++i) {
        // A comma goes before every member except the first.
        if (i)
            text += ',';
        text += QStringLiteral(
                    R"({"id":"m%1","parentId":%2,"order":0,"type":"department","name":"D%1"})")
                    .arg(i)
                    .arg(i ? QStringLiteral("\"m%1\"").arg(i - 1) : QStringLiteral("null"))
                    .toUtf8();
    }
    return text + "]}";
}

// The organization name is README, so export with no -o writes README.md in the working folder and
// the output starts with "# README".
const QByteArray kDocument
    = R"({"version":1,"organizationName":"README","members":[{"id":"a","parentId":null,"order":0,"type":"person","name":"Ann"}]})";

} // namespace

class TestOutputSafety : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set in initTestCase, which QtTest runs before any _data function, so the data rows can use
    // this path.
    QString m_doc;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_doc = m_dir.filePath(QStringLiteral("doc.org"));
        QVERIFY(writeFile(m_doc, kDocument));
    }

    void fullStandardOutputFails_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("format") << QStringList{QStringLiteral("format"), m_doc};
        QTest::newRow("export -o -") << QStringList{QStringLiteral("export"), m_doc,
                                                    QStringLiteral("-o"), QStringLiteral("-")};
        QTest::newRow("check") << QStringList{QStringLiteral("check"), m_doc};
        QTest::newRow("diff") << QStringList{QStringLiteral("diff"), QStringLiteral("/dev/null"),
                                             m_doc};
        QTest::newRow("help") << QStringList{QStringLiteral("format"), QStringLiteral("--help")};
    }
    void fullStandardOutputFails()
    {
        QFETCH(QStringList, args);
        // Standard output goes to /dev/full, where every write fails with ENOSPC. Each verb,
        // including help, must report this with exit code 1 rather than exit 0 with the output
        // lost.
        const CliRun run = runTavelo(args, QString(), QStringLiteral("/dev/full"));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("standard output")), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("os error %1").arg(ENOSPC)), qPrintable(run.err));
    }

    void exportNeverReplacesWithoutBeingTold()
    {
        QTemporaryDir dir;
        const QString existing = dir.filePath(QStringLiteral("README.md"));
        QVERIFY(writeFile(existing, "# my readme\n"));
        // Run in dir with no -o, export picks README.md from the organization name and finds that
        // it already exists.
        CliRun run = runTavelo({QStringLiteral("export"), m_doc}, dir.path());
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("README.md already exists")), qPrintable(run.err));
        QCOMPARE(readFile(existing), QByteArray("# my readme\n"));

        // A planted symbolic link, even one that points nowhere yet, is not followed.
        QVERIFY(QFile::remove(existing));
        const QString elsewhere = dir.filePath(QStringLiteral("victim"));
        // QFile::link makes README.md a symbolic link to a path that does not exist yet.
        QVERIFY(QFile::link(elsewhere, existing));
        run = runTavelo({QStringLiteral("export"), m_doc}, dir.path());
        QCOMPARE(run.exitCode, 1);
        // The link's target still does not exist, so export neither followed the link nor created
        // the target.
        QVERIFY(!QFile::exists(elsewhere));

        // Naming the file replaces it.
        QVERIFY(QFile::remove(existing));
        QVERIFY(writeFile(existing, "# my readme\n"));
        // Naming the file with -o is what permits replacing it; exit 0 and the new heading confirm
        // that it was replaced.
        run = runTavelo({QStringLiteral("export"), m_doc, QStringLiteral("-o"), existing});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(readFile(existing).startsWith("# README\n"));
        // Only README.md is left, so the replacing write leaves no temporary file behind and the
        // link target was never created.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void tooDeepExportIsRefused()
    {
        QTemporaryDir dir;
        const QString deep = dir.filePath(QStringLiteral("deep.org"));
        // 5000 nested departments go past what export accepts, and the error names the depth.
        QVERIFY(writeFile(deep, chain(5000)));
        const QString out = dir.filePath(QStringLiteral("out.md"));
        const CliRun run = runTavelo({QStringLiteral("export"), deep, QStringLiteral("-o"), out});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("5000 levels")), qPrintable(run.err));
        QVERIFY(!QFile::exists(out));
        // Only deep.org remains: a refused export leaves no partial or temporary file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

        const CliRun toStdout = runTavelo(
            {QStringLiteral("export"), deep, QStringLiteral("-o"), QStringLiteral("-")});
        QCOMPARE(toStdout.exitCode, 1);
        // Nothing reaches standard output either, so the depth is refused before any line is
        // printed.
        QVERIFY(toStdout.out.isEmpty());

        // Deep, but within the limit: written in full.
        QVERIFY(writeFile(deep, chain(1000)));
        QCOMPARE(runTavelo({QStringLiteral("export"), deep, QStringLiteral("-o"), out}).exitCode,
                 0);
        // With 1000 levels, D999 is at depth 999. It is indented two spaces per level, so 1998
        // spaces come before its bullet.
        QVERIFY(readFile(out).contains(QByteArray(2 * 999, ' ') + "- 🏢 **D999**\n"));
    }

    void inputsThatAreNotFilesAreRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("device") << QStringList{QStringLiteral("check"),
                                               QStringLiteral("/dev/zero")};
        // A folder is refused just as the devices and the pipe are.
        QTest::newRow("folder") << QStringList{QStringLiteral("check"), QDir::tempPath()};
        QTest::newRow("roster device")
            << QStringList{QStringLiteral("import"), QStringLiteral("/dev/zero"),
                           QStringLiteral("-o"), QStringLiteral("/nonexistent/x.org")};
        QTest::newRow("pipe") << QStringList{QStringLiteral("format"), QStringLiteral("FIFO")};
    }
    void inputsThatAreNotFilesAreRefused()
    {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        // Every row makes the FIFO, but only the "pipe" row uses it, by replacing the word FIFO
        // with its path. mkfifo returns 0 on success.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        args.replaceInStrings(QStringLiteral("FIFO"), fifo);
        const CliRun run = runTavelo(args);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("cannot read")), qPrintable(run.err));
    }

    void wideRosterHeaderCostsNothingPerRow()
    {
        // Empty header cells up to the column limit and a thousand short rows: each row keeps
        // its own cells. Past the limit the header is refused before any row is read.
        QTemporaryDir dir;
        // The first width is exactly the limit and must be accepted; 200000 is past it and must be
        // refused.
        for (const int width : {tavelo::kMaxImportColumns, 200000}) {
            // "name" followed by width-1 commas gives a header of width columns, all empty but the
            // first; each row below has one cell.
            QByteArray roster = "name" + QByteArray(width - 1, ',') + "\n";
            for (int i = 0; i < 1000; ++i)
                roster += "Person " + QByteArray::number(i) + "\n";
            const QString csv = dir.filePath(QStringLiteral("wide.csv"));
            QVERIFY(writeFile(csv, roster));
            // The width goes into the output name so the accepted run's file and the refused run's
            // file are checked apart.
            const QString out = dir.filePath(QStringLiteral("out%1.org").arg(width));
            const CliRun run
                = runTavelo({QStringLiteral("import"), csv, QStringLiteral("-o"), out});
            if (width <= tavelo::kMaxImportColumns) {
                QCOMPARE(run.exitCode, 0);
                QVERIFY(readFile(out).contains("\"Person 999\""));
            } else {
                QCOMPARE(run.exitCode, 1);
                QVERIFY2(run.err.contains(QStringLiteral("columns")), qPrintable(run.err));
                // When the header is refused, no output file is created.
                QVERIFY(!QFile::exists(out));
            }
        }
    }

    void optionsAreParsedUniformly_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("err");
        // Usage errors exit 2 and start with the verb's name. "--format=markdown" must be taken
        // like the separate form. After "--", "--help" is a file name and fails to read, with exit
        // 1.
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("export"), m_doc, QStringLiteral("--bogus")} << 2
            << QStringLiteral("tavelo export: Unknown option 'bogus'.");
        QTest::newRow("missing value")
            << QStringList{QStringLiteral("import"), QStringLiteral("x.csv"), QStringLiteral("-o")}
            << 2 << QStringLiteral("tavelo import: Missing value after '-o'.");
        QTest::newRow("value with =")
            << QStringList{QStringLiteral("export"), m_doc, QStringLiteral("--format=markdown"),
                           QStringLiteral("-o"), QStringLiteral("-")}
            << 0 << QString();
        QTest::newRow("after --") << QStringList{QStringLiteral("check"), QStringLiteral("--"),
                                                 QStringLiteral("--help")}
                                  << 1 << QStringLiteral("tavelo: cannot read --help");
    }
    void optionsAreParsedUniformly()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, err);
        // Runs in m_dir so the relative x.csv names a file in the test folder.
        const CliRun run = runTavelo(args, m_dir.path());
        QCOMPARE(run.exitCode, exitCode);
        if (err.isEmpty())
            QVERIFY(run.err.isEmpty());
        else
            QVERIFY2(run.err.startsWith(err), qPrintable(run.err));
        // Every usage error also prints the usage line.
        if (exitCode == 2)
            QVERIFY(run.err.contains(QStringLiteral("Usage: tavelo ")));
    }
};

QTEST_GUILESS_MAIN(TestOutputSafety)
#include "tst_outputsafety.moc"
