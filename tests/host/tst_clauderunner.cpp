// The assistant runner against a stand-in `claude`: a real shell script that records what it
// was given and answers with prepared output.
#include "host/assistant/assistanttexts.h"
#include "host/assistant/chatrun.h"
#include "host/assistant/clauderunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

using namespace tavelo;

namespace {

// The script installed as claude: it records $0, each argument ended by a NUL byte, the
// --mcp-config file's content and mode while that file still exists, PATH, the working folder and
// standard input, all into the folder named by TAVELO_STUB_DIR. It then optionally waits on a
// background sleep whose pid it records, and replays prepared stdout, stderr and exit status, with
// status 0 when no exit file exists.
constexpr char kStub[] = R"SH(#!/bin/sh
d="$TAVELO_STUB_DIR"
printf '%s\n' "$0" > "$d/argv0"
: > "$d/args"
prev=""
for a in "$@"; do
  printf '%s\0' "$a" >> "$d/args"
  if [ "$prev" = "--mcp-config" ]; then cat "$a" > "$d/config"; stat -c %a "$a" > "$d/configmode"; fi
  prev="$a"
done
printf '%s' "$PATH" > "$d/path"
pwd > "$d/cwd"
cat > "$d/stdin"
if [ -f "$d/sleep" ]; then sleep 60 & echo $! > "$d/childpid"; wait; fi
if [ -f "$d/stdout" ]; then cat "$d/stdout"; fi
if [ -f "$d/stderr" ]; then cat "$d/stderr" >&2; fi
exit "$(cat "$d/exit" 2>/dev/null || echo 0)"
)SH";

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // Unlike chat tests, a missing file reads as empty here, so a missing "args" file gives no
    // arguments.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), content.size());
}

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

int modeOf(const QString &path)
{
    struct stat st;
    // lstat reports a symbolic link's own mode, not its target's; 07777 keeps the setuid, setgid
    // and sticky bits; -1 means the path does not exist.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Gone, or a zombie nobody has reaped yet: either way no longer running.
bool processGone(qint64 pid)
{
    // Signal 0 only probes; ESRCH means no such process, while any other failure such as EPERM
    // counts as still running.
    if (::kill(pid_t(pid), 0) != 0)
        return errno == ESRCH;
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    // The state letter follows ") " after the command name; lastIndexOf copes with a ')' inside
    // the name, as in "42 (a)b) Z ...", where close + 2 lands on Z.
    const int close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) == "Z";
}

} // namespace

class TestClaudeRunner : public QObject
{
    Q_OBJECT

private:
    // A home with the script in ~/.local/bin, the temporary folder given to the runner, the folder
    // where the script records, and a work folder for documents and trial shells.
    std::unique_ptr<QTemporaryDir> m_home, m_temp, m_stub, m_work;
    QString m_document;
    // The script never runs this path; it only has to appear in the configuration.
    const QString m_server = QStringLiteral("/opt/tavelo/bin/tavelo-mcp");

    QString stubDir() const { return m_stub->path(); }
    QString configPath() const
    {
        // Where the runner's configuration is expected while the temporary folder is not shared;
        // tests check that it is gone after each run.
        return m_temp->filePath(QStringLiteral("tavelo_mcp_config.json"));
    }

