// Chat records: the title a chat takes, the files' JSON, and the history's relative times.
#include "core/chat/chatrecords.h"
#include "core/document/ids.h"
#include "core/i18n/catalog.h"

#include <QRegularExpression>
#include <QTest>

#include <climits>

using namespace tavelo;

namespace {
// Turns a UTF-8 literal into a QString so the many Japanese data rows stay short; without it a
// plain char literal would not be read as UTF-8.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}
} // namespace

// Each test drives the chat model, the index text and the time labels through their public
// functions only. Two of them change shared state: the clock and the catalog language.
class TestChatRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls cleanup() after every test function. Clearing the clock override and going
    // back to Japanese keeps the fixed clock from threadFileLayoutAndRoundTrip, and the English
    // switch in relativeTimes, from reaching the tests after them.
    void cleanup()
    {
        setClockForTesting({});
        Catalog::instance().setLanguage(Catalog::Japanese);
    }

    void titleFromFirstUserMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::newRow("short") << u("田中さんを追加") << u("田中さんを追加");
        // The "\r\n" pair becomes one space, not two, and the trailing " \n" is trimmed away with
        // the leading spaces.
        QTest::newRow("line breaks and ends trimmed")
            << u("  営業部を\n作って\r\nください \n") << u("営業部を 作って ください");
        QTest::newRow("exactly 30 kept")
            << QString(30, QLatin1Char('a')) << QString(30, QLatin1Char('a'));
        // Forty hiragana give thirty kept characters, with "..." added after them, so the cut
        // counts characters rather than bytes.
        QTest::newRow("40 cut to 30 and dots")
            << QString(40, QChar(0x3042)) << QString(30, QChar(0x3042)) + u("...");
        // An emoji straddling the cut is dropped whole rather than split in half.
        QTest::newRow("surrogate pair at the cut")
            << QString(29, QLatin1Char('x')) + u("😀😀") << QString(29, QLatin1Char('x')) + u("...");
    }
    // Only the first user message names the chat. An earlier assistant message leaves the default
    // title in place, and a later user message changes nothing.
    void titleFromFirstUserMessage()
    {
        QFETCH(QString, message);
        QFETCH(QString, title);
        // A thread made with no org file path still starts with the default title.
        ChatThread chat = ChatThread::create(std::nullopt);
        QCOMPARE(chat.title, u("新しいチャット"));
        chat.add(ChatMessage::assistant(u("assistant first")));
        QCOMPARE(chat.title, u("新しいチャット"));
        chat.add(ChatMessage::user(message));
        QCOMPARE(chat.title, title);
        chat.add(ChatMessage::user(u("later message")));
        QCOMPARE(chat.title, title);
    }

    void errorReplies_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("error");
        // Only assistant replies count as errors, and only when the marker opens the text. The
        // "mentions an error later" row has it mid-text, and the user row has it at the start, so
        // both stay false.
        QTest::newRow("error prefix") << u("assistant") << u("エラー: boom") << true;
        QTest::newRow("runner failure")
            << u("assistant") << u("Claude Code がエラーで終了しました") << true;
        QTest::newRow("ordinary reply") << u("assistant") << u("追加しました") << false;
        QTest::newRow("mentions an error later")
            << u("assistant") << u("結果: エラー:なし") << false;
        QTest::newRow("the user's own words") << u("user") << u("エラー: なぜ?") << false;
    }
    void errorReplies()
    {
        QFETCH(QString, role);
        QFETCH(QString, content);
        QFETCH(bool, error);
        // The braces build the message directly from role and content, with an empty third member,
        // so no factory function sets the role.
        QCOMPARE((ChatMessage{role, content, {}}.isErrorReply()), error);
    }

    void threadFileLayoutAndRoundTrip()
    {
        // The fixed clock makes every stamp in the written file known in advance: message,
        // createdAt and updatedAt all carry the same UTC instant with milliseconds.
        setClockForTesting([] { return QDateTime(QDate(2026, 3, 5), QTime(1, 2, 3, 4), Qt::UTC); });
        ChatThread chat = ChatThread::create(u("/tmp/会社.org"));
        chat.id = u("abc123");
        chat.add(ChatMessage::user(u("こんにちは")));
        chat.claudeSessionId = u("sess-1");
        const QByteArray expected = R"({
  "id": "abc123",
  "title": "こんにちは",
  "messages": [
    {
      "role": "user",
      "content": "こんにちは",
      "timestamp": "2026-03-05T01:02:03.004Z"
    }
  ],
  "claudeSessionId": "sess-1",
  "orgFilePath": "/tmp/会社.org",
  "createdAt": "2026-03-05T01:02:03.004Z",
  "updatedAt": "2026-03-05T01:02:03.004Z"
})";
        // The byte-exact comparison pins the key order, the two-space indentation and non-ASCII
        // text written as-is. Any change to the writer's layout fails here, even if it still
        // round-trips.
        QCOMPARE(QString::fromUtf8(chat.toJson()), QString::fromUtf8(expected));
        // Reading back what was written must give an equal thread, optional fields included.
        QCOMPARE(ChatThread::fromJson(chat.toJson()), std::optional<ChatThread>(chat));

        ChatThread untitled = chat;
        untitled.orgFilePath.reset();
        untitled.claudeSessionId.reset();
        // A thread without a file path writes orgFilePath as an explicit null rather than leaving
        // the key out. The round trip below must still read that null back as no path.
        QVERIFY(untitled.toJson().contains("\"orgFilePath\": null"));
        QCOMPARE(ChatThread::fromJson(untitled.toJson()), std::optional<ChatThread>(untitled));
    }

    void unreadableThreads_data()
    {
        QTest::addColumn<QByteArray>("text");
        // An empty file, as left by a deleted chat, is treated like any other unreadable text and
        // gives no thread.
        QTest::newRow("deleted chat (empty file)") << QByteArray();
        QTest::newRow("not json") << QByteArray("{oops");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("no id") << QByteArray(R"({"messages":[]})");
        QTest::newRow("no messages") << QByteArray(R"({"id":"a"})");
    }
    void unreadableThreads()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!ChatThread::fromJson(text));
    }

    void indexReading()
    {
        // The two summaries are deliberately not in id order, so the check below shows the writer
        // keeps list order. The second one has no file path.
        const std::vector<ChatThreadSummary> sessions = {
            {u("b"), u("二"), u("/x.org"), u("c"), u("u"), 4},
            {u("a"), u("一"), std::nullopt, u("c"), u("u"), 1},
        };
        const QByteArray text = chats::indexToJson(sessions);
        QVERIFY(text.startsWith("{\n  \"sessions\": [\n    {\n      \"id\": \"b\""));
        QCOMPARE(chats::indexFromJson(text), std::optional(sessions));

        // Entries that are not summaries are left out; a text that is no index gives nothing.
        const auto mixed = chats::indexFromJson(
            R"({"sessions":[{"id":"ok","messageCount":2},{"title":"no id"},3,{"id":""}]})");
        QVERIFY(mixed);
        QCOMPARE(mixed->size(), size_t(1));
        QCOMPARE(mixed->front().messageCount, 2);
        // A "sessions" value that is an object rather than a list rejects the whole index. It does
        // not yield an empty one.
        QVERIFY(!chats::indexFromJson("{\"sessions\":{}}"));
        QVERIFY(!chats::indexFromJson("garbage"));
        QVERIFY(!chats::indexFromJson(""));
    }

    // A count in the index is whatever the file says: it is held to 0 .. INT_MAX.
    void indexCountsAreRangeChecked_data()
    {
        QTest::addColumn<QByteArray>("count");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << QByteArray("7") << 7;
        QTest::newRow("negative") << QByteArray("-3") << 0;
        // Fractions are cut toward zero (2.9 gives 2), and negatives of any size clamp to 0.
        // Anything above the int range clamps to INT_MAX, whether written as a double, a wide
        // integer or the largest unsigned 64-bit value.
        QTest::newRow("fraction") << QByteArray("2.9") << 2;
        QTest::newRow("huge double") << QByteArray("1e300") << INT_MAX;
        QTest::newRow("huge negative double") << QByteArray("-1e300") << 0;
        QTest::newRow("beyond int") << QByteArray("99999999999") << INT_MAX;
        QTest::newRow("beyond int64") << QByteArray("18446744073709551615") << INT_MAX;
    }
    void indexCountsAreRangeChecked()
    {
        QFETCH(QByteArray, count);
        QFETCH(int, expected);
        const auto index
            = chats::indexFromJson(R"({"sessions":[{"id":"a","messageCount":)" + count + "}]}");
        QVERIFY(index && index->size() == 1);
        QCOMPARE(index->front().messageCount, expected);
    }

    void newChatIds()
    {
        const qint64 ms = 1767225600000;
        const QString id = chats::newChatId(ms);
        const QString prefix = QString::number(ms, 36);
        QVERIFY(id.startsWith(prefix));
        // The id is the millisecond value in base 36 followed by exactly six more characters. The
        // pattern below allows only digits and lowercase letters.
        QCOMPARE(id.size(), prefix.size() + 6);
        QVERIFY(QRegularExpression(u("^[0-9a-z]+$")).match(id).hasMatch());
        // The check passes as long as either of two further ids differs, so one chance repeat of
        // the random tail cannot fail the test.
        QVERIFY(chats::newChatId(ms) != id || chats::newChatId(ms) != id); // random tail
    }

    void relativeTimes_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("japanese");
        QTest::addColumn<QString>("english");
        // Below 60 seconds, and for stamps in the future, the label is "just now". From 60 upward,
        // whole units are counted down: 3599 s gives 59 min, 86399 s gives 23 h, and 604799 s
        // gives 6 d.
        QTest::newRow("seconds") << qint64(59) << u("たった今") << u("just now");
        QTest::newRow("in the future") << qint64(-300) << u("たった今") << u("just now");
        QTest::newRow("one minute") << qint64(60) << u("1分前") << u("1 min ago");
        QTest::newRow("59 minutes") << qint64(59 * 60 + 59) << u("59分前") << u("59 min ago");
        QTest::newRow("an hour") << qint64(3600) << u("1時間前") << u("1 h ago");
        QTest::newRow("23 hours") << qint64(24 * 3600 - 1) << u("23時間前") << u("23 h ago");
        QTest::newRow("a day") << qint64(24 * 3600) << u("1日前") << u("1 d ago");
        QTest::newRow("six days") << qint64(7 * 24 * 3600 - 1) << u("6日前") << u("6 d ago");
    }
    void relativeTimes()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, japanese);
        QFETCH(QString, english);
        const QDateTime now(QDate(2026, 3, 20), QTime(12, 0), Qt::UTC);
        // The past instant is written as an ISO text with milliseconds, the same form the chat
        // files store.
        const QString then = now.addSecs(-secondsAgo).toString(Qt::ISODateWithMs);
        QCOMPARE(chats::relativeTime(then, now), japanese);
        // The same input is checked in both languages. cleanup() switches back to Japanese
        // afterwards.
        Catalog::instance().setLanguage(Catalog::English);
        QCOMPARE(chats::relativeTime(then, now), english);
    }

    void olderThanAWeekShowsTheDate()
    {
        const QDateTime then(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);
        // The expected month and day come from the stamp's local date, so the check holds in any
        // time zone.
        const QDate local = then.toLocalTime().date();
        const QString stamp = then.toString(Qt::ISODateWithMs);
        // Exactly seven days back leaves the relative range and shows the month and day instead.
        QCOMPARE(chats::relativeTime(stamp, then.addDays(7)),
                 u("%1月%2日").arg(local.month()).arg(local.day()));
        // A stamp that cannot be parsed gives an empty label.
        QCOMPARE(chats::relativeTime(u("not a time"), then), QString());
    }
};

QTEST_GUILESS_MAIN(TestChatRecords)
#include "tst_chatrecords.moc"
