/*
 * Tests SheetsFetcher against a LoopbackHttpServer. setBaseUrlForTesting points each fetcher at
 * that server, which serves canned answers registered per export path in initTestCase. The fetch
 * helper waits for the callback and counts how often it ran. The tests check the text returned for
 * a plain answer and for a redirect, and check that every failure reports the same
 * "import.sheetsError" text. They also check the request line built from a sheet link, the absence
 * of cookie and authorization headers, a timeout, and a port where nothing listens.
 */
#include "host/net/sheetsfetcher.h"
#include "loopbackhttpserver.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavelo;

namespace {

// Builds a QString from UTF-8 literals, which keeps the Japanese CSV text intact.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// What the callback handed over. text holds the fetched CSV on success or the error text on
// failure, and calls counts how many times the callback ran.
struct Outcome
{
    bool done = false;
    bool ok = false;
    QString text;
    int calls = 0;
};

} // namespace

class TestSheetsFetcher : public QObject
{
    Q_OBJECT

private:
    // A fresh fetcher per call, aimed at the shared server. timeoutMs lets timeOut shorten the
    // fetcher's own limit to 300 ms.
    Outcome fetch(const QString &link, int timeoutMs = 5000)
    {
        SheetsFetcher fetcher;
        fetcher.setBaseUrlForTesting(m_server.base());
        fetcher.setTimeout(timeoutMs);
        Outcome outcome;
        int calls = 0;
        fetcher.fetch(link, [&](Result<QString> result) {
            ++calls;
            outcome.done = true;
            outcome.ok = result.ok();
            outcome.text = result.ok() ? result.value() : result.error();
        });
        // If the wait runs out after 10 s, done and ok stay false, and the comparisons in the
        // caller report it.
        QTest::qWaitFor([&] { return outcome.done; }, 10000);
        // The extra 20 ms gives a second callback invocation time to arrive, so that outcomes can
        // insist on exactly one call.
        QTest::qWait(20);
        outcome.calls = calls;
        return outcome;
    }

    // Shared by every test slot. Its answers are registered once, and its request log keeps
    // growing across tests, which is why requestShape counts relative to an earlier size.
    LoopbackHttpServer m_server;

private Q_SLOTS:
    void initTestCase()
    {
        // The body starts with three bytes before the CSV. The success row expects the text
        // without them.
        m_server.answer("/spreadsheets/d/okSheet/export", {200,
                                                           QByteArray("\xEF\xBB\xBF"
                                                                      "名前,役職\n山田,CEO"),
                                                           {},
                                                           false});
        // The redirect's Location is relative and already carries format=csv. The redirect row
        // expects the okSheet body, so the fetcher must follow it on the same server.
        m_server.answer(
            "/spreadsheets/d/moved/export",
            {302, {}, "Location: /spreadsheets/d/okSheet/export?format=csv\r\n", false});
        m_server.answer("/spreadsheets/d/private/export",
                        {401, "sign in", "WWW-Authenticate: Basic realm=\"x\"\r\n", false});
        m_server.answer("/spreadsheets/d/broken/export", {500, "oops", {}, false});
        // The last field true makes the server stay silent, so only the fetcher's timeout can end
        // this request.
        m_server.answer("/spreadsheets/d/slow/export", {200, {}, {}, true});
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        // Every failing row, whatever its cause, expects this same text.
        const QString error = u("import.sheetsError");
        // Surrounding spaces and the "#gid=0" fragment must not stop the fetch.
        QTest::newRow("success, mark removed")
            << u("  https://docs.google.com/spreadsheets/d/okSheet/edit#gid=0 ") << true
            << u("名前,役職\n山田,CEO");
        QTest::newRow("redirect followed") << u("https://docs.google.com/spreadsheets/d/moved/edit")
                                           << true << u("名前,役職\n山田,CEO");
        // No answer is registered for "gone", and the fetcher must still report the common error.
        QTest::newRow("not found")
            << u("https://docs.google.com/spreadsheets/d/gone/edit") << false << error;
        QTest::newRow("sign-in wanted")
            << u("https://docs.google.com/spreadsheets/d/private/edit") << false << error;
        QTest::newRow("server error")
            << u("https://docs.google.com/spreadsheets/d/broken/edit") << false << error;
        // A link that is not a sheet link, and a blank one, still reach the callback with the
        // error text.
        QTest::newRow("not a sheet link") << u("https://example.com/x") << false << error;
        QTest::newRow("blank") << u("  ") << false << error;
    }
    void outcomes()
    {
        QFETCH(QString, link);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        const Outcome outcome = fetch(link);
        // Exactly one callback per fetch, for successes and failures alike.
        QCOMPARE(outcome.calls, 1);
        QCOMPARE(outcome.ok, ok);
        QCOMPARE(outcome.text, text);
    }

    void requestShape()
    {
        // Taken before the fetch, because earlier tests have already logged requests on the shared
        // server.
        const qsizetype before = m_server.requests().size();
        QVERIFY(fetch(u("https://docs.google.com/spreadsheets/d/okSheet/edit#gid=42")).ok);
        QCOMPARE(m_server.requests().size(), before + 1);
        const QByteArray head = m_server.requests().last();
        // The "edit" path becomes "export", and the gid from the fragment becomes a query item
        // after format=csv. Here "#gid=42" turns into "&gid=42".
        QVERIFY2(head.startsWith("GET /spreadsheets/d/okSheet/export?format=csv&gid=42 HTTP/1.1"),
                 head.constData());
        // The head is lower-cased, and the search includes the preceding CRLF, so a header name is
        // matched only at the start of a header line.
        QVERIFY(!head.toLower().contains("\r\ncookie:"));
        QVERIFY(!head.toLower().contains("\r\nauthorization:"));
    }

    void timeOut()
    {
        QElapsedTimer clock;
        clock.start();
        // The server never answers "slow", so the 300 ms limit must produce the error.
        const Outcome outcome = fetch(u("https://docs.google.com/spreadsheets/d/slow/edit"), 300);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.text, u("import.sheetsError"));
        // Finishing under 5 s shows that the fetcher's own timer ended the request, not the
        // helper's 10 s wait.
        QVERIFY(clock.elapsed() < 5000);
    }

    void unreachableServer()
    {
        SheetsFetcher fetcher;
        // Listening and then closing yields a local port on which nothing accepts connections.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        const quint16 port = closed.serverPort();
        closed.close();
        fetcher.setBaseUrlForTesting(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        bool done = false;
        bool ok = true;
        // A link without a scheme. Only the failure from the unreachable server is checked here.
        fetcher.fetch(u("docs.google.com/spreadsheets/d/x"), [&](Result<QString> r) {
            done = true;
            ok = r.ok();
        });
        // Polls the event loop until the callback has run, with QTest's default time limit.
        QTRY_VERIFY(done);
        QVERIFY(!ok);
    }
};

QTEST_GUILESS_MAIN(TestSheetsFetcher)
#include "tst_sheetsfetcher.moc"
