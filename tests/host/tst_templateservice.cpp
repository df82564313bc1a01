/*
 * Tests TemplateService, which lists organisation templates and fetches one by id from a base URL,
 * here served by LoopbackHttpServer. With an empty URL the service reports itself unconfigured and
 * answers from five built-in templates. When the served list cannot be used, the built-in list
 * comes back: a TMPL-001 warning is logged for unreadable bodies, wrong shapes, timeouts and
 * unreachable servers, while an error status stays silent. A single template is requested as
 * "<base><id>.json". On an error status, or with an unreachable server, the built-in template of
 * that id is returned, the latter with a TMPL-002 warning. idStaysInsideTheBase checks that an id
 * is percent-encoded into one path segment.
 */
#include "host/net/templateservice.h"
#include "loopbackhttpserver.h"

#include <QRegularExpression>
#include <QTest>

using namespace tavelo;

namespace {

// Builds a QString from UTF-8 literals so the Japanese names and log patterns compare correctly.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Reduces template metadata to its ids, in order, so whole lists compare as one QStringList.
QStringList ids(const std::vector<OrgTemplateMeta> &metas)
{
    QStringList out;
    for (const auto &m : metas)
        out.append(m.id);
    return out;
}

// The built-in ids in the order the service is expected to list them.
const QStringList kBuiltinIds
    = {QStringLiteral("startup-10"), QStringLiteral("smb-30"), QStringLiteral("smb-functional"),
       QStringLiteral("enterprise-100"), QStringLiteral("flat")};

// A served template with one member and the organisation name "Served Inc", which servedTemplate
// checks for.
const QByteArray kServedTemplate = R"({"meta":{"id":"served","name":"Served","category":"custom"},
  "data":{"version":1,"organizationName":"Served Inc","members":[
    {"id":"a","parentId":null,"order":0,"type":"person","name":"A"}],"levelNames":[]}})";

} // namespace

class TestTemplateService : public QObject
{
    Q_OBJECT

private:
    // Waits up to 10 s for the list callback; std::optional tells "never answered" apart from an
    // answered empty list.
    std::vector<OrgTemplateMeta> list(TemplateService &service)
    {
        std::optional<std::vector<OrgTemplateMeta>> got;
        service.fetchTemplateList(
            [&](std::vector<OrgTemplateMeta> metas) { got = std::move(metas); });
        // A timeout leaves the list empty, which the callers' checks then report.
        (void)QTest::qWaitFor([&] { return got.has_value(); }, 10000);
        return got.value_or(std::vector<OrgTemplateMeta>{});
    }
    // Returns the fetched template or nothing. When called is given, it reports whether the
    // callback ran at all, which an empty result alone cannot show.
    std::optional<OrgTemplate> one(TemplateService &service, const QString &id,
                                   bool *called = nullptr)
    {
        bool done = false;
        std::optional<OrgTemplate> got;
        service.fetchTemplate(id, [&](std::optional<OrgTemplate> t) {
            done = true;
            got = std::move(t);
        });
        // A timeout shows as `called` staying false and no template.
        (void)QTest::qWaitFor([&] { return done; }, 10000);
        // Written after the wait, so a callback that never came leaves it false.
        if (called)
            *called = done;
        return got;
    }

private Q_SLOTS:
    void notConfigured()
    {
        // An empty URL is the unconfigured case, in which no request can be made.
        TemplateService service{QUrl()};
        QVERIFY(!service.isConfigured());
        // The unconfigured service still lists every built-in template.
        QCOMPARE(ids(list(service)), kBuiltinIds);
        bool called = false;
        const auto t = one(service, u("flat"), &called);
        QVERIFY(called);
        QVERIFY(t);
        QCOMPARE(t->data.organizationName, u("フラット組織株式会社"));
        // An unknown id still runs the callback, but with no template.
        QVERIFY(!one(service, u("nope"), &called));
        QVERIFY(called);
    }

    void servedList()
    {
        LoopbackHttpServer server;
        server.answer(
            "/tmpl/index.json",
            {200, R"({"templates":[{"id":"served","name":"Served"},{"id":"b"}]})", {}, false});
        // The base ends in "/tmpl/", and the index is requested as "/tmpl/index.json" under it.
        // The entry "b" has no name and is still listed.
        TemplateService service(QUrl(server.base().toString() + u("/tmpl/")));
        QCOMPARE(ids(list(service)), (QStringList{u("served"), u("b")}));
        QVERIFY(server.requests().last().startsWith("GET /tmpl/index.json HTTP/1.1"));
    }

