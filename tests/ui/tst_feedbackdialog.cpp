/*
 * These tests check the feedback dialog and the crash screen against a local webhook stub that
 * records every request body and answers with a chosen status. DialogFixture builds the stub (or
 * none), a FeedbackDelivery aimed at the stub's URL, and a dialog over that delivery, then opens
 * the dialog. Tests drive widgets by object name and check the dialog's status as it goes from
 * Idle to Sending and then to Done or Error. They also check the exact JSON the stub received, and
 * whether the form is kept or emptied after closing. Crash-screen tests build reports from a
 * message and a comment and send them through a delivery of their own or through the window's
 * settings panels.
 */
#include "../host/webhookstub.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "host/feedback/feedbackdelivery.h"
#include "ui/app/crashscreen.h"
#include "ui/app/settingspanels.h"
#include "ui/common/uiconstants.h"
#include "ui/feedback/feedbackdialog.h"
#include "uitestsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace tavelo;
using namespace tavelo::test;

namespace {

// T defaults to QWidget. The name is read as Latin-1, so object names must be plain ASCII. A
// missing child gives null.
template<typename T = QWidget>
T *child(QWidget *parent, const char *name)
{
    return parent->findChild<T *>(QString::fromLatin1(name));
}

// A feedback dialog over a delivery to `hook` (or to nowhere), shown like the window shows it.
struct DialogFixture
{
    // Null when the fixture is not configured. It is declared first because members are built in
    // declaration order, so its URL exists before the delivery is built. Being destroyed last, it
    // also outlives the dialog and the delivery.
    std::unique_ptr<WebhookStub> hook;
    // Gets an empty QUrl when there is no hook, which the dialog shows as sending not being
    // configured.
    FeedbackDelivery delivery;
    FeedbackDialog dialog;

    explicit DialogFixture(bool configured = true)
        : hook(configured ? std::make_unique<WebhookStub>() : nullptr)
        , delivery(FeedbackDelivery::Config{hook ? hook->url() : QUrl(), 10000})
        , dialog(delivery)
    {
        // The result of qWaitForWindowExposed() is discarded, so a window that is not exposed in
        // time does not fail the fixture itself.
        dialog.openDialog();
        (void)QTest::qWaitForWindowExposed(&dialog);
    }
    QLineEdit *title() { return child<QLineEdit>(&dialog, "feedback-title-input"); }
    QPlainTextEdit *body() { return child<QPlainTextEdit>(&dialog, "feedback-body-input"); }
    QPushButton *send() { return child<QPushButton>(&dialog, "feedback-submit"); }
    // Polls for up to 10000 ms until the dialog settles in Done or Error. It returns false on
    // timeout, and tests wrap the call in QVERIFY.
    bool finishes()
    {
        return QTest::qWaitFor(
            [this] {
                return dialog.status() == FeedbackDialog::Status::Done
                       || dialog.status() == FeedbackDialog::Status::Error;
            },
            10000);
    }
};

} // namespace

class TestFeedbackDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sendButtonFollowsTitle_data();
    void sendButtonFollowsTitle();
    void notConfiguredSaysSo();
    void placeholdersFollowType_data();
    void placeholdersFollowType();
    void sendOutcome_data();
    void sendOutcome();
    void closingAfterErrorKeepsTheForm();
    void closingAfterDoneEmptiesTheForm();
    void keyboardAccess();
    void openedFromTheWindow();
    void crashReportText_data();
    void crashReportText();
    void crashReportSending_data();
    void crashReportSending();
    void crashReportNotConfigured();
    void typeTextsFitTheirCards_data();
    void typeTextsFitTheirCards();
};

// The title is judged after trimming: only-whitespace counts as empty, while padded words still
// enable the button.
void TestFeedbackDialog::sendButtonFollowsTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("only spaces") << "   " << false;
    QTest::newRow("words") << "  Export  " << true;
}

void TestFeedbackDialog::sendButtonFollowsTitle()
{
    QFETCH(QString, title);
    QFETCH(bool, enabled);
    DialogFixture f;
    f.title()->setText(title);
    QCOMPARE(f.send()->isEnabled(), enabled);
    QCOMPARE(f.send()->text(), QStringLiteral("送信する"));
    // submit() is called directly, past the button. When the title is blank the status must stay
    // Idle, so the dialog guards against an empty title itself and not only through the disabled
    // button.
    f.dialog.submit();
    if (!enabled)
        QCOMPARE(f.dialog.status(), FeedbackDialog::Status::Idle);
}