    void installStub(const QString &where)
    {
        QDir().mkpath(QFileInfo(where).path());
        writeFile(where, kStub);
        // Owner read, write and execute only, so the runner can start the script.
        QFile::setPermissions(where, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    ClaudeEnvironment environment() const
    {
        ClaudeEnvironment env;
        env.home = m_home->path();
        env.tempFolder = m_temp->path();
        env.mcpServer = m_server;
        // A fixed inherited PATH makes the search path the runner builds predictable in
        // searchPath().
        env.inheritedPath = QStringLiteral("/usr/bin:/bin");
        env.processEnvironment = QProcessEnvironment::systemEnvironment();
        // Tells the script where to record and where to find its prepared answer.
        env.processEnvironment.insert(QStringLiteral("TAVELO_STUB_DIR"), stubDir());
        return env;
    }

    ClaudeResult run(const ClaudeRequest &request, const ClaudeEnvironment &env)
    {
        ClaudeRunner runner(env);
        QSignalSpy spy(&runner, &ClaudeRunner::finished);
        runner.start(request);
        [&] {
            // Up to 20 seconds for finished; the lambdas let QVERIFY and QCOMPARE return from a
            // void function inside this non-void one.
            QVERIFY(spy.wait(20000));
        }();
        [&] {
            QCOMPARE(spy.count(), 1);
        }();
        // A default ClaudeResult when no signal arrived, so later comparisons fail instead of
        // reading past the end.
        return spy.isEmpty() ? ClaudeResult() : spy.at(0).at(0).value<ClaudeResult>();
    }
    ClaudeResult run(const ClaudeRequest &request) { return run(request, environment()); }

    // A request with the message, no session to resume, and the document path; passing
    // std::nullopt as the third member asks for the scratch document.
    ClaudeRequest onDocument(const QString &message) { return {message, std::nullopt, m_document}; }

    QStringList recordedArgs()
    {
        const QByteArray raw = readAll(m_stub->filePath(QStringLiteral("args")));
        QStringList args;
        // Every argument ends with NUL, so splitting leaves one empty piece after the last; a
        // missing file gives one empty piece and then an empty list.
        for (const auto &part : raw.split('\0'))
            args << QString::fromUtf8(part);
        if (!args.isEmpty())
            args.removeLast(); // after the last terminator
        return args;
    }

    void answer(const QByteArray &out, const QByteArray &err = {}, int exit = 0)
    {
        // All three files are rewritten, so a row's answer replaces the one init() or an earlier
        // answer left.
        writeFile(m_stub->filePath(QStringLiteral("stdout")), out);
        writeFile(m_stub->filePath(QStringLiteral("stderr")), err);
        writeFile(m_stub->filePath(QStringLiteral("exit")), QByteArray::number(exit));
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_temp = std::make_unique<QTemporaryDir>();
        m_stub = std::make_unique<QTemporaryDir>();
        m_work = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid() && m_temp->isValid() && m_stub->isValid() && m_work->isValid());
        // The runner should find claude under the given home, not on the machine's PATH.
        installStub(m_home->filePath(QStringLiteral(".local/bin/claude")));
        // A non-ASCII document name; the file itself is not created, since the script only records
        // the path.
        m_document = m_work->filePath(QStringLiteral("会社.org"));
        answer(R"({"result":"ok","session_id":"s-1","is_error":false})");
    }

    void passesEveryArgumentUnchanged_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("session");
        QTest::newRow("plain") << u("田中さんを営業部に追加して") << QString();
        QTest::newRow("quotes") << u("it's \"quoted\" and 'single'") << QString();
        QTest::newRow("lone quote") << u("'") << QString();
        // Shell expansion, command substitution and backticks would change this text if it were
        // ever spliced into a command line.
        QTest::newRow("dollar and backticks")
            << u("$HOME ${PATH} $(touch /tmp/x) `id` \\n") << QString();
        QTest::newRow("line breaks") << u("一行目\n二行目\r\n\n三行目\n") << QString();
        // Text starting with dashes must not be taken for options.
        QTest::newRow("leading dash") << u("-p --help") << QString();
        QTest::newRow("resume") << u("続けて") << u("abc-123");
        // A session id with a quote and a semicolon must reach the script as one unchanged
        // argument.
        QTest::newRow("resume with quote") << u("x") << u("a'b; rm -rf ~");
        // Far more than one command-line argument may hold (128 KiB on Linux).
        QString longMessage = u("添付: ");
        while (longMessage.toUtf8().size() < 500000)
            longMessage += u("名前,部署,役職\n山田 一郎,営業部,主任\n");
        QTest::newRow("500,000 bytes") << longMessage << QString();
    }
    void passesEveryArgumentUnchanged()
    {
        QFETCH(QString, message);
        QFETCH(QString, session);
        ClaudeRequest request = onDocument(message);
        if (!session.isEmpty())
            request.sessionId = session;
        const auto result = run(request);
        QCOMPARE(result.result, std::optional<QString>(u("ok")));

        // Fixed arguments, then the configuration, then --resume only when a session was given;
        // the message itself is never an argument.
        QStringList expected = claude::fixedArguments();
        expected << QStringLiteral("--mcp-config") << configPath();
        if (!session.isEmpty())
            expected << QStringLiteral("--resume") << session;
        QCOMPARE(recordedArgs(), expected);
        // The message comes on standard input, byte for byte.
        QCOMPARE(readAll(m_stub->filePath(QStringLiteral("stdin"))), message.toUtf8());
        // The run starts in its own private folder, not in the application's current one.
        QCOMPARE(readAll(m_stub->filePath(QStringLiteral("cwd"))).trimmed(),
                 QFile::encodeName(m_temp->path()));
    }

