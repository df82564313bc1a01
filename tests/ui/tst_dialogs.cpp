/*
 * Checks dialog texts, colours, sizes and focus drawing against the catalog language and the
 * current palette. Colours are checked by grabbing widgets into images and sampling or counting
 * pixels. Modal dialogs that block inside Dialogs::confirm or Dialogs::message are driven by a
 * zero-delay single-shot timer. The timer fires inside their event loop, inspects the active modal
 * widget and answers it; any other modal widget is closed, so the test fails instead of hanging.
 * init puts the catalog back to Japanese before every test, so a test that switches language does
 * not affect the next one.
 */
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "render/palette.h"
#include "ui/app/qttranslations.h"
#include "ui/app/unsavedchangesdialog.h"
#include "ui/common/confirmdialog.h"
#include "ui/common/dialogs.h"
#include "ui/panels/memberform.h"
#include "ui/widgets/iconbutton.h"
#include "uitestsupport.h"

#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

using namespace tavelo;
using namespace tavelo::test;

namespace {

// Counts pixels exactly equal to the colour; 0 means the colour is not drawn at all.
int pixelsOf(const QImage &image, const QColor &color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == color;
    return n;
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Catalog::instance().setLanguage(Catalog::Japanese); }
    void qtTextsFollowTheCatalogLanguage();
    void unsavedSaveIsThePrimaryButton();
    void aboutBoxFitsItsTitle();
    void windowHasAnIcon();
    void focusRingOnlyFromTheKeyboard();
    void noFocusRingAfterAPanelCloses();
    void confirmationsUseTheWindowsDialog_data();
    void confirmationsUseTheWindowsDialog();
    void messagesUseTheWindowsDialog();
    void emojiDrawInColour();
};

void TestDialogs::qtTextsFollowTheCatalogLanguage()
{
    const QString file
        = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm");
    // Without Qt's Japanese file the test is skipped rather than failed.
    if (!QFile::exists(file))
        QSKIP("Qt's Japanese translations are not installed (scripts/install-deps.sh)");
    // The string is looked up in Qt's own QPlatformTheme context, so the result shows which Qt
    // translator is installed.
    const auto cancel = [] {
        return QCoreApplication::translate("QPlatformTheme", "Cancel");
    };
    QtTranslations translations;
    // Constructing QtTranslations while the catalog is Japanese loads the Japanese file.
    QCOMPARE(translations.loadedFile(), file);
    QCOMPARE(cancel(), QStringLiteral("キャンセル"));
    Catalog::instance().setLanguage(Catalog::English);
    // Switching to English unloads it, so the loaded file is empty and Cancel comes back
    // untranslated; switching back loads it again.
    QCOMPARE(translations.loadedFile(), QString());
    QCOMPARE(cancel(), QStringLiteral("Cancel"));
    Catalog::instance().setLanguage(Catalog::Japanese);
    QCOMPARE(cancel(), QStringLiteral("キャンセル"));
}

void TestDialogs::unsavedSaveIsThePrimaryButton()
{
    Palette::setCurrent(QStringLiteral("light"));
    UnsavedChangesDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QPushButton *save = dialog.saveButton();
    // Save is the default button, so Return picks it.
    QVERIFY(save->isDefault());
    // Mid-width and 3 pixels down lands inside the button's border, on its fill.
    const auto fillOf = [](QPushButton *b) {
        return b->grab().toImage().pixelColor(b->width() / 2, 3);
    };
    QCOMPARE(fillOf(save), Palette::light().primary);
    auto *cancel = dialog.findChild<QPushButton *>(QStringLiteral("unsaved-cancel"));
    auto *discard = dialog.findChild<QPushButton *>(QStringLiteral("unsaved-discard"));
    QVERIFY(fillOf(cancel) != Palette::light().primary);
    QVERIFY(fillOf(discard) != Palette::light().primary);
}

