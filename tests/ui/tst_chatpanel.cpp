// The assistant panel in the real window, with a stand-in `claude`: a shell script that
// answers with prepared output, or a Node script that edits the document through the real
// MCP server.
#include "core/i18n/phrasebreak.h"
#include "uitestsupport.h"

#include "core/settings/settingsstore.h"
#include "host/assistant/assistanttexts.h"
#include "host/assistant/chatstore.h"
#include "host/assistant/clauderunner.h"
#include "ui/assistant/chathistoryview.h"
#include "ui/assistant/chatinput.h"
#include "ui/assistant/chatmessageview.h"
#include "ui/assistant/chatpanel.h"
#include "ui/assistant/replydocument.h"
#include "ui/widgets/iconbutton.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

#include <csignal>
#include <sys/types.h>
using namespace tavelo;

namespace {

// Shorthand for turning the UTF-8 literals used throughout, the Japanese text included, into
// QString.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty one read
// the same. Later checks rely on that, such as a deleted chat file comparing equal to an empty
// array.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates any missing parent folders first, then records a test failure through QVERIFY and
// QCOMPARE if opening or writing the full content falls short.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), content.size());
}

// Shell replacement for the assistant command, driven by marker files in TAVELO_STUB_DIR. Each
// call truncates and rewrites `args` (NUL-separated) and `stdin`, so both always describe the
// latest call. `lost` makes any call with --resume fail as an unknown conversation. `result.org`
// is copied over the document path read from the file after --mcp-config. `sleep` holds the run in
// a background sleep whose pid goes to `sleeper`, and `stubborn` makes that sleep ignore TERM.
// Finally `stdout`, `stderr` and `exit` are replayed, with status 0 when `exit` is absent.
constexpr char kStub[] = R"SH(#!/bin/sh
d="$TAVELO_STUB_DIR"
: > "$d/args"
for a in "$@"; do printf '%s\0' "$a" >> "$d/args"; done
cat > "$d/stdin"
if [ -f "$d/lost" ]; then
  for a in "$@"; do
    if [ "$a" = "--resume" ]; then echo "No conversation found with session ID: gone" >&2; exit 1; fi
  done
fi
if [ -f "$d/result.org" ]; then
  prev=""; for a in "$@"; do [ "$prev" = "--mcp-config" ] && cfg="$a"; prev="$a"; done
  doc=$(grep -o 'ORG_FILE_PATH[^,}]*' "$cfg" | cut -d: -f2- | tr -d '\042')
  cat "$d/result.org" > "$doc"
fi
if [ -f "$d/sleep" ]; then
  if [ -f "$d/stubborn" ]; then sh -c "trap '' TERM; exec sleep 60" & else sleep 60 & fi
  echo $! > "$d/sleeper"; wait
fi
if [ -f "$d/stdout" ]; then cat "$d/stdout"; fi
if [ -f "$d/stderr" ]; then cat "$d/stderr" >&2; fi
exit "$(cat "$d/exit" 2>/dev/null || echo 0)"
)SH";

// Three members for the conflict test: p1 has a title that both the run and the user change, and
// p2 is changed only by the run. The test builds the run's version by text replacement on this
// literal, so the quoted values it replaces must each occur once.
constexpr char kConflictDocument[] = R"({"version":1,"organizationName":"テスト社","members":[
{"id":"d1","parentId":null,"order":0,"type":"department","name":"営業部"},
{"id":"p1","parentId":"d1","order":0,"type":"person","name":"佐藤","title":"主任"},
{"id":"p2","parentId":"d1","order":1,"type":"person","name":"鈴木"}],
"poolMembers":[],"levelNames":[],"layoutDirection":"LR"}
)";

class ChatDialogs : public test::ScriptedDialogs
{
public:
    // The paths the attachment dialog returns; the same list comes back on every call until a test
    // replaces it.
    QStringList attachmentAnswer;
    QStringList openChatAttachments(QWidget *) override { return attachmentAnswer; }
};

// One test window with its own HOME, temp folder and stub folder. HOME points at `home`, so the
// panel finds the `claude` installed under home/.local/bin, and chats are stored there too. The
// constructor turns the chat setting on before the window exists, so the panel is built at
// start-up.
struct ChatWindow
{
    QTemporaryDir home, temp, stub;
    // Read when the member is initialised, before the constructor body changes HOME, and put back
    // by the destructor.
    QByteArray savedHome = qgetenv("HOME");
    ChatDialogs dialogs;
    std::unique_ptr<UserStorage> storage;
    test::FixedAppearance appearance;
    std::unique_ptr<MainWindow> window;
    // Left empty, the panel is given no server path. Tests that need the run's configuration set
    // it and then hand the panel a fresh environment.
    std::optional<QString> mcpServer;

    ChatWindow()
    {
        // Set before the window starts, so everything the window starts sees the temporary home.
        qputenv("HOME", QFile::encodeName(home.path()));
        storage = std::make_unique<UserStorage>(home.filePath(u("storage.ini")));
        storage->setValue(u("tavelo-settings"), u(R"({"chatEnabled":true})"));
        useShellStub();
        // Default reply of the stub: a successful result with session id s-1, which later checks
        // compare against.
        answer(R"({"result":"ok","session_id":"s-1","is_error":false})");
        start();
    }
    ~ChatWindow()
    {
        // The window is destroyed first, so it shuts down while HOME still points at the temporary
        // folder.
        window.reset();
        qputenv("HOME", savedHome);
    }

