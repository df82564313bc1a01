/*
 * Checks cleanMcpConfig against a ".claude.json" written into a temporary folder that plays the
 * home directory. Each row of cleans_data gives the file's starting bytes, the outcome string the
 * call should return and the bytes expected afterwards. cleans also checks that the file keeps
 * mode 0600 and that no second file is left beside it. failures covers a missing home, a missing
 * file, a half-written JSON document and a folder standing where the file should be.
 */
#include "host/assistant/mcpconfigcleaner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tavelo;

class TestMcpConfigCleaner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleans_data()
    {
        QTest::addColumn<QByteArray>("before");
        // The value a successful call returns: "removed" when an entry was dropped, "not_found" in
        // every row where the file must stay as it was.
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QByteArray>("after"); // empty: the file is left untouched

        // Rows that change nothing expect "not_found" with an empty after, so cleans compares the
        // file with its original bytes.
        QTest::newRow("no servers")
            << QByteArray(R"({"numStartups": 3})") << QStringLiteral("not_found") << QByteArray();
        QTest::newRow("servers not an object")
            << QByteArray(R"({"mcpServers": []})") << QStringLiteral("not_found") << QByteArray();
        QTest::newRow("neither name")
            << QByteArray(R"({"mcpServers": {"github": {"command": "gh"}}})")
            << QStringLiteral("not_found") << QByteArray();
        // A top-level array is not an error: the call still succeeds and reports "not_found".
        QTest::newRow("not an object")
            << QByteArray("[1]") << QStringLiteral("not_found") << QByteArray();
        // Both names go; every other field stays where it was, numbers as they were written.
        QTest::newRow("both names") << QByteArray(
            R"({"numStartups":3,"mcpServers":{"tavelo":{"command":"node"},"github":{"command":"gh","args":[]},"tave-lo":{},"zed":{}},"projects":{"/a":{"allowedTools":[]}},"ratio":1.5,"big":12345678901})")
                                    << QStringLiteral("removed")
                                    << QByteArray("{\n  \"numStartups\": 3,\n  \"mcpServers\": {\n "
                                                  "   \"github\": {\n      \"command\": \"gh\",\n"
                                                  "      \"args\": []\n    },\n    \"zed\": {}\n  "
                                                  "},\n  \"projects\": {\n    \"/a\": {\n"
                                                  "      \"allowedTools\": []\n    }\n  },\n  "
                                                  "\"ratio\": 1.5,\n  \"big\": 12345678901\n}");
    }
    void cleans()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, outcome);
        QFETCH(QByteArray, after);
        // A temporary folder is passed as the home directory, so the call never touches the user's
        // real file.
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral(".claude.json"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        // The mode is set before the call so that the check on st_mode shows whether a rewrite
        // keeps 0600.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
        // The call receives only the home folder, and the test expects it to find ".claude.json"
        // inside that folder.
        const auto result = cleanMcpConfig(home.path());
        // Success is required in every row, including the "not_found" ones. On failure, the
        // returned error text is printed.
        QVERIFY2(result.ok(), qPrintable(result.error()));
        QCOMPARE(result.value(), outcome);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // An empty after means untouched, so the file must still hold exactly the bytes that were
        // written.
        QCOMPARE(f.readAll(), after.isEmpty() ? before : after);
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        // Hidden is needed because the file name starts with a dot. A count of one means no
        // temporary or backup copy from the rewrite is left in the folder.
        QCOMPARE(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void failures()
    {
        // Without a home directory, the call fails with this exact message.
        QCOMPARE(cleanMcpConfig(std::nullopt).error(), QStringLiteral("home dir not found"));

        QTemporaryDir home;
        // A home folder without the file is not a failure: the value is "not_found".
        const auto missing = cleanMcpConfig(home.path());
        QCOMPARE(missing.value(), QStringLiteral("not_found"));

        const QString path = home.filePath(QStringLiteral(".claude.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The object is cut off after a key, so parsing fails and the error must start with "parse
        // error: ".
        f.write("{\"mcpServers\": {\"tavelo\": ");
        f.close();
        const auto broken = cleanMcpConfig(home.path());
        QVERIFY(!broken.ok());
        QVERIFY2(broken.error().startsWith(QStringLiteral("parse error: ")),
                 qPrintable(broken.error()));

        QVERIFY(QFile::remove(path));
        // A directory at the file's path makes reading fail, which must be reported with the "read
        // error: " prefix rather than as a parse error.
        QVERIFY(QDir().mkpath(path)); // a folder where the file should be
        const auto unreadable = cleanMcpConfig(home.path());
        QVERIFY(!unreadable.ok());
        QVERIFY2(unreadable.error().startsWith(QStringLiteral("read error: ")),
                 qPrintable(unreadable.error()));
    }
};

QTEST_GUILESS_MAIN(TestMcpConfigCleaner)
#include "tst_mcpconfigcleaner.moc"
