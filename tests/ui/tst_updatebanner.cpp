/*
 * Drives the update check, the corner banner and the settings area through each stage: checking,
 * update available, downloading, installed and failed. Most tests pair them with a FakeBackend
 * that counts calls and keeps each check and download callback. The test calls those callbacks
 * itself to play the backend's answers, then reads the widgets by object name. One test uses the
 * real HostUpdateBackend against a loopback HTTP server to show that concurrent install requests
 * share one download and that relaunching quits once. Every test starts in Japanese, so most
 * expected strings are Japanese.
 */
#include "../host/loopbackhttpserver.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "ui/update/updatearea.h"
#include "ui/update/updatebackend.h"
#include "ui/update/updatebanner.h"
#include "ui/update/updatestate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace tavelo;

namespace {

// Answers checks as told and holds each download open so the test can feed its events.
class FakeBackend : public UpdateBackend
{
public:
    // When false, isConfigured reports so and the tests expect no check to ever reach check().
    bool configured = true;
    // Counters of how often each backend entry point was reached; the tests assert on them instead
    // of on side effects.
    int checks = 0;
    int installs = 0;
    int relaunches = 0;
    // The next check's answer; a check is answered at once unless `holdCheck`.
    Updater::CheckResult nextCheck = std::optional<AvailableUpdate>(
        AvailableUpdate{QStringLiteral("0.2.0"), {}, {}, QStringLiteral("t"), {}});
    // With holdCheck set, check() stores its callback in pendingCheck and the check stays in
    // progress until the test calls it.
    bool holdCheck = false;
    std::function<void(Updater::CheckResult)> pendingCheck;
    // Stored by downloadAndInstall; the test calls progress and done to play the download, so they
    // are set only after an install has been requested.
    std::function<void(const DownloadEvent &)> progress;
    std::function<void(Result<Ok>)> done;

    bool isConfigured() const override { return configured; }
    // An unheld check answers synchronously, so the caller's state has already changed when
    // check() returns.
    void check(std::function<void(Updater::CheckResult)> answer) override
    {
        ++checks;
        if (holdCheck)
            pendingCheck = std::move(answer);
        else
            answer(nextCheck);
    }
    // Each call replaces the stored callbacks, so only the most recent install can be driven or
    // finished.
    void downloadAndInstall(const AvailableUpdate &, std::function<void(const DownloadEvent &)> p,
                            std::function<void(Result<Ok>)> d) override
    {
        ++installs;
        progress = std::move(p);
        done = std::move(d);
    }
    void relaunch() override { ++relaunches; }

    // A Started event carries the expected total in its second field; nullopt means the length is
    // unknown.
    void started(std::optional<qint64> length)
    {
        progress({DownloadEvent::Kind::Started, length, std::nullopt});
    }
    // A Progress event carries this chunk's byte count in its third field; the receiver adds it to
    // the downloaded total.
    void chunk(std::optional<qint64> length)
    {
        progress({DownloadEvent::Kind::Progress, std::nullopt, length});
    }
};

// A successful check with an empty optional means no update, as opposed to CheckResult::failure.
Updater::CheckResult noUpdate()
{
    return std::optional<AvailableUpdate>();
}

// Looks a child up by object name anywhere below root; findChild yields null when nothing matches.
template<typename T>
T *child(QWidget *root, const char *name)
{
    return root->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

class TestUpdateBanner : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_host;

    // Each call replaces the previous host, deleting it and any banner parented to it, and shows a
    // fresh 900×600 widget that banner positions are measured against.
    QWidget *host()
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(900, 600);
        m_host->show();
        return m_host.get();
    }
    // A banner whose first check has been answered.
    UpdateBanner *banner(const std::shared_ptr<FakeBackend> &backend)
    {
        // Waits up to two seconds for the first check to reach the backend and returns null on
        // timeout, so the caller's QVERIFY(b) fails. An unconfigured backend is never checked, so
        // the wait is skipped.
        auto *b = new UpdateBanner(backend, host(), 0);
        if (backend->configured && !QTest::qWaitFor([&] { return backend->checks > 0; }, 2000))
            return nullptr;
        return b;
    }

private Q_SLOTS:
    // The catalog is a singleton; resetting it to Japanese before each test keeps idleBanner's
    // switch to English from leaking into later tests.
    void init() { Catalog::instance().setLanguage(Catalog::Japanese); }
    // Deletes the host and, with it, every banner built on it.
    void cleanup() { m_host.reset(); }