    void start()
    {
        window = std::make_unique<MainWindow>(&dialogs, storage.get(), &appearance);
        // A no-op replaces the force-quit action, so closing the window does not end the test
        // program.
        window->setForceQuit([] {});
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get());
        window->root().startUp();
        // The panel is absent when the chat setting is off; otherwise it is handed this fixture's
        // environment.
        if (panel())
            panel()->setEnvironment(environment());
    }
    void restart()
    {
        // Destroying the window before recreating it acts like a restart. The new window reads the
        // same storage and home, so stored chats must come back from disk.
        window.reset();
        start();
    }

    // Builds what the panel uses to run the assistant: the temporary home and temp folder, the
    // optional server, and the system environment plus TAVELO_STUB_DIR, which the shell stub needs
    // to find its marker files.
    ClaudeEnvironment environment() const
    {
        ClaudeEnvironment env;
        env.home = home.path();
        env.tempFolder = temp.path();
        env.mcpServer = mcpServer;
        env.inheritedPath = qEnvironmentVariable("PATH");
        env.processEnvironment = QProcessEnvironment::systemEnvironment();
        env.processEnvironment.insert(u("TAVELO_STUB_DIR"), stub.path());
        return env;
    }

    void installClaude(const QByteArray &script)
    {
        // The place where the panel looks for the assistant command under the temporary home.
        const QString path = home.filePath(u(".local/bin/claude"));
        writeFile(path, script);
        // Read, write and execute for the owner only; without the execute bit the script could not
        // be run.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void useShellStub() { installClaude(kStub); }
    // The Node stand-in adds a member named after the message through the real MCP server.
    bool useNodeStandIn()
    {
        const QString repo = QStringLiteral(TAVELO_TEST_DATA "/../..");
        // Without the SDK package the Node script cannot talk to the server, so false makes the
        // caller skip the test.
        if (!QFileInfo::exists(repo + u("/node_modules/@modelcontextprotocol/sdk/package.json")))
            return false;
        installClaude("#!/bin/sh\nexec node '" + QFile::encodeName(repo)
                      + "/tests/host/claude_standin.mjs' \"$@\"\n");
        // The server binary from the build tree. setEnvironment is called again so the running
        // panel sees the server.
        mcpServer = QStringLiteral(TAVELO_BINARY_DIR "/src/cli/tavelo-mcp");
        panel()->setEnvironment(environment());
        return true;
    }

    // The shell stand-in leaves this document in the run's copy (the configuration naming the
    // copy is written only when a server is named).
    void useReturnedDocument()
    {
        // The shell stub only reads the configuration and never starts the server, so any existing
        // executable works as the named server.
        mcpServer = u("/bin/true");
        panel()->setEnvironment(environment());
    }
    void answerWithDocument(const QByteArray &document)
    {
        // Once result.org exists, every later run of this fixture copies it over the run's
        // document until the file is removed.
        writeFile(stub.filePath(u("result.org")), document);
    }

    // All three files are rewritten on each call, so an earlier error text or exit status never
    // carries over into the next answer.
    void answer(const QByteArray &out, const QByteArray &err = {}, int exit = 0)
    {
        writeFile(stub.filePath(u("stdout")), out);
        writeFile(stub.filePath(u("stderr")), err);
        writeFile(stub.filePath(u("exit")), QByteArray::number(exit));
    }
    // What the stand-in was given on standard input: the message.
    QString sentMessage() const { return QString::fromUtf8(readAll(stub.filePath(u("stdin")))); }

    OrgStore &store() { return window->store(); }
    ChatStore &chats() { return window->chats(); }
    ChatPanel *panel() { return window->chatPanel(); }
    // Looks up by object name among all of the window's descendants; returns null when no match
    // exists or the type differs.
    template<typename T = QWidget>
    T *find(const char *name)
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    ChatInput *input() { return find<ChatInput>("chat-input"); }

    // A copy of the current chat's messages, empty when no chat is current, so tests can compare
    // sizes without null checks.
    std::vector<ChatMessage> messages()
    {
        const auto &chat = chats().currentSession();
        return chat ? chat->messages : std::vector<ChatMessage>{};
    }
    QStringList memberNames()
    {
        QStringList names;
        for (const auto &m : store().members())
            names << m.name();
        return names;
    }

    // Adds a top-level person at order 0 through the store, as a user edit would, and returns the
    // id the store assigns.
    QString addPerson(const QString &name)
    {
        boost::json::object fields;
        fields["parentId"] = nullptr;
        fields["order"] = 0;
        fields["type"] = "person";
        fields["name"] = name.toStdString();
        return store().addMember(std::move(fields));
    }
    void openDocument(const QString &path, const QByteArray &content)
    {
        // The file is written to disk first, and loadFromFile gets the same bytes, so disk and
        // window start out identical.
        writeFile(path, content);
        QVERIFY(window->files().loadFromFile(path, content));
    }

    // Types a message, sends it with Enter and waits for the run to end.
    bool sendAndWait(const QString &text)
    {
        // The spy exists before Enter is pressed, so a run that ends quickly is still counted.
        QSignalSpy finished(panel(), &ChatPanel::runFinished);
        input()->setPlainText(text);
        QTest::keyClick(input(), Qt::Key_Return);
        // If Enter did not start a run, false is returned at once without waiting; otherwise the
        // wait lasts up to 30 seconds.
        return panel()->isRunning() && finished.wait(30000);
    }
};

// True when /proc reports the process as a zombie. The state is read after the last ')' because
// the command name in parentheses may itself contain ')' or spaces. For "42 (sleep) Z 1" the ')'
// is at index 9 and the character at index 11 is "Z". A missing entry reads as empty and gives
// false.
bool isZombie(pid_t pid)
{
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close > 0 && stat.mid(close + 2, 1) == "Z";
}

// Where a link of a laid-out document sits, in document coordinates.
std::optional<QPointF> linkPoint(QTextDocument *document, const QString &href)
{
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorHref() != href)
                continue;
            // One past the link's start within the block, so the point falls inside the link text
            // and not on its left edge. For a link at block offset 5, x is the cursor x at offset
            // 6, plus one pixel.
            const int offset = fragment.position() - block.position() + 1;
            const QTextLine line = block.layout()->lineForTextPosition(offset);
            const QPointF blockTop = document->documentLayout()->blockBoundingRect(block).topLeft();
            // The vertical middle of the line that holds the link, offset by the block's top-left
            // corner.
            return blockTop + QPointF(line.cursorToX(offset) + 1, line.y() + line.height() / 2);
        }
    }
    // No fragment carries that href.
    return std::nullopt;
}

} // namespace

class TestChatPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Some tests install an opener that captures their locals; resetting it after every test keeps
    // that opener from reaching the next test.
    void cleanup() { ReplyDocument::setLinkOpenerForTesting({}); }

    // The assistant works on a private copy of what the window shows; the user's file is never
    // written by the run, the user's edits during the run stay, and the assistant's change
    // comes back as a proposal that is applied as one undo step, or discarded.
    void runWorksOnACopyAndProposes()
    {
        ChatWindow w;
        if (!w.useNodeStandIn())
            QSKIP("the MCP client package is not installed (npm ci)");
        const QString path = w.home.filePath(u("会社.org"));
        const QByteArray original = readAll(QStringLiteral(TAVELO_TEST_DATA "/mcp/sample.org"));
        w.openDocument(path, original);
        // An unsaved edit made before sending; it must survive the run without being saved first.
        w.addPerson(u("未保存の人"));

        QSignalSpy finished(w.panel(), &ChatPanel::runFinished);
        w.input()->setPlainText(u("高橋 三郎"));
        QTest::keyClick(w.input(), Qt::Key_Return);
        // Checked right after Enter: the run does not block, so the edits below land while the
        // Node script is still working.
        QVERIFY(w.panel()->isRunning());
        // The user keeps working while the assistant runs.
        w.store().setOrganizationName(u("改名した会社"));
        w.addPerson(u("実行中の人"));
        QVERIFY(finished.wait(30000));

        // The file on disk is byte-for-byte the original; the script's edit went only to the copy.
        QCOMPARE(readAll(path), original);
        // No prompt about a change on disk is pending, since the user's file was not touched.
        QVERIFY(!w.window->files().hasUnansweredDiskChange());
        QVERIFY(!w.memberNames().contains(u("高橋 三郎")));
        QCOMPARE(w.store().organizationName(), u("改名した会社"));
        QVERIFY(w.memberNames().contains(u("未保存の人")));
        QVERIFY(w.memberNames().contains(u("実行中の人")));
        QVERIFY(w.store().isDirty());
        QVERIFY(w.panel()->proposal());
        // Only the member the assistant added is proposed; the user's rename and the person added
        // during the run are not counted as its changes.
        QCOMPARE(w.panel()->proposal()->changes.size(), size_t(1));
        auto *list = w.find<QListWidget>("chat-proposal-list");
        QVERIFY(list->isVisible());
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), u("高橋 三郎 を最上位に追加"));
        QCOMPARE(list->item(0)->checkState(), Qt::Checked);
        const auto messages = w.messages();
        // The user's message and the assistant's reply.
        QCOMPARE(messages.size(), size_t(2));
        QVERIFY2(messages[1].content.startsWith(u("Added 高橋 三郎")),
                 qPrintable(messages[1].content));
        const auto &chat = *w.chats().currentSession();
        // The id the Node script reports; the chat keeps it so the next message can resume that
        // conversation.
        QCOMPARE(chat.claudeSessionId, std::optional<QString>(u("standin-session")));
        QCOMPARE(chat.orgFilePath, std::optional<QString>(path));
        // The run's copy is gone.
        QCOMPARE(QDir(w.temp.path()).entryList(QStringList{u("*.org")}, QDir::Files),
                 QStringList());

        // Applying: one undo step on top of the user's own.
        const int steps = w.store().pastCount();
        QTest::mouseClick(w.find("chat-proposal-apply"), Qt::LeftButton);
        QVERIFY(!w.panel()->proposal());
        QVERIFY(!w.find("chat-proposal")->isVisible());
        QCOMPARE(w.store().pastCount(), steps + 1);
        QVERIFY(w.memberNames().contains(u("高橋 三郎")));
        QVERIFY(w.memberNames().contains(u("実行中の人")));
        QCOMPARE(w.store().organizationName(), u("改名した会社"));
        QCOMPARE(w.messages().back().content, u("提案された変更を反映しました（1 件）"));
        QCOMPARE(readAll(path), original);
        // One undo removes the applied proposal and leaves the member added during the run.
        w.store().undo();
        QVERIFY(!w.memberNames().contains(u("高橋 三郎")));
        QVERIFY(w.memberNames().contains(u("実行中の人")));

        // An untitled document works the same way; discarding leaves it untouched.
        w.store().newFile();
        w.addPerson(u("下書き"));
        QVERIFY(w.sendAndWait(u("伊藤 四郎")));
        QVERIFY(w.panel()->proposal());
        const int untitledSteps = w.store().pastCount();
        QTest::mouseClick(w.find("chat-proposal-discard"), Qt::LeftButton);
        QVERIFY(!w.panel()->proposal());
        // Discarding changes neither the members nor the undo history.
        QCOMPARE(w.memberNames(), QStringList{u("下書き")});
        QCOMPARE(w.store().pastCount(), untitledSteps);
        QCOMPARE(w.messages().back().content, u("提案された変更を破棄しました"));
    }

    // The real Claude Code (the pinned version), offline against the stand-in model API: a
    // model that adds one member and changes another works on the run's copy, and what it did
    // comes back as a proposal that 反映する applies as one undo step.
    void realClaudeCodeProposes()
    {
        const QString repo = QStringLiteral(TAVELO_TEST_DATA "/../..");
        const QString claude = repo + u("/node_modules/@anthropic-ai/claude-code-linux-x64/claude");
        const QString python = QStandardPaths::findExecutable(u("python3"));
        // Both the platform binary under node_modules and python3 must be present; without them
        // the test skips rather than fails.
        if (!QFileInfo(claude).isExecutable() || python.isEmpty())
            QSKIP("Claude Code (npm ci) and python3 are needed for the offline run");
        ChatWindow w;
        QTemporaryDir api;
        const QString scenario = api.filePath(u("scenario.json"));
        // Two tool calls that the model server replays: adding a member under d-dev and setting
        // p-suzuki's title.
        const QJsonArray steps{
            QJsonObject{
                {u("tool"), u("org_add_member")},
                {u("input"), QJsonObject{{u("name"), u("山田 一郎")}, {u("parent"), u("d-dev")}}}},
            QJsonObject{
                {u("tool"), u("org_update_member")},
                {u("input"), QJsonObject{{u("member"), u("p-suzuki")}, {u("title"), u("課長")}}}},
        };
        // The scenario's single case applies to messages matching PROPOSE, and its final text
        // becomes the reply checked below.
        writeFile(
            scenario,
            QJsonDocument(
                QJsonObject{{u("cases"), QJsonArray{QJsonObject{{u("match"), u("PROPOSE")},
                                                                {u("steps"), steps},
                                                                {u("final"), u("提案します")}}}}})
                .toJson());
        QProcess model;
        const QString portFile = api.filePath(u("port"));
        // The model server gets the file to write its port to, a log file and the scenario.
        model.start(python, {repo + u("/tests/host/model_api_standin.py"), portFile,
                             api.filePath(u("api.jsonl")), scenario});
        QVERIFY(model.waitForStarted());
        // Kills and reaps the model server on every way out of the test, a failed check included.
        const auto stopModel = qScopeGuard([&model] {
            model.kill();
            model.waitForFinished();
        });
        // The port file is written by the server, so it is polled for up to 10 seconds before the
        // port is read.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(portFile), 10000);
        const QByteArray port = readAll(portFile).trimmed();

        // The constructor already put the shell stub at this path and QFile::link does not
        // overwrite, so when linking fails the stub is removed and the link is made again.
        QVERIFY(QFile::link(claude, w.home.filePath(u(".local/bin/claude")))
                || (QFile::remove(w.home.filePath(u(".local/bin/claude")))
                    && QFile::link(claude, w.home.filePath(u(".local/bin/claude")))));
        // The real server is needed here, because the real binary reaches the document tools
        // through it.
        w.mcpServer = QStringLiteral(TAVELO_BINARY_DIR "/src/cli/tavelo-mcp");
        ClaudeEnvironment env = w.environment();
        env.processEnvironment.remove(u("CLAUDE_CONFIG_DIR"));
        env.processEnvironment.remove(u("IS_SANDBOX"));
        // API requests go to the local model server on the port it reported.
        env.processEnvironment.insert(u("ANTHROPIC_BASE_URL"),
                                      u("http://127.0.0.1:") + QString::fromLatin1(port));
        env.processEnvironment.insert(u("ANTHROPIC_API_KEY"), u("sk-offline-test"));
        env.processEnvironment.insert(u("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"), u("1"));
        env.processEnvironment.insert(u("DISABLE_AUTOUPDATER"), u("1"));
        w.panel()->setEnvironment(env);

        const QString path = w.home.filePath(u("会社.org"));
        const QByteArray original = readAll(QStringLiteral(TAVELO_TEST_DATA "/mcp/sample.org"));
        w.openDocument(path, original);
        QSignalSpy finished(w.panel(), &ChatPanel::runFinished);
        w.input()->setPlainText(u("PROPOSE: 山田さんを開発部に"));
        QTest::keyClick(w.input(), Qt::Key_Return);
        QVERIFY(w.panel()->isRunning());
        // Up to three minutes for the real binary, far longer than the shell stub needs.
        QVERIFY(finished.wait(180000));
        QCOMPARE(w.messages().back().content, u("提案します"));
        QCOMPARE(readAll(path), original);
        // The run is over, yet neither the file nor the window has the new member: it exists only
        // in the proposal.
        QVERIFY(!w.memberNames().contains(u("山田 一郎")));

        QVERIFY(w.panel()->proposal());
        auto *list = w.find<QListWidget>("chat-proposal-list");
        QVERIFY(list->isVisible());
        QStringList lines;
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        // Sorted, so the check does not depend on the order in which the list shows the changes.
        lines.sort();
        QCOMPARE(lines, (QStringList{u("山田 一郎 を 開発部 に追加"),
                                     u("鈴木 花子 の役職: 主任 → 課長")}));

        // Reads p-suzuki's current title; gives an empty string when no such member exists.
        const auto suzukisTitle = [&w] {
            for (const auto &m : w.store().members())
                if (m.id() == u("p-suzuki"))
                    return m.title();
            return QString();
        };
        const int steps0 = w.store().pastCount();
        QTest::mouseClick(w.find("chat-proposal-apply"), Qt::LeftButton);
        // Both changes together form a single undo step.
        QCOMPARE(w.store().pastCount(), steps0 + 1);
        QVERIFY(w.memberNames().contains(u("山田 一郎")));
        QCOMPARE(suzukisTitle(), u("課長"));
        // One undo reverts both the added member and the title.
        w.store().undo();
        QVERIFY(!w.memberNames().contains(u("山田 一郎")));
        QCOMPARE(suzukisTitle(), u("主任"));
    }

    // The same member changed by the user during the run: both sides are shown and the user
    // picks; the diff view opens on the proposal.
    void conflictShowsBothSides()
    {
        ChatWindow w;
        // Naming a server makes the panel write the configuration that the stub reads to find the
        // run's copy.
        w.useReturnedDocument();
        const QString path = w.home.filePath(u("会社.org"));
        w.openDocument(path, kConflictDocument);
        // The run's result: p1's title and p2's name are both changed.
        w.answerWithDocument(QByteArray(kConflictDocument)
                                 .replace("\"主任\"", "\"課長\"")
                                 .replace("\"鈴木\"", "\"鈴木 一郎\""));
        QSignalSpy finished(w.panel(), &ChatPanel::runFinished);
        w.input()->setPlainText(u("佐藤を課長に"));
        QTest::keyClick(w.input(), Qt::Key_Return);
        // Made right after sending, while the run is still going, so p1 is changed by both sides
        // to different titles.
        MemberFields mine;
        mine.emplace_back("title", boost::json::value("係長"));
        w.store().updateMember(u("p1"), mine);
        QVERIFY(finished.wait(30000));

        const auto &proposal = w.panel()->proposal();
        QVERIFY(proposal);
        // One change per member: the conflict on p1's title and the rename of p2.
        QCOMPARE(proposal->changes.size(), size_t(2));
        auto *list = w.find<QListWidget>("chat-proposal-list");
        // A change that only the run made is shown as a plain text row.
        QCOMPARE(list->item(1)->text(), u("鈴木 の名前: 鈴木 → 鈴木 一郎"));
        // The conflicting change is shown as a row widget and not as text.
        auto *conflict = list->itemWidget(list->item(0));
        QVERIFY(conflict);
        QStringList shown;
        // The labels show the run's change first, then the change the user made during the run.
        for (auto *label : conflict->findChildren<QLabel *>())
            shown << label->text();
        QCOMPARE(shown,
                 (QStringList{
                     u("⚠ 佐藤 の役職: 主任 → 課長"),
                     u("実行中にあなたもこのメンバーを変更しました: 佐藤 の役職: 主任 → 係長")}));
        auto *pick = conflict->findChild<QComboBox *>("chat-proposal-pick");
        QCOMPARE(pick->currentIndex(), 0); // the user's side until the user picks
        // The row spans the list as it is shown, and its picker shows its whole text.
        QTRY_VERIFY2(
            conflict->width() >= list->viewport()->width() - 16,
            qPrintable(
                QStringLiteral("%1 of %2").arg(conflict->width()).arg(list->viewport()->width())));
        // The picker is at least as wide as its size hint, so its entries are not cut off.
        QVERIFY(pick->width() >= pick->sizeHint().width());

        QTest::mouseClick(w.find("chat-proposal-diff"), Qt::LeftButton);
        QVERIFY(w.store().diffTarget());
        QCOMPARE(w.store().diffTarget()->to.name(), u("アシスタントの提案"));
        w.store().setDiffTarget(std::nullopt);

        // Index 1 picks the run's side, so applying sets p1's title to the run's value in place of
        // the user's.
        pick->setCurrentIndex(1);
        QTest::mouseClick(w.find("chat-proposal-apply"), Qt::LeftButton);
        const auto &members = w.store().members();
        const auto sato = std::find_if(members.begin(), members.end(),
                                       [](const OrgMember &m) { return m.id() == u("p1"); });
        QCOMPARE(sato->title(), u("課長"));
        QVERIFY(w.memberNames().contains(u("鈴木 一郎")));
        // Applying changes only the window; the file still holds what was opened.
        QCOMPARE(readAll(path), QByteArray(kConflictDocument));
    }

    // The run's copy cannot be written: the message stays in the input, unsent, with a notice.
    void unwritableCopyKeepsTheMessageUnsent()
    {
        ChatWindow w;
        ClaudeEnvironment env = w.environment();
        // A folder that does not exist, so the run's copy cannot be written there.
        env.tempFolder = w.home.filePath(u("missing"));
        w.panel()->setEnvironment(env);
        w.addPerson(u("未保存の人"));
        w.input()->setPlainText(u("追加して"));
        QTest::keyClick(w.input(), Qt::Key_Return);
        QVERIFY(!w.panel()->isRunning());
        QCOMPARE(w.input()->toPlainText(), u("追加して"));
        QVERIFY(w.messages().empty());
        // No args file means the stub was never started.
        QVERIFY(!QFile::exists(w.stub.filePath(u("args"))));
        QVERIFY(w.panel()->notice());
        // The failed send leaves the unsaved edit in place.
        QVERIFY(w.memberNames().contains(u("未保存の人")));
    }

    // Claude Code no longer knows the chat's conversation: the message runs in a fresh one,
    // and the chat continues with that.
    void lostConversationStartsAFreshOne()
    {
        ChatWindow w;
        QVERIFY(w.sendAndWait(u("最初")));
        // The id from the default answer.
        QCOMPARE(w.chats().currentSession()->claudeSessionId, std::optional<QString>(u("s-1")));
        // From now on any call with --resume fails as an unknown conversation.
        writeFile(w.stub.filePath(u("lost")), "1");
        w.answer(R"({"result":"新しい会話です","session_id":"s-2","is_error":false})");
        QVERIFY(w.sendAndWait(u("次")));
        QCOMPARE(w.messages().back().content, u("新しい会話です"));
        QCOMPARE(w.chats().currentSession()->claudeSessionId, std::optional<QString>(u("s-2")));
        // The stub rewrites args on every call, so this holds the last call's arguments: the retry
        // was started without --resume.
        QVERIFY(!readAll(w.stub.filePath(u("args"))).contains("--resume"));
        // The retry received the same message as the failed call.
        QCOMPARE(w.sentMessage(), u("次"));
    }

    // During a run the input is disabled; the keyboard focus stays in the panel, so Space and
    // Enter open nothing in the toolbar. Switching the panel off or closing the window asks
    // first; a refusal keeps the run, agreeing stops it and stores the exchange.
    void nothingIsLostDuringARun()
    {
        ChatWindow w;
        // The stub now sleeps 60 seconds, which keeps the run going for the rest of the test.
        writeFile(w.stub.filePath(u("sleep")), "1");
        w.input()->setFocus();
        w.input()->setPlainText(u("ゆっくり"));
        QTest::keyClick(w.input(), Qt::Key_Return);
        QVERIFY(w.panel()->isRunning());
        // The input is disabled during the run, yet focus must still be inside the panel.
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QVERIFY2(focused == w.panel() || w.panel()->isAncestorOf(focused),
                 focused->metaObject()->className());
        // These keys would act on a focused toolbar button; the checks below show that no popup or
        // modal dialog opened.
        QTest::keyClick(focused, Qt::Key_Space);
        QTest::keyClick(focused, Qt::Key_Return);
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(!QApplication::activeModalWidget());

        AppSettingsPatch off;
        off.chatEnabled = false;
        // The next confirmation is answered with no.
        w.dialogs.confirmAnswers = {false};
        w.window->settings().updateSettings(off);
        QVERIFY(w.panel());
        QVERIFY(w.panel()->isRunning());
        // The refusal leaves the setting itself on, not just the panel.
        QVERIFY(w.window->settings().settings().chatEnabled);
        QCOMPARE(w.dialogs.confirmTexts.size(), 1);

        w.dialogs.confirmAnswers = {false};
        // Closing asks again; refusing leaves the window open and the run going.
        w.window->close();
        QVERIFY(w.panel()->isRunning());
        QCOMPARE(w.dialogs.confirmTexts.size(), 2);

        w.dialogs.confirmAnswers = {true};
        // The id is read before the panel and its run go away.
        const QString chatId = w.chats().currentSession()->id;
        // This time the answer is yes: the panel is removed, and the chat file holds the user's
        // message and the stopped note.
        w.window->settings().updateSettings(off);
        QVERIFY(!w.panel());
        QVERIFY(readAll(w.chats().chatFilePath(chatId)).contains("（停止しました）"));
        QVERIFY(readAll(w.chats().chatFilePath(chatId)).contains("ゆっくり"));
    }

    // What was typed survives switching the panel off and on.
    void draftSurvivesSwitchingThePanel()
    {
        ChatWindow w;
        w.input()->setPlainText(u("書きかけ"));
        AppSettingsPatch patch;
        patch.chatEnabled = false;
        w.window->settings().updateSettings(patch);
        patch.chatEnabled = true;
        w.window->settings().updateSettings(patch);
        // The panel built when the setting comes back on is handed the fixture's environment, as
        // start() does.
        w.panel()->setEnvironment(w.environment());
        QCOMPARE(w.input()->toPlainText(), u("書きかけ"));
    }

    void failingRunShowsItsMessage_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("error output")
            << QByteArray() << QByteArray("API overloaded\n") << 1 << u("エラー: API overloaded");
        QTest::newRow("not installed")
            << QByteArray() << QByteArray("sh: 1: claude: not found") << 127
            << u("エラー: ") + QString::fromUtf8(assistant::kNotInstalled);
        QTest::newRow("exit status only")
            << QByteArray("garbage") << QByteArray() << 3
            << u("エラー: Claude Code がエラーで終了しました (code: 3)");
        QTest::newRow("assistant reports an error")
            << QByteArray(R"({"is_error":true,"result":"rate limited"})") << QByteArray() << 0
            << u("エラー: rate limited");
    }
    void failingRunShowsItsMessage()
    {
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(int, exit);
        QFETCH(QString, shown);
        ChatWindow w;
        w.answer(out, err, exit);
        QVERIFY(w.sendAndWait(u("追加して")));
        const auto messages = w.messages();
        QCOMPARE(messages.size(), size_t(2));
        QCOMPARE(messages[1].content, shown);
        QVERIFY(messages[1].isErrorReply());
        // After a failure the list, the send button and the input are usable again.
        QVERIFY(w.find("chat-message-list")->isVisible());
        QVERIFY(w.find("chat-send")->isVisible());
        QVERIFY(w.input()->isEnabled());
        // The failed exchange is stored like any other.
        QVERIFY(readAll(w.chats().chatFilePath(w.chats().currentSession()->id))
                    .contains(shown.toUtf8()));
    }

    // Stop ends the assistant and everything it started; what ignores the polite request is
    // killed after a short grace period.
    void stopEndsTheRun_data()
    {
        QTest::addColumn<bool>("stubborn");
        QTest::newRow("ends when asked") << false;
        QTest::newRow("ignores the request") << true;
    }
    void stopEndsTheRun()
    {
        QFETCH(bool, stubborn);
        ChatWindow w;
        // Keeps the run going until it is stopped.
        writeFile(w.stub.filePath(u("sleep")), "1");
        // The background sleep ignores TERM, so only the forced end after the grace period can
        // remove it.
        if (stubborn)
            writeFile(w.stub.filePath(u("stubborn")), "1");
        w.input()->setPlainText(u("ゆっくり"));
        QTest::keyClick(w.input(), Qt::Key_Return);
        QVERIFY(w.panel()->isRunning());
        auto *stop = w.find<IconButton>("chat-stop");
        QVERIFY(stop->isVisible());
        QVERIFY(!w.find("chat-send")->isVisible());
        QVERIFY(!w.input()->isEnabled());
        QVERIFY(!w.find("chat-attach")->isEnabled());
        // Polled until the stub has written the sleeper's pid.
        QTRY_VERIFY(!readAll(w.stub.filePath(u("sleeper"))).trimmed().isEmpty());
        const pid_t sleeper = pid_t(readAll(w.stub.filePath(u("sleeper"))).trimmed().toLongLong());
        // Signal 0 sends nothing; a result of 0 only shows that the process exists.
        QCOMPARE(::kill(sleeper, 0), 0);

        QSignalSpy finished(w.panel(), &ChatPanel::runFinished);
        QTest::mouseClick(stop, Qt::LeftButton);
        // runFinished has fired once by the time the click returns, without waiting for the
        // processes to end.
        QCOMPARE(finished.count(), 1);
        // Gone means no such process exists or only a zombie is left.
        const auto gone = [sleeper] {
            return ::kill(sleeper, 0) != 0 || isZombie(sleeper);
        };
        if (stubborn) {
            // The assistant itself ends when asked, and its runner with it; the child that
            // ignores the request stays until the grace period ends it for good.
            QTest::qWait(ClaudeRunner::kStopGraceMs / 3);
            QVERIFY(!gone());
        }
        // The grandchild is gone too (a zombie of the killed shell is reaped by init).
        QTRY_VERIFY_WITH_TIMEOUT(gone(), ClaudeRunner::kStopGraceMs + 10000);
        QVERIFY(!w.panel()->isRunning());
        QCOMPARE(w.messages().back().content, u("（停止しました）"));
        QVERIFY(readAll(w.chats().chatFilePath(w.chats().currentSession()->id))
                    .contains("（停止しました）"));
        QVERIFY(w.input()->isEnabled());
        // The panel takes the next message at once.
        QFile::remove(w.stub.filePath(u("sleep")));
        QVERIFY(w.sendAndWait(u("次")));
        QCOMPARE(w.messages().back().content, u("ok"));
    }

    // Chats are stored per document and come back after a restart; the history lists them
    // with their message counts and ages, opens and deletes them.
    void historyAcrossRestarts()
    {
        ChatWindow w;
        QVERIFY(w.sendAndWait(u("最初の相談")));
        const QString first = w.chats().currentSession()->id;
        QTest::mouseClick(w.find<IconButton>("chat-new"), Qt::LeftButton);
        QVERIFY(w.messages().empty());
        // A long first message, so the chat title shown in the history is cut.
        QVERIFY(w.sendAndWait(u("二つ目の相談です。とても長いタイトルになるように書いています。")));
        const QString second = w.chats().currentSession()->id;

        w.restart();
        QVERIFY(w.panel());
        // After the restart the chat used last is current again, with both of its messages.
        QCOMPARE(w.chats().currentSession()->id, second);
        QCOMPARE(w.messages().size(), size_t(2));
        // The panel's clock runs two hours and one minute ahead, so the age of a chat just made
        // reads as two hours.
        w.panel()->setClock([] { return QDateTime::currentDateTimeUtc().addSecs(2 * 3600 + 60); });
        w.panel()->openList();
        QTest::mouseClick(w.find<IconButton>("chat-history-button"), Qt::LeftButton);
        QVERIFY(w.panel()->isHistoryShown());
        QVERIFY(!w.find("chat-messages")->isVisible());
        auto *list = w.find<ChatHistoryView>("chat-history-list");
        QVERIFY(list->isVisible());
        QCOMPARE(list->model()->rowCount(), 2);
        const QModelIndex top = list->model()->index(0, 0);
        QCOMPARE(top.data().toString(),
                 u("二つ目の相談です。とても長いタイトルになるように書いています..."));
        // Two messages and an age of two hours.
        QCOMPARE(top.data(ChatHistoryModel::MetaRole).toString(), u("2件 · 2時間前"));
        QVERIFY(top.data(ChatHistoryModel::IsCurrentRole).toBool());

        // Choosing a row opens that chat and closes the history.
        const QModelIndex older = list->model()->index(1, 0);
        // Clicks the centre of the older chat's row in the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(older).center());
        QCOMPARE(w.chats().currentSession()->id, first);
        QVERIFY(!w.panel()->isHistoryShown());
        QVERIFY(w.find("chat-messages")->isVisible());

        // The delete button of the row under the pointer removes it without opening it.
        w.panel()->setHistoryShown(true);
        // A move with no button held makes the row under the pointer count as hovered, which is
        // what shows its delete button.
        const auto hoverRow = [list](int row) {
            const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
            QMouseEvent move(QEvent::MouseMove, at, list->viewport()->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(list->viewport(), &move);
        };
        hoverRow(0);
        auto *remove = w.find<IconButton>("chat-history-delete");
        QTRY_VERIFY(remove->isVisible());
        // Row 0 is the second chat; deleting it keeps the first chat open.
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(w.chats().currentSession()->id, first);
        QCOMPARE(list->model()->rowCount(), 1);
        // The deleted chat's file is gone or empty.
        QCOMPARE(readAll(w.chats().chatFilePath(second)), QByteArray());

        // Deleting the current chat leaves none; the next message starts a new one.
        hoverRow(0);
        QTRY_VERIFY(remove->isVisible());
        QTest::mouseClick(remove, Qt::LeftButton);
        QVERIFY(!w.chats().currentSession());
        QVERIFY(w.find<QLabel>("chat-history-empty")->isVisible());
        QVERIFY(w.sendAndWait(u("三つ目")));
        // The message after deleting every chat starts a new chat with a new id.
        QVERIFY(w.chats().currentSession()->id != first);

        // Another document brings its own chat.
        const QString path = w.home.filePath(u("別.org"));
        // Opening another file switches to that document's chat, which has no messages yet.
        w.openDocument(path, readAll(QStringLiteral(TAVELO_TEST_DATA "/mcp/sample.org")));
        QCOMPARE(w.chats().currentSession()->orgFilePath, std::optional<QString>(path));
        QVERIFY(w.messages().empty());
    }

    // A reply is text from outside: no image, file or address it names is loaded, HTML stays
    // literal, and only an https link opens — on a click.
    void replyLoadsNothing()
    {
        ChatWindow w;
        const QString secret = w.home.filePath(u("secret.png"));
        // A real, readable image at a local path, so any attempt to load it would succeed.
        QImage(37, 23, QImage::Format_RGB32).save(secret);
        const QString fileUrl = QUrl::fromLocalFile(secret).toString();
        // A Markdown image, raw HTML, a file link, an https link and an http link, all in one
        // reply.
        const QString reply = u("![pic](%1)\n\n<img src=\"%1\"> <b>bold</b>\n\n"
                                "[local](file:///etc/passwd) [web](https://example.com/a) "
                                "[plain](http://example.com/b)")
                                  .arg(fileUrl);
        boost::json::object answer{{"result", reply.toStdString()}, {"is_error", false}};
        w.answer(QByteArray::fromStdString(boost::json::serialize(answer)));
        QList<QUrl> opened;
        // Records the URLs instead of opening them.
        ReplyDocument::setLinkOpenerForTesting([&](const QUrl &url) { opened << url; });
        QVERIFY(w.sendAndWait(u("見せて")));

        auto *view = w.find<ChatMessageView>("chat-message-list");
        QVERIFY(view->isVisible());
        view->doItemsLayout();
        // Lays out and paints the rows, so any image loading would happen now.
        view->viewport()->grab(); // draws the bubbles, images included
        const QModelIndex row = view->model()->index(1, 0);
        const auto bubble = view->messageDelegate()->bubble(row, view->visualRect(row));
        auto *document = qobject_cast<ReplyDocument *>(bubble.document);
        QVERIFY(document);
        // The raw HTML stays as literal text.
        QVERIFY(document->toPlainText().contains(u("<img src=")));
        QVERIFY(document->toPlainText().contains(u("<b>bold</b>")));
        int images = 0;
        // Counts image fragments: only the Markdown image becomes one, and it names the
        // placeholder and not the file.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat()) {
                    ++images;
                    QCOMPARE(it.fragment().charFormat().toImageFormat().name(),
                             ReplyDocument::placeholderUrl().toString());
                }
        QCOMPARE(images, 1);
        // Whatever the document is asked for, it answers with the placeholder.
        const QImage served
            = document->resource(QTextDocument::ImageResource, QUrl(fileUrl)).value<QImage>();
        QCOMPARE(served.size(), ReplyDocument::placeholderImage().size());

        view->scrollToBottom();
        // For each link the bubble is fetched again, since its layout can change after scrolling.
        // The link's point must be hit by linkAt, then the pointer hovers it and clicks.
        const auto clickLink = [&](const QString &href) {
            const QRect rowRect = view->visualRect(row);
            const auto b = view->messageDelegate()->bubble(row, rowRect);
            const auto point = linkPoint(b.document, href);
            QVERIFY2(point, qPrintable(href));
            const QPoint at = b.textOrigin + point->toPoint();
            QCOMPARE(view->linkAt(at), href);
            QTest::mouseMove(view->viewport(), at);
            // Hovering opens nothing; only an earlier https click may have filled `opened`.
            QVERIFY(opened.isEmpty() || href.startsWith(u("https")));
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        };
        clickLink(u("file:///etc/passwd"));
        clickLink(u("http://example.com/b"));
        // Clicking the file and http links opened nothing.
        QVERIFY(opened.isEmpty());
        clickLink(u("https://example.com/a"));
        // Only the https link opened, once.
        QCOMPARE(opened, QList<QUrl>{QUrl(u("https://example.com/a"))});
    }

    // Rows are sized to their bubbles once drawn. A reply that fits is shown whole at the
    // bottom; a longer one opens at its first line.
    void newReplyIsShownFromItsStart_data()
    {
        QTest::addColumn<int>("repeats");
        QTest::addColumn<bool>("fromStart");
        // One repeat fits in the viewport; forty make the reply taller than it.
        QTest::newRow("short") << 1 << false;
        QTest::newRow("long") << 40 << true;
    }
    void newReplyIsShownFromItsStart()
    {
        QFETCH(int, repeats);
        QFETCH(bool, fromStart);
        ChatWindow w;
        QString reply = u("**二件**追加しました。\n\n1. 田中\n2. 佐藤\n\n| 名前 | 役職 "
                          "|\n|---|---|\n| 田中 | 部長 |\n\n```\ncode\n```\n");
        reply += QString(u("長い説明です。")).repeated(repeats);
        boost::json::object answer{{"result", reply.toStdString()}, {"is_error", false}};
        w.answer(QByteArray::fromStdString(boost::json::serialize(answer)));
        QVERIFY(w.sendAndWait(u("追加して")));
        auto *view = w.find<ChatMessageView>("chat-message-list");
        const QModelIndex last = view->model()->index(view->model()->rowCount() - 1, 0);
        // Polled until the row settles at the bubble's height plus one gap above and one below.
        QTRY_COMPARE(view->visualRect(last).height(),
                     view->messageDelegate()->bubble(last, view->visualRect(last)).rect.height()
                         + 2 * ChatMessageDelegate::kRowGap);
        QCOMPARE(view->visualRect(last).height() > view->viewport()->height(), fromStart);
        // Its first lines are in view (the list may settle a scroll step below the very top).
        if (fromStart)
            QTRY_VERIFY(view->visualRect(last).top() <= 0
                        && view->visualRect(last).top()
                               >= -view->verticalScrollBar()->singleStep());
        else
            QTRY_COMPARE(view->visualRect(last).bottom(), view->viewport()->height() - 1);
    }

    // A reply's text is copied as shown, by the context menu or Ctrl+C on a clicked message;
    // a huge reply is stored cut, with a note.
    void replyTextCanBeCopiedAndHugeRepliesAreCut()
    {
        ChatWindow w;
        w.answer("{\"result\":\"**太字**と[リンク](https://example.com)\",\"is_error\":false}");
        QVERIFY(w.sendAndWait(u("教えて")));
        auto *view = w.find<ChatMessageView>("chat-message-list");
        const QModelIndex reply = view->model()->index(1, 0);
        // The text as shown, without the Markdown marks or the link's address.
        QCOMPARE(view->messageText(reply), u("太字とリンク"));
        QGuiApplication::clipboard()->clear();
        // A click on the reply makes it the current row, which Ctrl+C then copies.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(reply).center());
        QCOMPARE(view->currentIndex(), reply);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), u("太字とリンク"));

        // 5000 characters over the limit.
        const QString huge = QString(u("あ")).repeated(ChatPanel::kReplyLimit + 5000);
        boost::json::object answer{{"result", huge.toStdString()}, {"is_error", false}};
        w.answer(QByteArray::fromStdString(boost::json::serialize(answer)));
        QVERIFY(w.sendAndWait(u("長く")));
        const QString stored = w.messages().back().content;
        QVERIFY(stored.startsWith(huge.left(ChatPanel::kReplyLimit)));
        QVERIFY(stored.endsWith(u("（返答が長すぎるため、最初の 100000 文字だけを保存しました）")));
        // The note adds fewer than 100 characters to the stored text.
        QVERIFY(stored.size() < ChatPanel::kReplyLimit + 100);
    }

    // Dragging over a reply selects part of its text; Ctrl+C and the context menu's copy then
    // take that part, a drag past the bubble runs to its end, and a plain click selects nothing.
    void partOfAReplyCanBeSelected()
    {
        ChatWindow w;
        w.answer("{\"result\":\"一二三四五六七八九十\",\"is_error\":false}");
        QVERIFY(w.sendAndWait(u("数えて")));
        auto *view = w.find<ChatMessageView>("chat-message-list");
        QWidget *viewport = view->viewport();
        const QModelIndex reply = view->model()->index(1, 0);
        const auto bubble = view->messageDelegate()->bubble(reply, view->visualRect(reply));
        QVERIFY(bubble.document);
        // Where each character starts, taken now: the bubble is laid out again as it is used.
        const QTextLine line = bubble.document->begin().layout()->lineAt(0);
        QList<QPoint> starts;
        // Eleven cursor positions: before the first character through after the tenth.
        for (int position = 0; position <= 10; ++position)
            starts << bubble.textOrigin
                          + QPoint(int(std::round(line.cursorToX(position))),
                                   int(line.height() / 2));
        const auto at = [&starts](int position) {
            return starts.at(position);
        };
        // Press, one move with the left button held, then release.
        const auto drag = [&](QPoint from, QPoint to) {
            QTest::mousePress(viewport, Qt::LeftButton, {}, from);
            QMouseEvent move(QEvent::MouseMove, QPointF(to), viewport->mapToGlobal(QPointF(to)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        };

        // Positions 1 to 4 select the characters at indexes 1, 2 and 3.
        drag(at(1), at(4));
        QCOMPARE(view->messageDelegate()->selectedText(), u("二三四"));
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), u("二三四"));

        // Backwards, and out below the bubble to the end of the text.
        drag(at(6), at(2));
        QCOMPARE(view->messageDelegate()->selectedText(), u("三四五六"));
        // Forty pixels below the bubble, the selection runs to the end of the text.
        drag(at(2), bubble.textOrigin + QPoint(0, bubble.rect.height() + 40));
        QCOMPARE(view->messageDelegate()->selectedText(), u("三四五六七八九十"));

        // A click clears it: Ctrl+C copies the whole message again.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at(5));
        QVERIFY(!view->messageDelegate()->hasSelection());
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), u("一二三四五六七八九十"));
    }

    // A long reply is cut into parts as it is shown: whatever is shown, selected or copied,
    // every paragraph is there once, in order, including the last.
    void longReplyIsCutWithoutLosingText()
    {
        ChatWindow w;
        QStringList paragraphs;
        // 3000 paragraphs, so the reply is cut into parts when shown.
        for (int i = 0; i < 3000; ++i)
            paragraphs << u("段落 %1 の説明です。組織の構成をまとめます。").arg(i);
        boost::json::object answer{{"result", paragraphs.join(u("\n\n")).toStdString()},
                                   {"is_error", false}};
        w.answer(QByteArray::fromStdString(boost::json::serialize(answer)));
        QVERIFY(w.sendAndWait(u("長く")));
        auto *view = w.find<ChatMessageView>("chat-message-list");
        const QModelIndex reply = view->model()->index(1, 0);
        const auto shown = [](const QString &text) {
            return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        };
        // Scrolled through to its end, the reply's parts are laid out one by one.
        QScrollBar *bar = view->verticalScrollBar();
        // Scrolls one viewport at a time and paints each step, so every part is laid out; the
        // guard stops after 2000 steps.
        for (int guard = 0; guard < 2000 && bar->value() < bar->maximum(); ++guard) {
            bar->setValue(bar->value() + view->viewport()->height());
            view->viewport()->repaint();
            QCoreApplication::processEvents();
        }
        QCOMPARE(bar->value(), bar->maximum());
        // Splitting on newlines and dropping empty pieces leaves just the paragraphs to compare.
        QCOMPARE(shown(view->messageText(reply)), paragraphs);
        auto *delegate = view->messageDelegate();
        // A point far below the bubble gives the end position; the text from the start to it must
        // hold every paragraph too.
        const auto end = delegate->positionAt(reply, QPointF(0, 1e7));
        QCOMPARE(shown(delegate->textBetween(reply, {}, end)), paragraphs);
    }

    void attachments()
    {
        ChatWindow w;
        const QString roster = w.home.filePath(u("roster.csv"));
        // A small text file that can be attached.
        writeFile(roster, "name\n田中\n");
        const QString big = w.home.filePath(u("big.csv"));
        // 600000 bytes, above the size limit.
        writeFile(big, QByteArray(600000, 'a'));
        const QString binary = w.home.filePath(u("photo.csv"));
        // The NUL byte makes this file count as binary.
        writeFile(binary, QByteArray("a\0b", 3));
        auto *attach = w.find<IconButton>("chat-attach");
        auto *send = w.find<IconButton>("chat-send");
        // With no text and nothing attached, sending is disabled.
        QVERIFY(!send->isEnabled());

        // Over the size limit: nothing attached and nothing said.
        w.dialogs.attachmentAnswer = {big};
        QTest::mouseClick(attach, Qt::LeftButton);
        QVERIFY(w.panel()->attachments().empty());
        QVERIFY(!w.find("chat-attachment-notice")->isVisible());

        // Binary: refused with the notice, which goes away after five seconds.
        w.dialogs.attachmentAnswer = {binary, roster};
        QTest::mouseClick(attach, Qt::LeftButton);
        // The binary file is refused, while the other file from the same pick is attached.
        QCOMPARE(w.panel()->attachments().size(), size_t(1));
        QVERIFY(w.find("chat-attachment-notice")->isVisible());
        QCOMPARE(withoutPhraseJoiners(w.find<QLabel>("chat-attachment-notice-text")->text()),
                 u("バイナリファイルは添付できません。テキスト形式（CSV "
                   "など）に変換してからお試しください。"));
        auto *timer = w.find<QTimer>("chat-attachment-notice-timer");
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 5000);
        // Restarting it with interval 0 makes it fire on the next pass of the event loop.
        timer->start(0); // the five seconds, without waiting for them
        QTRY_VERIFY(!w.find("chat-attachment-notice")->isVisible());

        QCOMPARE(w.window->findChildren<QFrame *>(u("chat-attachment-chip")).size(), 1);
        // An attachment alone, with no text, enables sending.
        QVERIFY(send->isEnabled());
        QSignalSpy finished(w.panel(), &ChatPanel::runFinished);
        QTest::mouseClick(send, Qt::LeftButton);
        QVERIFY(finished.wait(30000));
        // The stored message names the attachment.
        QCOMPARE(w.messages().front().content, u("(ファイル添付) 📎roster.csv"));
        // The assistant receives the file's contents under a header with its name.
        QCOMPARE(w.sentMessage(), u("--- roster.csv ---\nname\n田中\n"));
        QVERIFY(w.panel()->attachments().empty());
        // Sending clears the attachments and removes their chips.
        QTRY_COMPARE(w.window->findChildren<QFrame *>(u("chat-attachment-chip")).size(), 0);

        // Files dragged over the input bar highlight it and are attached when dropped.
        auto *bar = w.find("chat-input-bar");
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(roster)});
        // A drag carrying a local file's URL enters the input bar.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(bar, &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(w.find("chat-drop-hint")->isVisible());
        QCOMPARE(w.find<QLabel>("chat-drop-hint")->text(), u("ファイルをドロップして添付"));
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(bar, &drop);
        // Dropping hides the hint and attaches the file.
        QVERIFY(!w.find("chat-drop-hint")->isVisible());
        QCOMPARE(w.panel()->attachments().size(), size_t(1));
        QCOMPARE(w.panel()->attachments().front().name, u("roster.csv"));
    }

    void enterSendsShiftEnterBreaksAndConversionsDoNot()
    {
        ChatWindow w;
        auto *input = w.input();
        input->setFocus();
        QTest::keyClicks(input, u("line one"));
        // Shift+Enter inserts a line break instead of sending.
        QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(input, u("two"));
        QCOMPARE(input->toPlainText(), u("line one\ntwo"));
        QVERIFY(!w.panel()->isRunning());

        // Confirming an input-method conversion with Enter does not send.
        QInputMethodEvent composing(u("たなか"), {});
        QApplication::sendEvent(input, &composing);
        QVERIFY(input->isComposing());
        // Enter while composing confirms the conversion and does not send.
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(!w.panel()->isRunning());
        QInputMethodEvent commit;
        commit.setCommitString(u("田中"));
        QApplication::sendEvent(input, &commit);
        // Enter right after the commit still does not send; the committed text joins the end.
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(!w.panel()->isRunning());
        QCOMPARE(input->toPlainText(), u("line one\ntwo田中"));

        // Escape closes the list; the count button opens it again.
        input->setPlainText(u("送る"));
        QTRY_VERIFY_WITH_TIMEOUT(!input->isComposing(), 1000);
        QSignalSpy finished(w.panel(), &ChatPanel::runFinished);
        // Enter is retried until a run starts, for up to two seconds, since Enter just after a
        // conversion does not send.
        QTRY_VERIFY_WITH_TIMEOUT((QTest::keyClick(input, Qt::Key_Return), w.panel()->isRunning()),
                                 2000);
        QVERIFY(finished.wait(30000));
        // The message list is open once the run is over.
        QVERIFY(w.panel()->isListOpen());
        QTest::keyClick(input, Qt::Key_Escape);
        QVERIFY(!w.panel()->isListOpen());
        auto *count = w.find<QToolButton>("chat-count-button");
        QVERIFY(count->isVisible());
        // The button shows the number of messages: the one sent and its reply.
        QCOMPARE(count->text(), u("2件"));
        QTest::mouseClick(count, Qt::LeftButton);
        QVERIFY(w.panel()->isListOpen());
        QVERIFY(!count->isVisible());
    }

    void panelFollowsTheSetting()
    {
        ChatWindow w;
        QVERIFY(w.find("chat-panel"));
        AppSettingsPatch off;
        off.chatEnabled = false;
        w.window->settings().updateSettings(off);
        QVERIFY(!w.panel());
        QVERIFY(!w.find("chat-panel"));

        // Asked for while off (start screen, guide): shown open once switched on.
        w.window->commands().run(u("none"));
        Q_EMIT w.window->root().panelRequested(AppRoot::Panel::Chat);
        AppSettingsPatch on;
        on.chatEnabled = true;
        w.window->settings().updateSettings(on);
        QVERIFY(w.panel());
        QVERIFY(w.panel()->isListOpen());
        const QRect area = w.window->root().rect();
        const QRect panel = w.panel()->geometry();
        // 560 pixels wide, or the area's width less 32 when that is smaller; a 500-pixel area
        // gives 468.
        QCOMPARE(panel.width(), std::min(560, area.width() - 32));
        QCOMPARE(panel.center().x(), area.center().x());
        // The panel's bottom lies within 40 pixels above the bottom of the area.
        QVERIFY(panel.bottom() < area.bottom() && panel.bottom() > area.bottom() - 40);
    }
};

// Creates the application object the widgets need and runs each private slot above as a test.
QTEST_MAIN(TestChatPanel)
#include "tst_chatpanel.moc"
