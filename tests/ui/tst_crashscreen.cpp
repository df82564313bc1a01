/*
 * Checks the crash screen that the root shows as a page of its root-pages stack when drawing
 * throws or when showCrash is called. FailingView throws from paintEvent once its fail flag is
 * set, which drives the error path through ordinary event delivery. The tests read the screen's
 * labels and buttons by object name. They check the error code, the copied log, the comment limit
 * and the details toggle. They also check that restart and home return to the app content page,
 * with home going through the unsaved-changes dialog. main uses TaveloApplication instead of
 * QTEST_MAIN so that the qApp casts are valid.
 */
#include "core/i18n/phrasebreak.h"
#include "host/feedback/feedbackdelivery.h"
#include "render/palette.h"
#include "ui/app/crashscreen.h"
#include "ui/app/taveloapplication.h"
#include "uitestsupport.h"

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <stdexcept>

using namespace tavelo;
using namespace tavelo::test;

namespace {

// A view whose drawing fails.
class FailingView : public QWidget
{
public:
    using QWidget::QWidget;
    // Off by default, so the view paints nothing and raises nothing until a test switches it on.
    bool fail = false;

protected:
    // The exception leaves paintEvent inside Qt's event delivery; the test expects the application
    // to turn it into the crash screen.
    void paintEvent(QPaintEvent *) override
    {
        if (fail)
            throw std::runtime_error("layout exploded");
    }
};

// Assumes the stack and a current page exist; a missing one dereferences null rather than failing
// a check.
QString currentPage(WindowFixture &f)
{
    return f.window->findChild<QStackedWidget *>(QStringLiteral("root-pages"))
        ->currentWidget()
        ->objectName();
}

} // namespace

class TestCrashScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void unhandledErrorShowsCrashScreen();
    void appErrorShowsItsOwnCode();
    void goingHomeAsksAboutUnsavedWork();
};

void TestCrashScreen::unhandledErrorShowsCrashScreen()
{
    WindowFixture f;
    // The window is registered only for the failing paint and unregistered afterwards, so the
    // application holds no pointer to it once the fixture destroys it.
    static_cast<TaveloApplication *>(qApp)->setMainWindow(f.window.get());
    auto *view = new FailingView;
    // One widget serves as both views, so whichever view is shown fails.
    f.root().setListView(view);
    f.root().setGraphView(view);
    f.addPerson(QStringLiteral("A"));
    QTRY_COMPARE(currentPage(f), QStringLiteral("app-content"));
    view->fail = true;
    view->update();
    // update only schedules the repaint, so QTRY polls until the throw has switched the page.
    QTRY_COMPARE(currentPage(f), QStringLiteral("crash-screen"));
    static_cast<TaveloApplication *>(qApp)->setMainWindow(nullptr);

    auto *screen = f.window->findChild<CrashScreen *>();
    // withoutPhraseJoiners removes the characters inserted for line breaking before the text is
    // compared.
    QCOMPARE(
        withoutPhraseJoiners(screen->findChild<QLabel *>(QStringLiteral("crash-message"))->text()),
        QStringLiteral(
            "予期しないエラーが発生しました。問題が続く場合はアプリを再起動してください。"));
    // A plain std::exception, with no app error, reports SYS-001.
    QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("crash-code"))->text(),
             QStringLiteral("エラーコード: SYS-001"));
    // Sending is possible only where the build has somewhere to send reports to.
    QCOMPARE(screen->findChild<QPushButton *>(QStringLiteral("crash-send"))->isEnabled(),
             FeedbackDelivery::buildConfig().webhookUrl.isValid());
    // No trace for a plain exception, so no toggle.
    QVERIFY(screen->findChild<QPushButton *>(QStringLiteral("crash-details-toggle"))->isHidden());

    // The copied log is the code line followed by a message line carrying the exception's what()
    // text.
    screen->findChild<QPushButton *>(QStringLiteral("crash-copy-log"))->click();
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("エラーコード: SYS-001\nメッセージ: layout exploded"));
    // After copying, the button's text changes to confirm the copy.
    QCOMPARE(screen->findChild<QPushButton *>(QStringLiteral("crash-copy-log"))->text(),
             QStringLiteral("✓ コピー済み"));

    // The comment box keeps at most 500 characters.
    auto *comment = screen->findChild<QPlainTextEdit *>(QStringLiteral("crash-comment"));
    // Setting 600 characters leaves 500, so the limit trims pasted or set text as well as typing.
    comment->setPlainText(QString(600, QLatin1Char('x')));
    QCOMPARE(comment->toPlainText().size(), 500);

    // "再起動する" draws the window again.
    view->fail = false;
    // Restart switches the page back synchronously; with fail cleared, the next paint succeeds.
    screen->findChild<QPushButton *>(QStringLiteral("crash-restart"))->click();
    QCOMPARE(currentPage(f), QStringLiteral("app-content"));
}

