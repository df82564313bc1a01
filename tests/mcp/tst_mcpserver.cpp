// Drives the built tavelo-mcp over real pipes, as the assistant does.
#include "../cli/straddlingdocument.h"
#include "core/document/memberreading.h"
#include "core/document/orgformat.h"
#include "core/json/jsonwriter.h"

#include <boost/json.hpp>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace tavelo;
namespace bj = boost::json;

namespace {

// The build-directory macro is pasted onto the relative location at compile time, so the tests
// start the binary from this build.
QString serverPath()
{
    return QStringLiteral(TAVELO_BINARY_DIR "/src/cli/tavelo-mcp");
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty file look
// the same to callers. Tests that care about existence check it separately with QFile::exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// boost::json::parse throws on malformed text. That is why receive wraps this call in try/catch.
bj::value parse(const QByteArray &text)
{
    return bj::parse(std::string_view(text.constData(), size_t(text.size())));
}

// CPU time the process has used so far, in milliseconds (user and system, from /proc).
qint64 cpuMilliseconds(qint64 pid)
{
    // Returns -1 when the process has gone or its /proc entry cannot be opened.
    // sigtermEndsARunningCall checks for this before trusting its baseline.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The command name may hold spaces; the fields after it are plain numbers.
    const QByteArray text = stat.readAll();
    // Skipping past the last ')' and the space after it puts the state field at index 0. Index 11
    // and index 12 are then the 14th and 15th fields of the whole line.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // utime and stime are the 14th and 15th fields of the whole line.
    const qint64 ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    // Ticks are converted with the kernel clock rate. For example, 250 ticks at 100 ticks per
    // second gives 250 * 1000 / 100 = 2500 ms. Multiplying before dividing keeps the precision
    // below one second.
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

// Any value that is not a string becomes an empty QString. A missing or mistyped field then makes
// a comparison fail instead of throwing.
QString str(const bj::value &v)
{
    return v.is_string() ? QString::fromUtf8(v.get_string().data(), int(v.get_string().size()))
                         : QString();
}

// One running server with its document in a temporary folder.
class Server
{
public:
    // The document path reaches the server only through ORG_FILE_PATH, and the rest of the
    // environment is inherited. QVERIFY2 compiles here because a constructor returns nothing. A
    // failed start only ends the constructor, so later calls on the object time out in receive.
    explicit Server(const QString &document)
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORG_FILE_PATH"), document);
        m_process.setProcessEnvironment(env);
        m_process.setProgram(serverPath());
        m_process.start();
        QVERIFY2(m_process.waitForStarted(), qPrintable(m_process.errorString()));
    }
    // Closing standard input is the server's normal end-of-input signal. kill is used only if the
    // process has not exited within 5 s, so a hung server cannot block the next test.
    ~Server()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
        }
    }

    QProcess &process() { return m_process; }

    // Each message is exactly one line, and the newline is the framing. Callers pass text without
    // a trailing newline.
    void sendRaw(const QByteArray &line) { m_process.write(line + '\n'); }

    // The next line of standard output; every line must be one JSON-RPC 2.0 message.
    bj::object receive()
    {
        // Polls in 100 ms steps, for up to 10 s, until a whole line is buffered. On timeout,
        // readLine returns whatever partial text is there, and the newline check below reports it.
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine() && timer.elapsed() < 10000)
            m_process.waitForReadyRead(100);
        const QByteArray line = m_process.readLine();
        // QVERIFY and QFAIL return from the enclosing function on failure, which cannot compile in
        // a function returning bj::object. Each check therefore sits in a void lambda: a failure
        // marks the test failed, and execution continues after the lambda.
        [&] {
            QVERIFY2(line.endsWith('\n'), line.constData());
        }();
        bj::value v;
        try {
            v = parse(line);
        } catch (...) {
            [&] {
                QFAIL(qPrintable(QStringLiteral("not JSON on stdout: ") + QString::fromUtf8(line)));
            }();
            // An empty object after a parse failure makes callers' at() lookups throw rather than
            // read garbage.
            return {};
        }
        [&] {
            QVERIFY(v.is_object());
            QCOMPARE(str(v.at("jsonrpc")), QStringLiteral("2.0"));
        }();
        // A non-object reply has already been reported by the lambda above. Returning an empty
        // object keeps the return type intact.
        return v.is_object() ? v.get_object() : bj::object();
    }

    bj::object request(std::string_view method, bj::object params = {}, bj::value id = 0)
    {
        // An id left at the default 0 is replaced by the next counter value, so the first
        // automatic id is 1. An explicit 0 can therefore never reach the server.
        if (id.is_int64() && id.get_int64() == 0)
            id = ++m_nextId;
        bj::object msg;
        msg["jsonrpc"] = "2.0";
        msg["id"] = id;
        msg["method"] = method;
        msg["params"] = std::move(params);
        // compact writes no newlines, which keeps the message on the single line that sendRaw
        // frames.
        sendRaw(QByteArray::fromStdString(json::compact(msg)));
        return receive();
    }

    // Performs the older handshake. initialize must get a result. The initialized notification is
    // then sent without waiting, because notifications get no reply and waiting would consume the
    // answer to the next request.
    void initialize(std::string_view version = "2025-11-25")
    {
        bj::object params{{"protocolVersion", version},
                          {"capabilities", bj::object()},
                          {"clientInfo", bj::object{{"name", "test"}, {"version", "1"}}}};
        const auto reply = request("initialize", params);
        QVERIFY(reply.contains("result"));
        sendRaw(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    }

    // Calls a tool; returns (isError, text).
    std::pair<bool, QString> call(std::string_view tool, bj::object args = {})
    {
        // Tool arguments travel under params.arguments, and the tool name under params.name.
        const auto reply = request("tools/call", bj::object{{"name", tool}, {"arguments", args}});
        // A JSON-RPC error, rather than a tool result, comes back as isError true with the whole
        // compact reply as text. Refusal checks can then search the text in either case.
        if (!reply.contains("result"))
            return {true, QString::fromStdString(json::compact(reply))};
        const auto &result = reply.at("result").as_object();
        const auto &content = result.at("content").as_array();
        // Only the first content item is read. The as_object, as_array and as_bool calls throw if
        // the result lacks these members or has other types.
        return {result.at("isError").as_bool(), str(content.at(0).at("text"))};
    }

private:
    QProcess m_process;
    // Counter behind the automatic ids, private to each server so that two servers number
    // independently.
    std::int64_t m_nextId = 0;
};

} // namespace

class TestMcpServer : public QObject
{
    Q_OBJECT

private:
    // One temporary folder shared by every test function. init replaces the document inside it
    // before each function, and the folder is removed when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_doc;

