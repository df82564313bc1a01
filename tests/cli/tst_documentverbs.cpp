// `tavelo check` and `tavelo format`, run as the real executable.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "clirun.h"
#include "core/document/documentlimits.h"
#include "core/document/orgformat.h"
#include "straddlingdocument.h"

#include <boost/json.hpp>

namespace {

QString golden(const char *name)
{
    // Joins the name onto the golden folder given by the string macro TAVELO_TEST_DATA.
    return QStringLiteral(TAVELO_TEST_DATA "/golden/") + QString::fromLatin1(name);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array, so a missing golden shows up as a
    // failed comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestDocumentVerbs : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes into m_dir, which lasts as long as the test object, so a file written by a _data
    // function is still there when its rows run.
    QString write(const char *name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }

private Q_SLOTS:
    void checkReportsCountsAndProblems()
    {
        // Holds five problems: "c" is in both members and pool, a head "gone", a parent "nowhere",
        // a dotted line "left" (the "r" entry exists and is not reported), and a parent cycle
        // between a and b.
        const QString path = write("problems.org",
                                   R"({"version":1,"organizationName":"テスト社","members":[
              {"id":"r","parentId":null,"order":0,"type":"department","name":"本社","headIds":["gone"]},
              {"id":"a","parentId":"b","order":0,"type":"person","name":"A"},
              {"id":"b","parentId":"a","order":0,"type":"person","name":"B"},
              {"id":"c","parentId":"nowhere","order":0,"type":"person","name":"C","dottedLineIds":["r","left"]}],
              "poolMembers":[{"id":"c","parentId":null,"order":0,"type":"person","name":"C2"}]})");
        // Problems do not fail the verb: the exit code is 0 and the report goes to standard
        // output.
        const CliRun run = runTavelo({QStringLiteral("check"), path});
        QCOMPARE(run.exitCode, 0);
        // The counts come from the members array alone (4 entries: 3 persons, 1 department), and
        // the pool is counted on its own line.
        QCOMPARE(QString::fromUtf8(run.out),
                 QStringLiteral("organization: テスト社\n"
                                "members: 4\npersons: 3\ndepartments: 1\npool: 1\nversions: 0\n"
                                "problems: 5\n"
                                "  duplicate id \"c\" (members and pool together)\n"
                                "  member \"r\": headIds entry \"gone\" names no member\n"
                                "  member \"c\": parentId \"nowhere\" names no member\n"
                                "  member \"c\": dottedLineIds entry \"left\" names no member\n"
                                "  parent cycle: a -> b -> a\n"));
    }

    // The command line names the release the window, the updater and the package name.
    void versionIsTheRelease()
    {
        const CliRun run = runTavelo({QStringLiteral("--version")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray("tavelo 0.1.0-beta.9\n"));
    }

    // A document the program writes for a chart of 1,000,000 members (about 470 MB) is read
    // by every verb, as by the window; only files above the one document limit are refused,
    // before they are read. Sparse files of zeros: the parser stops at the first byte.
    void documentSizeLimit()
    {
        // A 470 MB file of zeros is below the limit, so every verb reads it and fails only on
        // parsing, with exit 1 and without the size message.
        const QString large = m_dir.filePath(QStringLiteral("large.org"));
        {
            QFile f(large);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(470LL * 1024 * 1024));
        }
        for (const char *verb : {"check", "format", "export", "diff"}) {
            const CliRun run = runTavelo({QString::fromLatin1(verb), large});
            QCOMPARE(run.exitCode, 1);
            QVERIFY2(!run.err.contains(QStringLiteral("larger than")), qPrintable(run.err));
        }
        const QString huge = m_dir.filePath(QStringLiteral("huge.org"));
        {
            QFile f(huge);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // One byte over kMaxDocumentBytes is the smallest refused size; the refusal comes
            // before reading and names the size.
            QVERIFY(f.resize(tavelo::kMaxDocumentBytes + 1));
        }
        const CliRun run = runTavelo({QStringLiteral("check"), huge});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("the file is larger than 1024 MB")),
                 qPrintable(run.err));
        // Removed here rather than with m_dir, so the two large files do not stay around for the
        // later tests.
        QFile::remove(large);
        QFile::remove(huge);
    }

    void checkRefusesAndUsage_data()
    {
        // Exit code 1 marks a file that was named but could not be used, 2 a wrong command line;
        // an empty errContains marks the help row.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("errContains");
        // A version 2 document is refused; the file is written while the rows are built and stays
        // in m_dir for the test rows.
        const QString bad = write("bad.org", R"({"version":2,"meta":{},"data":{}})");
        QTest::newRow("refused") << QStringList{"check", bad} << 1
                                 << QStringLiteral("サポートされていないファイル形式です");
        QTest::newRow("missing file")
            << QStringList{"check", m_dir.filePath(QStringLiteral("none.org"))} << 1
            << QStringLiteral("cannot read");
        QTest::newRow("no file") << QStringList{"check"} << 2 << QStringLiteral("Usage");
        QTest::newRow("two files")
            << QStringList{"check", bad, bad} << 2 << QStringLiteral("Usage");
        QTest::newRow("unknown option")
            << QStringList{"format", "--frobnicate", bad} << 2 << QStringLiteral("Usage");
        QTest::newRow("-o without name")
            << QStringList{"format", bad, "-o"} << 2 << QStringLiteral("Missing value after '-o'");
        QTest::newRow("unknown verb")
            << QStringList{"frobnicate"} << 2 << QStringLiteral("unknown verb");
        // --help after a verb exits 0 and prints that verb's usage.
        QTest::newRow("no verb help") << QStringList{"check", "--help"} << 0 << QString();
    }

    void checkRefusesAndUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, errContains);
        const CliRun run = runTavelo(args);
        QCOMPARE(run.exitCode, exitCode);
        // The help row expects usage on standard output and nothing on standard error; every other
        // row expects its message on standard error and nothing on standard output.
        if (errContains.isEmpty()) {
            QVERIFY(run.out.startsWith("Usage: tavelo check"));
            QVERIFY(run.err.isEmpty());
        } else {
            QVERIFY2(run.err.contains(errContains), qPrintable(run.err));
            QVERIFY(run.out.isEmpty());
        }
    }

    void formatWritesTheCanonicalForm()
    {
        // To standard output: the golden form except for the time of writing.
        const CliRun toStdout = runTavelo({QStringLiteral("format"), golden("rich-input.org")});
        QCOMPARE(toStdout.exitCode, 0);
        // Equal sizes cover the whole output, while the byte comparison starts at offset 142, past
        // the time of writing noted above.
        const QByteArray expected = readAll(golden("rich-expected.org"));
        QCOMPARE(toStdout.out.size(), expected.size());
        QCOMPARE(toStdout.out.mid(142), expected.mid(142));

        // To a file, replacing what was there.
        const QString out = write("out.org", "old contents");
        // The output file already holds other text; afterwards it matches small.org itself past
        // the same offset, so small.org serves as its own canonical form.
        const CliRun toFile
            = runTavelo({QStringLiteral("format"), golden("small.org"), QStringLiteral("-o"), out});
        QCOMPARE(toFile.exitCode, 0);
        QVERIFY(toFile.out.isEmpty());
        QCOMPARE(readAll(out).mid(142), readAll(golden("small.org")).mid(142));

        // A refused file writes nothing.
        const QString bad = write("refused.org", "[]");
        const QString untouched = write("untouched.org", "keep");
        const CliRun refused
            = runTavelo({QStringLiteral("format"), bad, QStringLiteral("-o"), untouched});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY(refused.err.contains(QStringLiteral("無効なファイル形式です")));
        QCOMPARE(readAll(untouched), QByteArray("keep"));
    }

    // A document of several megabytes goes out in large pieces; to standard output and to a
    // file it is the same text the program writes everywhere else.
    void formatOfALargeDocumentIsTheCanonicalForm()
    {
        // 6000 members, each with a 500-character note, push the canonical text past 3 MiB, which
        // the check below confirms.
        tavelo::OrgData data;
        data.organizationName = QStringLiteral("大きな組織");
        for (int i = 0; i < 6000; ++i) {
            boost::json::object o;
            o["id"] = "m" + std::to_string(i);
            // Member i hangs under member i/4: m1 to m3 sit under m0, m9 under m2, and only m0 has
            // a null parent. The order is i % 4, and each member whose index divides by 3 is a
            // department.
            o["parentId"]
                = i ? boost::json::value("m" + std::to_string(i / 4)) : boost::json::value(nullptr);
            o["order"] = i % 4;
            o["type"] = i % 3 ? "person" : "department";
            o["name"] = "社員 " + std::to_string(i);
            o["notes"] = std::string(500, char('a' + i % 26));
            data.members.emplace_back(std::move(o));
        }
        // The expected text is the program's own formatter output with a fixed writing time; since
        // the input is that very text, format must give it back unchanged past offset 142.
        const std::string expected
            = tavelo::formatOrgFile(data, {}, QStringLiteral("2026-01-01T00:00:00.000Z"));
        QVERIFY(expected.size() > 3 * 1024 * 1024);
        const QString input = write("large.org", QByteArray::fromStdString(expected));
        const QByteArray expectedBody = QByteArray::fromStdString(expected).mid(142);

        const CliRun toStdout = runTavelo({QStringLiteral("format"), input});
        QCOMPARE(toStdout.exitCode, 0);
        // The whole length must match first, then the bytes after offset 142, as in the smaller
        // test.
        QCOMPARE(toStdout.out.size(), qsizetype(expected.size()));
        QVERIFY(toStdout.out.mid(142) == expectedBody);

        const QString out = m_dir.filePath(QStringLiteral("large-out.org"));
        const CliRun toFile
            = runTavelo({QStringLiteral("format"), input, QStringLiteral("-o"), out});
        QCOMPARE(toFile.exitCode, 0);
        QVERIFY(readAll(out).mid(142) == expectedBody);
    }

    // A file the user made read-only is not rewritten by `format -o`, even by a process that
    // could; the refusal says why.
    void formatDoesNotReplaceAReadOnlyFile()
    {
        const QString out = write("final.org", "kept");
        // Makes the file read-only for everyone; it is restored to owner read-write right after
        // the run, before any check, so this happens even when a check fails.
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const CliRun run
            = runTavelo({QStringLiteral("format"), golden("small.org"), QStringLiteral("-o"), out});
        QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("read-only")), qPrintable(run.err));
        QCOMPARE(readAll(out), QByteArray("kept"));
    }

    // The file is read in 1 MiB pieces and the mark falls inside a character of a long name:
    // every verb still reads the document exactly as it is.
    void aPieceBoundaryInsideACharacterLosesNothing()
    {
        // The 1 MiB mark falls inside a character of member b's name; see straddlingDocument.
        const QByteArray text = tavelo::test::straddlingDocument();
        const QString input = write("straddling.org", text);
        const QByteArray name = tavelo::test::longJapaneseName();

        const CliRun check = runTavelo({QStringLiteral("check"), input});
        QCOMPARE(check.exitCode, 0);
        // The output is printed on failure, so a lost or split member shows in the log.
        QVERIFY2(check.out.contains("members: 3\n"), check.out.constData());
        QVERIFY(check.out.contains("problems: 0"));

        const QString out = m_dir.filePath(QStringLiteral("straddling-out.org"));
        const CliRun format
            = runTavelo({QStringLiteral("format"), input, QStringLiteral("-o"), out});
        QCOMPARE(format.exitCode, 0);
        // The formatted file is parsed back in-process; members.at(1) is b, whose 40,000-character
        // name must come through whole.
        const auto formatted = tavelo::parseOrgFile(readAll(out));
        QVERIFY2(formatted.ok(), qPrintable(formatted.error()));
        QCOMPARE(formatted->data.members.size(), size_t(3));
        QVERIFY(formatted->data.members.at(1).name() == QString::fromUtf8(name));

        // "-o -" sends the Markdown export to standard output, where the name's raw UTF-8 bytes
        // must appear unbroken.
        const CliRun markdown = runTavelo(
            {QStringLiteral("export"), input, QStringLiteral("-o"), QStringLiteral("-")});
        QCOMPARE(markdown.exitCode, 0);
        QVERIFY(markdown.out.contains(name));
    }
};

// Runs the slots without a GUI application, since each test only starts processes and reads files.
QTEST_GUILESS_MAIN(TestDocumentVerbs)
#include "tst_documentverbs.moc"