void TestCrashScreen::appErrorShowsItsOwnCode()
{
    WindowFixture f;
    // The trace has an empty line between its frames.
    f.root().showCrash(AppError(ErrorKey::ORG_001), QStringLiteral("boom"),
                       QStringLiteral("frame one\n\nframe two"));
    auto *screen = f.window->findChild<CrashScreen *>();
    QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("crash-code"))->text(),
             QStringLiteral("エラーコード: ORG-001"));
    auto *toggle = screen->findChild<QPushButton *>(QStringLiteral("crash-details-toggle"));
    QVERIFY(!toggle->isHidden());
    QCOMPARE(toggle->text(), QStringLiteral("エラー詳細を表示する"));
    toggle->click();
    QCOMPARE(toggle->text(), QStringLiteral("エラー詳細を隠す"));
    // The empty line is dropped in the log, so the two frames become adjacent lines.
    QCOMPARE(screen->logText(),
             QStringLiteral("エラーコード: ORG-001\nメッセージ: boom\nframe one\nframe two"));

    // The window's own look, not the platform's grey buttons and stock icon: outlined buttons
    // filled with the background, an alert icon in the destructive colour.
    const Palette &pal = Palette::current();
    for (const char *name : {"crash-restart", "crash-copy-log"}) {
        auto *button = screen->findChild<QPushButton *>(QString::fromLatin1(name));
        QTRY_VERIFY(button->isVisible());
        // Samples 3 pixels from the top at mid-width, inside the outline, where the fill must
        // equal the palette background.
        QCOMPARE(button->grab().toImage().pixelColor(button->width() / 2, 3), pal.background);
    }
    const QImage icon
        = screen->findChild<QLabel *>(QStringLiteral("crash-icon"))->pixmap().toImage();
    // Counts only fully opaque pixels that match the destructive colour exactly; more than 20
    // shows that the icon is drawn in that colour.
    int red = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x)
            red += icon.pixelColor(x, y).alpha() == 255
                   && icon.pixelColor(x, y).rgb() == pal.destructive.rgb();
    QVERIFY(red > 20);
}

void TestCrashScreen::goingHomeAsksAboutUnsavedWork()
{
    WindowFixture f;
    f.addPerson(QStringLiteral("A"));
    // A crash with no app error and no trace.
    f.root().showCrash(std::nullopt, QStringLiteral("x"));
    f.window->findChild<QPushButton *>(QStringLiteral("crash-home"))->click();
    // Home asks for a Reload, and the dirty document brings up the dialog; discarding empties the
    // store and returns to app content.
    QCOMPARE(f.root().pendingWindowAction(), AppRoot::WindowAction::Reload);
    f.window->findChild<QPushButton *>(QStringLiteral("unsaved-discard"))->click();
    QCOMPARE(int(f.store().members().size()), 0);
    QCOMPARE(currentPage(f), QStringLiteral("app-content"));
}

int main(int argc, char **argv)
{
    // A TaveloApplication is needed for the static_cast of qApp in the first test.
    TaveloApplication app(argc, argv);
    TestCrashScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashscreen.moc"