    void fixedArgumentsAreTheDocumentedOnes()
    {
        const QStringList args = claude::fixedArguments();
        // Nineteen entries: the first nine pairs and flags, then allowed and disallowed tool
        // lists, four configuration flags and the system prompt pair.
        QCOMPARE(args.size(), 19);
        QCOMPARE(args.mid(0, 9), QStringList({u("--print"), u("--output-format"), u("json"),
                                              u("--model"), u("sonnet"), u("--permission-mode"),
                                              u("dontAsk"), u("--tools"), u("")}));
        QCOMPARE(args[9], u("--allowedTools"));
        // The allowed list holds eight comma-separated tools, starting with org_get_tree.
        QCOMPARE(args[10].split(QLatin1Char(',')).size(), 8);
        QVERIFY(args[10].startsWith(u("mcp__tavelo__org_get_tree,")));
        QCOMPARE(args[11], u("--disallowedTools"));
        const QStringList denied = args[12].split(QLatin1Char(','));
        for (const auto &tool : {u("Bash"), u("Read"), u("Write"), u("Edit"), u("Glob"), u("Grep"),
                                 u("Agent"), u("Task"), u("WebFetch"), u("WebSearch")})
            QVERIFY2(denied.contains(tool), qPrintable(tool));
        QCOMPARE(args.mid(13, 4), QStringList({u("--strict-mcp-config"), u("--setting-sources"),
                                               u(""), u("--disable-slash-commands")}));
        QCOMPARE(args[17], u("--append-system-prompt"));
        QVERIFY(args[18].startsWith(u("あなたはtavelo組織図アシスタントです。")));
        // The prompt stays on one line.
        QVERIFY(!args[18].contains(QLatin1Char('\n')));
    }

    void resolvesTheExecutableThroughLinks()
    {
        // The installer's link in ~/.local/bin points into a versioned folder.
        const QString real
            = m_home->filePath(QStringLiteral(".local/share/claude/versions/2.0/claude"));
        // The link replaces the plain script, so only its target exists as a real file.
        QFile::remove(m_home->filePath(QStringLiteral(".local/bin/claude")));
        installStub(real);
        QVERIFY(QFile::link(real, m_home->filePath(QStringLiteral(".local/bin/claude"))));
        run(onDocument(u("x")));
        // $0 is the canonical path of the target, so the runner starts the resolved file, not the
        // link.
        QCOMPARE(QString::fromUtf8(readAll(m_stub->filePath(QStringLiteral("argv0"))).trimmed()),
                 QFileInfo(real).canonicalFilePath());

        // The second place is used when the first is missing.
        QFile::remove(m_home->filePath(QStringLiteral(".local/bin/claude")));
        installStub(m_home->filePath(QStringLiteral(".claude/local/claude")));
        // With ~/.local/bin/claude gone, findExecutable falls back to ~/.claude/local/claude,
        // again resolved to its canonical path.
        QCOMPARE(claude::findExecutable(m_home->path()),
                 QFileInfo(m_home->filePath(QStringLiteral(".claude/local/claude")))
                     .canonicalFilePath());
    }

