/*
 * Checks how DocumentHandover picks the document to open, both from command-line arguments and
 * from system-opened URLs, and that paths creates the chat folder under HOME. The two static
 * helpers are tested as plain functions over data tables. The handOver methods are tested through
 * a QSignalSpy on openFile, which shows how many paths are emitted and when they arrive.
 */
#include "host/files/documenthandover.h"
#include "host/storage/paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tavelo;

class TestDocumentHandover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstOrgArgument_data();
    void firstOrgArgument();
    void pathFromOpenedUrl_data();
    void pathFromOpenedUrl();
    void commandLineDocumentArrivesFromTheEventLoop();
    void systemOpenedDocumentsArriveEachOnce();
    void chatFolderIsCreatedUnderHome();
};

void TestDocumentHandover::firstOrgArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    const QString prog = QStringLiteral("tavelo");
    QTest::newRow("none") << QStringList{prog} << QString();
    QTest::newRow("only org") << QStringList{prog, QStringLiteral("/a/b.org")}
                              << QStringLiteral("/a/b.org");
    // Arguments without the .org suffix are skipped rather than ending the search, and when
    // several match, only the first is returned.
    QTest::newRow("text file first")
        << QStringList{prog, QStringLiteral("notes.txt"), QStringLiteral("team.org")}
        << QStringLiteral("team.org");
    QTest::newRow("two org") << QStringList{prog, QStringLiteral("a.org"), QStringLiteral("b.org")}
                             << QStringLiteral("a.org");
    // The suffix match is case-sensitive. Element zero is treated as the program name even when it
    // ends in .org.
    QTest::newRow("upper case is not org")
        << QStringList{prog, QStringLiteral("A.ORG")} << QString();
    QTest::newRow("program itself skipped") << QStringList{QStringLiteral("x.org")} << QString();
    // The suffix alone is enough, so no name is required before the dot.
    QTest::newRow("bare extension")
        << QStringList{prog, QStringLiteral(".org")} << QStringLiteral(".org");
}

void TestDocumentHandover::firstOrgArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QCOMPARE(DocumentHandover::firstOrgArgument(arguments), expected);
}

void TestDocumentHandover::pathFromOpenedUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("path");
    // The percent-encoded UTF-8 in this URL must come back decoded, including the space.
    QTest::newRow("file url with japanese and space")
        << QStringLiteral("file:///Users/me/%E7%B5%84%E7%B9%94%20%E5%9B%B3.org")
        << QStringLiteral("/Users/me/組織 図.org");
    QTest::newRow("repeated prefix")
        << QStringLiteral("file://file:///tmp/a.org") << QStringLiteral("/tmp/a.org");
    QTest::newRow("not a file url") << QStringLiteral("https://example.test/a.org")
                                    << QStringLiteral("https://example.test/a.org");
    // Bytes that are not valid UTF-8 yield an empty string instead of a garbled path.
    QTest::newRow("invalid utf-8") << QStringLiteral("file:///tmp/%FF.org") << QString();
    QTest::newRow("too short to strip") << QStringLiteral("file:/") << QStringLiteral("file:/");
}

void TestDocumentHandover::pathFromOpenedUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, path);
    QCOMPARE(DocumentHandover::pathFromOpenedUrl(url), path);
}

void TestDocumentHandover::commandLineDocumentArrivesFromTheEventLoop()
{
    DocumentHandover handover;
    QSignalSpy spy(&handover, &DocumentHandover::openFile);
    // Of these arguments, only /tmp/first.org is picked, as the first one ending in .org.
    handover.handOverArguments({QStringLiteral("tavelo"), QStringLiteral("readme.txt"),
                                QStringLiteral("/tmp/first.org"),
                                QStringLiteral("/tmp/second.org")});
    // Not from inside the call (the caller may still be wiring things up) ...
    QCOMPARE(spy.count(), 0);
    // ... but on the next turn of the event loop, without a fixed wait.
    QCoreApplication::processEvents();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("/tmp/first.org"));
    // The wait gives any further emission time to appear, showing that second.org is never sent as
    // well.
    QTest::qWait(50);
    QCOMPARE(spy.count(), 1);
}

void TestDocumentHandover::systemOpenedDocumentsArriveEachOnce()
{
    DocumentHandover handover;
    QSignalSpy spy(&handover, &DocumentHandover::openFile);
    // The PNG is dropped. The local file arrives as a plain path and the non-file URL as its own
    // string, so two signals are expected.
    handover.handOverUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/組織 図.org")),
                           QUrl::fromLocalFile(QStringLiteral("/tmp/picture.png")),
                           QUrl(QStringLiteral("https://example.test/remote.org"))},
                          20);
    // QTRY_COMPARE keeps the event loop running until both emissions arrive, so the test does not
    // depend on when they are scheduled.
    QTRY_COMPARE(spy.count(), 2);
    QStringList paths;
    for (const auto &args : spy)
        paths << args.at(0).toString();
    // The paths are sorted before comparing because emission order is not part of what is checked.
    paths.sort();
    QCOMPARE(paths, (QStringList{QStringLiteral("/tmp/組織 図.org"),
                                 QStringLiteral("https://example.test/remote.org")}));
}

void TestDocumentHandover::chatFolderIsCreatedUnderHome()
{
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    // HOME points at the temporary folder, and the scope guard puts the saved value back on every
    // exit, including an early return from a failed QCOMPARE.
    qputenv("HOME", QFile::encodeName(home.path()));
    auto restore = qScopeGuard([&] { qputenv("HOME", savedHome); });
    QCOMPARE(paths::homeFolder(), home.path());
    // The first call must create .tavelo/chats, including the .tavelo parent that does not exist
    // yet.
    QVERIFY(paths::ensureChatFolder());
    QVERIFY(QFileInfo(home.path() + QStringLiteral("/.tavelo/chats")).isDir());
    QVERIFY(paths::ensureChatFolder()); // already there is fine
}

QTEST_GUILESS_MAIN(TestDocumentHandover)
#include "tst_documenthandover.moc"