    // No check may start on construction or on the first pass of the event loop. It must arrive no
    // earlier than kFirstCheckDelayMs, and an unconfigured backend must not be checked even when
    // asked directly.
    void firstCheckWaitsThreeSeconds()
    {
        auto on = std::make_shared<FakeBackend>();
        auto off = std::make_shared<FakeBackend>();
        off->configured = false;
        QElapsedTimer clock;
        clock.start();
        UpdateState state(on);
        UpdateState unconfigured(off);
        QCoreApplication::processEvents();
        QCOMPARE(on->checks, 0);
        QTRY_COMPARE_WITH_TIMEOUT(on->checks, 1, 6000);
        // Five milliseconds of slack absorb timer coarseness, so a check firing at 2,996 ms
        // against a 3,000 ms delay still passes.
        QVERIFY2(clock.elapsed() >= UpdateState::kFirstCheckDelayMs - 5,
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY(state.available());
        QCOMPARE(off->checks, 0);
        unconfigured.checkUpdate();
        QCOMPARE(off->checks, 0);
    }

    void checkOutcomes_data()
    {
        QTest::addColumn<bool>("failure");
        QTest::addColumn<bool>("update");
        QTest::newRow("update") << false << true;
        QTest::newRow("none") << false << false;
        QTest::newRow("failure") << true << false;
    }
    void checkOutcomes()
    {
        QFETCH(bool, failure);
        QFETCH(bool, update);
        auto backend = std::make_shared<FakeBackend>();
        backend->holdCheck = true;
        // The check is held, so the test can look at the state mid-check and then choose the
        // outcome.
        UpdateState state(backend, nullptr, 60000);
        // A failure left from before is cleared when a new check starts.
        state.checkUpdate();
        backend->pendingCheck(Updater::CheckResult::failure(QStringLiteral("earlier")));
        QCOMPARE(state.error(), QStringLiteral("earlier"));

        state.checkUpdate();
        QVERIFY(state.checking());
        QVERIFY(state.error().isEmpty());
        state.checkUpdate(); // not started twice
        // Two checks: the one that failed and the one now running; the third call, made while
        // checking, reached nothing.
        QCOMPARE(backend->checks, 2);
        backend->pendingCheck(failure ? Updater::CheckResult::failure(QStringLiteral("offline"))
                                      : (update ? backend->nextCheck : noUpdate()));
        QVERIFY(!state.checking());
        QCOMPARE(state.available(), update);
        QCOMPARE(state.version(), update ? QStringLiteral("0.2.0") : QString());
        QCOMPARE(state.error(), failure ? QStringLiteral("offline") : QString());
        // A finished check leaves the download counters at zero whatever its outcome.
        QCOMPARE(state.downloadedBytes(), 0);
        QCOMPARE(state.totalBytes(), 0);

        // Installing needs a kept update.
        state.installUpdate();
        // In the "none" and "failure" rows there is no update to install, so the request never
        // reaches the backend.
        QCOMPARE(backend->installs, update ? 1 : 0);
    }

    void idleBanner()
    {
        auto backend = std::make_shared<FakeBackend>();
        UpdateBanner *b = banner(backend);
        QVERIFY(b);
        QTRY_VERIFY(b->isVisible());
        QCOMPARE(child<QLabel>(b, "update-banner-text")->text(),
                 QStringLiteral("v0.2.0 が利用可能です"));
        auto *button = child<QPushButton>(b, "update-banner-button");
        QCOMPARE(button->text(), QStringLiteral("更新する"));
        QVERIFY(button->isEnabled());
        QVERIFY(child<QToolButton>(b, "update-banner-close")->isVisible());
        QVERIFY(!child<QWidget>(b, "update-banner-progress")->isVisible());
        QVERIFY(!child<QLabel>(b, "update-banner-size")->isVisible());
        QVERIFY(!child<QLabel>(b, "update-banner-error")->isVisible());
        // The banner is expected to be at least kMinimumWidth wide even for a short message.
        QVERIFY(b->width() >= UpdateBanner::kMinimumWidth);
        // It comes to rest 16 pixels from the bottom-right corner.
        const QPoint rest(m_host->width() - b->width() - 16, m_host->height() - b->height() - 16);
        // QTRY because the banner moves into place over time rather than appearing at its final
        // position.
        QTRY_COMPARE(b->pos(), rest);

        // Switching the language retranslates labels that already exist, without a new check or a
        // new banner.
        Catalog::instance().setLanguage(Catalog::English);
        QCOMPARE(child<QLabel>(b, "update-banner-text")->text(),
                 QStringLiteral("v0.2.0 is available"));
        QCOMPARE(button->text(), QStringLiteral("Update"));
    }

    void nothingToOffer_data()
    {
        QTest::addColumn<bool>("failure");
        QTest::newRow("up to date") << false;
        QTest::newRow("check failed") << true;
    }
    // A failed check is not shown on the banner: it stays hidden exactly as when the program is up
    // to date.
    void nothingToOffer()
    {
        QFETCH(bool, failure);
        auto backend = std::make_shared<FakeBackend>();
        backend->nextCheck
            = failure ? Updater::CheckResult::failure(QStringLiteral("offline")) : noUpdate();
        UpdateBanner *b = banner(backend);
        QVERIFY(b);
        // Lets any pending show or layout events run, so the hidden state is checked after they
        // have had their chance.
        QCoreApplication::processEvents();
        QVERIFY(!b->isVisible());
    }

    // 12,582,912 bytes in two chunks of 6,291,456: 50% then 100%.
    void downloading_data()
    {
        QTest::addColumn<qint64>(
            "contentLength"); // -1: no "Started" event; -2: Started without a length
        QTest::addColumn<QStringList>("buttonTexts"); // after Started, then after each chunk
        QTest::addColumn<QStringList>("sizeTexts");   // empty entry: no size line
        QTest::addColumn<QList<int>>("bar");

        // Sizes are shown in MB of 1,048,576 bytes: 6,291,456 bytes is "6.0 MB" and 12,582,912 is
        // "12.0 MB", while nothing downloaded shows as "0 MB".
        QTest::newRow("with Started")
            << qint64(12582912) << QStringList{"0%", "50%", "100%"}
            << QStringList{"0 MB / 12.0 MB", "6.0 MB / 12.0 MB", "12.0 MB / 12.0 MB"}
            << QList<int>{0, 50, 100};
        // Without a known total, the button shows the downloading text instead of a percentage,
        // the size line stays hidden and the bar stays at 0.
        QTest::newRow("without Started")
            << qint64(-1)
            << QStringList{"ダウンロード中...", "ダウンロード中...", "ダウンロード中..."}
            << QStringList{"", "", ""} << QList<int>{0, 0, 0};
        QTest::newRow("Started without a length")
            << qint64(-2)
            << QStringList{"ダウンロード中...", "ダウンロード中...", "ダウンロード中..."}
            << QStringList{"", "", ""} << QList<int>{0, 0, 0};
    }
    // Clicking Update starts the install, disables the button, hides the close button and shows
    // the progress bar. Each row then plays Started (or not) followed by two chunks.
    void downloading()
    {
        QFETCH(qint64, contentLength);
        QFETCH(QStringList, buttonTexts);
        QFETCH(QStringList, sizeTexts);
        QFETCH(QList<int>, bar);
        auto backend = std::make_shared<FakeBackend>();
        UpdateBanner *b = banner(backend);
        QVERIFY(b);
        auto *button = child<QPushButton>(b, "update-banner-button");
        auto *size = child<QLabel>(b, "update-banner-size");
        auto *progress = child<QWidget>(b, "update-banner-progress");
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(backend->installs, 1);
        QVERIFY(b->state().downloading());
        QVERIFY(!button->isEnabled());
        QVERIFY(!child<QToolButton>(b, "update-banner-close")->isVisible());
        QVERIFY(progress->isVisible());

        auto expect = [&](int step) {
            QCOMPARE(button->text(), buttonTexts[step]);
            QCOMPARE(size->isVisible(), !sizeTexts[step].isEmpty());
            if (!sizeTexts[step].isEmpty())
                QCOMPARE(size->text(), sizeTexts[step]);
            // The bar value comes from updatetext::percent over the state's counters; with a total
            // of 0, 6,291,456 downloaded still yields 0.
            QCOMPARE(updatetext::percent(b->state().downloadedBytes(), b->state().totalBytes()),
                     bar[step]);
        };
        // -1 sends no Started event at all; -2 sends Started with a null length.
        if (contentLength != -1)
            backend->started(contentLength >= 0 ? std::optional<qint64>(contentLength)
                                                : std::nullopt);
        expect(0);
        backend->chunk(6291456);
        expect(1);
        backend->chunk(6291456);
        expect(2);
        // Downloaded bytes are summed even when the total was never known.
        QCOMPARE(b->state().downloadedBytes(), 12582912);
        // A Finished event alone does not relaunch; only a successful done() does, as the counts
        // either side show.
        backend->progress({DownloadEvent::Kind::Finished, {}, {}});
        QCOMPARE(backend->relaunches, 0);
        backend->done(Ok{});
        QCOMPARE(backend->relaunches, 1);
    }

    // The user answered the unsaved-changes question at relaunch with Cancel: the program
    // stays open. The banner says when the new version starts, can be closed, and offers to
    // restart again; it is not left at a full progress bar.
    void installedButKeptOpen()
    {
        // The fake relaunch only counts, so the program stays open after a successful install. The
        // banner must move to its installed state: a relaunch message, a restart button and a
        // close button.
        auto backend = std::make_shared<FakeBackend>();
        UpdateBanner *b = banner(backend);
        QVERIFY(b);
        QTRY_VERIFY(b->isVisible());
        b->state().installUpdate();
        backend->started(std::nullopt);
        backend->chunk(1000);
        backend->progress({DownloadEvent::Kind::Finished, {}, {}});
        backend->done(Ok{});
        QCOMPARE(backend->relaunches, 1);

        QVERIFY(b->state().installed());
        QVERIFY(!b->state().downloading());
        QCOMPARE(child<QLabel>(b, "update-banner-text")->text(),
                 QStringLiteral("v0.2.0 をインストールしました。アプリを終了すると起動します"));
        QVERIFY(!child<QWidget>(b, "update-banner-progress")->isVisible());
        QVERIFY(!child<QLabel>(b, "update-banner-size")->isVisible());
        QVERIFY(!child<QLabel>(b, "update-banner-error")->isVisible());
        auto *button = child<QPushButton>(b, "update-banner-button");
        QVERIFY(button->isEnabled());
        // In the installed state the button relaunches again rather than downloading the update a
        // second time.
        QCOMPARE(button->text(), QStringLiteral("今すぐ再起動"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(backend->relaunches, 2);
        QCOMPARE(backend->installs, 1); // nothing downloaded again

        auto *close = child<QToolButton>(b, "update-banner-close");
        QVERIFY(close->isVisible());
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!b->isVisible());
    }

    // A failed install sends the banner back to offering the update, with an error line and an
    // enabled Update button. A retry hides the error again.
    void installFailure()
    {
        auto backend = std::make_shared<FakeBackend>();
        UpdateBanner *b = banner(backend);
        QVERIFY(b);
        b->state().installUpdate();
        // A partial download of 40 of 100 bytes before failing; the progress bar must still be
        // hidden afterwards.
        backend->started(100);
        backend->chunk(40);
        backend->done(Result<Ok>::failure(QStringLiteral("the update's signature does not match")));
        QCOMPARE(backend->relaunches, 0);
        QVERIFY(b->isVisible());
        QVERIFY(b->state().available());
        auto *button = child<QPushButton>(b, "update-banner-button");
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QStringLiteral("更新する"));
        auto *error = child<QLabel>(b, "update-banner-error");
        QVERIFY(error->isVisible());
        // withoutPhraseJoiners strips the phrase-joining characters inserted for line breaking, so
        // only the visible text is compared.
        QCOMPARE(withoutPhraseJoiners(error->text()),
                 QStringLiteral("エラー: the update's signature does not match"));
        QVERIFY(!child<QWidget>(b, "update-banner-progress")->isVisible());
        // Trying again clears the error.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(backend->installs, 2);
        QVERIFY(!error->isVisible());
    }

    // Closing hides the banner for the rest of the run: a later check that again finds an update
    // must not bring it back.
    void closedForTheRun()
    {
        auto backend = std::make_shared<FakeBackend>();
        UpdateBanner *b = banner(backend);
        QVERIFY(b);
        QTRY_VERIFY(b->isVisible());
        QTest::mouseClick(child<QToolButton>(b, "update-banner-close"), Qt::LeftButton);
        QVERIFY(!b->isVisible());
        QVERIFY(b->isClosedForRun());
        b->state().checkUpdate();
        // Two checks: the automatic first one and the explicit one just made.
        QCOMPARE(backend->checks, 2);
        QVERIFY(b->state().available());
        QVERIFY(!b->isVisible());
    }

    // Sibling widgets stack in the order of their parent's children list, so a later index means
    // drawn above. After the guide raises itself, the banner must end up above it again, which
    // QTRY allows to happen asynchronously.
    void liesAboveTheGuide()
    {
        auto backend = std::make_shared<FakeBackend>();
        QWidget *h = host();
        auto *guide = new QWidget(h);
        guide->setObjectName(QStringLiteral("getting-started-guide"));
        guide->show();
        auto *b = new UpdateBanner(backend, h, 0);
        QTRY_VERIFY(b->isVisible());
        auto above = [&] {
            return h->children().indexOf(b) > h->children().indexOf(guide);
        };
        QVERIFY(above());
        guide->raise();
        QTRY_VERIFY(above());
    }

    void settingsArea_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("line");
        QTest::newRow("up to date") << "none"
                                    << "最新バージョンです";
        QTest::newRow("check failed") << "failure"
                                      << "エラー: offline";
    }
    // The status reads up to date before any check. A manual check disables the button and shows
    // the status icon until the answer comes. A later update swaps the check button for the tinted
    // box. An install in progress shows "更新中..." with the button disabled, and a failure
    // re-enables it with an error line.
    void settingsArea()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, line);
        auto backend = std::make_shared<FakeBackend>();
        backend->holdCheck = true;
        UpdateArea area(backend, nullptr, 60000);
        area.show();
        auto *status = child<QLabel>(&area, "update-status");
        auto *check = child<QPushButton>(&area, "update-check-button");
        QVERIFY(!child<QLabel>(&area, "update-not-configured")->isVisible());
        QVERIFY(!child<QWidget>(&area, "update-available-box")->isVisible());
        QCOMPARE(withoutPhraseJoiners(status->text()), QStringLiteral("最新バージョンです"));

        QTest::mouseClick(check, Qt::LeftButton);
        QCOMPARE(backend->checks, 1);
        QCOMPARE(withoutPhraseJoiners(status->text()), QStringLiteral("アップデートを確認中..."));
        QVERIFY(!check->isEnabled());
        QVERIFY(child<QLabel>(&area, "update-status-icon")->isVisible());
        backend->pendingCheck(outcome == QLatin1String("failure")
                                  ? Updater::CheckResult::failure(QStringLiteral("offline"))
                                  : noUpdate());
        QCOMPARE(withoutPhraseJoiners(status->text()), line);
        QVERIFY(check->isEnabled());
        QVERIFY(!child<QLabel>(&area, "update-status-icon")->isVisible());

        // Then an update turns up: the tinted box with its install button.
        QTest::mouseClick(check, Qt::LeftButton);
        // nextCheck still holds the default 0.2.0 update, so this check finds it.
        backend->pendingCheck(backend->nextCheck);
        QVERIFY(child<QWidget>(&area, "update-available-box")->isVisible());
        QVERIFY(!check->isVisible());
        QCOMPARE(child<QLabel>(&area, "update-available-text")->text(),
                 QStringLiteral("v0.2.0 が利用可能"));
        auto *install = child<QPushButton>(&area, "update-install-button");
        QCOMPARE(install->text(), QStringLiteral("更新する"));
        QTest::mouseClick(install, Qt::LeftButton);
        QCOMPARE(install->text(), QStringLiteral("更新中..."));
        QVERIFY(!install->isEnabled());
        // Finishes the download started by the install click with a failure.
        backend->done(Result<Ok>::failure(QStringLiteral("disk full")));
        QVERIFY(install->isEnabled());
        QCOMPARE(withoutPhraseJoiners(child<QLabel>(&area, "update-error")->text()),
                 QStringLiteral("エラー: disk full"));
    }

    // The banner and the settings dialog both asking to install: one download, both told.
    void installRequestsShareOneDownload()
    {
        // A real HostUpdateBackend points at a loopback server whose /gone path answers 404. Two
        // install requests made before any reply must cause one request, and both callbacks must
        // receive the same error.
        LoopbackHttpServer server;
        UpdaterConfig config;
        config.feedUrl = server.base();
        // The feed URL, key and current version together make the backend report itself
        // configured, as asserted below.
        config.publicKey = QString::fromLatin1(("Ed" + QByteArray(40, '\x01')).toBase64());
        config.currentVersion = QStringLiteral("0.1.0");
        int quits = 0;
        // The quit callback only counts, so relaunch can be observed without closing anything.
        HostUpdateBackend backend(config, [&] { ++quits; });
        QVERIFY(backend.isConfigured());
        QUrl url = server.base();
        url.setPath(QStringLiteral("/gone"));
        const AvailableUpdate update{QStringLiteral("0.2.0"), {}, {}, {}, {url, "sig"}};
        QStringList outcomes;
        for (int i = 0; i < 2; ++i)
            backend.downloadAndInstall(
                update, [](const DownloadEvent &) {},
                [&](Result<Ok> r) { outcomes << (r ? QString() : r.error()); });
        // QTRY because the HTTP reply comes in through the event loop.
        QTRY_COMPARE(outcomes.size(), 2);
        QCOMPARE(server.requests().size(), 1);
        // In the interface's language, like every updater message.
        QCOMPARE(outcomes[0], QStringLiteral("アップデートをダウンロードできませんでした: "
                                             "サーバーがステータス 404 を返しました"));
        QCOMPARE(outcomes[1], outcomes[0]);
        // A later attempt starts a download of its own.
        backend.downloadAndInstall(
            update, [](const DownloadEvent &) {},
            [&](Result<Ok> r) { outcomes << (r ? QString() : r.error()); });
        // The earlier download has finished, so this request reaches the server afresh: two
        // requests in total.
        QTRY_COMPARE(outcomes.size(), 3);
        QCOMPARE(server.requests().size(), 2);

        // Relaunching asks the window to close once, however many holders ask.
        backend.relaunch();
        backend.relaunch();
        QTRY_COMPARE(quits, 1);
        // An extra pass of the event loop shows that no delayed second quit follows the two
        // relaunch requests.
        QCoreApplication::processEvents();
        QCOMPARE(quits, 1);
    }

    // Without a feed, the area shows only the not-configured line, hides the check button and the
    // update box, and never checks.
    void settingsAreaWithoutFeed()
    {
        auto backend = std::make_shared<FakeBackend>();
        backend->configured = false;
        UpdateArea area(backend, nullptr, 0);
        area.show();
        QCoreApplication::processEvents();
        auto *line = child<QLabel>(&area, "update-not-configured");
        QVERIFY(line->isVisible());
        QCOMPARE(withoutPhraseJoiners(line->text()),
                 QStringLiteral("このビルドではアップデートの確認が設定されていません"));
        QVERIFY(!child<QWidget>(&area, "update-check-button")->isVisible());
        QVERIFY(!child<QWidget>(&area, "update-available-box")->isVisible());
        QCOMPARE(backend->checks, 0);
    }
};

QTEST_MAIN(TestUpdateBanner)
#include "tst_updatebanner.moc"
