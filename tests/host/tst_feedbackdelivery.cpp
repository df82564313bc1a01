/*
 * Tests the feedback path from a FeedbackReport to a Slack webhook. feedbackChatMessage turns the
 * report into one text message, and FeedbackDelivery posts it as JSON and reports the outcome
 * through a callback. Delivery cases run against WebhookStub, a local server whose status field
 * picks the reply and which records each request's head and body. Further cases cover the byte
 * limit on stack traces, a webhook that never answers, a delivery with no address, and which
 * webhook URLs are accepted.
 */
#include "host/feedback/feedbackdelivery.h"
#include "host/feedback/feedbackmessage.h"
#include "webhookstub.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace tavelo;

namespace {

// Sends one report and waits for its outcome.
Result<Ok> sendAndWait(FeedbackDelivery &delivery, const FeedbackReport &report)
{
    // The callback fills outcome, and qWaitFor runs the event loop for up to 10 s. If nothing
    // arrives, a failure with the test's own text is returned, so the test fails instead of
    // hanging.
    std::optional<Result<Ok>> outcome;
    delivery.send(report, [&outcome](Result<Ok> r) { outcome = std::move(r); });
    if (!QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 10000))
        return Result<Ok>::failure(QStringLiteral("test: no outcome"));
    return *outcome;
}

FeedbackReport crashReport(const QString &trace)
{
    FeedbackReport report;
    report.type = QStringLiteral("crash");
    report.title = QStringLiteral("[SYS-001] boom");
    report.stackTrace = trace;
    return report;
}

} // namespace

class TestFeedbackDelivery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void message_data();
    void message();
    void stackTraceCut_data();
    void stackTraceCut();
    void delivery_data();
    void delivery();
    void silentWebhookTimesOut();
    void notConfiguredNeverSends();
    void usableWebhook_data();
    void usableWebhook();
};

void TestFeedbackDelivery::message_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("body");
    QTest::addColumn<std::optional<QString>>("errorCode");
    QTest::addColumn<std::optional<QString>>("version");
    QTest::addColumn<std::optional<QString>>("trace");
    QTest::addColumn<QString>("expected");
    const std::optional<QString> none;
    // Each message starts with a bold label chosen by type, followed by the title. A type with no
    // label of its own, such as praise, gets the label for other.
    QTest::newRow("feature, one line") << "feature"
                                       << "" << none << none << none << "*✨ 機能要望*: T";
    QTest::newRow("unknown type is other") << "praise"
                                           << "" << none << none << none << "*💬 その他*: T";
    // The body lines follow the header unchanged, then come the error code in backticks and the
    // version. The trace goes last, inside a code fence with no newline after the opening fence.
    QTest::newRow("bug with body and version")
        << "bug"
        << "line 1\nline 2" << none << std::optional<QString>("0.1.0") << none
        << "*🐛 バグ報告*: T\nline 1\nline 2\nバージョン: 0.1.0";
    QTest::newRow("crash, every field")
        << "crash"
        << "comment" << std::optional<QString>("SYS-001") << std::optional<QString>("0.1.0")
        << std::optional<QString>("at main\nat run")
        << "*💥 クラッシュ*: T\ncomment\nエラーコード: `SYS-001`\nバージョン: 0.1.0\n"
           "```at main\nat run```";
    // Fields that are present but empty are dropped just like absent ones, so only the header line
    // is left.
    QTest::newRow("empty optional fields leave no line")
        << "crash"
        << "" << std::optional<QString>("") << std::optional<QString>("")
        << std::optional<QString>("") << "*💥 クラッシュ*: T";
}

void TestFeedbackDelivery::message()
{
    QFETCH(QString, type);
    QFETCH(QString, body);
    QFETCH(std::optional<QString>, errorCode);
    QFETCH(std::optional<QString>, version);
    QFETCH(std::optional<QString>, trace);
    QFETCH(QString, expected);
    FeedbackReport report{type, QStringLiteral("T"), body, errorCode, trace, version};
    QCOMPARE(feedbackChatMessage(report), expected);
}

void TestFeedbackDelivery::stackTraceCut_data()
{
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QString>("kept");
    // These cases assume a limit of 500 UTF-8 bytes, and a cut keeps only whole characters. For
    // example, 497 a plus the 3-byte kanji is exactly 500 bytes and is kept whole. With 498 a, the
    // kanji would need bytes 499 to 501, so it is dropped and 498 a remain.
    const QString a500(500, QLatin1Char('a'));
    const QString a499(499, QLatin1Char('a'));
    const QString a498(498, QLatin1Char('a'));
    const QString a497(497, QLatin1Char('a'));
    const QString kanji = QStringLiteral("組"); // three bytes
    const QString emoji = QStringLiteral("😀");  // four bytes
    QTest::newRow("short ascii") << "abc"
                                 << "abc";
    QTest::newRow("exactly 500 bytes") << a500 << a500;
    QTest::newRow("2000 ascii bytes")
        << QString(2000, QLatin1Char('x')) << QString(500, QLatin1Char('x'));
    QTest::newRow("3-byte char ends at 500") << a497 + kanji + "tail" << a497 + kanji;
    QTest::newRow("3-byte char starts at byte 500") << a499 + kanji << a499;
    QTest::newRow("3-byte char holds byte 500") << a498 + kanji + "tail" << a498;
    // 497 a plus a 4-byte emoji would need 501 bytes, so the emoji is dropped.
    QTest::newRow("4-byte char holds byte 500") << a497 + emoji << a497;
    // 300 kanji take 900 bytes. 166 of them use 498 bytes, and a 167th would need 501.
    QTest::newRow("only 3-byte chars") << kanji.repeated(300) << kanji.repeated(166);
}

