// The chat files: what a save writes, reading them back after a restart, deleting, and an
// index that is damaged or missing.
#include "host/assistant/chatattachment.h"
#include "host/assistant/chatstore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

using namespace tavelo;

namespace {

// Converts a UTF-8 literal to QString, so the Japanese test text in this source reaches the store
// as proper characters.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // Gives "<missing>" instead of an empty array when the file cannot be opened, so a file that
    // exists but was emptied compares differently from one that is gone.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// QVERIFY and QCOMPARE here only return from this helper on failure; the failure is still recorded
// against the running test.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), content.size());
}

// The index is there at once when it can be read, and after a rebuild on a worker thread
// otherwise.
void load(ChatStore &store)
{
    store.init();
    // QTRY_VERIFY keeps the event loop turning while it polls, which lets a rebuild finished on
    // the worker thread be delivered; it gives up after its default timeout.
    QTRY_VERIFY(store.indexLoaded());
}

// A chat file past the size limit: a valid chat at the start, then holes up to the limit.
void makeHugeChat(const QString &path, const QString &id)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{\"id\":\"" + id.toUtf8()
            + "\",\"messages\":[{\"role\":\"user\",\"content\":\"x\"}]}");
    // White space after the chat keeps it a valid text: only its size stands in the way.
    const QByteArray spaces(1024 * 1024, ' ');
    // Writes whole 1 MiB blocks until the size is strictly above the limit, so the file ends at
    // most one block past kMaxChatFileBytes.
    while (f.size() <= ChatStore::kMaxChatFileBytes)
        QCOMPARE(f.write(spaces), spaces.size());
}

QStringList ids(const std::vector<ChatThreadSummary> &sessions)
{
    QStringList out;
    for (const auto &s : sessions)
        out << s.id;
    return out;
}

} // namespace

// Runs without a GUI: each slot below is a test, each "_data" slot feeds rows to the test of the
// same name, and init() runs before every test and every row.
class TestChatStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString folder() const { return m_dir->path(); }

    // A chat with one exchange, stored through a store of its own.
    QString storeChat(const std::optional<QString> &path, const QString &text)
    {
        // The index lists chats newest first by their millisecond time stamps; chats stored
        // within one millisecond would tie, and a tie has no order to check.
        QThread::msleep(2);
        // A fresh store on the same folder each time, so a later store sees these chats only
        // through what was written to disk.
        ChatStore store(folder());
        load(store);
        store.createSession(path);
        store.addMessage(ChatMessage::user(text));
        store.addMessage(ChatMessage::assistant(u("了解しました")));
        // The lambda gives QVERIFY a void function to return from, since storeChat itself returns
        // a QString.
        [&] {
            QVERIFY(store.save().ok());
        }();
        // The id is read from the session just saved; callers use it to find the chat in the index
        // and its "<id>.json" file.
        return store.currentSession()->id;
    }

