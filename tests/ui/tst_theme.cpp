/*
 * Tests the theme manager, which keeps a choice of "light", "dark" or "system" in key-value
 * storage, resolves "system" through a SystemAppearance, and on apply publishes the resolved name
 * as the application's "theme" property, the application palette and Palette::current(). A fake
 * desktop appearance drives the system case through its changed() signal, so the tests can check
 * that only the "system" choice follows the desktop. Other tests check the palette role table and
 * the persistence of the choice and settings through a reopened per-user storage file. The last
 * test checks that line edits already open in the real window take the new foreground colour after
 * each theme command.
 */
#include "core/settings/keyvaluestorage.h"
#include "core/settings/settingsstore.h"
#include "host/storage/userstorage.h"
#include "render/palette.h"
#include "ui/common/appcommands.h"
#include "ui/common/systemappearance.h"
#include "ui/common/theme.h"
#include "uitestsupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavelo;

namespace {

// Desktop appearance whose dark flag the test sets directly; set() emits changed() on every call,
// whatever the previous value was.
class FakeAppearance : public SystemAppearance
{
public:
    bool isDark() const override { return m_dark; }
    void set(bool dark)
    {
        m_dark = dark;
        Q_EMIT changed();
    }

private:
    // Starts light, so a manager on empty storage resolves "system" to "light" until set(true) is
    // called.
    bool m_dark = false;
};

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appliesStoredThemeAtStart();
    void systemFollowsDesktop();
    void setThemeStoresAndCycles();
    void paletteRoles();
    void storageRoundTrip();
    void openPanelsFollowAThemeChange();
};

void TestTheme::appliesStoredThemeAtStart()
{
    MemoryStorage storage;
    storage.setValue(storagekeys::Theme, QStringLiteral("dark"));
    FakeAppearance desktop;
    ThemeManager theme(storage, desktop);
    // theme() and resolvedTheme() are checked before apply(), so the stored value must already be
    // read when the manager is constructed; apply() is what publishes it to the application.
    QCOMPARE(theme.theme(), QStringLiteral("dark"));
    QCOMPARE(theme.resolvedTheme(), QStringLiteral("dark"));
    theme.apply();
    QCOMPARE(qApp->property("theme").toString(), QStringLiteral("dark"));
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(QStringLiteral("#0a0a0a")));
    QCOMPARE(Palette::current().primary, QColor(QStringLiteral("#e5e5e5")));
}

void TestTheme::systemFollowsDesktop()
{
    MemoryStorage storage; // no setting: "system"
    FakeAppearance desktop;
    ThemeManager theme(storage, desktop);
    theme.apply();
    // The spy is created after apply(), so the start-up apply is not counted; the one emission
    // expected later comes from the desktop change alone.
    QSignalSpy spy(&theme, &ThemeManager::themeChanged);
    QCOMPARE(theme.resolvedTheme(), QStringLiteral("light"));

    desktop.set(true);
    // No apply() call follows set(true): the manager reacts to the appearance's changed() itself
    // and republishes the application property.
    QCOMPARE(theme.resolvedTheme(), QStringLiteral("dark"));
    QCOMPARE(qApp->property("theme").toString(), QStringLiteral("dark"));
    QCOMPARE(spy.count(), 1);

    // A fixed theme ignores the desktop.
    theme.setTheme(QStringLiteral("light"));
    QCOMPARE(theme.resolvedTheme(), QStringLiteral("light"));
    desktop.set(false);
    desktop.set(true);
    QCOMPARE(theme.resolvedTheme(), QStringLiteral("light"));
    QCOMPARE(qApp->property("theme").toString(), QStringLiteral("light"));

    // Back to "system" picks up the desktop's current mode at once.
    theme.setTheme(QStringLiteral("system"));
    QCOMPARE(theme.resolvedTheme(), QStringLiteral("dark"));
}

void TestTheme::setThemeStoresAndCycles()
{
    MemoryStorage storage;
    FakeAppearance desktop;
    ThemeManager theme(storage, desktop);
    // On empty storage the choice starts at "system", so nextTheme gives "dark", "light", then
    // "system" again; each setTheme writes to storage at once.
    QString t = theme.theme();
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        t = ThemeManager::nextTheme(t);
        theme.setTheme(t);
        QCOMPARE(*storage.value(storagekeys::Theme), t);
        seen << t;
    }
    QCOMPARE(seen, (QStringList{QStringLiteral("dark"), QStringLiteral("light"),
                                QStringLiteral("system")}));

    // An unknown name is replaced by "system", both in the manager and in what it stores.
    theme.setTheme(QStringLiteral("purple"));
    QCOMPARE(theme.theme(), QStringLiteral("system"));
    QCOMPARE(*storage.value(storagekeys::Theme), QStringLiteral("system"));
}