void TestFeedbackDelivery::stackTraceCut()
{
    QFETCH(QString, trace);
    QFETCH(QString, kept);
    const QString message = feedbackChatMessage(crashReport(trace));
    const QString fence = QStringLiteral("```");
    QVERIFY(message.endsWith(fence + kept + fence));
    // section(fence, 1, 1) is the text between the first two fences, and it is measured in UTF-8
    // bytes against the limit.
    QVERIFY(message.section(fence, 1, 1).toUtf8().size() <= kFeedbackStackTraceBytes);
}

void TestFeedbackDelivery::delivery_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("error");
    QTest::newRow("200 delivered") << 200 << true << "";
    QTest::newRow("204 delivered") << 204 << true << "";
    QTest::newRow("404 refused") << 404 << false << "slack returned 404 Not Found";
    // Status 0 has the stub close the connection without a reply. Only the prefix of the error is
    // fixed because the network layer's message follows it.
    QTest::newRow("closed without answer") << 0 << false << "slack send error: ";
}

void TestFeedbackDelivery::delivery()
{
    QFETCH(int, status);
    QFETCH(bool, sent);
    QFETCH(QString, error);
    WebhookStub hook;
    hook.status = status;
    // The second Config value bounds how long delivery waits for an answer. Here it is generous,
    // while silentWebhookTimesOut uses 300.
    FeedbackDelivery delivery(FeedbackDelivery::Config{hook.url(), 10000});
    QVERIFY(delivery.isConfigured());

    FeedbackReport report{QStringLiteral("bug"),
                          QStringLiteral("保存できない"),
                          QStringLiteral("手順:\n1. \"保存\""),
                          std::nullopt,
                          std::nullopt,
                          QStringLiteral("0.1.0-beta.9")};
    const Result<Ok> outcome = sendAndWait(delivery, report);
    QCOMPARE(outcome.ok(), sent);
    if (!sent)
        QVERIFY2(outcome.error().startsWith(error), qPrintable(outcome.error()));

    // Sent exactly once, also when the connection closed without an answer: the webhook may
    // have posted it already, and Qt's network layer must not send it again on its own.
    QTest::qWait(200);
    QCOMPARE(hook.bodies().size(), 1);
    // The body is a JSON object with a single text key. Newlines and double quotes are escaped,
    // and the Japanese text is sent as raw UTF-8.
    QCOMPARE(hook.bodies().first(),
             QByteArray("{\"text\":\"*🐛 バグ報告*: 保存できない\\n手順:\\n1. \\\"保存\\\"\\n"
                        "バージョン: 0.1.0-beta.9\"}"));
    const QByteArray head = hook.heads().first();
    // The request line must use POST and the path of hook.url().
    QVERIFY(head.startsWith("POST /hooks/feedback "));
    // Header names are compared in lower case because their case may vary.
    QVERIFY(head.toLower().contains("content-type: application/json"));
}

void TestFeedbackDelivery::silentWebhookTimesOut()
{
    WebhookStub hook;
    // Status -1 keeps the stub from answering, so only the 300 budget ends the request. The
    // timeout is reported with the same prefix as any other send error.
    hook.status = -1;
    FeedbackDelivery delivery(FeedbackDelivery::Config{hook.url(), 300});
    const Result<Ok> outcome = sendAndWait(delivery, crashReport(QStringLiteral("t")));
    QVERIFY(!outcome.ok());
    QVERIFY2(outcome.error().startsWith(QStringLiteral("slack send error: ")),
             qPrintable(outcome.error()));
}

void TestFeedbackDelivery::notConfiguredNeverSends()
{
    // A default Config has no address, yet send must still call back, with exactly
    // notConfiguredError rather than the test's own no-outcome failure.
    FeedbackDelivery delivery(FeedbackDelivery::Config{});
    QVERIFY(!delivery.isConfigured());
    const Result<Ok> outcome = sendAndWait(delivery, crashReport(QStringLiteral("t")));
    QVERIFY(!outcome.ok());
    QCOMPARE(outcome.error(), FeedbackDelivery::notConfiguredError());
}

void TestFeedbackDelivery::usableWebhook_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("usable");
    // https is accepted for any host and plain http only for 127.0.0.1. Any other scheme, or an
    // empty URL, is refused.
    QTest::newRow("https") << "https://hooks.example.com/services/T/B/X" << true;
    QTest::newRow("http on this machine") << "http://127.0.0.1:8080/hook" << true;
    QTest::newRow("plain http elsewhere") << "http://hooks.example.com/x" << false;
    QTest::newRow("other scheme") << "ftp://hooks.example.com/x" << false;
    QTest::newRow("empty") << "" << false;
}

void TestFeedbackDelivery::usableWebhook()
{
    QFETCH(QString, url);
    QFETCH(bool, usable);
    QCOMPARE(FeedbackDelivery::isUsableWebhook(QUrl(url)), usable);
    // An unusable address leaves the delivery unconfigured rather than sending in clear.
    FeedbackDelivery delivery(FeedbackDelivery::Config{QUrl(url), 1000});
    QCOMPARE(delivery.isConfigured(), usable);
}

QTEST_GUILESS_MAIN(TestFeedbackDelivery)
#include "tst_feedbackdelivery.moc"