// An unconfigured delivery keeps the button disabled even with a valid title, and the button's
// text explains why. A direct submit() still does nothing.
void TestFeedbackDialog::notConfiguredSaysSo()
{
    DialogFixture f(false);
    f.title()->setText(QStringLiteral("Export"));
    QVERIFY(!f.send()->isEnabled());
    QCOMPARE(f.send()->text(), QStringLiteral("このビルドでは送信が設定されていません"));
    f.dialog.submit();
    QCOMPARE(f.dialog.status(), FeedbackDialog::Status::Idle);
}

void TestFeedbackDialog::placeholdersFollowType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("titlePlaceholder");
    QTest::addColumn<QString>("bodyPlaceholder");
    QTest::newRow("bug") << "bug"
                         << "例: メンバーを削除するとクラッシュする"
                         << "再現手順・発生状況を教えてください";
    QTest::newRow("feature") << "feature"
                             << "例: CSV エクスポート機能が欲しい"
                             << "詳しく教えていただけると助かります";
    QTest::newRow("other") << "other"
                           << "件名を入力してください"
                           << "詳しく教えていただけると助かります";
}

// Each dialog opens with "bug" selected. Clicking one type card must update both placeholders and
// leave that card as the only checked one among all types().
void TestFeedbackDialog::placeholdersFollowType()
{
    QFETCH(QString, type);
    QFETCH(QString, titlePlaceholder);
    QFETCH(QString, bodyPlaceholder);
    DialogFixture f;
    QCOMPARE(f.dialog.selectedType(), QStringLiteral("bug"));
    // The std::string temporary lives until the end of the full expression, so c_str() stays valid
    // during the lookup.
    child<QPushButton>(&f.dialog, ("feedback-type-" + type.toStdString()).c_str())->click();
    QCOMPARE(f.dialog.selectedType(), type);
    QCOMPARE(f.title()->placeholderText(), titlePlaceholder);
    QCOMPARE(f.body()->placeholderText(), bodyPlaceholder);
    for (const QString &other : FeedbackDialog::types()) {
        auto *button = f.dialog.findChild<QPushButton *>(QStringLiteral("feedback-type-") + other);
        QCOMPARE(button->isChecked(), other == type);
    }
}

// Status 0 makes the stub close the connection without any HTTP answer.
void TestFeedbackDialog::sendOutcome_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sent");
    QTest::newRow("webhook takes it") << 200 << true;
    QTest::newRow("webhook answers 404") << 404 << false;
    QTest::newRow("webhook closes without answer") << 0 << false;
}

// The stub's status is set before clicking. The switch to Sending, the disabled button and its
// busy text must all be in place right after click() returns, before any reply is processed.
void TestFeedbackDialog::sendOutcome()
{
    QFETCH(int, status);
    QFETCH(bool, sent);
    DialogFixture f;
    f.hook->status = status;
    child<QPushButton>(&f.dialog, "feedback-type-feature")->click();
    f.title()->setText(QStringLiteral("  CSV export  "));
    QSignalSpy statuses(&f.dialog, &FeedbackDialog::statusChanged);
    f.send()->click();
    QCOMPARE(f.dialog.status(), FeedbackDialog::Status::Sending);
    QVERIFY(!f.send()->isEnabled());
    QCOMPARE(f.send()->text().trimmed(), QStringLiteral("送信中..."));
    QVERIFY(f.finishes());

    // Trimmed title, empty body, the version, and no error code or trace.
    QVERIFY(!f.hook->bodies().isEmpty());
    // The expected text has the type's heading, the trimmed title, then a version line. The empty
    // body adds no line, and no error code or trace lines appear.
    QCOMPARE(f.hook->bodies().first(),
             QByteArray("{\"text\":\"*✨ 機能要望*: CSV export\\nバージョン: 0.1.0-beta.9\"}"));
    auto *done = child(&f.dialog, "feedback-done");
    auto *error = child<QLabel>(&f.dialog, "feedback-error");
    if (sent) {
        QCOMPARE(f.dialog.status(), FeedbackDialog::Status::Done);
        QVERIFY(done->isVisible());
        QCOMPARE(child<QLabel>(&f.dialog, "feedback-done-title")->text(),
                 QStringLiteral("送信しました。ありがとうございます！"));
    } else {
        // A delivery that did not happen is never shown as sent.
        QCOMPARE(f.dialog.status(), FeedbackDialog::Status::Error);
        // Each spy entry holds the signal's argument list, and its first argument is the new
        // status. No emission may ever have been Done.
        for (const QList<QVariant> &s : statuses)
            QVERIFY(s.first().value<FeedbackDialog::Status>() != FeedbackDialog::Status::Done);
        QVERIFY(!done->isVisible());
        QVERIFY(error->isVisible());
        QCOMPARE(withoutPhraseJoiners(error->text()),
                 QStringLiteral("送信に失敗しました。もう一度お試しください。"));
        // The title field keeps its untrimmed text; only the sent copy is trimmed.
        QCOMPARE(f.title()->text(), QStringLiteral("  CSV export  "));
        // Sent once; sending again is the user's choice, offered on the button.
        QCOMPARE(f.hook->bodies().size(), 1);
        QVERIFY(f.send()->isEnabled());
        QCOMPARE(f.send()->text(), QStringLiteral("もう一度送信"));
    }
}