    // Reads the document as the server left it on disk. A parse failure is reported through the
    // lambda, and an empty OrgFile is returned, so later lookups simply find nothing.
    OrgFile document()
    {
        auto parsed = parseOrgFile(readAll(m_doc));
        [&] {
            QVERIFY2(parsed.ok(), qPrintable(parsed.error()));
        }();
        return parsed.ok() ? parsed.value() : OrgFile();
    }
    // Overwrites the copy made by init. Checking the byte count catches a short write before the
    // server is started.
    void writeDocument(const QByteArray &text)
    {
        QFile f(m_doc);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(text), text.size());
    }
    // Linear search by id over chart members only; pool members are not searched. An unknown id
    // yields a default-constructed member, so the following comparisons fail.
    OrgMember member(const OrgFile &doc, std::string_view id)
    {
        for (const auto &m : doc.data.members)
            if (m.idView() == id)
                return m;
        return {};
    }

private Q_SLOTS:
    // Runs before each test function. The old copy is removed first because QFile::copy does not
    // overwrite an existing file. The owner-only permissions set here are what
    // addMemberFollowsInsertRules expects the server to keep.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_doc = m_dir.filePath(QStringLiteral("chart.org"));
        QFile::remove(m_doc);
        QVERIFY(QFile::copy(QStringLiteral(TAVELO_TEST_DATA "/mcp/sample.org"), m_doc));
        QFile::setPermissions(m_doc, QFile::ReadOwner | QFile::WriteOwner);
    }

    // Each row pairs a requested protocol version with the version the server must agree on. It
    // also says whether each tool entry carries a title key and an annotations key in that
    // version.
    void negotiatesLegacyVersions_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("agreed");
        QTest::addColumn<bool>("titles");
        QTest::addColumn<bool>("annotations");
        QTest::newRow("2024-11-05")
            << QStringLiteral("2024-11-05") << QStringLiteral("2024-11-05") << false << false;
        QTest::newRow("2025-03-26")
            << QStringLiteral("2025-03-26") << QStringLiteral("2025-03-26") << false << true;
        QTest::newRow("2025-06-18")
            << QStringLiteral("2025-06-18") << QStringLiteral("2025-06-18") << true << true;
        QTest::newRow("2025-11-25")
            << QStringLiteral("2025-11-25") << QStringLiteral("2025-11-25") << true << true;
        // The handshake belongs to the older era: a newer or unknown request gets our newest.
        QTest::newRow("2026-07-28")
            << QStringLiteral("2026-07-28") << QStringLiteral("2025-11-25") << true << true;
        QTest::newRow("unknown") << QStringLiteral("1999-01-01") << QStringLiteral("2025-11-25")
                                 << true << true;
    }
    // initialize is sent by hand, not through Server::initialize, so the requested version can
    // vary per row.
    void negotiatesLegacyVersions()
    {
        QFETCH(QString, requested);
        QFETCH(QString, agreed);
        QFETCH(bool, titles);
        QFETCH(bool, annotations);
        Server server(m_doc);
        const auto reply = server.request(
            "initialize", bj::object{{"protocolVersion", requested.toStdString()},
                                     {"capabilities", bj::object()},
                                     {"clientInfo", bj::object{{"name", "t"}, {"version", "1"}}}});
        const auto &result = reply.at("result").as_object();
        QCOMPARE(str(result.at("protocolVersion")), agreed);
        QCOMPARE(str(result.at("serverInfo").at("name")), QStringLiteral("tavelo"));
        QCOMPARE(str(result.at("serverInfo").at("version")), QStringLiteral("0.1.0-beta.9"));
        QVERIFY(result.at("capabilities").as_object().contains("tools"));
        // resultType belongs only to the stateless revision. Its absence shows that the reply
        // follows the negotiated older format.
        QVERIFY(!result.contains("resultType"));
        // The notification gets no reply: the next line answers the next request.
        server.sendRaw(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
        // The explicit id 42 checks that the id is echoed unchanged rather than taken from the
        // test's counter.
        const auto list = server.request("tools/list", {}, 42);
        QCOMPARE(list.at("id").as_int64(), 42);
        const auto &tools = list.at("result").at("tools").as_array();
        QStringList names;
        for (const auto &t : tools) {
            names << str(t.at("name"));
            QCOMPARE(t.as_object().contains("title"), titles);
            QCOMPARE(t.as_object().contains("annotations"), annotations);
            QCOMPARE(str(t.at("inputSchema").at("type")), QStringLiteral("object"));
            // Every tool must declare an object input schema and a description longer than 80
            // characters.
            QVERIFY(t.at("description").as_string().size() > 80);
        }
        // Comparing the joined string checks both the exact set of eight tools and their listing
        // order.
        QCOMPARE(names.join(QLatin1Char(',')),
                 QStringLiteral("org_get_tree,org_get_members,org_add_member,org_update_member,"
                                "org_delete_member,org_move_member,org_rename,org_search"));
        QVERIFY(!list.at("result").as_object().contains("resultType"));
    }

    void speaksStatelessRevision()
    {
        // No initialize is sent. Every request carries the protocol version and client
        // capabilities in params._meta, under the namespaced keys.
        Server server(m_doc);
        const bj::object meta{{"io.modelcontextprotocol/protocolVersion", "2026-07-28"},
                              {"io.modelcontextprotocol/clientCapabilities", bj::object()}};
        // No handshake: discovery first, then requests carrying their version.
        const auto discover = server.request("server/discover", bj::object{{"_meta", meta}});
        const auto &d = discover.at("result").as_object();
        QCOMPARE(str(d.at("resultType")), QStringLiteral("complete"));
        QCOMPARE(str(d.at("supportedVersions").at(0)), QStringLiteral("2026-07-28"));
        // Five revisions are listed, with the stateless one first. The refusal further down must
        // offer the same five.
        QCOMPARE(d.at("supportedVersions").as_array().size(), 5u);
        QCOMPARE(str(d.at("serverInfo").at("name")), QStringLiteral("tavelo"));
        QVERIFY(d.at("capabilities").as_object().contains("tools"));
        // ttlMs and cacheScope must be present, but their values are not pinned by this test.
        QVERIFY(d.at("ttlMs").is_number());
        QVERIFY(d.contains("cacheScope"));

        const auto list = server.request("tools/list", bj::object{{"_meta", meta}});
        const auto &l = list.at("result").as_object();
        QCOMPARE(str(l.at("resultType")), QStringLiteral("complete"));
        QCOMPARE(l.at("tools").as_array().size(), 8u);
        QVERIFY(l.contains("ttlMs"));

        // A mutating tool works without any handshake. The rename is checked on disk, not only in
        // the reply.
        const auto call = server.request("tools/call",
                                         bj::object{{"_meta", meta},
                                                    {"name", "org_rename"},
                                                    {"arguments", bj::object{{"name", "新会社"}}}});
        QCOMPARE(str(call.at("result").at("resultType")), QStringLiteral("complete"));
        QCOMPARE(call.at("result").at("isError").as_bool(), false);
        QCOMPARE(document().data.organizationName, QStringLiteral("新会社"));

        // A revision the server does not speak is refused with the list to retry with.
        bj::object future = meta;
        future["io.modelcontextprotocol/protocolVersion"] = "2099-01-01";
        const auto refused = server.request("tools/list", bj::object{{"_meta", future}});
        // The refusal is a JSON-RPC error, not a tool result. Its data.supported array lets the
        // client pick a version and retry.
        QCOMPARE(refused.at("error").at("code").as_int64(), -32022);
        QVERIFY(refused.at("error").at("data").at("supported").as_array().size() == 5);

        // A probe without _meta is answered too; that is how clients tell the eras apart.
        const auto probe = server.request("server/discover");
        QVERIFY(probe.contains("result"));
    }

    // The code column uses the standard JSON-RPC values: -32700 parse error, -32600 invalid
    // request, -32601 method not found, -32602 invalid params. nullId is true only in the two rows
    // where no id can be read, because the line is not JSON or not an object. Every other row must
    // echo id 1.
    void jsonRpcErrors_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("nullId");
        QTest::newRow("malformed")
            << QByteArray(R"({"jsonrpc":"2.0","id":1,"method":)") << -32700 << true;
        QTest::newRow("not an object") << QByteArray("17") << -32600 << true;
        // The id is still echoed even though the jsonrpc member is missing.
        QTest::newRow("no jsonrpc") << QByteArray(R"({"id":1,"method":"ping"})") << -32600 << false;
        QTest::newRow("method not text")
            << QByteArray(R"({"jsonrpc":"2.0","id":1,"method":5})") << -32600 << false;
        QTest::newRow("unknown method")
            << QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})") << -32601
            << false;
        QTest::newRow("params not object")
            << QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":[1]})")
            << -32602 << false;
        // An unknown tool name is invalid params of tools/call, not method-not-found.
        QTest::newRow("unknown tool") << QByteArray(
            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"rm_rf"}})")
                                      << -32602 << false;
        QTest::newRow("tool name missing")
            << QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{}})") << -32602
            << false;
        QTest::newRow("arguments not object") << QByteArray(
            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"org_get_tree","arguments":"x"}})")
                                              << -32602 << false;
        // protocolVersion is required in initialize, so an empty params object is refused.
        QTest::newRow("initialize without version")
            << QByteArray(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})") << -32602
            << false;
    }
    // Each row runs on a fresh server after a full handshake, so the bad line arrives in the
    // normal request phase.
    void jsonRpcErrors()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, code);
        QFETCH(bool, nullId);
        Server server(m_doc);
        server.initialize();
        // sendRaw is used because several rows are not requests that request() could build.
        server.sendRaw(line);
        const auto reply = server.receive();
        // Every row must produce an error object with the row's code, never a result.
        QCOMPARE(int(reply.at("error").at("code").as_int64()), code);
        if (nullId)
            QVERIFY(reply.at("id").is_null());
        else
            QCOMPARE(reply.at("id").as_int64(), 1);
        // The server carries on.
        QVERIFY(server.request("ping").contains("result"));
    }

    // The sample's original bytes are kept to prove the file really changed. Member ids are used
    // below to check order shifts among siblings.
    void addMemberFollowsInsertRules()
    {
        const QByteArray before = readAll(m_doc);
        Server server(m_doc);
        server.initialize();
        // Children of 営業部 have orders 0 and 2: a new last child takes 2 and pushes the old
        // one to 3.
        auto [err1, text1]
            = server.call("org_add_member", {{"name", "新人 A"}, {"parent", "営業部"}});
        QVERIFY2(!err1, qPrintable(text1));
        auto doc = document();
        // The sample holds seven chart members, so one addition makes eight. back() is the new
        // member because additions are appended.
        QCOMPARE(doc.data.members.size(), 8u);
        const auto a = doc.data.members.back();
        QCOMPARE(a.order(), 2.0);
        QCOMPARE(a.parentId(), std::optional<QString>(QStringLiteral("d-sales")));
        QCOMPARE(a.status(), QStringLiteral("active"));
        QVERIFY(text1.contains(a.id()));
        // Inserting as last child took the old last order 2. The member that held it moves up to
        // 3, and the first child is untouched.
        QCOMPARE(member(doc, "p-suzuki").order(), 3.0);
        QCOMPARE(member(doc, "p-tanaka").order(), 0.0);

        // Before the first sibling: takes its order, everyone after shifts.
        auto [err2, text2]
            = server.call("org_add_member", {{"name", "新人 B"},
                                             {"before", "p-tanaka"},
                                             {"title", "  課長  "},
                                             {"email", ""},
                                             {"skills", bj::array{"営業", "営業", " "}}});
        QVERIFY2(!err2, qPrintable(text2));
        doc = document();
        const auto b = doc.data.members.back();
        // Inserting before p-tanaka at order 0 gives the new member 0 and shifts every later
        // sibling by one: p-tanaka 0 to 1, and p-suzuki 3 to 4. Orders stay distinct.
        QCOMPARE(b.order(), 0.0);
        // Text arguments are trimmed, and an empty email leaves the field out entirely. Skills
        // lose duplicates and blank entries, so three inputs collapse to one.
        QCOMPARE(b.title(), QStringLiteral("課長"));
        QVERIFY(!b.has("email"));
        QCOMPARE(b.skills(), QStringList{QStringLiteral("営業")});
        QCOMPARE(member(doc, "p-tanaka").order(), 1.0);
        QCOMPARE(member(doc, "p-suzuki").order(), 4.0);

        // After a top-level department, as a department.
        auto [err3, text3] = server.call(
            "org_add_member", {{"name", "人事部"}, {"type", "department"}, {"after", "営業部"}});
        QVERIFY2(!err3, qPrintable(text3));
        doc = document();
        // The department placed after d-sales takes the next order, 1, and d-dev moves from 1 to
        // 2. Departments get no status field.
        QCOMPARE(doc.data.members.back().order(), 1.0);
        QVERIFY(!doc.data.members.back().has("status"));
        QCOMPARE(member(doc, "d-dev").order(), 2.0);

        // Everything else of the file survives: versions, pool, level names, unknown fields.
        QCOMPARE(doc.versions.size(), 1u);
        QCOMPARE(doc.versions.front().name(), QStringLiteral("公開版"));
        QCOMPARE(doc.data.poolMembers.size(), 1u);
        QCOMPARE(doc.data.direction(), QStringLiteral("TB"));
        QCOMPARE(doc.data.levelName(0), std::optional<QString>(QStringLiteral("本部")));
        QVERIFY(doc.data.otherFields.contains("futureBodyField"));
        QVERIFY(member(doc, "p-tanaka").has("customField"));
        QVERIFY(readAll(m_doc) != before);
        // The written file must begin with version and then appVersion, in this two-space layout.
        // This shows that key order and pretty printing are preserved.
        QVERIFY(readAll(m_doc).startsWith("{\n  \"version\": 1,\n  \"appVersion\": \"1.0.0\""));
        // Written in place through a rename: no temporary files left, owner-only mode kept.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("chart.org")});
        // Group and other read bits must stay cleared after the replacement. A new file created
        // with default permissions would fail this check.
        QCOMPARE(QFile::permissions(m_doc) & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
    }

    // Each row names a tool, gives its arguments as JSON text, and gives a fragment the error text
    // must contain. Every row must fail and leave the file untouched.
    void refusals_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QString>("expected");
        // Two members share this name, so the refusal must mention the candidate id p-sato2
        // instead of silently picking one.
        QTest::newRow("ambiguous name")
            << QStringLiteral("org_update_member")
            << QByteArray(R"({"member":"佐藤 次郎","title":"x"})") << QStringLiteral("p-sato2");
        QTest::newRow("unknown member")
            << QStringLiteral("org_delete_member") << QByteArray(R"({"member":"存在しない人"})")
            << QStringLiteral("No member");
        QTest::newRow("empty name") << QStringLiteral("org_add_member")
                                    << QByteArray(R"({"name":"  "})") << QStringLiteral("empty");
        QTest::newRow("missing name") << QStringLiteral("org_add_member") << QByteArray(R"({})")
                                      << QStringLiteral("required");
        QTest::newRow("person field on department")
            << QStringLiteral("org_add_member")
            << QByteArray(R"({"name":"x","type":"department","status":"active"})")
            << QStringLiteral("persons only");
        QTest::newRow("bad status")
            << QStringLiteral("org_update_member")
            << QByteArray(R"({"member":"p-tanaka","status":"fired"})") << QStringLiteral("status");
        QTest::newRow("assistant not a flag")
            << QStringLiteral("org_update_member")
            << QByteArray(R"({"member":"p-tanaka","assistant":"yes"})")
            << QStringLiteral("true or false");
        // A member cannot list itself as a secondary manager.
        QTest::newRow("own dotted-line manager")
            << QStringLiteral("org_update_member")
            << QByteArray(R"({"member":"p-tanaka","dottedLineIds":["p-tanaka"]})")
            << QStringLiteral("own dotted-line");
        QTest::newRow("unknown dotted-line manager")
            << QStringLiteral("org_update_member")
            << QByteArray(R"({"member":"p-tanaka","dottedLineIds":["存在しない人"]})")
            << QStringLiteral("No member");
        QTest::newRow("department as assistant")
            << QStringLiteral("org_add_member")
            << QByteArray(R"({"name":"x","type":"department","assistant":true})")
            << QStringLiteral("persons only");
        QTest::newRow("bad date") << QStringLiteral("org_update_member")
                                  << QByteArray(R"({"member":"p-tanaka","joinedAt":"2026-02-30"})")
                                  << QStringLiteral("YYYY-MM-DD");
        // parentId is not an accepted argument of org_update_member; reparenting goes through
        // org_move_member.
        QTest::newRow("unknown argument")
            << QStringLiteral("org_update_member")
            << QByteArray(R"({"member":"p-tanaka","parentId":"d-dev"})")
            << QStringLiteral("Unknown argument");
        QTest::newRow("nothing to change")
            << QStringLiteral("org_update_member") << QByteArray(R"({"member":"p-tanaka"})")
            << QStringLiteral("Nothing");
        // Only a child of the department can head it, and p-sato is not a direct child of d-sales.
        QTest::newRow("head not a child")
            << QStringLiteral("org_update_member")
            << QByteArray(R"({"member":"営業部","headIds":["p-sato"]})")
            << QStringLiteral("cannot be a head");
        QTest::newRow("move under descendant")
            << QStringLiteral("org_move_member")
            << QByteArray(R"({"member":"開発部","newParent":"Webチーム"})")
            << QStringLiteral("descendant");
        QTest::newRow("move under itself")
            << QStringLiteral("org_move_member")
            << QByteArray(R"({"member":"d-dev","newParent":"d-dev"})") << QStringLiteral("itself");
        // p-tanaka is the first of its siblings, so there is nothing above it to swap with.
        QTest::newRow("first cannot go up")
            << QStringLiteral("org_move_member")
            << QByteArray(R"({"member":"p-tanaka","direction":"up"})") << QStringLiteral("above");
        // newParent set to null still counts as given. Together with direction, that makes two
        // kinds of move in one call.
        QTest::newRow("both move kinds")
            << QStringLiteral("org_move_member")
            << QByteArray(R"({"member":"p-tanaka","direction":"up","newParent":null})")
            << QStringLiteral("exactly one");
        QTest::newRow("sibling under other parent")
            << QStringLiteral("org_add_member")
            << QByteArray(R"({"name":"x","parent":"開発部","before":"p-tanaka"})")
            << QStringLiteral("not a child");
        QTest::newRow("empty organisation name")
            << QStringLiteral("org_rename") << QByteArray(R"({"name":""})")
            << QStringLiteral("empty");
        QTest::newRow("empty query") << QStringLiteral("org_search")
                                     << QByteArray(R"({"query":"   "})") << QStringLiteral("word");
        // Numbers outside the integer range are refused before any conversion.
        QTest::newRow("huge depth")
            << QStringLiteral("org_get_tree") << QByteArray(R"({"maxDepth":1e300})")
            << QStringLiteral("between");
        QTest::newRow("huge negative limit")
            << QStringLiteral("org_search") << QByteArray(R"({"query":"a","limit":-1e300})")
            << QStringLiteral("between");
        QTest::newRow("unsigned depth")
            << QStringLiteral("org_get_tree") << QByteArray(R"({"maxDepth":18446744073709551615})")
            << QStringLiteral("between");
        // A fraction inside the range gets its own message, distinct from the range refusal.
        QTest::newRow("fractional depth")
            << QStringLiteral("org_get_tree") << QByteArray(R"({"maxDepth":1.5})")
            << QStringLiteral("whole number");
        // The query holds 33 words: a to z is 26, plus aa to gg is 7. That is one more than the
        // allowed 32.
        QTest::newRow("too many words")
            << QStringLiteral("org_search")
            << QByteArray(
                   R"({"query":"a b c d e f g h i j k l m n o p q r s t u v w x y z aa bb cc dd ee ff gg"})")
            << QStringLiteral("at most 32");
    }
    // Reading the bytes before the server starts, and comparing after, shows that a refused call
    // writes nothing at all, not even identical content.
    void refusals()
    {
        QFETCH(QString, tool);
        QFETCH(QByteArray, arguments);
        QFETCH(QString, expected);
        const QByteArray before = readAll(m_doc);
        Server server(m_doc);
        server.initialize();
        // The row's argument text is parsed here into the object that call() sends.
        auto [isError, text] = server.call(tool.toStdString(), parse(arguments).as_object());
        QVERIFY2(isError, qPrintable(text));
        QVERIFY2(text.contains(expected), qPrintable(text));
        QCOMPARE(readAll(m_doc), before);
    }

    void editsFollowTreeRules()
    {
        Server server(m_doc);
        server.initialize();
        // Deleting a head drops it from the department's heads; the last one removes the field.
        QVERIFY(!server.call("org_delete_member", {{"member", "p-tanaka"}}).first);
        QCOMPARE(member(document(), "d-sales").headIds(), QStringList{QStringLiteral("p-suzuki")});
        QVERIFY(!server.call("org_delete_member", {{"member", "鈴木 花子"}}).first);
        QVERIFY(!member(document(), "d-sales").has("headIds"));

        // A branch goes as a whole.
        auto [err, text] = server.call("org_delete_member", {{"member", "開発部"}});
        QVERIFY2(!err, qPrintable(text));
        // 開発部 has three members below it, so the branch removes four. Seven members minus
        // p-tanaka, p-suzuki and these four leaves one.
        QVERIFY2(text.contains(QStringLiteral("3 members below")), qPrintable(text));
        auto doc = document();
        QCOMPARE(doc.data.members.size(), 1u);

        // A pool entry can be deleted from the pool.
        QVERIFY(!server.call("org_delete_member", {{"member", "山田 一郎"}}).first);
        // Deletion by name also finds pool members, which member() does not search.
        QCOMPARE(document().data.poolMembers.size(), 0u);
    }

    void moveAndUpdate()
    {
        Server server(m_doc);
        server.initialize();
        // Reparenting keeps the order value; the branch moves with it.
        QVERIFY(!server.call("org_move_member", {{"member", "Webチーム"}, {"newParent", nullptr}})
                     .first);
        // newParent null moves Webチーム to the top level. Its order stays 0, and p-sato keeps Webチーム
        // as parent, so the branch moves whole.
        auto doc = document();
        QVERIFY(!member(doc, "d-dev-web").hasParent());
        QCOMPARE(member(doc, "d-dev-web").order(), 0.0);
        QCOMPARE(member(doc, "p-sato").parentId(),
                 std::optional<QString>(QStringLiteral("d-dev-web")));

        // Swap with the next sibling.
        QVERIFY(
            !server.call("org_move_member", {{"member", "p-tanaka"}, {"direction", "down"}}).first);
        doc = document();
        // A move down exchanges order values with the next sibling: p-tanaka's 0 and p-suzuki's 2
        // become 2 and 0.
        QCOMPARE(member(doc, "p-tanaka").order(), 2.0);
        QCOMPARE(member(doc, "p-suzuki").order(), 0.0);

        // Updates change only the named fields and keep unknown ones.
        auto [err, text] = server.call("org_update_member", {{"member", "p-tanaka"},
                                                             {"title", "本部長"},
                                                             {"reading", " たなか たろう "},
                                                             {"skills", nullptr},
                                                             {"employmentType", "full_time"},
                                                             {"joinedAt", "2020-04-01"}});
        QVERIFY2(!err, qPrintable(text));
        // Only the named fields change. The reading is stored trimmed, and skills set to null
        // removes the key.
        doc = document();
        const auto t = member(doc, "p-tanaka");
        QCOMPARE(t.title(), QStringLiteral("本部長"));
        QCOMPARE(memberReading(t), QStringLiteral("たなか たろう"));
        QVERIFY(!t.has("skills"));
        // The reading is found by how it sounds, written in any of the usual ways.
        for (const char *query : {"タナカ", "ﾀﾅｶ", "tanaka taroh", "たなか"}) {
            auto [searchErr, found] = server.call("org_search", {{"query", query}});
            QVERIFY(!searchErr);
            const auto r = parse(found.toUtf8()).as_object();
            QCOMPARE(r.at("count").as_int64(), 1);
            QCOMPARE(str(r.at("results").at(0).at("id")), QStringLiteral("p-tanaka"));
            QCOMPARE(str(r.at("results").at(0).at("matchedFields").at(0)),
                     QStringLiteral("reading"));
        }
        QVERIFY(t.has("customField"));
        QCOMPARE(t.employmentType(), QStringLiteral("full_time"));
        // The update must refresh updatedAt rather than keep the sample's value.
        QVERIFY(t.updatedAt() != QStringLiteral("2026-01-01T00:00:00.000Z"));

        // The assistant mark: set as true, removed by false.
        QVERIFY(
            !server.call("org_update_member", {{"member", "p-tanaka"}, {"assistant", true}}).first);
        // true stores the mark, while false removes the key rather than storing false.
        QVERIFY(member(document(), "p-tanaka").isAssistant());
        QVERIFY(!server.call("org_update_member", {{"member", "p-tanaka"}, {"assistant", false}})
                     .first);
        QVERIFY(!member(document(), "p-tanaka").has("assistant"));

        // Secondary managers by name or id, kept as ids, each once; an empty list removes them.
        QVERIFY(!server
                     .call("org_update_member", {{"member", "p-tanaka"},
                                                 {"dottedLineIds", bj::array{"営業部", "d-sales"}}})
                     .first);
        // The department is given once by name and once by id. Both resolve to d-sales, and the
        // stored list keeps it once.
        QCOMPARE(member(document(), "p-tanaka").dottedLineIds(),
                 QStringList{QStringLiteral("d-sales")});
        QVERIFY(!server
                     .call("org_update_member",
                           {{"member", "p-tanaka"}, {"dottedLineIds", bj::array{}}})
                     .first);
        QVERIFY(!member(document(), "p-tanaka").has("dottedLineIds"));

        QVERIFY(!server
                     .call("org_update_member",
                           {{"member", "営業部"}, {"headIds", bj::array{"鈴木 花子"}}})
                     .first);
        // A head given by name is stored as its id.
        QCOMPARE(member(document(), "d-sales").headIds(), QStringList{QStringLiteral("p-suzuki")});
        // Renaming p-sato2 removes its clash with p-sato's name. The update by that name, refused
        // as ambiguous in refusals, now reaches p-sato.
        QVERIFY(!server.call("org_update_member", {{"member", "p-sato2"}, {"name", "佐藤 三郎"}})
                     .first);
        QVERIFY(
            !server.call("org_update_member", {{"member", "佐藤 次郎"}, {"note", "頼れる"}}).first);
        QCOMPARE(member(document(), "p-sato").note(), QStringLiteral("頼れる"));
    }

    // A person made a department loses the person-only fields and leaves the head list of
    // the department above; a department made a person loses its own heads.
    void typeChangeLeavesAConsistentMember()
    {
        Server server(m_doc);
        server.initialize();
        auto [err, text]
            = server.call("org_update_member", {{"member", "p-tanaka"}, {"type", "department"}});
        QVERIFY2(!err, qPrintable(text));
        auto doc = document();
        const auto t = member(doc, "p-tanaka");
        QVERIFY(t.isDepartment());
        // Every person-only field must be gone after the change, while unknown fields such as
        // customField survive.
        for (const char *key : {"status", "teamTags", "employmentType", "joinedAt"})
            QVERIFY2(!t.has(key), key);
        QVERIFY(t.has("customField"));
        // p-tanaka was a head of d-sales; as a department it leaves that list, so only p-suzuki
        // remains.
        QCOMPARE(member(doc, "d-sales").headIds(), QStringList{QStringLiteral("p-suzuki")});

        auto [err2, text2]
            = server.call("org_update_member", {{"member", "d-sales"}, {"type", "person"}});
        QVERIFY2(!err2, qPrintable(text2));
        doc = document();
        QVERIFY(member(doc, "d-sales").isPerson());
        // The former department's heads list is dropped rather than carried over to a person.
        QVERIFY(!member(doc, "d-sales").has("headIds"));
    }

    void readsAndSearches()
    {
        Server server(m_doc);
        server.initialize();
        auto [err, tree] = server.call("org_get_tree");
        QVERIFY(!err);
        // Without arguments the tree starts with the organisation name.
        QVERIFY(tree.contains(QStringLiteral("スタートアップ株式会社")));
        // Children in display order, nested by indentation, heads marked.
        QVERIFY(tree.contains(
            QStringLiteral("- 営業部 [department] id=d-sales\n  - 田中 太郎 [person] id=p-tanaka "
                           "title=部長 ★head\n  - 鈴木 花子 [person] id=p-suzuki title=主任 "
                           "status=leave_of_absence ★head\n- 開発部")));
        // Four spaces of indent: p-sato sits two levels down, under 開発部 and then Webチーム.
        QVERIFY(tree.contains(QStringLiteral("    - 佐藤 次郎 [person] id=p-sato")));
        QVERIFY(tree.contains(QStringLiteral("Unassigned pool:\n- 山田 一郎")));
        // With a root and a depth limit, only that branch is shown. Members deeper than the limit
        // are counted instead of listed.
        auto [err2, branch] = server.call("org_get_tree", {{"root", "開発部"}, {"maxDepth", 1}});
        QVERIFY(!err2);
        QVERIFY(!branch.contains(QStringLiteral("営業部")));
        QVERIFY2(branch.contains(QStringLiteral("1 more below")), qPrintable(branch));

        auto [err3, members] = server.call(
            "org_get_members", {{"members", bj::array{"p-tanaka"}}, {"includePool", true}});
        QVERIFY(!err3);
        const auto m = parse(members.toUtf8()).as_object();
        // The path lists ancestors only, not the member itself, so a direct child of d-sales shows
        // just that department.
        QCOMPARE(str(m.at("members").at(0).at("path")), QStringLiteral("営業部"));
        // record is the member as stored, unknown fields included. includePool adds the pool as
        // its own array.
        QVERIFY(m.at("members").at(0).at("record").as_object().contains("customField"));
        QCOMPARE(m.at("pool").as_array().size(), 1u);

        // Full-width text matches half-width queries, case-insensitively; every word must match.
        auto [err4, found] = server.call("org_search", {{"query", "typescript 佐藤"}});
        QVERIFY(!err4);
        auto r = parse(found.toUtf8()).as_object();
        QCOMPARE(r.at("count").as_int64(), 1);
        QCOMPARE(str(r.at("results").at(0).at("id")), QStringLiteral("p-sato"));
        // The path joins ancestor names with " > ", from the top down.
        QCOMPARE(str(r.at("results").at(0).at("path")), QStringLiteral("開発部 > Webチーム"));
        // Pool members are searched only when includePool is set.
        auto [err5, pool] = server.call("org_search", {{"query", "経理"}, {"includePool", true}});
        QVERIFY(!err5);
        QCOMPARE(parse(pool.toUtf8()).at("count").as_int64(), 1);
    }

    void badDocumentIsAToolError_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        // Empty content means the file is removed and not recreated, so the server finds no
        // document.
        QTest::newRow("missing") << QByteArray() << QStringLiteral("does not exist");
        QTest::newRow("not JSON") << QByteArray("{not json") << QStringLiteral("refused");
        QTest::newRow("wrong shape") << QByteArray(R"({"version":2})") << QStringLiteral("refused");
    }
    void badDocumentIsAToolError()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QFile::remove(m_doc);
        if (!content.isEmpty()) {
            QFile f(m_doc);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        Server server(m_doc);
        server.initialize();
        // An edit is used because it must read the document first. The failure must come back as
        // error text containing the expected fragment.
        auto [isError, text] = server.call("org_add_member", {{"name", "x"}});
        QVERIFY(isError);
        QVERIFY2(text.contains(expected), qPrintable(text));
        // The failed edit must not create a missing document, nor delete a broken one.
        QCOMPARE(QFile::exists(m_doc), !content.isEmpty());
        // The server keeps answering after the document error.
        QVERIFY(server.request("ping").contains("result"));
    }

    // The server reads the document in 1 MiB pieces; a long name whose character the mark
    // cuts comes back whole, and an edit writes it back unchanged.
    void aPieceBoundaryInsideACharacterLosesNothing()
    {
        writeDocument(test::straddlingDocument());
        const QString name = QString::fromUtf8(test::longJapaneseName());
        Server server(m_doc);
        server.initialize();
        auto [err, members] = server.call("org_get_members", {{"members", bj::array{"b"}}});
        QVERIFY2(!err, qPrintable(members));
        // The record must come back with the long name intact, equal to the name read from the
        // test helper.
        QCOMPARE(str(parse(members.toUtf8()).at("members").at(0).at("record").at("name")), name);
        QVERIFY(!server.call("org_rename", {{"name", "改名"}}).first);
        const OrgFile saved = document();
        QCOMPARE(saved.data.organizationName, QStringLiteral("改名"));
        // After an unrelated edit rewrites the file, the long name must still round-trip
        // unchanged.
        QCOMPARE(member(saved, "b").name(), name);
    }

    // Whoever can read the document can hold its lock: an edit waits a few seconds, then
    // says the file is in use, and the server goes on answering. A document the user made
    // read-only is not replaced.
    void editsNeverWaitForEverNorReplaceReadOnlyFiles()
    {
        Server server(m_doc);
        server.initialize();
        const QByteArray before = readAll(m_doc);
        // The descriptor is opened read-only, yet it can still take an exclusive flock, which is
        // the case the comment above describes. O_CLOEXEC keeps the descriptor out of child
        // processes.
        const int other = ::open(QFile::encodeName(m_doc).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(other >= 0);
        QCOMPARE(::flock(other, LOCK_EX), 0);
        // The call must come back while the lock is still held. A server that waited for the lock
        // indefinitely would leave receive to time out after 10 s.
        auto [busy, busyText] = server.call("org_rename", {{"name", "待たない"}});
        ::close(other);
        QVERIFY(busy);
        QVERIFY2(busyText.contains(QStringLiteral("in use by another program")),
                 qPrintable(busyText));
        // The busy refusal must not have written anything.
        QCOMPARE(readAll(m_doc), before);

        // Write permission is removed from the file while the folder stays writable. A rename
        // would still succeed, so the refusal must come from the server's own check.
        QVERIFY(
            QFile::setPermissions(m_doc, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        auto [readOnly, readOnlyText] = server.call("org_rename", {{"name", "変えない"}});
        // Permissions are restored right after the call so that the final rename can succeed, even
        // if a check between them fails.
        QFile::setPermissions(m_doc, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(readOnly);
        QVERIFY2(readOnlyText.contains(QStringLiteral("read-only")), qPrintable(readOnlyText));
        QCOMPARE(readAll(m_doc), before);
        // A successful rename at the end shows the lock and the refusal left no state behind in
        // the server.
        QVERIFY(!server.call("org_rename", {{"name", "変える"}}).first);
    }

    void picksUpOutsideChanges()
    {
        Server server(m_doc);
        server.initialize();
        QVERIFY(!server.call("org_rename", {{"name", "一回目"}}).first);
        // Someone saves the file in between: the next call reads it fresh.
        QFile::remove(m_doc);
        // Removing and copying gives a new file with the sample content. The tree must show the
        // sample's name, not the name the server just wrote.
        QVERIFY(QFile::copy(QStringLiteral(TAVELO_TEST_DATA "/mcp/sample.org"), m_doc));
        QFile::setPermissions(m_doc, QFile::ReadOwner | QFile::WriteOwner);
        auto [err, tree] = server.call("org_get_tree");
        QVERIFY(!err);
        QVERIFY(tree.contains(QStringLiteral("スタートアップ株式会社")));
    }

    void concurrentServersKeepEveryAddition()
    {
        // Two servers on one file, each sent all its requests at once: every addition that a
        // server confirms must be in the file at the end.
        constexpr int kEach = 60;
        Server first(m_doc);
        Server second(m_doc);
        first.initialize();
        second.initialize();
        // All 60 messages are put into one buffer and written at once. The two servers then
        // process their queues at the same time.
        auto send = [](Server &server, const char *prefix) {
            QByteArray batch;
            for (int i = 0; i < kEach; ++i) {
                // Ids start at 1000 so that id minus 1000 recovers i. Each confirmed name is
                // rebuilt from the reply alone.
                bj::object msg{
                    {"jsonrpc", "2.0"},
                    {"id", 1000 + i},
                    {"method", "tools/call"},
                    {"params",
                     bj::object{{"name", "org_add_member"},
                                {"arguments", bj::object{{"name", QStringLiteral("%1-%2")
                                                                      .arg(QLatin1String(prefix))
                                                                      .arg(i)
                                                                      .toStdString()}}}}}};
                batch += QByteArray::fromStdString(json::compact(msg)) + '\n';
            }
            server.process().write(batch);
        };
        send(first, "first");
        send(second, "second");
        QStringList confirmed;
        // All replies of the first server are read before those of the second. Each server answers
        // its own pipe in the order it was sent.
        for (auto [server, prefix] : {std::pair{&first, "first"}, std::pair{&second, "second"}}) {
            for (int i = 0; i < kEach; ++i) {
                const auto reply = server->receive();
                QVERIFY(reply.contains("result"));
                const auto &result = reply.at("result").as_object();
                if (!result.at("isError").as_bool())
                    confirmed << QStringLiteral("%1-%2")
                                     .arg(QLatin1String(prefix))
                                     .arg(reply.at("id").as_int64() - 1000);
            }
        }
        // All 120 additions must have succeeded, so a busy refusal fails the test here, before the
        // loss check.
        QCOMPARE(confirmed.size(), 2 * kEach);
        QSet<QString> names;
        // Names are gathered from the final file only. A name confirmed in a reply but overwritten
        // by the other server's save would be missing here.
        for (const auto &m : document().data.members)
            names.insert(m.name());
        for (const QString &name : confirmed)
            QVERIFY2(names.contains(name),
                     qPrintable(name + QStringLiteral(" was confirmed but lost")));
        // No temporary files or locks are left beside the document.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("chart.org")});
    }

    void addAfterTheLargestOrder()
    {
        // A's order is the largest signed 64-bit value, and B's order is the largest unsigned
        // 64-bit value.
        writeDocument(R"({"version":1,"organizationName":"O","members":[
            {"id":"a","parentId":null,"order":9223372036854775807,"type":"person","name":"A"},
            {"id":"b","parentId":null,"order":18446744073709551615,"type":"person","name":"B"}]})");
        Server server(m_doc);
        server.initialize();
        auto [err, text] = server.call("org_add_member", {{"name", "C"}, {"after", "a"}});
        QVERIFY2(!err, qPrintable(text));
        QCOMPARE(document().data.members.size(), size_t(3));
        // The new member is shown right after A, not before every other member.
        const QString tree = server.call("org_get_tree").second;
        // indexOf gives -1 for a missing line, which fails the first part of the check.
        const qsizetype a = tree.indexOf(QStringLiteral("- A ")),
                        c = tree.indexOf(QStringLiteral("- C ")),
                        b = tree.indexOf(QStringLiteral("- B "));
        QVERIFY2(a >= 0 && a < c && c < b, qPrintable(tree));
        // No order value follows B's, so adding after B must be refused, and the member count
        // stays three.
        auto [refused, why] = server.call("org_add_member", {{"name", "D"}, {"after", "b"}});
        QVERIFY(refused);
        QVERIFY2(why.contains(QStringLiteral("Cannot add after B")), qPrintable(why));
        QCOMPARE(document().data.members.size(), size_t(3));
    }

    void treeDepthLimitCountsWhatIsBelow()
    {
        // r, a, b, c and d form a proper tree four levels deep. x and y name each other as parent,
        // so they form a loop with no root.
        writeDocument(R"({"version":1,"organizationName":"O","members":[
            {"id":"r","parentId":null,"order":0,"type":"department","name":"Root"},
            {"id":"a","parentId":"r","order":0,"type":"department","name":"A"},
            {"id":"b","parentId":"a","order":0,"type":"person","name":"B"},
            {"id":"c","parentId":"a","order":1,"type":"department","name":"C"},
            {"id":"d","parentId":"c","order":0,"type":"person","name":"D"},
            {"id":"x","parentId":"y","order":0,"type":"person","name":"X"},
            {"id":"y","parentId":"x","order":0,"type":"person","name":"Y"}]})");
        Server server(m_doc);
        server.initialize();
        auto [err, tree] = server.call("org_get_tree", {{"maxDepth", 1}});
        QVERIFY(!err);
        // With maxDepth 1, only Root and A are listed. A's descendants b, c and d are summed into
        // the "3 more below" line.
        QVERIFY2(tree.contains(QStringLiteral(
                     "- Root [department] id=r\n  - A [department] id=a\n    … 3 more below\n")),
                 qPrintable(tree));
        QVERIFY(!tree.contains(QStringLiteral("id=b")));
        // The summary counts the three hidden members and names level 2 as the first level left
        // out.
        QVERIFY(tree.contains(QStringLiteral("(3 members lie below level 2")));
        // Only the real loop is reported as one.
        const QString loops = tree.mid(tree.indexOf(QStringLiteral("loop")));
        QVERIFY2(loops.contains(QStringLiteral("id=x")) && loops.contains(QStringLiteral("id=y")),
                 qPrintable(tree));
        QVERIFY2(!loops.contains(QStringLiteral("id=d")), qPrintable(tree));
    }

    void deepChartsGiveBoundedAnswers()
    {
        // A chain 3,000 levels deep: paths name only the nearest ancestors, lines stop
        // indenting, and no answer grows with members times depth.
        constexpr int kLevels = 3000;
        // Member i names m(i-1) as parent, and member 0 has null. This gives a single chain from
        // m0 to m2999.
        QByteArray text = R"({"version":1,"organizationName":"Deep","members":[)";
        for (int i = 0; i < kLevels; ++i)
            text
                += QStringLiteral(
                       R"(%1{"id":"m%2","parentId":%3,"order":0,"type":"department","name":"Dept %2"})")
                       .arg(i ? QStringLiteral(",") : QString())
                       .arg(i)
                       .arg(i ? QStringLiteral("\"m%1\"").arg(i - 1) : QStringLiteral("null"))
                       .toUtf8();
        writeDocument(text + "]}");
        Server server(m_doc);
        server.initialize();

        auto [err, tree] = server.call("org_get_tree");
        QVERIFY(!err);
        // Lines this deep carry a level label instead of more indentation.
        QVERIFY(tree.contains(QStringLiteral("(level 3000) - Dept 2999")));
        // 150 characters per level for 3000 levels allows 450,000 characters in all.
        QVERIFY(tree.size() < 150 * kLevels); // twice as deep an indent alone would be 9 million

        auto [err2, members]
            = server.call("org_get_members", {{"members", bj::array{"m2999", "m3"}}});
        QVERIFY(!err2);
        const auto list = parse(members.toUtf8()).at("members").as_array();
        // The deep member's path keeps its eight nearest ancestors after an ellipsis. m3 has only
        // three ancestors, and its path is given in full.
        QCOMPARE(str(list.at(0).at("path")),
                 QStringLiteral("… > Dept 2991 > Dept 2992 > Dept 2993 > Dept 2994 > Dept 2995 > "
                                "Dept 2996 > Dept 2997 > Dept 2998"));
        QCOMPARE(str(list.at(1).at("path")), QStringLiteral("Dept 0 > Dept 1 > Dept 2"));

        // Everything at once: cut to a size the assistant can take, saying what is missing.
        auto [err3, all] = server.call("org_get_members");
        QVERIFY(!err3);
        // The full listing must stay under 500,000 characters. It lists more than 100 members but
        // not all 3000, and its note states the total.
        QVERIFY(all.size() < 500000);
        const auto whole = parse(all.toUtf8()).as_object();
        const auto listed = whole.at("members").as_array().size();
        QVERIFY(listed > 100 && listed < size_t(kLevels));
        QVERIFY(str(whole.at("note")).contains(QStringLiteral("of %1 members").arg(kLevels)));
    }

    void endsCleanly_data()
    {
        // 0 means no signal is sent and standard input is closed instead.
        QTest::addColumn<int>("signal");
        QTest::newRow("end of input") << 0;
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void endsCleanly()
    {
        QFETCH(int, signal);
        Server server(m_doc);
        server.initialize();
        // The signal goes straight to the child by pid. NormalExit with code 0 shows the server
        // handled the signal rather than being killed by it.
        if (signal)
            ::kill(pid_t(server.process().processId()), signal);
        else
            server.process().closeWriteChannel();
        QVERIFY(server.process().waitForFinished(5000));
        QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.process().exitCode(), 0);
    }

    void sigtermEndsARunningCall()
    {
        // One search that runs for a long while: a long query word that is nearly a match
        // everywhere in long notes (about 15 s of CPU without sanitizers on this document).
        constexpr int kMembers = 200;
        constexpr int kNoteChars = 50000;
        QByteArray text = R"({"version":1,"organizationName":"Long notes","members":[)";
        // 200 members, each with a note of 50,000 'a' characters, make the search work heavy.
        const QByteArray notes(kNoteChars, 'a');
        for (int i = 0; i < kMembers; ++i)
            text
                += QStringLiteral(
                       R"(%1{"id":"m%2","parentId":null,"order":%2,"type":"person","name":"P%2","notes":")")
                       .arg(i ? QStringLiteral(",") : QString())
                       .arg(i)
                       .toUtf8()
                   + notes + "\"}";
        text += "]}";
        writeDocument(text);

        Server server(m_doc);
        server.initialize(); // answered: the server now waits for the next line
        const qint64 pid = server.process().processId();
        // CPU time after the handshake is the baseline. Only time spent on the search counts
        // toward the threshold below.
        const qint64 idleCpu = cpuMilliseconds(pid);
        QVERIFY(idleCpu >= 0);
        // The query starts with 'b', which appears in no note, so no member can match.
        const std::string query = 'b' + std::string(5000, 'a');
        server.sendRaw(QByteArray::fromStdString(json::compact(
            bj::object{{"jsonrpc", "2.0"},
                       {"id", 7},
                       {"method", "tools/call"},
                       {"params", bj::object{{"name", "org_search"},
                                             {"arguments", bj::object{{"query", query}}}}}})));
        // The CPU measurement starts only once the request has reached the pipe.
        QVERIFY(server.process().waitForBytesWritten(5000));
        // Busy with the call: it has spent a quarter second of CPU on it and not answered yet.
        QTRY_VERIFY_WITH_TIMEOUT(cpuMilliseconds(pid) - idleCpu >= 250, 60000);
        // Nothing on standard output yet means the call is still running when the signal is sent.
        // Otherwise the test would not exercise an interruption.
        QVERIFY2(server.process().bytesAvailable() == 0,
                 "the call ended before it could be interrupted; it needs a heavier query");

        QElapsedTimer stopping;
        stopping.start();
        ::kill(pid_t(pid), SIGTERM);
        // waitForFinished and the elapsed check together bound the stop at 3 s, while the search
        // alone takes far longer.
        QVERIFY2(server.process().waitForFinished(3000), "SIGTERM did not end the running call");
        QVERIFY(stopping.elapsed() < 3000);
        QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.process().exitCode(), 0);
        // Ended, not finished: no answer was written, and the document is as it was.
        QCOMPARE(server.process().readAllStandardOutput(), QByteArray());
        // The document must equal the text written before the server started.
        QCOMPARE(readAll(m_doc), text);
        // Hidden files are included so that any leftover lock or temporary file would show up.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("chart.org")});
    }
};

// Creates a QCoreApplication, not a GUI one, and runs every private slot as a test function, with
// init before each.
QTEST_GUILESS_MAIN(TestMcpServer)
#include "tst_mcpserver.moc"
