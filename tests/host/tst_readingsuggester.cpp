#include "../core/membersfixture.h"
#include "core/document/memberreading.h"
#include "host/readings/readingsuggester.h"

#include <QTest>

using namespace tavelo;
using tavelo::test::members;

class TestReadingSuggester : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // MeCab and its dictionary are dependencies of the product: missing, the test fails.
        QVERIFY2(ReadingSuggester::instance().isAvailable(),
                 qPrintable(ReadingSuggester::instance().error()));
    }

    void suggest_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reading");
        QTest::newRow("family and given name") << "佐藤 太郎"
                                               << "さとう たろう";
        QTest::newRow("ideographic space kept as a break") << "長谷川\u3000翔太"
                                                           << "はせがわ しょうた";
        QTest::newRow("department of two words") << "営業部"
                                                 << "えいぎょうぶ";
        QTest::newRow("kana parts read as written") << "すずき ハナコ"
                                                    << "すずき はなこ";
        // Read the common way, not the way these people say their names (みたらい あらた):
        // which is why a guess is only offered.
        QTest::newRow("read wrong") << "御手洗 新"
                                    << "みたらし しん";
        // A part the dictionary cannot read gives no suggestion rather than half a one.
        QTest::newRow("rare name") << "小鳥遊 純" << QString();
        QTest::newRow("latin letters") << "John Smith" << QString();
        QTest::newRow("empty") << "   " << QString();
    }
    void suggest()
    {
        QFETCH(QString, name);
        QFETCH(QString, reading);
        QCOMPARE(ReadingSuggester::instance().suggest(name), reading);
    }

    // Bulk filling guesses only missing readings: the reading the user corrected stays.
    void fillKeepsStoredReadings()
    {
        const MemberList list = members(R"([
          {"id":"a","name":"佐藤 太郎"},
          {"id":"b","name":"御手洗 新","reading":"みたらい あらた"},
          {"id":"c","name":"小鳥遊 純"},
          {"id":"d","name":"角田","reading":""}
        ])");
        const auto guesses = guessMissingReadings(list, ReadingSuggester::instance());
        QCOMPARE(guesses.size(), size_t(1));
        QCOMPARE(guesses[0].index, 0);
        QCOMPARE(guesses[0].reading, QStringLiteral("さとう たろう"));
        const MemberList filled = withReadings(list, guesses);
        QCOMPARE(memberReading(filled[0]), QStringLiteral("さとう たろう"));
        QCOMPARE(memberReading(filled[1]), QStringLiteral("みたらい あらた"));
        QVERIFY(!filled[2].has("reading"));
        QVERIFY(filled[3].sameRecord(list[3]));
    }
};

QTEST_GUILESS_MAIN(TestReadingSuggester)
#include "tst_readingsuggester.moc"