// The wait runs 100 ms past kResetDelayMs, so any delayed reset would already have happened before
// the dialog is reopened. Type, title and body must all survive.
void TestFeedbackDialog::closingAfterErrorKeepsTheForm()
{
    DialogFixture f;
    f.hook->status = 404;
    child<QPushButton>(&f.dialog, "feedback-type-other")->click();
    f.title()->setText(QStringLiteral("Idea"));
    f.body()->setPlainText(QStringLiteral("More colours"));
    f.send()->click();
    QVERIFY(f.finishes());
    child<QPushButton>(&f.dialog, "feedback-cancel")->click();
    QVERIFY(!f.dialog.isVisible());
    QTest::qWait(FeedbackDialog::kResetDelayMs + 100);
    f.dialog.openDialog();
    QCOMPARE(f.dialog.selectedType(), QStringLiteral("other"));
    QCOMPARE(f.title()->text(), QStringLiteral("Idea"));
    QCOMPARE(f.body()->toPlainText(), QStringLiteral("More colours"));
}

void TestFeedbackDialog::closingAfterDoneEmptiesTheForm()
{
    DialogFixture f;
    child<QPushButton>(&f.dialog, "feedback-type-other")->click();
    f.title()->setText(QStringLiteral("Idea"));
    f.body()->setPlainText(QStringLiteral("More colours"));
    f.send()->click();
    QVERIFY(f.finishes());
    QCOMPARE(f.dialog.status(), FeedbackDialog::Status::Done);
    child<QPushButton>(&f.dialog, "feedback-close")->click();
    QVERIFY(!f.dialog.isVisible());
    // The return to Idle after Done comes later than the close, hence QTRY_COMPARE. After it the
    // fields are empty, the type is back to "bug" and the form is shown again.
    QTRY_COMPARE(f.dialog.status(), FeedbackDialog::Status::Idle);
    f.dialog.openDialog();
    QCOMPARE(f.dialog.selectedType(), QStringLiteral("bug"));
    QVERIFY(f.title()->text().isEmpty());
    QVERIFY(f.body()->toPlainText().isEmpty());
    QVERIFY(child(&f.dialog, "feedback-form")->isVisible());
}

