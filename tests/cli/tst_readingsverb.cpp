// `tavelo readings`, run as the real executable.
#include <QTemporaryDir>
#include <QTest>

#include "clirun.h"
#include "core/document/memberreading.h"
#include "core/document/orgformat.h"

using namespace tavelo;

class TestReadingsVerb : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Department a and three persons. c already has a reading; b and a can be guessed; d cannot.
    // That makes 3 missing readings, of which 2 are guessed.
    const QByteArray m_doc = R"({"version":1,"organizationName":"O","members":[
      {"id":"a","parentId":null,"order":0,"type":"department","name":"営業部"},
      {"id":"b","parentId":"a","order":0,"type":"person","name":"佐藤 太郎"},
      {"id":"c","parentId":"a","order":1,"type":"person","name":"御手洗 新","reading":"みたらい あらた"},
      {"id":"d","parentId":"a","order":2,"type":"person","name":"小鳥遊 純"}]})";

private Q_SLOTS:
    // Without -o the guesses are only reported; the file is left alone.
    void reportsWithoutWriting()
    {
        const QString in = m_dir.filePath(QStringLiteral("in.org"));
        QVERIFY(writeFile(in, m_doc));
        // Without -o each guess is reported as id, name and reading separated by tabs. c is left
        // out because it already has a reading, and d because no guess was found.
        const CliRun run = runTavelo({QStringLiteral("readings"), in});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QString::fromUtf8(run.out),
                 QStringLiteral("a\t営業部\tえいぎょうぶ\nb\t佐藤 太郎\tさとう たろう\n"));
        QVERIFY2(run.err.contains(QStringLiteral("Guessed 2 of 3 missing readings; 1 names could "
                                                 "not be read.")),
                 qPrintable(run.err));
        // The input file is byte for byte unchanged.
        QCOMPARE(readFile(in), m_doc);
    }

    // With -o the guesses are stored; a reading the user gave stays.
    void writesTheGuesses()
    {
        const QString in = m_dir.filePath(QStringLiteral("in2.org"));
        const QString out = m_dir.filePath(QStringLiteral("out.org"));
        QVERIFY(writeFile(in, m_doc));
        const CliRun run = runTavelo({QStringLiteral("readings"), in, QStringLiteral("-o"), out});
        QCOMPARE(run.exitCode, 0);
        const auto parsed = parseOrgFile(readFile(out));
        QVERIFY(parsed);
        const MemberList &m = parsed->data.members;
        // The members keep the file's order a, b, c, d, so the indexes line up with the ids.
        QCOMPARE(memberReading(m[0]), QStringLiteral("えいぎょうぶ"));
        QCOMPARE(memberReading(m[1]), QStringLiteral("さとう たろう"));
        QCOMPARE(memberReading(m[2]), QStringLiteral("みたらい あらた"));
        // d gets no "reading" field at all, not an empty one.
        QVERIFY(!m[3].has("reading"));
    }
};

QTEST_GUILESS_MAIN(TestReadingsVerb)
#include "tst_readingsverb.moc"
