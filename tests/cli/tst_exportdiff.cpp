/*
 * Runs the export and diff verbs of the built executable through runTavelo from clirun.h, on
 * fixtures in the markdown test-data folder. The expected export is the golden company.md with its
 * fixed date swapped for the day the test runs. The expected diff is either the changes section
 * cut from that same file or literal text for two small inline documents. Error rows check the
 * exit code (2 for a wrong command line, 1 for a file or version that cannot be used), that
 * standard error is not empty, and that nothing was written or printed.
 */
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "clirun.h"

namespace {

QString data(const char *name)
{
    return QStringLiteral(TAVELO_TEST_DATA "/markdown/") + QString::fromLatin1(name);
}

// The golden export with the date of the day the test ran.
QByteArray expectedExport()
{
    QByteArray golden = readFile(data("company.md"));
    const QByteArray today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")).toUtf8();
    // Every occurrence of the golden date is replaced by today's date in the same yyyy/MM/dd form.
    golden.replace("2026/03/01", today);
    return golden;
}

// The changes section of the golden export.
QByteArray expectedSection()
{
    const QByteArray golden = readFile(data("company.md"));
    const qsizetype begin = golden.indexOf("## 前バージョンからの変更");
    const qsizetype end = golden.indexOf("\n\n## 組織構造");
    // The section runs from the changes heading up to, but not including, the blank line before
    // the next heading.
    return golden.mid(begin, end - begin);
}

// In the old document Bob sits under Ann; in the new one Ann gains a title, Bob is gone and Cy
// sits under Ann, so a diff finds one addition, one removal, one change and no move.
const char *kOld = R"({"version":1,"organizationName":"A","members":[
  {"id":"a","parentId":null,"order":0,"type":"person","name":"Ann"},
  {"id":"b","parentId":"a","order":0,"type":"person","name":"Bob"}]})";
const char *kNew = R"({"version":1,"organizationName":"A","members":[
  {"id":"a","parentId":null,"order":0,"type":"person","name":"Ann","title":"CEO"},
  {"id":"c","parentId":"a","order":0,"type":"person","name":"Cy"}]})";

} // namespace

class TestExportDiff : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void exportToDefaultName();
    void exportToStandardOutput();
    void unsafeNameStaysInTheFolder();
    void exportErrors_data();
    void exportErrors();
    void diffVersions_data();
    void diffVersions();
    void diffTwoFiles();
    void diffErrors_data();
    void diffErrors();
};

void TestExportDiff::exportToDefaultName()
{
    // A fresh working directory, so the default-named file is the only thing the export can leave
    // there.
    QTemporaryDir dir;
    const CliRun run = runTavelo({QStringLiteral("export"), data("company.org"),
                                  QStringLiteral("--format"), QStringLiteral("md")},
                                 dir.path());
    QCOMPARE(run.exitCode, 0);
    // With no -o the file is named after the organization in company.org and written to the
    // working directory.
    const QString written = dir.filePath(QStringLiteral("株式会社サンプル.md"));
    QCOMPARE(readFile(written), expectedExport());

    const QString out = dir.filePath(QStringLiteral("chosen.md"));
    // With -o the same content goes to the named path instead.
    QCOMPARE(runTavelo({QStringLiteral("export"), data("company.org"), QStringLiteral("-o"), out})
                 .exitCode,
             0);
    QCOMPARE(readFile(out), expectedExport());
}

void TestExportDiff::exportToStandardOutput()
{
    // "-o -" sends the export to standard output, and the options may come before the input file.
    const CliRun run = runTavelo(
        {QStringLiteral("export"), QStringLiteral("-o"), QStringLiteral("-"), data("company.org")});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, expectedExport());
}

void TestExportDiff::unsafeNameStaysInTheFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("work")));
    const QString input = dir.filePath(QStringLiteral("evil.org"));
    // An organization name with ../ and slashes must not reach the file system as a path.
    QVERIFY(writeFile(input, R"({"version":1,"organizationName":"../escape/x","members":[]})"));
    const CliRun run
        = runTavelo({QStringLiteral("export"), input}, dir.filePath(QStringLiteral("work")));
    QCOMPARE(run.exitCode, 0);
    // The name becomes one flat file name: the first dot and each slash turn into underscores, so
    // ../escape/x gives _._escape_x.md inside work, and no escape folder appears beside it.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("work"))).entryList(QDir::Files),
             QStringList{QStringLiteral("_._escape_x.md")});
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("escape"))));
}