private Q_SLOTS:
    void init()
    {
        // Replacing the pointer destroys the previous temporary folder and its contents, so no
        // test sees another test's chats.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void saveWritesTheChatAndTheIndexNewestFirst()
    {
        // The first chat belongs to "/a.org"; the second has no document, which
        // sessionsFor(std::nullopt) must select separately.
        const QString first = storeChat(u("/a.org"), u("一つ目"));
        const QString second = storeChat(std::nullopt, u("二つ目"));

        ChatStore store(folder());
        load(store);
        QVERIFY(store.indexLoaded());
        QCOMPARE(ids(store.sessionIndex()), (QStringList{second, first}));
        // Two messages, the user's and the assistant's reply; the title comes from the user's
        // text.
        QCOMPARE(store.sessionIndex().front().messageCount, 2);
        QCOMPARE(store.sessionIndex().front().title, u("二つ目"));
        QCOMPARE(ids(store.sessionsFor(u("/a.org"))), QStringList{first});
        QCOMPARE(ids(store.sessionsFor(std::nullopt)), QStringList{second});
        // The conversations are the user's alone.
        for (const QString &path :
             {store.indexFilePath(), folder() + u("/") + first + u(".json")}) {
            struct stat st;
            // Reads the raw permission bits with stat, since only the low nine bits 0600 are being
            // checked for both the index and the chat file.
            QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
            QCOMPARE(int(st.st_mode & 0777), 0600);
        }

        // After a restart the chat reads back whole, and saving it again moves it to the
        // front without a second entry.
        QVERIFY(store.switchSession(first));
        QCOMPARE(store.currentSession()->messages.size(), size_t(2));
        QCOMPARE(store.currentSession()->orgFilePath, std::optional<QString>(u("/a.org")));
        // A third message on the older chat; saving it should give it the newest time stamp and so
        // move it ahead of the second chat.
        store.addMessage(ChatMessage::user(u("続き")));
        QVERIFY(store.save().ok());
        QCOMPARE(ids(store.sessionIndex()), (QStringList{first, second}));
        // Checks the index file itself as well as the in-memory list, so the reorder and the count
        // of 3 were really written.
        const auto onDisk = chats::indexFromJson(readAll(store.indexFilePath()));
        QVERIFY(onDisk);
        QCOMPARE(ids(*onDisk), (QStringList{first, second}));
        QCOMPARE(onDisk->front().messageCount, 3);
    }

    void emptyChatIsNotStored()
    {
        ChatStore store(folder());
        load(store);
        store.createSession(std::nullopt);
        // Saving a chat with no messages still reports success, yet leaves neither the chat file
        // nor an index behind.
        QVERIFY(store.save().ok());
        QVERIFY(!QFile::exists(store.chatFilePath(store.currentSession()->id)));
        QVERIFY(!QFile::exists(store.indexFilePath()));
    }

    void indexKeepsTheNewestFifty()
    {
        ChatStore store(folder());
        load(store);
        QStringList created;
        // 52 chats, two more than the index keeps; prepending builds the expected newest-first
        // order.
        for (int i = 0; i < 52; ++i) {
            store.createSession(std::nullopt);
            store.addMessage(ChatMessage::user(QString::number(i)));
            QVERIFY(store.save().ok());
            created.prepend(store.currentSession()->id);
        }
        // Only the 50 newest ids remain, so the two created first (i = 0 and 1) are gone from the
        // index.
        QCOMPARE(ids(store.sessionIndex()), created.mid(0, 50));
    }

    void deleteEmptiesTheFileAndForgetsTheChat()
    {
        const QString kept = storeChat(std::nullopt, u("残す"));
        const QString gone = storeChat(std::nullopt, u("消す"));
        ChatStore store(folder());
        load(store);
        // The chat being deleted is made current first, so the deletion must also clear the
        // current session.
        QVERIFY(store.switchSession(gone));
        QSignalSpy current(&store, &ChatStore::currentChanged);
        store.deleteSession(gone);
        QVERIFY(!store.currentSession());
        // Exactly one currentChanged signal is expected from clearing the current session.
        QCOMPARE(current.count(), 1);
        QCOMPARE(ids(store.sessionIndex()), QStringList{kept});
        // The chat file still exists but is empty: readAll would give "<missing>" had it been
        // removed.
        QCOMPARE(readAll(store.chatFilePath(gone)), QByteArray());
        // An emptied file no longer opens as a chat.
        QVERIFY(!store.switchSession(gone));
        QCOMPARE(ids(*chats::indexFromJson(readAll(store.indexFilePath()))), QStringList{kept});
    }

    // A damaged index never costs a conversation: it counts as empty and is rebuilt from the
    // chat files beside it, which stay as they were.
    void damagedIndexIsRebuiltFromTheChats_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::newRow("garbage") << QByteArray("{\"sessions\": [ {\"id\": ");
        QTest::newRow("wrong shape") << QByteArray("{\"sessions\": 5}");
        QTest::newRow("not utf-8") << QByteArray("\xff\xfe{}");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("missing") << QByteArray("<remove>");
        QTest::newRow("a pipe") << QByteArray("<fifo>");
        QTest::newRow("a link to /dev/zero") << QByteArray("<zero>");
    }
    void damagedIndexIsRebuiltFromTheChats()
    {
        QFETCH(QByteArray, index);
        const QString older = storeChat(u("/a.org"), u("古い"));
        const QString newer = storeChat(u("/a.org"), u("新しい"));
        const QString deleted = storeChat(u("/a.org"), u("消した"));
        {
            ChatStore store(folder());
            load(store);
            // Deleting through a store empties this chat's file, which a rebuild must not bring
            // back.
            store.deleteSession(deleted);
        }
        const QString olderFile = folder() + u("/") + older + u(".json");
        const QByteArray olderBefore = readAll(olderFile);
        // A JSON file whose id does not match its file name and whose message is an empty object;
        // it must not appear in the rebuilt index.
        writeFile(folder() + u("/notes.json"), "{\"id\":\"elsewhere\",\"messages\":[{}]}");
        const QString indexPath = folder() + u("/index.json");
        // The old index is removed first because mkfifo and a symbolic link both need the path to
        // be free.
        if (index == "<remove>" || index == "<fifo>" || index == "<zero>")
            QVERIFY(QFile::remove(indexPath));
        if (index == "<fifo>")
            QCOMPARE(::mkfifo(QFile::encodeName(indexPath).constData(), 0600), 0);
        else if (index == "<zero>")
            QVERIFY(QFile::link(u("/dev/zero"), indexPath));
        else if (index != "<remove>")
            writeFile(indexPath, index);

        ChatStore store(folder());
        load(store);
        QVERIFY(store.indexLoaded());
        // Only the two real chats come back, newest first; neither the emptied file nor notes.json
        // is listed.
        QCOMPARE(ids(store.sessionIndex()), (QStringList{newer, older}));
        // The rebuild reads the chat files without rewriting them, so their bytes are unchanged.
        QCOMPARE(readAll(olderFile), olderBefore);
        const auto rebuilt = chats::indexFromJson(readAll(indexPath));
        QVERIFY(rebuilt);
        QCOMPARE(ids(*rebuilt), (QStringList{newer, older}));
        // The rebuilt entry opens the stored chat.
        QVERIFY(store.switchSession(older));
    }

    void unreadableChatsDoNotOpen_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("corrupt") << u("bad") << QByteArray("{\"id\":");
        QTest::newRow("missing") << u("nothere") << QByteArray();
        QTest::newRow("outside the folder") << u("../escape") << QByteArray();
        // Names the index file itself, which must not open as a chat.
        QTest::newRow("the index") << u("index") << QByteArray();
        QTest::newRow("a pipe") << u("pipe") << QByteArray("<fifo>");
        QTest::newRow("a link to /dev/zero") << u("zero") << QByteArray("<zero>");
        // A symbolic link to the current chat's valid file is still refused.
        QTest::newRow("a link to a chat") << u("linked") << QByteArray("<link>");
        // makeHugeChat writes a valid chat padded past the size limit.
        QTest::newRow("too large") << u("huge") << QByteArray("<huge>");
    }
    void unreadableChatsDoNotOpen()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, content);
        const QString current = storeChat(std::nullopt, u("今の"));
        const QString file = folder() + u("/") + id + u(".json");
        if (content == "<fifo>")
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else if (content == "<zero>")
            QVERIFY(QFile::link(u("/dev/zero"), file));
        else if (content == "<link>")
            QVERIFY(QFile::link(folder() + u("/") + current + u(".json"), file));
        else if (content == "<huge>")
            makeHugeChat(file, id);
        else if (!content.isEmpty())
            writeFile(file, content);
        writeFile(m_dir->filePath(u("../escape.json")), "{\"id\":\"escape\",\"messages\":[]}");
        ChatStore store(folder());
        load(store);
        QVERIFY(store.switchSession(current));
        QVERIFY(!store.switchSession(id));
        QCOMPARE(store.currentSession()->id, current);
        QFile::remove(m_dir->filePath(u("../escape.json")));
    }

    void failedWritesAreReported()
    {
        // The chat folder is a file: nothing can be written under it.
        const QString blocked = folder() + u("/blocked");
        // A plain file used as the chat folder, so every write below it fails.
        writeFile(blocked, "x");
        ChatStore store(blocked);
        load(store);
        store.createSession(std::nullopt);
        store.addMessage(ChatMessage::user(u("hello")));
        const auto saved = store.save();
        // The failure is reported with a non-empty error instead of being hidden.
        QVERIFY(!saved.ok());
        QVERIFY(!saved.error().isEmpty());
        // A failed save adds nothing to the index, while the unsaved message stays in memory.
        QVERIFY(store.sessionIndex().empty());
        QCOMPARE(store.currentSession()->messages.size(), size_t(1));
    }

    void attachmentsAreReadAsText()
    {
        const QString text = folder() + u("/roster.csv");
        writeFile(text, "name\n田中\n");
        const QString binary = folder() + u("/photo.csv");
        writeFile(binary, QByteArray("ab\0cd", 5));
        const QString atLimit = folder() + u("/limit.txt");
        writeFile(atLimit, QByteArray(attachments::kMaxBytes, 'a'));
        const QString tooBig = folder() + u("/big.txt");
        // 600000 bytes must exceed attachments::kMaxBytes, while the file at exactly kMaxBytes is
        // accepted.
        writeFile(tooBig, QByteArray(600000, 'a'));
        // A pipe is refused at once instead of waiting for a writer.
        const QString pipe = folder() + u("/pipe.txt");
        // mkfifo returns 0 on success.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

        // Written by Japanese Windows programs: Shift_JIS, and UTF-16 ("Unicode") with a mark.
        const QString shiftJis = folder() + u("/sjis.csv");
        writeFile(shiftJis, "name,title\n\x8ER\x93"
                            "c,\x95\x94\x92\xB7\nSmith,Engineer\n");
        const QString utf16 = folder() + u("/notes.txt");
        writeFile(utf16, QByteArray("\xFF\xFE\x71\x5C\x30\x75\n\0", 8));
        const QString latin1 = folder() + u("/latin1.txt");
        writeFile(latin1, "Jos\xE9, Caf\xE9 na\xEFve\n");

        // Nine paths in one call; the order of "attached" follows the order given, skipping the
        // files that are not taken.
        const auto reading
            = attachments::read({text, binary, atLimit, tooBig, folder() + u("/missing.txt"), pipe,
                                 shiftJis, utf16, latin1});
        // Four read: roster.csv, limit.txt, sjis.csv and notes.txt; refused counts four and
        // skipped counts big.txt alone.
        QCOMPARE(reading.attached.size(), size_t(4));
        QCOMPARE(reading.attached[0], (ChatAttachment{u("roster.csv"), u("name\n田中\n")}));
        QCOMPARE(reading.attached[1].name, u("limit.txt"));
        QCOMPARE(reading.attached[2],
                 (ChatAttachment{u("sjis.csv"), u("name,title\n山田,部長\nSmith,Engineer\n")}));
        QCOMPARE(reading.attached[3], (ChatAttachment{u("notes.txt"), u("山田\n")}));
        QCOMPARE(reading.refused, 4); // the NUL byte, the missing file, the pipe and Latin-1
        // The oversized file is counted as skipped rather than refused.
        QCOMPARE(reading.skipped, 1);
    }

    void messagesWithAttachments_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("forAssistant");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text and files")
            << u("追加して") << u("追加して\n\n--- a.csv ---\nx,y\n\n--- b.md ---\n# B")
            << u("追加して 📎a.csv 📎b.md");
        // With no typed text, the assistant's message starts at the first file and the shown text
        // uses a placeholder before the file marks.
        QTest::newRow("files only") << QString() << u("--- a.csv ---\nx,y\n\n--- b.md ---\n# B")
                                    << u("(ファイル添付) 📎a.csv 📎b.md");
    }
    void messagesWithAttachments()
    {
        QFETCH(QString, typed);
        QFETCH(QString, forAssistant);
        QFETCH(QString, shown);
        const std::vector<ChatAttachment> files = {{u("a.csv"), u("x,y")}, {u("b.md"), u("# B")}};
        QCOMPARE(attachments::messageForAssistant(typed, files), forAssistant);
        QCOMPARE(attachments::messageShown(typed, files), shown);
        // With no files, both forms are just the typed text.
        QCOMPARE(attachments::messageForAssistant(u("only"), {}), u("only"));
        QCOMPARE(attachments::messageShown(u("only"), {}), u("only"));
    }
};

// QTEST_GUILESS_MAIN creates a core application, which the event loops in QTRY_VERIFY and
// QSignalSpy::wait need.
QTEST_GUILESS_MAIN(TestChatStore)
#include "tst_chatstore.moc"