void TestDialogs::aboutBoxFitsItsTitle()
{
    // The dialog has no parent, so unique_ptr owns and deletes it.
    std::unique_ptr<QDialog> about(Dialogs::makeAboutDialog(nullptr));
    QCOMPARE(about->windowTitle(), QStringLiteral("tave-lo について"));
    QVERIFY(!about->windowIcon().isNull());
    // Room for the title in the title bar (with its buttons) and for the version text.
    const int titleWidth = about->fontMetrics().horizontalAdvance(about->windowTitle());
    about->show();
    QVERIFY(QTest::qWaitForWindowExposed(about.get()));
    QVERIFY(about->width() >= 360);
    // For example, a 200-pixel title needs a width over 400, above the 360 floor; a 150-pixel
    // title needs at least 360.
    QVERIFY(about->width() > 2 * titleWidth);
    auto *version = about->findChild<QLabel *>(QStringLiteral("about-version"));
    // The expected version is written out here and must match the one the build reports.
    QCOMPARE(version->text(), QStringLiteral("0.1.0-beta.9"));
    // The label is at least as wide as its size hint, so the version is not clipped.
    QVERIFY(version->width() >= version->sizeHint().width());
}

void TestDialogs::windowHasAnIcon()
{
    WindowFixture f;
    QVERIFY(!f.window->windowIcon().isNull());
    // The icon must also produce a 32x32 pixmap, not only a non-null QIcon.
    QVERIFY(!f.window->windowIcon().pixmap(32, 32).isNull());
}

// The add button is the first control of the window: taking the focus when the window opens
// must not draw a ring on it; Tab does.
void TestDialogs::focusRingOnlyFromTheKeyboard()
{
    WindowFixture f;
    auto *add = f.window->findChild<IconButton *>(QStringLiteral("add-member-button"));
    QVERIFY(add);
    const QColor ring = Palette::current().ring;
    // OtherFocusReason stands for focus given by code, which must draw no ring pixels.
    add->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(add->hasFocus());
    QCOMPARE(pixelsOf(add->grab().toImage(), ring), 0);
    // Tab moves through the controls until it reaches the add button: now the ring shows.
    f.window->setFocus();
    // Stops after 40 presses if the button never gets focus. Each press goes to the current focus
    // widget, or to the window if nothing has focus.
    for (int i = 0; i < 40 && !add->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.window.get(),
                        Qt::Key_Tab);
    QTRY_VERIFY(add->hasFocus());
    QVERIFY(pixelsOf(add->grab().toImage(), ring) > 0);
}

// A panel that closes hands the focus on with the Tab reason; the user did not press Tab, so
// the control that receives it draws no ring.
void TestDialogs::noFocusRingAfterAPanelCloses()
{
    WindowFixture f;
    auto *add = f.window->findChild<IconButton *>(QStringLiteral("add-member-button"));
    const QColor ring = Palette::current().ring;
    // The type picker may not appear; if it does, choosing person opens the member form.
    f.root().requestAdd(QPoint(400, 300));
    auto *picker = f.window->findChild<QWidget *>(QStringLiteral("add-type-person"));
    if (picker)
        QTest::mouseClick(picker, Qt::LeftButton);
    QTRY_VERIFY(f.root().memberForm() && f.root().memberForm()->isOpen());
    auto *name = f.root().memberForm()->panel()->findChild<QLineEdit *>(
        QStringLiteral("member-form-name"));
    QVERIFY(name);
    QTest::mouseClick(name, Qt::LeftButton);
    QTRY_VERIFY(name->hasFocus());
    auto *cancel = f.root().memberForm()->panel()->findChild<QPushButton *>(
        QStringLiteral("member-form-cancel"));
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY(!f.root().memberForm()->isOpen());
    // Lets the focus hand-off and repaint finish before the button is grabbed.
    QApplication::processEvents();
    QCOMPARE(pixelsOf(add->grab().toImage(), ring), 0);
}

void TestDialogs::confirmationsUseTheWindowsDialog_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("press"); // "accept", "reject" or "escape"
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("acceptText");
    QTest::addColumn<QString>("rejectText");
    // Four rows cover both languages and both themes; the accept text is OK in both languages.
    QTest::newRow("ja light, OK") << "ja"
                                  << "light"
                                  << "accept" << true << "OK"
                                  << "キャンセル";
    QTest::newRow("ja dark, cancel") << "ja"
                                     << "dark"
                                     << "reject" << false << "OK"
                                     << "キャンセル";
    QTest::newRow("en light, Escape") << "en"
                                      << "light"
                                      << "escape" << false << "OK"
                                      << "Cancel";
    QTest::newRow("en dark, OK") << "en"
                                 << "dark"
                                 << "accept" << true << "OK"
                                 << "Cancel";
}