void TestExportDiff::exportErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    // A missing input or an unknown --format is a usage error (2); a missing file or one that is
    // refused, such as the Markdown company.md, gives 1.
    QTest::newRow("no file") << QStringList{QStringLiteral("export")} << 2;
    QTest::newRow("other format") << QStringList{QStringLiteral("export"), data("company.org"),
                                                 QStringLiteral("--format"), QStringLiteral("gif")}
                                  << 2;
    QTest::newRow("missing file") << QStringList{QStringLiteral("export"), data("missing.org")}
                                  << 1;
    QTest::newRow("refused file") << QStringList{QStringLiteral("export"), data("company.md")} << 1;
}

void TestExportDiff::exportErrors()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    // Runs in the shared m_dir, so a default-named export from any row would show up in the file
    // check below.
    const CliRun run = runTavelo(args, m_dir.path());
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(!run.err.isEmpty());
    QVERIFY(QDir(m_dir.path()).entryList(QDir::Files).isEmpty());
}

void TestExportDiff::diffVersions_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expected");
    // Without options the published version is compared with the document itself, and naming that
    // version by name gives the same section.
    QTest::newRow("published against the document") << QStringList() << expectedSection();
    QTest::newRow("by name") << QStringList{QStringLiteral("--from"), QStringLiteral("2025 体制")}
                             << expectedSection();
    // v1 on both sides leaves nothing to report, and the heading still names the version compared.
    QTest::newRow("by id, against itself")
        << QStringList{QStringLiteral("--from"), QStringLiteral("v1"), QStringLiteral("--to"),
                       QStringLiteral("v1")}
        << QByteArray("## 前バージョンからの変更 (比較: 2025 体制)\n\n変更なし\n");
}

void TestExportDiff::diffVersions()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expected);
    const CliRun run
        = runTavelo(QStringList{QStringLiteral("diff"), data("company.org")} + options);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, expected);
}

void TestExportDiff::diffTwoFiles()
{
    const QString oldPath = m_dir.filePath(QStringLiteral("old.org"));
    const QString newPath = m_dir.filePath(QStringLiteral("new.org"));
    QVERIFY(writeFile(oldPath, kOld));
    QVERIFY(writeFile(newPath, kNew));
    CliRun run = runTavelo({QStringLiteral("diff"), oldPath, newPath});
    QCOMPARE(run.exitCode, 0);
    // Cy is added under Ann and Bob is removed; Ann's missing title shows as — before CEO, and no
    // member moved.
    QCOMPARE(run.out, QByteArray("## 前バージョンからの変更\n\n"
                                 "> 追加: 1件 / 削除: 1件 / 変更: 1件 / 移動: 0件\n\n"
                                 "### 追加\n\n- ➕ **Cy** （Ann 配下）\n\n"
                                 "### 削除\n\n- ➖ **Bob**\n\n"
                                 "### 変更\n\n- ✏️ **Ann**\n  - title: `—` → `CEO`\n"));
    // git passes /dev/null for the missing side of an added file.
    run = runTavelo({QStringLiteral("diff"), QStringLiteral("/dev/null"), oldPath});
    // With /dev/null as the old side, both members of old.org count as added and none as removed.
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.contains("> 追加: 2件 / 削除: 0件"));
}

void TestExportDiff::diffErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    const QString file = data("company.org");
    QTest::newRow("no file") << QStringList{QStringLiteral("diff")} << 2;
    // Two files leave no version to choose, so --to alongside them is a usage error.
    QTest::newRow("two files and a version")
        << QStringList{QStringLiteral("diff"), file, file, QStringLiteral("--to"),
                       QStringLiteral("v1")}
        << 2;
    // A --from that names no version is a failure of the file (exit 1), not of the command line.
    QTest::newRow("unknown version")
        << QStringList{QStringLiteral("diff"), file, QStringLiteral("--from"),
                       QStringLiteral("nope")}
        << 1;
    // The published version is the file's only version: nothing to compare it with.
    QTest::newRow("nothing to compare")
        << QStringList{QStringLiteral("diff"), file, QStringLiteral("--to"), QStringLiteral("v1")}
        << 1;
    // /dev/null holds no published version, so the default comparison has no old side.
    QTest::newRow("no published version")
        << QStringList{QStringLiteral("diff"), QStringLiteral("/dev/null")} << 1;
}

void TestExportDiff::diffErrors()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    const CliRun run = runTavelo(args);
    QCOMPARE(run.exitCode, exitCode);
    // Every failing row explains itself on standard error and prints no partial diff.
    QVERIFY(!run.err.isEmpty());
    QVERIFY(run.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestExportDiff)
#include "tst_exportdiff.moc"
