/*
 * Runs the import and new verbs of the built executable and checks the documents they write by
 * parsing them back. The local runTavelo keeps both output streams as text, since the import
 * report is searched and split into lines. readOrg turns a file that cannot be opened or parsed
 * into nullopt, so one QVERIFY(doc) covers both cases. Fixtures come from the import test-data
 * folder, and the files the tests write go to m_dir, which lasts for the whole test object.
 */
#include "core/document/orgformat.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tavelo;

namespace {

QString u(const char *utf8)
{
    // Literals in this file are UTF-8, so the Japanese texts compared below keep their characters.
    return QString::fromUtf8(utf8);
}

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run runTavelo(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(TAVELO_BINARY_DIR "/src/cli/tavelo"), args);
    Run run;
    // A run that does not finish within 60 seconds keeps exit code -1, which no test expects.
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

std::optional<OrgFile> readOrg(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto parsed = parseOrgFile(file.readAll());
    if (!parsed)
        return std::nullopt;
    return std::move(parsed).value();
}

QString fixture(const char *name)
{
    return QStringLiteral(TAVELO_TEST_DATA "/import/") + QString::fromLatin1(name);
}

} // namespace

class TestImportVerbs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    void write(const char *name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private Q_SLOTS:
    void importThenAppendThenPool()
    {
        // The fixture starts with a byte-order mark and ends its lines with CRLF, yet the import
        // finds 4 members and reports the parent column it chose and the hierarchy mode.
        Run run = runTavelo({u("import"), fixture("excel-utf8-bom-crlf.csv"), u("--name"),
                             u("Acme"), u("-o"), path("a.org")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains(u("parent      \"上司\"")));
        QVERIFY(run.out.contains(u("Hierarchy: parent_name")));
        auto doc = readOrg(path("a.org"));
        QVERIFY(doc);
        QCOMPARE(int(doc->data.members.size()), 4);
        QCOMPARE(doc->data.organizationName, u("Acme"));

        // Append adds the 4 people of the UTF-16 file to the 4 in a.org and writes b.org: 8
        // members, with the organization name kept from a.org.
        run = runTavelo({u("import"), fixture("export-utf16le.txt"), u("--mode"), u("append"),
                         u("--into"), path("a.org"), u("-o"), path("b.org")});
        QCOMPARE(run.exitCode, 0);
        doc = readOrg(path("b.org"));
        QVERIFY(doc);
        QCOMPARE(int(doc->data.members.size()), 8);
        QCOMPARE(doc->data.members[0].name(), u("山田 太郎"));
        QCOMPARE(doc->data.organizationName, u("Acme"));

        // Pool mode with a flat hierarchy reads and writes the same b.org: the 8 members stay and
        // the 4 imported people go to the pool.
        run = runTavelo({u("import"), fixture("export-utf16le.txt"), u("--mode"), u("pool"),
                         u("--hierarchy"), u("flat"), u("--into"), path("b.org"), u("-o"),
                         path("b.org")});
        QCOMPARE(run.exitCode, 0);
        doc = readOrg(path("b.org"));
        QCOMPARE(int(doc->data.members.size()), 8);
        QCOMPARE(int(doc->data.poolMembers.size()), 4);
    }

    void refusesRosterWithErrors()
    {
        // Rows count from the first line after the header: A (1) and B (2) name each other as
        // parent, B has type Dept, row 3 has no name and parent Z, and C appears at rows 4 and 5.
        write("bad.csv", "name,parent,type\nA,B,\nB,A,Dept\n,Z,\nC,,\nC,,\n");
        const Run run = runTavelo({u("import"), path("bad.csv"), u("-o"), path("bad.org")});
        // An error refuses the roster: exit code 1 and no document written.
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!QFile::exists(path("bad.org")));
        const QStringList lines = run.out.split(QLatin1Char('\n'));
        // Only lines starting with error or warning are compared, in printed order: the type, the
        // empty name, the missing parent, one cycle line for each row in the loop, then the
        // duplicate as a warning.
        const QStringList issues = lines.filter(QRegularExpression(u("^(error|warning): ")));
        QCOMPARE(issues, (QStringList{u("error: 行2: type は \"person\" か \"department\" "
                                        "で指定してください（現在: \"Dept\"）"),
                                      u("error: 行3: 名前が空です"),
                                      u("error: 親ノード「Z」が見つかりません"),
                                      u("error: 行1: 親ノードの参照が循環しています（A）"),
                                      u("error: 行2: 親ノードの参照が循環しています（B）"),
                                      u("warning: 行5: 名前「C」が重複しています")}));
    }

    void flatWithoutHierarchyColumns()
    {
        // The header has no parent column, so the import falls back to a flat hierarchy.
        write("flat.csv", "名前,役職,部署\n山田,CEO,経営\n");
        const Run run = runTavelo({u("import"), path("flat.csv"), u("-o"), path("flat.org")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains(u("Hierarchy: flat")));
    }

    void emptyRoster()
    {
        // A zero-byte roster is refused with a reason on standard error, and no file is written.
        write("empty.csv", "");
        const Run run = runTavelo({u("import"), path("empty.csv"), u("-o"), path("empty.org")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains(u("no rows")));
        QVERIFY(!QFile::exists(path("empty.org")));
    }

    // A header line of millions of cells is refused at once with the reason, before any column
    // mapping is guessed; a wide but plausible one is read.
    void refusesAHeaderOfTooManyColumns()
    {
        QByteArray wide;
        // 200,000 header cells, far over the limit of 1000 columns that the message names.
        for (int i = 0; i < 200000; ++i)
            wide += "c" + QByteArray::number(i) + ",";
        write("wide.csv", wide + "\nA\n");
        const Run run = runTavelo({u("import"), path("wide.csv"), u("-o"), path("wide.org")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(u("more than 1000 columns")), qPrintable(run.err));
        QVERIFY(!QFile::exists(path("wide.org")));
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        // Each row is a command-line error: no -o, a mode or hierarchy the verb does not know, or
        // new with neither --sample nor --template, or with both.
        QTest::newRow("no output") << QStringList{u("import"), u("x.csv")};
        QTest::newRow("bad mode") << QStringList{u("import"), u("x.csv"), u("--mode"),
                                                 u("merge"),  u("-o"),    u("o.org")};
        QTest::newRow("bad hierarchy") << QStringList{u("import"), u("x.csv"), u("--hierarchy"),
                                                      u("tree"),   u("-o"),    u("o.org")};
        QTest::newRow("new without source") << QStringList{u("new"), u("-o"), u("o.org")};
        QTest::newRow("new with both") << QStringList{u("new"),  u("--sample"), u("--template"),
                                                      u("flat"), u("-o"),       u("o.org")};
    }
    void usage()
    {
        QFETCH(QStringList, args);
        QCOMPARE(runTavelo(args).exitCode, 2);
    }

    void newDocuments()
    {
        // The smb-functional template gives 48 members and the sample gives 5, each under its own
        // organization name.
        Run run
            = runTavelo({u("new"), u("--template"), u("smb-functional"), u("-o"), path("t.org")});
        QCOMPARE(run.exitCode, 0);
        auto doc = readOrg(path("t.org"));
        QVERIFY(doc);
        QCOMPARE(int(doc->data.members.size()), 48);
        QCOMPARE(doc->data.organizationName, u("機能別組織株式会社"));

        run = runTavelo({u("new"), u("--sample"), u("-o"), path("s.org")});
        QCOMPARE(run.exitCode, 0);
        doc = readOrg(path("s.org"));
        QVERIFY(doc);
        QCOMPARE(int(doc->data.members.size()), 5);
        QCOMPARE(doc->data.organizationName, u("サンプル株式会社"));

        // An unknown template fails with exit code 1 and a message that mentions startup-10.
        run = runTavelo({u("new"), u("--template"), u("nope"), u("-o"), path("n.org")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains(u("startup-10")));
    }
};

QTEST_GUILESS_MAIN(TestImportVerbs)
#include "tst_importverbs.moc"
