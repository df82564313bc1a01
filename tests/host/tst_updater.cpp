/*
 * Exercises Updater end to end against a LoopbackHttpServer and the minisign command-line tool.
 * initTestCase makes two key pairs in a temporary folder and takes the Base64 of the main public
 * key file as the configured key. config builds an UpdaterConfig around that key with current
 * version 0.1.0-beta.9 and two targets, while check and install wrap the asynchronous check and
 * downloadAndInstall calls by waiting on their callbacks. The tests cover version ordering,
 * manifest parsing and size limits, signature checks under many kinds of tampering, download
 * limits, and archive installs. Each one that expects a refusal also checks that the installed
 * files keep their old bytes. All tests are skipped when minisign cannot be found on the PATH.
 */
#include "core/i18n/catalog.h"
#include "host/update/minisign.h"
#include "host/update/updater.h"
#include "loopbackhttpserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tavelo;

namespace {

// The machine target used throughout. config also lists the same name with "-appimage" appended,
// in first place.
const QString kTarget = QStringLiteral("test-x86_64");

// Returns an empty array when the file cannot be opened, which callers cannot tell apart from an
// empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Seeded with 42, so every call with the same n returns the same bytes, run after run.
QByteArray randomBytes(qsizetype n)
{
    QByteArray out(n, Qt::Uninitialized);
    QRandomGenerator gen(42);
    for (char &c : out)
        c = char(gen.bounded(256));
    return out;
}

// Builds a feed manifest by plain concatenation, with no escaping. Callers later insert extra
// fields by replacing the exact substrings this produces, such as the "signature" pair or the
// "notes" pair.
QByteArray manifest(const QByteArray &version, const QByteArray &target, const QByteArray &url,
                    const QByteArray &signature)
{
    return R"({"version":")" + version + R"(","notes":"n","pub_date":"2026-01-01T00:00:00Z",)"
           + R"("platforms":{")" + target + R"(":{"url":")" + url + R"(","signature":")" + signature
           + R"("}}})";
}

// Replaces the line of a minisign signature file that starts with `prefix` by what `change`
// makes of it.
QByteArray editLine(const QByteArray &sig, int index,
                    const std::function<QByteArray(QByteArray)> &change)
{
    QList<QByteArray> lines = sig.split('\n');
    lines[index] = change(lines[index]);
    return lines.join('\n');
}

// Decodes the Base64, flips the lowest bit of the byte at index at, and encodes again, so exactly
// one decoded byte differs. For example, at = 3 on a signature line changes one byte of the key
// id.
QByteArray flipDecodedByte(const QByteArray &base64, int at)
{
    QByteArray raw = QByteArray::fromBase64(base64);
    raw[at] = char(raw[at] ^ 0x01);
    return raw.toBase64();
}

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