    // silent makes the server never answer, so the 300 ms timeout applies. logged says whether a
    // TMPL-001 warning is expected.
    void listFallbacks_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("logged");
        // An error status falls back to the built-in list without any warning.
        QTest::newRow("error status, no log") << 503 << QByteArray("busy") << false << false;
        QTest::newRow("unreadable body") << 200 << QByteArray("<html>") << false << true;
        // Valid JSON without a "templates" array counts as a failure and is logged.
        QTest::newRow("object without a list")
            << 200 << QByteArray(R"({"items":[]})") << false << true;
        // With silent set, the status and empty body are never sent, and the timeout produces the
        // fallback.
        QTest::newRow("time-out") << 200 << QByteArray() << true << true;
    }
    void listFallbacks()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, silent);
        QFETCH(bool, logged);
        LoopbackHttpServer server;
        // The base has no path here, so the list is requested as "/index.json".
        server.answer("/index.json", {status, body, {}, silent});
        TemplateService service(server.base());
        service.setTimeout(300);
        // ignoreMessage fails the test if the expected warning never appears, and failOnWarning
        // with ".*" fails it on any warning at all. Each row therefore pins down whether a log
        // happens.
        if (logged)
            QTest::ignoreMessage(
                QtWarningMsg,
                QRegularExpression(u("^\\[TMPL-001\\] テンプレート一覧の取得に失敗: .+")));
        else
            QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // Every fallback row ends with the full built-in list.
        QCOMPARE(ids(list(service)), kBuiltinIds);
    }

    void unreachable()
    {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        const quint16 port = closed.serverPort();
        closed.close();
        // The closed port from the lines above, so every request fails to connect.
        TemplateService service(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        // Registered before the call, because the warning is emitted while the list is fetched.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u("^\\[TMPL-001\\] .+")));
        QCOMPARE(ids(list(service)), kBuiltinIds);
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(u("^\\[TMPL-002\\] テンプレートの取得に失敗 \\(id=smb-30\\): .+")));
        // The fetch fails, is logged with the id, and the built-in "smb-30" is returned all the
        // same.
        const auto t = one(service, u("smb-30"));
        QVERIFY(t);
        QCOMPARE(t->meta.id, u("smb-30"));
    }

    void servedTemplate()
    {
        LoopbackHttpServer server;
        server.answer("/served.json", {200, kServedTemplate, {}, false});
        // "flat" answers 404, so the built-in "flat" is returned, which has 15 members.
        server.answer("/flat.json", {404, "no", {}, false});
        // "members" is a number instead of an array, so this template is rejected.
        server.answer("/bad.json",
                      {200, R"({"meta":{"id":"bad"},"data":{"members":3}})", {}, false});
        // Never answered. Together with the 300 ms timeout set below, this gives a logged failure.
        server.answer("/slow.json", {200, {}, {}, true});
        TemplateService service(server.base());
        service.setTimeout(300);

        auto t = one(service, u("served"));
        QVERIFY(t);
        QCOMPARE(t->data.organizationName, u("Served Inc"));
        QCOMPARE(int(t->data.members.size()), 1);

        t = one(service, u("flat")); // error status: the built-in one, no log
        QVERIFY(t);
        QCOMPARE(int(t->data.members.size()), 15);

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u("^\\[TMPL-002\\] .*\\(id=bad\\): .+")));
        // "bad" and "slow" have no built-in counterpart, so after their logged failures nothing is
        // returned.
        QVERIFY(!one(service, u("bad")));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u("^\\[TMPL-002\\] .*\\(id=slow\\): .+")));
        QVERIFY(!one(service, u("slow")));
    }

    void idStaysInsideTheBase()
    {
        LoopbackHttpServer server;
        // The base "/t" has no trailing slash, yet the request below shows the id placed after
        // "/t/".
        TemplateService service(QUrl(server.base().toString() + u("/t")));
        // The result is ignored; only the request the service sent matters.
        one(service, u("../admin?x=1#y"));
        QVERIFY(!server.requests().isEmpty());
        // Keeps only the request line, up to the first carriage return.
        const QByteArray line = server.requests().last().split('\r').first();
        // The slash, question mark, equals sign and hash in the id are all percent-encoded. The id
        // therefore stays one file name under "/t/" instead of leaving the folder or adding a
        // query or fragment.
        QCOMPARE(line, QByteArray("GET /t/..%2Fadmin%3Fx%3D1%23y.json HTTP/1.1"));
    }
};

QTEST_GUILESS_MAIN(TestTemplateService)
#include "tst_templateservice.moc"
