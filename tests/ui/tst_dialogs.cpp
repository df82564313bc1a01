#include "uitestsupport.h"
#include "core/i18n/catalog.h"
#include "ui/app/dialogs.h"
#include "ui/app/qttranslations.h"
#include "ui/app/unsavedchangesdialog.h"
#include "ui/panels/iconbutton.h"
#include "render/palette.h"

#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>

using namespace tavelo;
using namespace tavelo::test;

namespace {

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
};

void TestDialogs::qtTextsFollowTheCatalogLanguage()
{
    const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                         + QStringLiteral("/qtbase_ja.qm");
    if (!QFile::exists(file))
        QSKIP("Qt's Japanese translations are not installed (scripts/install-deps.sh)");
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    QtTranslations translations;
    QCOMPARE(translations.loadedFile(), file);
    QCOMPARE(cancel(), QStringLiteral("キャンセル"));
    Catalog::instance().setLanguage(Catalog::English);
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
    QVERIFY(save->isDefault());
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
    std::unique_ptr<QDialog> about(Dialogs::makeAboutDialog(nullptr));
    QCOMPARE(about->windowTitle(), QStringLiteral("tave-lo について"));
    QVERIFY(!about->windowIcon().isNull());
    // Room for the title in the title bar (with its buttons) and for the version text.
    const int titleWidth = about->fontMetrics().horizontalAdvance(about->windowTitle());
    about->show();
    QVERIFY(QTest::qWaitForWindowExposed(about.get()));
    QVERIFY(about->width() >= 360);
    QVERIFY(about->width() > 2 * titleWidth);
    auto *version = about->findChild<QLabel *>(QStringLiteral("about-version"));
    QCOMPARE(version->text(), QStringLiteral("0.1.0-beta.9"));
    QVERIFY(version->width() >= version->sizeHint().width());
}

void TestDialogs::windowHasAnIcon()
{
    WindowFixture f;
    QVERIFY(!f.window->windowIcon().isNull());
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
    add->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(add->hasFocus());
    QCOMPARE(pixelsOf(add->grab().toImage(), ring), 0);
    f.window->setFocus();
    add->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(add->hasFocus());
    QVERIFY(pixelsOf(add->grab().toImage(), ring) > 0);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