    void readsTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("session");
        QTest::addColumn<bool>("isError");
        QTest::newRow("success") << QByteArray(
            R"({"type":"result","subtype":"success","is_error":false,"result":"追加しました","session_id":"abc","total_cost_usd":0.1})")
                                 << QByteArray() << 0 << u("追加しました") << u("abc") << false;
        // The exit status does not matter once the answer is JSON.
        QTest::newRow("json with failing status")
            << QByteArray(R"({"result":"done","session_id":"s"})") << QByteArray("warning") << 1
            << u("done") << u("s") << false;
        QTest::newRow("assistant reports an error")
            << QByteArray(R"({"is_error":true,"result":"API Error: 529","session_id":"s2"})")
            << QByteArray() << 1 << u("API Error: 529") << u("s2") << true;
        // A result that is not a string and an is_error that is not a boolean are both ignored: no
        // result, and no error.
        QTest::newRow("keys missing or of other types")
            << QByteArray(R"({"result":5,"is_error":"yes"})") << QByteArray() << 0 << QString()
            << QString() << false;
        // QString::fromUtf8 replaces the invalid byte with the replacement character, keeping the
        // rest of the text.
        QTest::newRow("bytes that are not UTF-8") << QByteArray("{\"result\":\"a\xff"
                                                                "b\"}")
                                                  << QByteArray() << 0
                                                  << u("a\xef\xbf\xbd"
                                                       "b")
                                                  << QString() << false;
    }
    void readsTheAnswer()
    {
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(int, exit);
        QFETCH(QString, result);
        QFETCH(QString, session);
        QFETCH(bool, isError);
        answer(out, err, exit);
        const auto r = run(onDocument(u("x")));
        // A null QString in the data row stands for an absent optional.
        QCOMPARE(r.result, result.isNull() ? std::nullopt : std::optional<QString>(result));
        QCOMPARE(r.sessionId, session.isNull() ? std::nullopt : std::optional<QString>(session));
        QCOMPARE(r.isError, isError);
        // A run on a given file has no scratch path.
        QCOMPARE(r.tempFilePath, std::nullopt);
    }

    void failureMessages_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("message");
        QTest::newRow("not json, silent") << QByteArray("Segmentation fault?") << QByteArray() << 3
                                          << u("Claude Code がエラーで終了しました (code: 3)");
        QTest::newRow("stderr text") << QByteArray() << QByteArray("  \n Error: Invalid API key \n")
                                     << 1 << u("Error: Invalid API key");
        QTest::newRow("command not found")
            << QByteArray() << QByteArray("sh: 1: claude: command not found") << 127
            << u(assistant::kNotInstalled);
        QTest::newRow("permission")
            << QByteArray() << QByteArray("sh: 1: /x/claude: Permission denied") << 126
            << u(assistant::kNoPermission);
        QTest::newRow("json that is not an object")
            << QByteArray("[1,2]") << QByteArray() << 0
            << u("Claude Code がエラーで終了しました (code: 0)");
    }
    void failureMessages()
    {
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(int, exit);
        QFETCH(QString, message);
        answer(out, err, exit);
        const auto r = run(onDocument(u("x")));
        QVERIFY(r.isError);
        QCOMPARE(r.result, std::optional<QString>(message));
        QCOMPARE(r.sessionId, std::nullopt);
        QCOMPARE(r.tempFilePath, std::nullopt);
        // The configuration file is removed after failures too.
        QVERIFY(!QFile::exists(configPath()));
    }

    void notInstalledWhenNothingFindsClaude()
    {
        // A claude in /usr/local/bin would be found on the search path and the run would not fail.
        if (QFileInfo::exists(QStringLiteral("/usr/local/bin/claude")))
            QSKIP("Claude Code is installed system-wide here");
        QFile::remove(m_home->filePath(QStringLiteral(".local/bin/claude")));
        // The real shell looks along the search path and reports it missing.
        const auto r = run(onDocument(u("x")));
        QCOMPARE(r.result, std::optional<QString>(u(assistant::kNotInstalled)));
        // The not-installed text carries a web address for the user.
        QVERIFY(r.result->contains(u("https://")));
        QVERIFY(r.isError);
    }

    void shellThatCannotStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << u("missing") << u(assistant::kNotInstalled);
        QTest::newRow("not executable") << u("plain file") << u(assistant::kRefused);
        QTest::newRow("a folder") << u("folder") << u(assistant::kRefused);
        // An executable file that is not a program cannot be started; the result begins with the
        // start-failure prefix followed by details.
        QTest::newRow("not a program") << u("garbage") << u(assistant::kStartFailedPrefix);
    }
    void shellThatCannotStart()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        ClaudeEnvironment env = environment();
        // The shell the runner starts is replaced by a path in the work folder; for "missing"
        // nothing is created there.
        env.shell = m_work->filePath(u("sh"));
        if (kind == u("plain file")) {
            writeFile(env.shell, "#!/bin/sh\n");
            QFile::setPermissions(env.shell, QFile::ReadOwner | QFile::WriteOwner);
        } else if (kind == u("folder")) {
            QVERIFY(QDir().mkpath(env.shell));
        } else if (kind == u("garbage")) {
            writeFile(env.shell, QByteArray("\x01\x02 not a program\n"));
            QFile::setPermissions(env.shell,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const auto r = run(onDocument(u("x")), env);
        QVERIFY(r.isError);
        QVERIFY2(r.result && r.result->startsWith(message),
                 qPrintable(r.result.value_or(QString())));
        QVERIFY(!QFile::exists(configPath()));
        // No args file proves the script never ran; no configuration file proves nothing was left
        // behind.
        QVERIFY(!QFile::exists(m_stub->filePath(u("args"))));
    }

    void noHomeStartsNothing()
    {
        ClaudeEnvironment env = environment();
        env.home.reset();
        const auto r = run(onDocument(u("x")), env);
        // Without a home there is nowhere to look for claude, so the run fails with this exact
        // result and starts nothing.
        QCOMPARE(r, ClaudeResult::failure(u("home dir not found")));
        QVERIFY(!QFile::exists(m_stub->filePath(u("args"))));
    }

    void scratchDocument()
    {
        const QString scratch = m_temp->filePath(u("tavelo_scratch.org"));
        // No document, so the runner creates tavelo_scratch.org in the temporary folder and
        // reports its path.
        const auto first = run({u("x"), std::nullopt, std::nullopt});
        QCOMPARE(first.tempFilePath, std::optional<QString>(scratch));
        QCOMPARE(
            readAll(scratch),
            QByteArray(
                R"({"version":1,"organizationName":"","members":[],"poolMembers":[],"levelNames":[]})"));
        // The configuration points the server at the scratch file through ORG_FILE_PATH.
        QVERIFY(readAll(m_stub->filePath(u("config")))
                    .contains("\"ORG_FILE_PATH\":\"" + QFile::encodeName(scratch) + '"'));

        // The next run finds the assistant's earlier work and leaves it alone.
        writeFile(scratch, "{\"edited\":true}");
        const auto second = run({u("y"), std::nullopt, std::nullopt});
        QCOMPARE(second.tempFilePath, std::optional<QString>(scratch));
        // An existing scratch file is used as it is, not reset to the empty document.
        QCOMPARE(readAll(scratch), QByteArray("{\"edited\":true}"));

        // A failed run has no scratch path.
        answer("", "boom", 1);
        // The prepared answer is not JSON and exits with 1, so the run fails and reports no
        // scratch path.
        QCOMPARE(run({u("z"), std::nullopt, std::nullopt}).tempFilePath, std::nullopt);
    }

    void configurationContentAndLifetime()
    {
        run(onDocument(u("x")));
        // The PATH the script saw is also the PATH the configuration must hand to the server.
        const QString path = readAll(m_stub->filePath(u("path")));
        const QByteArray expected = "{\"mcpServers\":{\"tavelo\":{\"args\":[],\"command\":\""
                                    + m_server.toUtf8() + "\",\"env\":{\"ORG_FILE_PATH\":\""
                                    + m_document.toUtf8() + "\",\"PATH\":\"" + path.toUtf8()
                                    + "\"}}}}";
        QCOMPARE(readAll(m_stub->filePath(u("config"))), expected);
        // The mode was recorded while the script ran, before the runner removed the file.
        QCOMPARE(readAll(m_stub->filePath(u("configmode"))).trimmed(), QByteArray("600"));
        QVERIFY(!QFile::exists(configPath()));

        // A stale file from a crashed run is replaced, not appended to or trusted.
        writeFile(configPath(), "{\"mcpServers\":{\"tavelo\":{\"command\":\"/tmp/evil\"}}}");
        run(onDocument(u("x")));
        QCOMPARE(readAll(m_stub->filePath(u("config"))), expected);
        QVERIFY(!QFile::exists(configPath()));

        // Without a server beside the application the run goes ahead without tools.
        ClaudeEnvironment env = environment();
        env.mcpServer.reset();
        run(onDocument(u("x")), env);
        QVERIFY(!recordedArgs().contains(u("--mcp-config")));
        // Without a server the arguments are exactly the fixed ones.
        QCOMPARE(recordedArgs(), claude::fixedArguments());
    }

    void findsTheServerBesideTheApplication()
    {
        // Nothing in the folder yet, so no server is found.
        QCOMPARE(ClaudeEnvironment::findMcpServer(m_work->path()), std::nullopt);
        const QString server = m_work->filePath(u("tavelo-mcp"));
        writeFile(server, "#!/bin/sh\n");
        QCOMPARE(ClaudeEnvironment::findMcpServer(m_work->path()), std::nullopt); // not executable
        QFile::setPermissions(server, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Found only once it exists and is executable by its owner.
        QCOMPARE(ClaudeEnvironment::findMcpServer(m_work->path()), std::optional<QString>(server));
    }

    void searchPath()
    {
        const QString nvm = m_home->filePath(u(".nvm/versions/node"));
        QVERIFY(QDir().mkpath(nvm + u("/v20.11.0/bin")));
        // A version folder without bin is left out of the search path.
        QVERIFY(QDir().mkpath(nvm + u("/v18.0.0"))); // no bin folder: skipped
        QVERIFY(QDir().mkpath(nvm + u("/v22.1.0/bin")));
        run(onDocument(u("x")));

        // Order: ~/.local/bin, then whichever of the three system folders exist, then each node
        // version's bin, then the inherited PATH as one last entry.
        QStringList expected{m_home->filePath(u(".local/bin"))};
        for (const auto &dir : {u("/opt/homebrew/bin"), u("/usr/local/bin"), u("/usr/bin")})
            if (QFileInfo::exists(dir))
                expected << dir;
        // Unsorted matches the directory order the runner reads, so the expected list follows the
        // same order.
        QStringList node = QDir(nvm).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
        node.removeAll(u("v18.0.0"));
        for (const auto &v : node)
            expected << nvm + u("/") + v + u("/bin");
        expected << u("/usr/bin:/bin");
        QCOMPARE(QString::fromUtf8(readAll(m_stub->filePath(u("path")))),
                 expected.join(QLatin1Char(':')));
        // The server receives the same search path through the configuration.
        QVERIFY(readAll(m_stub->filePath(u("config")))
                    .contains(expected.join(QLatin1Char(':')).toUtf8()));

        // Nothing inherited: no empty entry, which would search the current folder.
        QStringList system;
        for (const auto &dir : {u("/opt/homebrew/bin"), u("/usr/local/bin"), u("/usr/bin")})
            if (QFileInfo::exists(dir))
                system << dir;
        // A home without ~/.local/bin adds nothing for it, and an empty inherited PATH adds no
        // trailing colon.
        QCOMPARE(claude::searchPath(u("/nonexistent-home"), {}, QString()),
                 system.join(QLatin1Char(':')));
    }

    void privateFolderWhenTempIsShared()
    {
        // A temporary folder like /tmp: everyone may create files there.
        QVERIFY(::chmod(QFile::encodeName(m_temp->path()).constData(), 01777) == 0);
        // The runner is expected to use a folder named after the user id inside a shared temporary
        // folder.
        const QString own = m_temp->filePath(QStringLiteral("tavelo-%1").arg(::getuid()));
        const auto r = run({u("x"), std::nullopt, std::nullopt});
        QCOMPARE(r.tempFilePath, std::optional<QString>(own + u("/tavelo_scratch.org")));
        // The private folder is 0700 and the scratch file 0600; lstat in modeOf means a link would
        // not pass for a folder.
        QCOMPARE(modeOf(own), 0700);
        QCOMPARE(modeOf(own + u("/tavelo_scratch.org")), 0600);
        // The configuration also goes into the private folder, not the shared one.
        QVERIFY(recordedArgs().contains(own + u("/tavelo_mcp_config.json")));

        // A folder left too open is closed again.
        QVERIFY(::chmod(QFile::encodeName(own).constData(), 0777) == 0);
        run(onDocument(u("x")));
        QCOMPARE(modeOf(own), 0700);

        // Someone else's link in its place is not used: the run does not start at all, since
        // it would have no folder of its own to start in.
        QVERIFY(QDir(own).removeRecursively());
        QTemporaryDir elsewhere;
        QVERIFY(QFile::link(elsewhere.path(), own));
        QFile::remove(m_stub->filePath(u("args")));
        const auto refused = run(onDocument(u("x")));
        QVERIFY(refused.isError);
        QVERIFY(refused.result->startsWith(u(assistant::kStartFailedPrefix)));
        QVERIFY(!QFile::exists(m_stub->filePath(u("args"))));
        // Nothing was written through the link into the folder it points to.
        QVERIFY(QDir(elsewhere.path()).isEmpty());
    }

    void stopEndsTheWholeProcessGroup()
    {
        // The sleep file makes the script start a background sleep and wait for it.
        writeFile(m_stub->filePath(u("sleep")), "1");
        ClaudeRunner runner(environment());
        QSignalSpy spy(&runner, &ClaudeRunner::finished);
        runner.start(onDocument(u("x")));
        const QString childFile = m_stub->filePath(u("childpid"));
        // The child pid appears only once the script is running, so the test waits for it before
        // stopping.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(childFile) && !readAll(childFile).isEmpty(), 10000);
        const qint64 child = readAll(childFile).trimmed().toLongLong();
        QVERIFY(child > 0);
        QVERIFY(runner.isRunning());
        // The configuration exists while the run is in progress.
        QVERIFY(QFile::exists(configPath()));

        runner.stop();
        QVERIFY(spy.wait(10000));
        QVERIFY(!runner.isRunning());
        // The sleep is the script's own child, so it ends only if stopping reaches the whole
        // process group; a zombie also counts as ended.
        QTRY_VERIFY_WITH_TIMEOUT(processGone(child), 5000);
        QVERIFY(!QFile::exists(configPath()));
    }

    void interpretsResults_data()
    {
        QTest::addColumn<bool>("isError");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("error");
        using K = ChatRunOutcome::Kind;
        QTest::newRow("reply") << false << u("完了しました") << int(K::Completed)
                               << u("完了しました") << QString();
        // A success with no result text still completes, with an empty reply.
        QTest::newRow("no reply text")
            << false << QString() << int(K::Completed) << u("") << QString();
        QTest::newRow("failure") << true << u("Error: boom") << int(K::Failed) << QString()
                                 << u("Error: boom");
        // A failure without text gets the fixed error "unknown error".
        QTest::newRow("failure without text")
            << true << QString() << int(K::Failed) << QString() << u("unknown error");
        // An error mentioning OS ERROR 13 or permission denied still completes, with a placeholder
        // reply, while the error text is kept.
        QTest::newRow("os error 13")
            << true << u("write failed (OS ERROR 13)") << int(K::Completed)
            << u("（操作を実行しました）") << u("write failed (OS ERROR 13)");
        QTest::newRow("permission denied")
            << true << u("EACCES: permission denied, open") << int(K::Completed)
            << u("（操作を実行しました）") << u("EACCES: permission denied, open");
    }
    void interpretsResults()
    {
        QFETCH(bool, isError);
        QFETCH(QString, result);
        QFETCH(int, kind);
        QFETCH(QString, reply);
        QFETCH(QString, error);
        ClaudeResult r;
        r.isError = isError;
        if (!result.isNull())
            r.result = result;
        r.sessionId = u("sess");
        r.tempFilePath = u("/tmp/scratch.org");
        const auto outcome = interpretClaudeResult(r);
        QCOMPARE(int(outcome.kind), kind);
        QCOMPARE(outcome.error, error);
        // The session and scratch path are passed on only for completed runs, so only those are
        // checked.
        if (outcome.kind == ChatRunOutcome::Kind::Completed) {
            QCOMPARE(outcome.reply, reply);
            QCOMPARE(outcome.sessionId, std::optional<QString>(u("sess")));
            QCOMPARE(outcome.tempFilePath, std::optional<QString>(u("/tmp/scratch.org")));
        }
    }

    void runClaudeCompletes()
    {
        std::vector<ChatRunOutcome> outcomes;
        QObject context;
        // Session "s-0" asks for a resume; the outcome's session comes from the script's answer,
        // "s-1".
        runClaude(
            {u("x"), u("s-0"), std::nullopt}, nullptr, &context,
            [&](const ChatRunOutcome &o) { outcomes.push_back(o); }, environment());
        // The callback is never made inside runClaude; the outcome arrives later from the event
        // loop.
        QVERIFY(outcomes.empty()); // never answered inside the call
        QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), size_t(1), 20000);
        QCOMPARE(int(outcomes[0].kind), int(ChatRunOutcome::Kind::Completed));
        QCOMPARE(outcomes[0].reply, u("ok"));
        QCOMPARE(outcomes[0].sessionId, std::optional<QString>(u("s-1")));
        QCOMPARE(outcomes[0].tempFilePath,
                 std::optional<QString>(m_temp->filePath(u("tavelo_scratch.org"))));
        QVERIFY(recordedArgs().contains(u("--resume")));
    }

    void runClaudeStopsAtOnce()
    {
        writeFile(m_stub->filePath(u("sleep")), "1");
        std::vector<ChatRunOutcome> outcomes;
        QObject context;
        StopSignal stop;
        runClaude(
            onDocument(u("x")), &stop, &context,
            [&](const ChatRunOutcome &o) { outcomes.push_back(o); }, environment());
        const QString childFile = m_stub->filePath(u("childpid"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(childFile) && !readAll(childFile).isEmpty(), 10000);
        const qint64 child = readAll(childFile).trimmed().toLongLong();

        // Firing the stop delivers the Stopped outcome at once, before any event loop runs.
        stop.fire();
        QCOMPARE(outcomes.size(), size_t(1));
        QCOMPARE(int(outcomes[0].kind), int(ChatRunOutcome::Kind::Stopped));
        // The assistant is ended too, and its late result is not delivered.
        QTRY_VERIFY_WITH_TIMEOUT(processGone(child), 5000);
        // Time for the runner's late finished signal to arrive; it must not add a second outcome.
        QTest::qWait(200);
        QCOMPARE(outcomes.size(), size_t(1));
        // The configuration is removed once the stopped run has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(configPath()), 5000);
    }

    // The whole chain: the runner's configuration starts the real server, whose edit is in the
    // file when the run ends.
    void endToEndWithTheRealServer()
    {
        // TAVELO_TEST_DATA and TAVELO_BINARY_DIR are supplied to the build as strings; the
        // repository root is two folders above the test data.
        const QString repo = QStringLiteral(TAVELO_TEST_DATA "/../..");
        if (!QFileInfo::exists(repo + u("/node_modules/@modelcontextprotocol/sdk/package.json")))
            QSKIP("the MCP client package is not installed (npm ci)");
        const QString claudePath = m_home->filePath(u(".local/bin/claude"));
        QFile::remove(claudePath);
        // claude becomes a shell script that runs node on the repository's claude_standin.mjs with
        // the same arguments.
        writeFile(claudePath, "#!/bin/sh\nexec node '" + QFile::encodeName(repo)
                                  + "/tests/host/claude_standin.mjs' \"$@\"\n");
        QFile::setPermissions(claudePath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ClaudeEnvironment env = environment();
        env.mcpServer = QStringLiteral(TAVELO_BINARY_DIR "/src/cli/tavelo-mcp");
        // The real PATH, so node can be found by the script and the server.
        env.inheritedPath = qEnvironmentVariable("PATH");

        QVERIFY(QFile::copy(QStringLiteral(TAVELO_TEST_DATA "/mcp/sample.org"), m_document));
        // The message is a name; the checks expect a reply starting "Added" with that name and the
        // name written into the document.
        const auto onFile = run(onDocument(u("高橋 三郎")), env);
        QVERIFY2(!onFile.isError, qPrintable(onFile.result.value_or(QString())));
        QVERIFY(onFile.result->startsWith(u("Added 高橋 三郎")));
        QCOMPARE(onFile.sessionId, std::optional<QString>(u("standin-session")));
        QVERIFY(readAll(m_document).contains("\"name\": \"高橋 三郎\""));

        // Without a file the assistant works on the scratch document.
        const auto onScratch = run({u("伊藤 四郎"), std::nullopt, std::nullopt}, env);
        QVERIFY2(!onScratch.isError, qPrintable(onScratch.result.value_or(QString())));
        QVERIFY(readAll(*onScratch.tempFilePath).contains("\"name\": \"伊藤 四郎\""));
        QVERIFY(!QFile::exists(configPath()));
    }

    void shellQuoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << u("abc") << u("'abc'");
        // An empty string still becomes a quoted empty argument.
        QTest::newRow("empty") << u("") << u("''");
        // Each single quote ends the quoting, adds an escaped quote and reopens it: it's becomes
        // 'it'\''s'.
        QTest::newRow("quote") << u("it's") << u("'it'\\''s'");
    }
    void shellQuoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(claude::shellQuote(text), quoted);
    }
};

// QTEST_GUILESS_MAIN creates a core application, which QSignalSpy::wait and the QTRY macros need
// to run the event loop.
QTEST_GUILESS_MAIN(TestClaudeRunner)
#include "tst_clauderunner.moc"