// Dialogs::confirm draws the question in the window's own dialog: the primary OK button filled
// with the theme's primary colour, the outlined cancel, catalog texts; no platform message box.
void TestDialogs::confirmationsUseTheWindowsDialog()
{
    QFETCH(QString, language);
    QFETCH(QString, theme);
    QFETCH(QString, press);
    QFETCH(bool, answer);
    QFETCH(QString, acceptText);
    QFETCH(QString, rejectText);
    Catalog::instance().setLanguage(language);
    Palette::setCurrent(theme);
    const Palette &pal = Palette::current();
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    QString shownText, shownAccept, shownReject;
    QColor acceptFill, rejectFill;
    bool sawDialog = false;
    // The timer fires once the modal loop inside confirm is running. Capturing by reference is
    // sound because confirm blocks until the dialog closes, while these locals are still alive.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<ConfirmDialog *>(QApplication::activeModalWidget());
        // Closing any other modal widget lets confirm return, and sawDialog still being false then
        // fails the test.
        if (!dialog) {
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        sawDialog = true;
        shownText = withoutPhraseJoiners(
            dialog->findChild<QLabel *>(QStringLiteral("confirm-text"))->text());
        shownAccept = dialog->acceptButton()->text();
        // The reject button can be null, and then the text stays empty.
        shownReject = dialog->rejectButton() ? dialog->rejectButton()->text() : QString();
        const auto fillOf = [](QPushButton *b) {
            return b->grab().toImage().pixelColor(b->width() / 2, 3);
        };
        acceptFill = fillOf(dialog->acceptButton());
        if (dialog->rejectButton())
            rejectFill = fillOf(dialog->rejectButton());
        if (press == QLatin1String("accept"))
            QTest::mouseClick(dialog->acceptButton(), Qt::LeftButton);
        else if (press == QLatin1String("reject"))
            QTest::mouseClick(dialog->rejectButton(), Qt::LeftButton);
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
    Dialogs dialogs;
    const QString question
        = QStringLiteral("「Q2」を公開しますか？\n現在の公開バージョンはアーカイブされます。");
    // Blocks until the timer's click or Escape closes the dialog.
    const bool result = dialogs.confirm(&parent, question);
    QVERIFY(sawDialog);
    QCOMPARE(result, answer);
    QCOMPARE(shownText, question);
    QCOMPARE(shownAccept, acceptText);
    QCOMPARE(shownReject, rejectText);
    QCOMPARE(acceptFill, pal.primary);
    // With no reject button, rejectFill stays a default, invalid QColor, which also differs from
    // primary.
    QVERIFY(rejectFill != pal.primary);
    // Puts the light theme back for the later tests, which assume it.
    Palette::setCurrent(QStringLiteral("light"));
}

void TestDialogs::messagesUseTheWindowsDialog()
{
    QWidget parent;
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    bool oneButton = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<ConfirmDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            if (QWidget *other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        // A message has exactly one push button and no reject button.
        oneButton = !dialog->rejectButton() && dialog->findChildren<QPushButton *>().size() == 1;
        // Return accepts the dialog and ends message's modal loop.
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    Dialogs dialogs;
    dialogs.message(&parent, QStringLiteral("[ORG-001] ファイルの読み込みに失敗しました"));
    QVERIFY(oneButton);
}

// The emoji in the texts (the guide's 💬, the chat's 📎, the report labels' 🐛 and 💥) come from
// the colour emoji font: drawn with a black pen the colourful ones still show colour, where a
// missing font draws an empty box in the pen's colour. (💬 and 📎 are grey in that font.)
void TestDialogs::emojiDrawInColour()
{
    // Only these two are checked, because the other emoji are grey in the colour font.
    for (const QString &emoji : {QStringLiteral("🐛"), QStringLiteral("💥")}) {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        QFont font = QApplication::font();
        font.setPixelSize(40);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(image.rect(), Qt::AlignCenter, emoji);
        p.end();
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A pixel counts as coloured when its largest and smallest channels differ by more
                // than 40. Black, white and grey spread 0, so they never count, while (200, 40,
                // 40) spreads 160.
                coloured += qMax(qMax(c.red(), c.green()), c.blue())
                                - qMin(qMin(c.red(), c.green()), c.blue())
                            > 40;
            }
        // More than 50 coloured pixels are needed; a fallback box drawn with the black pen yields
        // none.
        QVERIFY2(coloured > 50, qPrintable(emoji
                                           + QStringLiteral(": no colour emoji font "
                                                            "(fonts-noto-color-emoji)")));
    }
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