// Tab goes from title to body, then cancel, then send, then wraps round to the first type card.
// Escape closes without sending and keeps the typed title.
void TestFeedbackDialog::keyboardAccess()
{
    DialogFixture f;
    // Focus reaches the title only once the show events have been processed, so this is polled.
    QTRY_COMPARE(QApplication::focusWidget(), f.title());
    f.title()->setText(QStringLiteral("Slow"));
    QTest::keyClick(f.title(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.body());
    QTest::keyClick(f.body(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("feedback-cancel"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.send());
    // The type buttons come first in the chain.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("feedback-type-bug"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!f.dialog.isVisible());
    // Nothing was sent; the text stays for the next opening.
    QCOMPARE(f.dialog.status(), FeedbackDialog::Status::Idle);
    QCOMPARE(f.title()->text(), QStringLiteral("Slow"));
}

// The window's "feedback_open" action opens the dialog and marks the Feedback panel open. reject()
// must clear that mark as well as hiding the dialog.
void TestFeedbackDialog::openedFromTheWindow()
{
    WindowFixture f;
    f.action(QStringLiteral("feedback_open"))->trigger();
    auto *dialog = f.window->findChild<FeedbackDialog *>(QStringLiteral("FeedbackDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(f.root().isPanelOpen(AppRoot::Panel::Feedback));
    dialog->reject();
    QVERIFY(!f.root().isPanelOpen(AppRoot::Panel::Feedback));
}

// Expected title: "[SYS-001] " plus the message, or "Unhandled error" when the message is empty.
// The body is the trimmed comment. When there is a message, a line carrying it follows, after a
// "---" separator only if there is also a comment. A comment of only spaces counts as none.
void TestFeedbackDialog::crashReportText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::newRow("comment and message")
        << "layout exploded"
        << "I dragged a card"
        << "[SYS-001] layout exploded"
        << "I dragged a card\n\n---\nエラーメッセージ: layout exploded";
    QTest::newRow("no comment") << "layout exploded"
                                << "  "
                                << "[SYS-001] layout exploded"
                                << "エラーメッセージ: layout exploded";
    QTest::newRow("no message") << ""
                                << "I dragged a card"
                                << "[SYS-001] Unhandled error"
                                << "I dragged a card";
    QTest::newRow("neither") << ""
                             << ""
                             << "[SYS-001] Unhandled error"
                             << "";
}

// showError() is given no code, yet the report carries SYS-001. The trace passes through unchanged
// and the version comes from uitext::appVersion.
void TestFeedbackDialog::crashReportText()
{
    QFETCH(QString, message);
    QFETCH(QString, comment);
    QFETCH(QString, title);
    QFETCH(QString, body);
    CrashScreen screen;
    screen.showError(std::nullopt, message, QStringLiteral("at paint\nat main"));
    child<QPlainTextEdit>(&screen, "crash-comment")->setPlainText(comment);
    const FeedbackReport report = screen.crashReport();
    QCOMPARE(report.type, QStringLiteral("crash"));
    QCOMPARE(report.title, title);
    QCOMPARE(report.body, body);
    QCOMPARE(report.errorCode, std::optional<QString>(QStringLiteral("SYS-001")));
    QCOMPARE(report.stackTrace, std::optional<QString>(QStringLiteral("at paint\nat main")));
    QCOMPARE(report.appVersion, std::optional<QString>(uitext::appVersion));
}

void TestFeedbackDialog::crashReportSending_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sent");
    QTest::newRow("delivered") << 200 << true;
    QTest::newRow("refused") << 404 << false;
    QTest::newRow("no answer") << 0 << false;
}

void TestFeedbackDialog::crashReportSending()
{
    QFETCH(int, status);
    QFETCH(bool, sent);
    // Declared before the delivery and the screen, so the stub is destroyed after both.
    WebhookStub hook;
    hook.status = status;
    FeedbackDelivery delivery(FeedbackDelivery::Config{hook.url(), 10000});
    CrashScreen screen;
    screen.setFeedbackDelivery(&delivery);
    screen.showError(std::nullopt, QStringLiteral("boom"), QStringLiteral("at paint"));
    screen.show();
    auto *send = child<QPushButton>(&screen, "crash-send");
    QVERIFY(send->isEnabled());
    QCOMPARE(send->text(), QStringLiteral("クラッシュレポートを送信"));
    send->click();
    QCOMPARE(screen.sendState(), CrashScreen::SendState::Sending);
    QVERIFY(!send->isEnabled());
    // Sending starts synchronously on click; the settled state arrives only once the stub has
    // answered or closed the connection.
    QTRY_VERIFY(screen.sendState() != CrashScreen::SendState::Sending);

    QVERIFY(!hook.bodies().isEmpty());
    // Crash bodies add an error code line in backticks and the trace in a triple-backtick block,
    // after the version.
    QCOMPARE(hook.bodies().first(),
             QByteArray("{\"text\":\"*💥 クラッシュ*: [SYS-001] boom\\nエラーメッセージ: boom\\n"
                        "エラーコード: `SYS-001`\\nバージョン: 0.1.0-beta.9\\n```at paint```\"}"));
    auto *resend = child<QPushButton>(&screen, "crash-resend");
    if (sent) {
        QCOMPARE(screen.sendState(), CrashScreen::SendState::Sent);
        QVERIFY(child(&screen, "crash-sent")->isVisible());
        QVERIFY(!child(&screen, "crash-form")->isVisible());
    } else {
        QCOMPARE(screen.sendState(), CrashScreen::SendState::Failed);
        QVERIFY(!child(&screen, "crash-sent")->isVisible());
        QVERIFY(child(&screen, "crash-send-failed")->isVisible());
        QVERIFY(resend->isVisible());
        QVERIFY(!send->isVisible());
        // After a failure the send button is hidden and a resend button shown. Resend only takes
        // the screen back to Idle with the send button enabled and the failure note hidden; the
        // test sends nothing more.
        resend->click();
        QCOMPARE(screen.sendState(), CrashScreen::SendState::Idle);
        QVERIFY(send->isVisible() && send->isEnabled());
        QVERIFY(!child(&screen, "crash-send-failed")->isVisible());
    }
}

// The crash screen here belongs to the window and uses the settings panels' delivery, so
// reconfiguring that delivery changes what the crash screen can do.
void TestFeedbackDialog::crashReportNotConfigured()
{
    // The window's own delivery, without a webhook address.
    WindowFixture f;
    auto *panels = f.window->findChild<SettingsPanels *>(QStringLiteral("settings-panels"));
    QVERIFY(panels);
    panels->delivery().setConfig(FeedbackDelivery::Config{});
    QVERIFY(!panels->delivery().isConfigured());
    CrashScreen *screen = f.root().crashScreen();
    f.root().showCrash(std::nullopt, QStringLiteral("boom"));
    auto *send = child<QPushButton>(screen, "crash-send");
    QVERIFY(!send->isEnabled());
    QCOMPARE(send->text(), QStringLiteral("このビルドでは送信が設定されていません"));
    send->click();
    QCOMPARE(screen->sendState(), CrashScreen::SendState::Idle);

    // Pointed at a webhook, the same button sends.
    WebhookStub hook;
    panels->delivery().setConfig(FeedbackDelivery::Config{hook.url(), 10000});
    // showCrash() is called again after the delivery is pointed at the hook, and only then is the
    // button expected to be enabled.
    f.root().showCrash(std::nullopt, QStringLiteral("boom"));
    QVERIFY(send->isEnabled());
    send->click();
    QTRY_COMPARE(screen->sendState(), CrashScreen::SendState::Sent);
}

void TestFeedbackDialog::typeTextsFitTheirCards_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("ja") << "ja";
    QTest::newRow("en") << "en"; // "Feature Request" is wider than a third of the dialog
}

// Every label and description of the three type cards is shown whole: wrapped where it must,
// never cut at either end.
void TestFeedbackDialog::typeTextsFitTheirCards()
{
    QFETCH(QString, language);
    Catalog::instance().setLanguage(language);
    DialogFixture f(false);
    for (const QString &type : FeedbackDialog::types()) {
        auto *card
            = child<QPushButton>(&f.dialog, ("feedback-type-" + type).toLatin1().constData());
        const auto labels = card->findChildren<QLabel *>();
        QVERIFY(labels.size() >= 3);
        for (QLabel *label : labels) {
            if (label->text().isEmpty())
                continue; // the icon
            // The width as the font measures the wrapped text; the height as the label lays
            // it out. (Measured with the font alone, a line of Japanese drawn with the fallback
            // font comes out a pixel taller than the label's own layout of the same line.)
            const QRect needed = label->fontMetrics().boundingRect(
                QRect(0, 0, label->width(), 1000), Qt::TextWordWrap | Qt::AlignCenter,
                label->text());
            QVERIFY2(needed.width() <= label->width()
                         && label->heightForWidth(label->width()) <= label->height(),
                     qPrintable(label->text()));
            QVERIFY(card->rect().contains(QRect(label->mapTo(card, QPoint(0, 0)), label->size())));
        }
    }
    // Puts the catalog back to Japanese for the tests that follow, which expect Japanese texts.
    Catalog::instance().setLanguage(Catalog::Japanese);
}

QTEST_MAIN(TestFeedbackDialog)
#include "tst_feedbackdialog.moc"