private:
    // Full path of the minisign tool, empty when it is not installed.
    QString m_minisign;
    // Holds main.pub, main.sec, other.pub and other.sec for the whole class; the folder is removed
    // when the test object is destroyed.
    QTemporaryDir m_keys;
    QString m_publicKey; // the Base64 form the build settings hold

    QString keyPath(const char *name) const { return m_keys.filePath(QString::fromLatin1(name)); }

    // Runs minisign to completion. Output is merged into one channel so that a failure's messages
    // can be printed in full.
    bool run(const QStringList &args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(m_minisign, args);
        // Closing standard input means the tool gets end of input if it tries to read from it,
        // instead of blocking.
        p.closeWriteChannel();
        // A run that takes longer than 30 s or exits non-zero counts as failed, and the tool's
        // output is logged.
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            qWarning() << "minisign" << args << p.readAll();
            return false;
        }
        return true;
    }

    // Signs `file` with the named key; `legacy` makes a pure Ed25519 signature instead of
    // the default prehashed one. The trusted comment names the release and target signed for.
    QByteArray sign(const QString &file, bool legacy, const char *key = "main",
                    const QString &comment = QStringLiteral("tavelo 0.2.0 test-x86_64"))
    {
        // minisign writes the signature beside the file with ".minisig" added. The bytes are read
        // back from there.
        const QString sig = file + QStringLiteral(".minisig");
        QStringList args{QStringLiteral("-S"),
                         QStringLiteral("-s"),
                         keyPath(key) + QStringLiteral(".sec"),
                         QStringLiteral("-m"),
                         file,
                         QStringLiteral("-x"),
                         sig,
                         QStringLiteral("-t"),
                         comment};
        // -l asks for a legacy signature over the whole file rather than over its hash.
        if (legacy)
            args << QStringLiteral("-l");
        // An empty result means signing failed; installSingleFile checks for it.
        if (!run(args))
            return {};
        return readAll(sig);
    }

    // install is the only part that varies between tests. The feed URL is left empty where only
    // installing is tested, or set to a closed port to test an unreachable feed.
    UpdaterConfig config(const QUrl &feed, const InstallTarget &install) const
    {
        UpdaterConfig c;
        c.feedUrl = feed;
        c.publicKey = m_publicKey;
        // The version the feed rows compare against; only a strictly newer version is offered.
        c.currentVersion = QStringLiteral("0.1.0-beta.9");
        // The "-appimage" variant comes first, as the more specific target.
        c.targets = {kTarget + QStringLiteral("-appimage"), kTarget};
        c.install = install;
        c.checkTimeoutMs = 5000;
        return c;
    }

    // Waits up to 10 s for the check callback. A missing answer becomes a failure with the text
    // "<no answer>", so the caller's checks report it.
    Updater::CheckResult check(Updater &updater)
    {
        std::optional<Updater::CheckResult> got;
        updater.check([&](Updater::CheckResult r) { got = std::move(r); });
        if (!QTest::qWaitFor([&] { return got.has_value(); }, 10000))
            return Updater::CheckResult::failure(QStringLiteral("<no answer>"));
        return std::move(*got);
    }

    struct InstallRun
    {
        // Stays empty on success and holds the failure message otherwise, including "<no answer>"
        // after a timeout.
        QString error; // empty: installed
        bool answered = false;
        // Every progress event, in arrival order, so the tests can check that the first is
        // Started, the last is Finished and the chunk lengths add up.
        QList<DownloadEvent> events;
    };

    // Collects the progress events through the first callback and the verdict through the second.
    // Downloads get up to 30 s.
    InstallRun install(Updater &updater, const AvailableUpdate &update)
    {
        InstallRun run;
        updater.downloadAndInstall(
            update, [&](const DownloadEvent &e) { run.events.append(e); },
            [&](Result<Ok> r) {
                run.answered = true;
                // A Result<Ok> tests true on success, leaving error empty.
                run.error = r ? QString() : r.error();
            });
        if (!QTest::qWaitFor([&] { return run.answered; }, 30000))
            run.error = QStringLiteral("<no answer>");
        return run;
    }

    // A tar.gz of `files` (relative path → bytes), with executables marked so.
    QString archive(const QString &dir, const QHash<QString, QByteArray> &files)
    {
        // The source folder is deleted when this function returns, after tar has finished reading
        // it.
        QTemporaryDir src;
        for (auto it = files.begin(); it != files.end(); ++it) {
            const QString path = QDir(src.path()).filePath(it.key());
            QDir().mkpath(QFileInfo(path).absolutePath());
            writeAll(path, it.value());
            // Every file in the archive is marked executable for its owner.
            QFile::setPermissions(path,
                                  QFile::permissions(path) | QFile::ExeOwner | QFile::ExeUser);
        }
        const QString out = QDir(dir).filePath(QStringLiteral("package.tar.gz"));
        QProcess tar;
        tar.setWorkingDirectory(src.path());
        // Archiving "." from inside the source folder stores paths relative to it, so "tavelo" or
        // "Tavelo.app/..." unpack beside each other.
        tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), out, QStringLiteral(".")});
        // The exit code is not checked here; a failed archive shows up later as an install error.
        tar.waitForFinished();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_minisign = QStandardPaths::findExecutable(QStringLiteral("minisign"));
        // QSKIP in initTestCase skips every test of the class.
        if (m_minisign.isEmpty())
            QSKIP("the minisign tool is not installed (Debian package minisign)");
        QVERIFY(m_keys.isValid());
        // Generates the "main" and "other" key pairs with -G. -W stores the secret keys without a
        // password, so signing needs no input.
        for (const char *name : {"main", "other"})
            QVERIFY(run({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
                         keyPath(name) + QStringLiteral(".pub"), QStringLiteral("-s"),
                         keyPath(name) + QStringLiteral(".sec")}));
        // The whole two-line .pub file, Base64-encoded, is the form the build settings hold.
        m_publicKey
            = QString::fromLatin1(readAll(keyPath("main") + QStringLiteral(".pub")).toBase64());
        QCOMPARE(m_publicKey.size(), 152);
        // The messages are checked in English; both catalogs hold every one of them.
        Catalog::instance().setLanguage(Catalog::English);
    }

    // The Base64 setting, the raw .pub file and the file's second line alone must all parse to the
    // same key id and key.
    void publicKeyForms()
    {
        const QByteArray file = readAll(keyPath("main") + QStringLiteral(".pub"));
        // The second line of the file is the key line; value returns empty if it is missing.
        const QByteArray line = file.split('\n').value(1);
        const auto fromSetting = MinisignPublicKey::parse(m_publicKey);
        QVERIFY2(fromSetting, qPrintable(fromSetting.error()));
        for (const QByteArray &form : {file, line}) {
            const auto k = MinisignPublicKey::parse(QString::fromLatin1(form));
            QVERIFY2(k, qPrintable(k.error()));
            QCOMPARE(k->keyId, fromSetting->keyId);
            QCOMPARE(k->key, fromSetting->key);
        }
        // An empty key and a malformed one are both rejected.
        QVERIFY(!MinisignPublicKey::parse(QString()));
        QVERIFY(!MinisignPublicKey::parse(QStringLiteral("RWQnot-a-key")));
        // Without a feed URL the updater is not configured, even with a valid key.
        QVERIFY(!Updater::isConfigured(config(QUrl(), {})));
    }

    // order is the sign of compareVersions(a, b): 1 when a is newer, -1 when older, 0 when equal.
    void versionOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("minor") << "0.2.0"
                               << "0.1.9" << 1;
        // A release outranks its own pre-releases, so 0.1.0 is newer than 0.1.0-beta.9.
        QTest::newRow("release after its beta") << "0.1.0"
                                                << "0.1.0-beta.9" << 1;
        // Pre-release parts made of digits compare as numbers, so 10 is newer than 9, although
        // "10" sorts before "9" as text.
        QTest::newRow("numeric pre-release parts") << "0.1.0-beta.10"
                                                   << "0.1.0-beta.9" << 1;
        // A numeric pre-release part ranks below a word, so "1.0.0-1" is older than "1.0.0-alpha".
        QTest::newRow("numbers before words") << "1.0.0-1"
                                              << "1.0.0-alpha" << -1;
        // A leading "v" and build data after "+" do not affect the order, so these two versions
        // are equal.
        QTest::newRow("leading v, build data") << "v1.2.3+abc"
                                               << "1.2.3" << 0;
        QTest::newRow("multi-digit") << "0.10.0"
                                     << "0.9.0" << 1;
    }
    void versionOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(compareVersions(a, b), std::optional<int>(order));
        // The swapped call must give the negated order, so every row is checked in both
        // directions.
        QCOMPARE(compareVersions(b, a), std::optional<int>(-order));
        // A string that is not a version gives no order at all, not 0.
        QVERIFY(!compareVersions(QStringLiteral("latest"), a));
    }

    // Rows with an empty version and an empty error are answered checks that offer nothing.
    void feed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("version"); // offered version; empty: none
        QTest::addColumn<QString>("error");   // part of the failure; empty: no failure

        // These rows stop at the check, so the package address only has to be present in the
        // manifest.
        const QByteArray url = "http://127.0.0.1:1/p";
        QTest::newRow("newer") << 200 << manifest("0.2.0", kTarget.toLatin1(), url, "sig")
                               << "0.2.0"
                               << "";
        // The manifest has only the "-appimage" entry, and it is found through the first
        // configured target.
        QTest::newRow("newer, most specific target")
            << 200 << manifest("0.2.0", kTarget.toLatin1() + "-appimage", url, "sig") << "0.2.0"
            << "";
        // 0.1.0-beta.10 is newer than the current 0.1.0-beta.9, so the beta is offered.
        QTest::newRow("newer beta")
            << 200 << manifest("0.1.0-beta.10", kTarget.toLatin1(), url, "sig") << "0.1.0-beta.10"
            << "";
        // The same version as the current one is no update: the check succeeds but offers nothing.
        QTest::newRow("same version")
            << 200 << manifest("0.1.0-beta.9", kTarget.toLatin1(), url, "sig") << ""
            << "";
        QTest::newRow("older") << 200 << manifest("0.0.9", kTarget.toLatin1(), url, "sig") << ""
                               << "";
        // A manifest without an entry for either configured target is not a failure, only no
        // offer.
        QTest::newRow("no package for this machine")
            << 200 << manifest("0.2.0", "other-arch", url, "sig") << ""
            << "";
        // 204 with an empty body is also an answer with nothing offered.
        QTest::newRow("204") << 204 << QByteArray() << ""
                             << "";
        QTest::newRow("404") << 404 << QByteArray("not here") << ""
                             << "status 404";
        QTest::newRow("500") << 500 << QByteArray() << ""
                             << "status 500";
        QTest::newRow("garbage") << 200 << QByteArray("<html>oops") << ""
                                 << "JSON manifest";
        QTest::newRow("no version") << 200 << QByteArray(R"({"platforms":{}})") << ""
                                    << "version";
        QTest::newRow("bad version")
            << 200 << manifest("latest", kTarget.toLatin1(), url, "sig") << ""
            << "version";
        QTest::newRow("no platforms") << 200 << QByteArray(R"({"version":"0.2.0"})") << ""
                                      << "platforms";
        // An entry with an empty signature is refused during the check, before any download.
        QTest::newRow("unsigned entry")
            << 200 << manifest("0.2.0", kTarget.toLatin1(), url, "") << ""
            << "no signature";
        QTest::newRow("entry without address")
            << 200 << manifest("0.2.0", kTarget.toLatin1(), "", "sig") << ""
            << "package address";
        // An offer whose declared size is over the limit is refused before any download.
        QByteArray big = manifest("0.2.0", kTarget.toLatin1(), url, "sig");
        // 536870913 is 512 × 1024 × 1024 + 1, one byte over the limit.
        big.replace(R"("signature":"sig")", R"("signature":"sig","size":536870913)");
        QTest::newRow("package declared over 512 MB")
            << 200 << big << ""
            << "package is larger than the allowed 512 MB";
        QByteArray fits = manifest("0.2.0", kTarget.toLatin1(), url, "sig");
        // Exactly 536870912 bytes is accepted, so the limit includes its own value.
        fits.replace(R"("signature":"sig")", R"("signature":"sig","size":536870912)");
        QTest::newRow("package declared at 512 MB") << 200 << fits << "0.2.0"
                                                    << "";
        // A manifest is small; a huge answer is dropped instead of being read into memory.
        QByteArray huge = manifest("0.2.0", kTarget.toLatin1(), url, "sig");
        // 2 × 1024 × 1024 bytes of notes put the manifest well over the 1024 KB limit.
        huge.replace(R"("notes":"n")", "\"notes\":\"" + QByteArray(2 * 1024 * 1024, 'n') + '"');
        QTest::newRow("manifest over 1 MB") << 200 << huge << ""
                                            << "manifest is larger than the allowed 1024 KB";
    }
    void feed()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, version);
        QFETCH(QString, error);
        LoopbackHttpServer server;
        // Only the manifest path is answered; any other request would appear in the request log
        // checked below.
        server.answer("/releases/latest.json", {status, body, {}, false});
        QUrl feed = server.base();
        feed.setPath(QStringLiteral("/releases/latest.json"));
        Updater updater(config(feed, {}));
        // The result is a Result holding an optional offer: failure, no offer, or an offer with
        // its version.
        const auto r = check(updater);
        // Error rows check only that the message contains the given part.
        if (!error.isEmpty()) {
            QVERIFY(!r);
            QVERIFY2(r.error().contains(error), qPrintable(r.error()));
            return;
        }
        QVERIFY2(r, qPrintable(r.error()));
        QCOMPARE(r->has_value() ? r->value().version : QString(), version);
        // A successful check makes exactly one request, the manifest, and nothing else.
        QCOMPARE(server.requests().size(), 1);
    }

    void unreachableFeedAndUnsetBuild()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        Updater updater(
            config(QUrl(QStringLiteral("http://127.0.0.1:%1/releases/latest.json").arg(port)), {}));
        auto r = check(updater);
        QVERIFY(!r);
        QVERIFY2(r.error().contains(QLatin1String("could not be reached")), qPrintable(r.error()));

        // With no feed URL the check still answers through its callback, failing with a "not set
        // up" message.
        UpdaterConfig off = config(QUrl(), {});
        Updater unset(off);
        r = check(unset);
        QVERIFY(!r);
        QVERIFY2(r.error().contains(QLatin1String("not set up")), qPrintable(r.error()));
    }

    // Every package is served from the loopback server and installed over a stand-in AppImage;
    // only a package whose signature fully verifies may replace it.
    void installSingleFile_data()
    {
        // Selects how the signature or the served bytes are spoiled; the branches after signing
        // act on it.
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("error"); // empty: installed

        // "wrap" serves the whole signature file Base64-encoded, the form the feed carries, and
        // must still install.
        QTest::newRow("prehashed, feed form") << "wrap" << false << "";
        // Pure signatures would need the whole package in memory: refused outright.
        QTest::newRow("pure Ed25519") << "" << true << "unhashed kind";
        QTest::newRow("prehashed, bytes altered")
            << "bytes" << false << "package or its signature was altered";
        QTest::newRow("pure, bytes altered") << "bytes" << true << "unhashed kind";
        QTest::newRow("signature altered")
            << "signature" << false << "package or its signature was altered";
        QTest::newRow("pure, signature altered") << "signature" << true << "unhashed kind";
        // Changing the trusted comment breaks the global signature, which covers the comment, and
        // so is reported as a comment problem.
        QTest::newRow("trusted comment altered") << "comment" << false << "trusted comment";
        QTest::newRow("global signature altered") << "global" << false << "trusted comment";
        // The key id inside the signature line no longer matches the configured key.
        QTest::newRow("key id altered") << "keyid" << false << "different key";
        QTest::newRow("signed with another key") << "otherkey" << false << "different key";
        // Byte 1 of the decoded signature line is set to 'd', which relabels a prehashed signature
        // as the pure kind, and that kind is refused outright.
        QTest::newRow("algorithm changed to pure") << "algorithm" << false << "unhashed kind";
        // Genuine signatures, but not for this offer: a replayed older release served as the
        // newer one, a package for another machine, a comment that names no release.
        QTest::newRow("older release offered as newer")
            << "older" << false << "is for version 0.1.0, not for the offered version 0.2.0";
        // A valid signature whose trusted comment names another machine's target.
        QTest::newRow("signed for another target")
            << "othertarget" << false
            << "is for darwin-aarch64, not for this machine (test-x86_64)";
        // The trusted comment holds neither version nor target, so it cannot be matched to the
        // offer.
        QTest::newRow("comment names no release")
            << "nocomment" << false << "does not name the version and target";
        // An empty signature and a half-cut one both count as missing or malformed.
        QTest::newRow("unsigned") << "unsigned" << false << "missing or malformed";
        QTest::newRow("truncated signature") << "truncated" << false << "missing or malformed";
    }
    void installSingleFile()
    {
        QFETCH(QString, tamper);
        QFETCH(bool, legacy);
        QFETCH(QString, error);

        QTemporaryDir work;
        const QByteArray oldBytes = "old application";
        // The application being updated, with its owner's execute bit added. Its permissions are
        // remembered so a successful install can be checked for keeping them.
        const QString installed = work.filePath(QStringLiteral("Tavelo.AppImage"));
        QVERIFY(writeAll(installed, oldBytes));
        QFile::setPermissions(installed, QFile::permissions(installed) | QFile::ExeOwner);
        const QFileDevice::Permissions permissions = QFile::permissions(installed);

        QTemporaryDir dist;
        // 300 × 1024 bytes, enough to arrive in several progress chunks.
        const QByteArray package = randomBytes(300 * 1024);
        const QString packagePath = dist.filePath(QStringLiteral("Tavelo.AppImage"));
        QVERIFY(writeAll(packagePath, package));
        // The comment names the offered version 0.2.0 and kTarget, which is what a matching
        // signature must carry; the three cases below change it on purpose.
        QString comment = QStringLiteral("tavelo 0.2.0 test-x86_64");
        if (tamper == QLatin1String("older"))
            comment = QStringLiteral("tavelo 0.1.0 test-x86_64");
        else if (tamper == QLatin1String("othertarget"))
            comment = QStringLiteral("tavelo 0.2.0 darwin-aarch64");
        else if (tamper == QLatin1String("nocomment"))
            comment = QStringLiteral("timestamp:1767225600 file:Tavelo.AppImage");
        // Only the "otherkey" case signs with the second key, which the updater does not know.
        QByteArray sig = sign(packagePath, legacy,
                              tamper == QLatin1String("otherkey") ? "other" : "main", comment);
        QVERIFY(!sig.isEmpty());
        // A separate copy, so the "bytes" case can change what is served while the signature still
        // covers the original package.
        QByteArray served = package;

        if (tamper == QLatin1String("wrap"))
            sig = sig.toBase64();
        else if (tamper == QLatin1String("bytes"))
            served[served.size() / 2] = char(served[served.size() / 2] ^ 0x40);
        else if (tamper == QLatin1String("signature"))
            sig = editLine(sig, 1, [](QByteArray l) { return flipDecodedByte(l, 40); });
        else if (tamper == QLatin1String("keyid"))
            sig = editLine(sig, 1, [](QByteArray l) { return flipDecodedByte(l, 3); });
        else if (tamper == QLatin1String("algorithm"))
            sig = editLine(sig, 1, [](QByteArray l) {
                // Decoded, the first two bytes of the signature line are the algorithm tag; byte 1
                // is overwritten.
                QByteArray raw = QByteArray::fromBase64(l);
                raw[1] = 'd';
                return raw.toBase64();
            });
        else if (tamper == QLatin1String("comment"))
            sig = editLine(sig, 2, [](QByteArray l) { return l.replace("0.2.0", "9.9.9"); });
        else if (tamper == QLatin1String("global"))
            sig = editLine(sig, 3, [](QByteArray l) { return flipDecodedByte(l, 10); });
        else if (tamper == QLatin1String("unsigned"))
            sig = QByteArray();
        else if (tamper == QLatin1String("truncated"))
            sig = sig.left(sig.size() / 2);

        LoopbackHttpServer server;
        server.answer("/dist/Tavelo.AppImage", {200, served, {}, false});
        QUrl url = server.base();
        url.setPath(QStringLiteral("/dist/Tavelo.AppImage"));
        // The feed URL is irrelevant here. The install target is the single file in work, replaced
        // as a whole.
        Updater updater(config(server.base(), {InstallTarget::Kind::File, installed, {}}));
        // Offers version 0.2.0 for kTarget, with the served package address and the signature
        // prepared above.
        const AvailableUpdate update{QStringLiteral("0.2.0"), {}, {}, kTarget, {url, sig}};
        const InstallRun r = install(updater, update);

        // The whole package arrived and was announced, whatever the verdict.
        QVERIFY(r.answered);
        QVERIFY(!r.events.isEmpty());
        QCOMPARE(r.events.first().kind, DownloadEvent::Kind::Started);
        // Started must carry the full length the server declared.
        QCOMPARE(r.events.first().contentLength, std::optional<qint64>(served.size()));
        QCOMPARE(r.events.last().kind, DownloadEvent::Kind::Finished);
        // The Progress chunk lengths add up to the package size, so every byte is reported exactly
        // once, even for packages that are then refused.
        qint64 sum = 0;
        for (const DownloadEvent &e : r.events)
            if (e.kind == DownloadEvent::Kind::Progress)
                sum += e.chunkLength.value_or(0);
        QCOMPARE(sum, qint64(served.size()));

        // Nothing but the installed file is left in its folder: no temporary copies.
        QCOMPARE(
            QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("Tavelo.AppImage")});
        // A verified package replaces the file's bytes, and the file keeps the permissions it had,
        // including the execute bit.
        if (error.isEmpty()) {
            QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
            QCOMPARE(readAll(installed), package);
            QCOMPARE(QFile::permissions(installed), permissions);
        } else {
            // A refused package leaves the old application bytes in place.
            QVERIFY2(r.error.contains(error), qPrintable(r.error));
            QCOMPARE(readAll(installed), oldBytes);
        }
    }

    void downloadFailureLeavesInstallUntouched()
    {
        QTemporaryDir work;
        const QString installed = work.filePath(QStringLiteral("Tavelo.AppImage"));
        QVERIFY(writeAll(installed, "old"));
        LoopbackHttpServer server;
        QUrl url = server.base();
        // No answer is registered for "/missing", and the test expects status 404 in the error.
        url.setPath(QStringLiteral("/missing"));
        Updater updater(config(server.base(), {InstallTarget::Kind::File, installed, {}}));
        const InstallRun r
            = install(updater, {QStringLiteral("0.2.0"), {}, {}, kTarget, {url, "x"}});
        QVERIFY2(r.error.contains(QLatin1String("status 404")), qPrintable(r.error));
        QCOMPARE(readAll(installed), QByteArray("old"));
        // A failed download never reports Finished.
        for (const DownloadEvent &e : r.events)
            QVERIFY(e.kind != DownloadEvent::Kind::Finished);
    }

    // Downloads that go on too long, too slowly or past the size limit are ended, say why, and
    // leave the installed application alone.
    void downloadLimits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("declared length over the limit") << "declared"
                                                        << "larger than the allowed";
        QTest::newRow("passes the limit, length undeclared") << "undeclared"
                                                             << "larger than the allowed";
        QTest::newRow("below the minimum rate") << "trickle"
                                                << "slower than 1 KB per second";
        QTest::newRow("past the deadline") << "deadline"
                                           << "did not finish within";
        QTest::newRow("nothing arrives") << "stall"
                                         << "timed out: nothing arrived for 1 seconds";
    }
    void downloadLimits()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        QTemporaryDir work;
        const QString installed = work.filePath(QStringLiteral("Tavelo.AppImage"));
        QVERIFY(writeAll(installed, "old"));

        // 256 × 1024 bytes against the 64 × 1024 limit set below. In the "declared" row, the
        // length the server states is already four times the limit.
        LoopbackAnswer answer{200, randomBytes(256 * 1024), {}, false};
        // Only installing is tested, so the feed address is never used.
        UpdaterConfig c = config(QUrl(QStringLiteral("http://127.0.0.1:1/feed")),
                                 {InstallTarget::Kind::File, installed, {}});
        c.maxPackageBytes = 64 * 1024;
        // Only the trickle row sets a minimum rate, so each of the other rows is ended by its own
        // limit.
        c.minBytesPerSecond = 0;
        if (kind == QLatin1String("undeclared")) {
            // Without a declared length, the limit has to be caught while counting the bytes that
            // arrive.
            answer.undeclaredLength = true;
        } else if (kind == QLatin1String("trickle")) {
            answer.body = randomBytes(1024);
            // With one byte every 50 ms, about 10 bytes arrive in each 500 ms window, far below
            // the 512 bytes that 1024 bytes a second would need. The 1024-byte body is also far
            // under the size limit.
            answer.trickleMs = 50; // 20 bytes a second
            c.minBytesPerSecond = 1024;
            c.rateWindowMs = 500;
        } else if (kind == QLatin1String("deadline")) {
            answer.body = randomBytes(1024);
            // At 5 ms a byte, 1024 bytes would take about 5 seconds, so the 500 ms deadline ends
            // the download first.
            answer.trickleMs = 5;
            c.downloadDeadlineMs = 500;
        } else if (kind == QLatin1String("stall")) {
            answer.silent = true;
            // The server never answers, and after 1000 ms without data the message reports 1
            // second.
            c.stallTimeoutMs = 1000;
        }
        LoopbackHttpServer server;
        server.answer("/p", answer);
        QUrl url = server.base();
        url.setPath(QStringLiteral("/p"));
        Updater updater(c);
        QElapsedTimer clock;
        clock.start();
        const InstallRun r = install(
            updater, {QStringLiteral("0.2.0"), {}, {}, kTarget, {url, sign(installed, false)}});
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        // Under 20 s shows the limit ended the download; the trickle body alone would need about
        // 51 s at 20 bytes a second.
        QVERIFY(clock.elapsed() < 20000);
        QCOMPARE(readAll(installed), QByteArray("old"));
        qint64 received = 0;
        for (const DownloadEvent &e : r.events) {
            QVERIFY(e.kind != DownloadEvent::Kind::Finished);
            received += e.chunkLength.value_or(0);
        }
        // No progress event may report more than the 64 × 1024 byte limit in total.
        QVERIFY(received <= c.maxPackageBytes);
    }

    // Archives: an application bundle swapped in whole, or the executables of the
    // application's folder replaced one by one.
    void installArchive_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("wellFormed");
        QTest::newRow("bundle") << int(InstallTarget::Kind::Bundle) << true;
        QTest::newRow("bundle without its program") << int(InstallTarget::Kind::Bundle) << false;
        QTest::newRow("files") << int(InstallTarget::Kind::Files) << true;
        QTest::newRow("files without the program") << int(InstallTarget::Kind::Files) << false;
    }
    void installArchive()
    {
        QFETCH(int, kind);
        QFETCH(bool, wellFormed);
        const auto k = InstallTarget::Kind(kind);
        QTemporaryDir work, dist;
        QString targetPath, program, helper;
        QHash<QString, QByteArray> content;
        // The bundle case has the program at Contents/MacOS/tavelo and a stale file beside it that
        // the new archive lacks. The ill-formed archive holds an Info.plist but no program.
        if (k == InstallTarget::Kind::Bundle) {
            targetPath = work.filePath(QStringLiteral("Tavelo.app"));
            program = targetPath + QStringLiteral("/Contents/MacOS/tavelo");
            helper = targetPath + QStringLiteral("/Contents/MacOS/stale-old-file");
            QDir().mkpath(QFileInfo(program).absolutePath());
            content.insert(wellFormed ? QStringLiteral("Tavelo.app/Contents/MacOS/tavelo")
                                      : QStringLiteral("Tavelo.app/Contents/Info.plist"),
                           "new program");
        } else {
            // The files case uses the work folder itself as the target, with the program "tavelo"
            // and its helper "tavelo-mcp". The ill-formed archive holds "other" instead of
            // "tavelo".
            targetPath = work.path();
            program = work.filePath(QStringLiteral("tavelo"));
            helper = work.filePath(QStringLiteral("tavelo-mcp"));
            content.insert(wellFormed ? QStringLiteral("tavelo") : QStringLiteral("other"),
                           "new program");
            content.insert(QStringLiteral("tavelo-mcp"), "new helper");
        }
        QVERIFY(writeAll(program, "old program"));
        QVERIFY(writeAll(helper, "old helper"));
        // The top-level entries of the work folder, listed before the install to compare with
        // after.
        const QStringList before
            = QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

        const QString pkg = archive(dist.path(), content);
        const QByteArray sig = sign(pkg, false);
        LoopbackHttpServer server;
        server.answer("/p.tar.gz", {200, readAll(pkg), {}, false});
        QUrl url = server.base();
        url.setPath(QStringLiteral("/p.tar.gz"));
        // The third field names the program to find inside the target; relaunchProgram is later
        // expected to resolve to its full path.
        Updater updater(config(server.base(), {k, targetPath, QStringLiteral("tavelo")}));
        const InstallRun r
            = install(updater, {QStringLiteral("0.2.0"), {}, {}, kTarget, {url, sig}});

        // Success or not, the work folder has the same top-level entries as before: no temporary,
        // backup or extracted folders are left.
        QCOMPARE(
            QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            before);
        // An archive without the program is refused, and the program and helper keep their old
        // bytes.
        if (!wellFormed) {
            QVERIFY(!r.error.isEmpty());
            QCOMPARE(readAll(program), QByteArray("old program"));
            QCOMPARE(readAll(helper), QByteArray("old helper"));
            return;
        }
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(readAll(program), QByteArray("new program"));
        QVERIFY(QFileInfo(program).isExecutable());
        // For a bundle this is the program inside Contents/MacOS; for files it is "tavelo" in the
        // target folder.
        QCOMPARE(updater.config().install.relaunchProgram(), program);
        // A bundle is swapped in whole, so the stale file disappears; in the files case the helper
        // is overwritten with the archive's copy.
        if (k == InstallTarget::Kind::Bundle)
            QVERIFY2(!QFile::exists(helper), "the old bundle is replaced whole");
        else
            QCOMPARE(readAll(helper), QByteArray("new helper"));
    }

    // An archive made carelessly (or by someone else) may hold world-writable files; what is
    // installed has the program's own modes: 0755 for programs, 0644 for the rest.
    void installedFilesHaveTheProgramsModes()
    {
        QTemporaryDir work, dist, src;
        QVERIFY(writeAll(work.filePath(QStringLiteral("tavelo")), "old program"));
        QVERIFY(writeAll(src.filePath(QStringLiteral("tavelo")), "new program"));
        QVERIFY(writeAll(src.filePath(QStringLiteral("tavelo-mcp")), "new helper"));
        QVERIFY(writeAll(src.filePath(QStringLiteral("notes.txt")), "data"));
        // Both programs are made 0777 and the text file 0666, world-writable, so the install has
        // to set modes itself.
        for (const char *name : {"tavelo", "tavelo-mcp"})
            QCOMPARE(
                ::chmod(QFile::encodeName(src.filePath(QLatin1String(name))).constData(), 0777), 0);
        QCOMPARE(
            ::chmod(QFile::encodeName(src.filePath(QStringLiteral("notes.txt"))).constData(), 0666),
            0);
        const QString pkg = QDir(dist.path()).filePath(QStringLiteral("package.tar.gz"));
        QProcess tar;
        tar.setWorkingDirectory(src.path());
        // Names the three files directly, so the archive stores them at its top level with the
        // modes set above.
        tar.start(QStringLiteral("tar"),
                  {QStringLiteral("-czf"), pkg, QStringLiteral("tavelo"),
                   QStringLiteral("tavelo-mcp"), QStringLiteral("notes.txt")});
        QVERIFY(tar.waitForFinished() && tar.exitCode() == 0);

        LoopbackHttpServer server;
        server.answer("/p.tar.gz", {200, readAll(pkg), {}, false});
        QUrl url = server.base();
        url.setPath(QStringLiteral("/p.tar.gz"));
        Updater updater(config(
            server.base(), {InstallTarget::Kind::Files, work.path(), QStringLiteral("tavelo")}));
        const InstallRun r
            = install(updater, {QStringLiteral("0.2.0"), {}, {}, kTarget, {url, sign(pkg, false)}});
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // Returns the permission bits, including set-id and sticky bits, or -1 if stat fails. A
        // missing file therefore fails every comparison.
        auto modeOf = [&](const char *name) {
            struct stat st;
            return ::stat(QFile::encodeName(work.filePath(QLatin1String(name))).constData(), &st)
                           == 0
                       ? int(st.st_mode & 07777)
                       : -1;
        };
        QCOMPARE(modeOf("tavelo-mcp"), 0755);
        // The world-writable 0666 text file is installed as 0644.
        QCOMPARE(modeOf("notes.txt"), 0644);
        // For the main program, only the group and other write bits are required to be clear.
        QVERIFY(!(modeOf("tavelo") & 022));
    }

    void thisProcessAndRelaunch()
    {
        QTemporaryDir work;
        const QString marker = work.filePath(QStringLiteral("started"));
        const QString script = work.filePath(QStringLiteral("Tavelo.AppImage"));
        // A shell script that writes its arguments into the marker file. The marker path is
        // embedded in single quotes.
        QVERIFY(writeAll(script, "#!/bin/sh\necho \"$@\" > '" + QFile::encodeName(marker) + "'\n"));
        QFile::setPermissions(script,
                              QFile::permissions(script) | QFile::ExeOwner | QFile::ExeUser);

        // The APPIMAGE environment variable decides the kind returned by forThisProcess, so it is
        // set, then cleared, and restored afterwards if it had a value.
        const QByteArray saved = qgetenv("APPIMAGE");
        qputenv("APPIMAGE", QFile::encodeName(script));
        const InstallTarget appImage = InstallTarget::forThisProcess();
        qunsetenv("APPIMAGE");
        const InstallTarget plain = InstallTarget::forThisProcess();
        if (!saved.isEmpty())
            qputenv("APPIMAGE", saved);

        // With APPIMAGE set, the target is the single file it names, and that file is relaunched.
        QCOMPARE(appImage.kind, InstallTarget::Kind::File);
        QCOMPARE(appImage.relaunchProgram(), script);
        // The AppImage kind asks for two targets, the "-appimage" one first, matching the order
        // config uses.
        QCOMPARE(updateTargets(appImage.feedKind()).size(), 2);
        QVERIFY(updateTargets(appImage.feedKind()).first().endsWith(QLatin1String("-appimage")));
        // Without APPIMAGE, the target is the program's folder of files, relaunched through the
        // running executable's path.
        QCOMPARE(plain.kind, InstallTarget::Kind::Files);
        QCOMPARE(plain.relaunchProgram(), QCoreApplication::applicationFilePath());

        // startRelaunched does not wait for the started program. QTRY_COMPARE polls until the
        // script has written "again" and the newline echo adds.
        QVERIFY(Updater::startRelaunched(appImage, {QStringLiteral("again")}));
        QTRY_COMPARE(readAll(marker), QByteArray("again\n"));
    }
};

QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