void TestTheme::paletteRoles()
{
    const QStringList roles
        = {QStringLiteral("background"),    QStringLiteral("foreground"),
           QStringLiteral("card"),          QStringLiteral("card-foreground"),
           QStringLiteral("popover"),       QStringLiteral("popover-foreground"),
           QStringLiteral("primary"),       QStringLiteral("primary-foreground"),
           QStringLiteral("secondary"),     QStringLiteral("secondary-foreground"),
           QStringLiteral("muted"),         QStringLiteral("muted-foreground"),
           QStringLiteral("accent"),        QStringLiteral("accent-foreground"),
           QStringLiteral("destructive"),   QStringLiteral("border"),
           QStringLiteral("input"),         QStringLiteral("ring"),
           QStringLiteral("dept"),          QStringLiteral("dept-bg"),
           QStringLiteral("dept-border"),   QStringLiteral("dept-text"),
           QStringLiteral("node-selected"), QStringLiteral("node-drop")};
    // Every role name must map to a valid colour in both palettes, while an unknown name yields an
    // invalid QColor.
    for (const QString &role : roles) {
        QVERIFY2(Palette::light().role(role).isValid(), qPrintable(role));
        QVERIFY2(Palette::dark().role(role).isValid(), qPrintable(role));
    }
    QVERIFY(!Palette::light().role(QStringLiteral("nope")).isValid());
    QCOMPARE(Palette::light().role(QStringLiteral("primary")), QColor(QStringLiteral("#00a29e")));
    QCOMPARE(Palette::dark().role(QStringLiteral("dept-bg")), QColor(QStringLiteral("#0e2c2b")));
    // qRound(0.10 * 255) is qRound(25.5), which is 26; for the input role qRound(38.25) is 38.
    QCOMPARE(Palette::dark().border.alpha(), qRound(0.10 * 255));
    QCOMPARE(Palette::dark().input.alpha(), qRound(0.15 * 255));
}

// Settings and theme written through their stores survive a restart of the per-user storage.
void TestTheme::storageRoundTrip()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    FakeAppearance desktop;
    {
        // The inner scope destroys the storage, the settings store and the manager before the file
        // is reopened, so the reopen sees only what reached the file.
        UserStorage storage(file);
        SettingsStore settings(storage);
        AppSettingsPatch patch;
        patch.language = QStringLiteral("en");
        patch.chatEnabled = true;
        settings.updateSettings(patch);
        ThemeManager theme(storage, desktop);
        theme.setTheme(QStringLiteral("dark"));
    }
    UserStorage reopened(file);
    // startupLanguage is static and reads the language straight from storage, without building a
    // SettingsStore.
    QCOMPARE(SettingsStore::startupLanguage(reopened), QStringLiteral("en"));
    SettingsStore settings(reopened);
    // The view mode is Graph, which the patch did not set; chat and language come from the patch.
    QCOMPARE(settings.settings(), (AppSettings{ViewMode::Graph, true, QStringLiteral("en")}));
    ThemeManager theme(reopened, desktop);
    QCOMPARE(theme.theme(), QStringLiteral("dark"));
    QCOMPARE(theme.resolvedTheme(), QStringLiteral("dark"));
}

// Panels made before the change (their entries styled by style sheets, which Qt tells nothing
// about a new application palette) take the new theme's colours at once, back and forth.
void TestTheme::openPanelsFollowAThemeChange()
{
    // The real window's commands open the search, pool and version panels, so all three line edits
    // exist before any theme switch.
    test::WindowFixture f;
    f.run(QStringLiteral("edit_find"));
    auto *searchInput = f.window->findChild<QLineEdit *>(QStringLiteral("search-input"));
    QVERIFY(searchInput);
    searchInput->setText(QStringLiteral("山田"));
    f.run(commandid::poolOpen);
    auto *poolSearch = f.window->findChild<QLineEdit *>(QStringLiteral("pool-search"));
    QVERIFY(poolSearch);
    f.run(commandid::versionsOpen);
    auto *versionName = f.window->findChild<QLineEdit *>(QStringLiteral("version-name-input"));
    QVERIFY(versionName);

    const QList<QLineEdit *> entries{searchInput, poolSearch, versionName};
    // Dark, light, dark: the colours must follow the switch in both directions, not only away from
    // the starting theme.
    for (const char *theme : {"theme_dark", "theme_light", "theme_dark"}) {
        f.run(QString::fromLatin1(theme));
        const Palette &pal = Palette::current();
        // isDark must match the command just run, so the palette itself switched before the
        // entries are compared with it.
        QCOMPARE(pal.isDark, QByteArray(theme) == "theme_dark");
        for (QLineEdit *entry : entries)
            QVERIFY2(entry->palette().color(QPalette::Text) == pal.foreground,
                     qPrintable(entry->objectName() + QStringLiteral(" in ")
                                + QString::fromLatin1(theme) + QStringLiteral(": ")
                                + entry->palette().color(QPalette::Text).name()));
    }
}

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
