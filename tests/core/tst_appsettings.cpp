/*
 * Tests how app settings are read from JSON text, how SettingsStore caches them and writes them
 * back under one storage key, how the startup language is read straight from storage, and how a
 * theme word is parsed and resolved. Each data-driven test pairs a _data function of rows with a
 * body that fetches them. MemoryStorage keeps the stored record in memory, so the store can be
 * checked without files.
 */
#include "core/settings/appsettings.h"
#include "core/settings/settingsstore.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavelo;

class TestAppSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void storeRoundTrip();
    void startupLanguage_data();
    void startupLanguage();
    void themeSetting_data();
    void themeSetting();
};

void TestAppSettings::parse_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("viewMode");
    QTest::addColumn<bool>("chat");
    QTest::addColumn<QString>("language");

    // The rows show the defaults: graph view, chat off and language "ja". A field that is missing,
    // of the wrong type or of an unknown value keeps its default, while the other fields in the
    // same object still apply.
    QTest::newRow("only language") << R"({"language":"en"})"
                                   << "graph" << false << "en";
    QTest::newRow("all fields")
        << R"({"defaultViewMode":"list","chatEnabled":true,"language":"ja"})"
        << "list" << true << "ja";
    // Text that is not a JSON object, whether broken, an array or empty, gives the defaults for
    // every field.
    QTest::newRow("not json") << "{oops"
                              << "graph" << false << "ja";
    QTest::newRow("json array") << "[1,2]"
                                << "graph" << false << "ja";
    QTest::newRow("empty") << ""
                           << "graph" << false << "ja";
    QTest::newRow("wrong types keep defaults")
        << R"({"defaultViewMode":3,"chatEnabled":"yes","language":null})"
        << "graph" << false << "ja";
    QTest::newRow("unknown values keep defaults")
        << R"({"defaultViewMode":"tree","language":"fr","chatEnabled":true})"
        << "graph" << true << "ja";
    QTest::newRow("unknown fields ignored") << R"({"x":1,"language":"en"})"
                                            << "graph" << false << "en";
}

void TestAppSettings::parse()
{
    QFETCH(QString, json);
    QFETCH(QString, viewMode);
    QFETCH(bool, chat);
    QFETCH(QString, language);
    const AppSettings s = parseAppSettings(json);
    QCOMPARE(viewModeText(s.defaultViewMode), viewMode);
    QCOMPARE(s.chatEnabled, chat);
    QCOMPARE(s.language, language);
}

// Read on first use, kept in memory, written whole on every update, readable by a new run.
void TestAppSettings::storeRoundTrip()
{
    MemoryStorage storage;
    // The stored record starts with only a language, so the store must keep it when a patch leaves
    // the language out.
    storage.setValue(storagekeys::Settings, QStringLiteral(R"({"language":"en"})"));
    {
        SettingsStore store(storage);
        QCOMPARE(store.settings().language, QStringLiteral("en"));
        QSignalSpy spy(&store, &SettingsStore::settingsChanged);
        AppSettingsPatch patch;
        patch.chatEnabled = true;
        patch.defaultViewMode = ViewMode::List;
        // The patch sets two of the three fields; the unset language field means "leave as is",
        // not "reset to default".
        store.updateSettings(patch);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(store.settings().language, QStringLiteral("en")); // untouched fields stay
        // The stored text is the whole record in a fixed key order, not just the two patched
        // fields, so a new store can read every value back.
        QCOMPARE(
            *storage.value(storagekeys::Settings),
            QStringLiteral(R"({"defaultViewMode":"list","chatEnabled":true,"language":"en"})"));

        // Values that are not allowed change nothing.
        AppSettingsPatch bad;
        // "de" is not one of the allowed languages, so the update leaves the language at "en".
        bad.language = QStringLiteral("de");
        store.updateSettings(bad);
        QCOMPARE(store.settings().language, QStringLiteral("en"));
    }
    // A second store on the same storage reads the record the first one wrote, which stands for a
    // new run of the program.
    SettingsStore again(storage);
    QCOMPARE(again.settings(), (AppSettings{ViewMode::List, true, QStringLiteral("en")}));

    // The record is cached for the run: a later write by someone else is not picked up.
    storage.setValue(storagekeys::Settings, QStringLiteral(R"({"language":"ja"})"));
    QCOMPARE(again.settings().language, QStringLiteral("en"));
}

void TestAppSettings::startupLanguage_data()
{
    QTest::addColumn<QString>("stored"); // "<none>" for a missing key
    QTest::addColumn<QString>("language");
    QTest::newRow("missing") << "<none>"
                             << "ja";
    QTest::newRow("unreadable") << "garbage"
                                << "ja";
    QTest::newRow("no language") << R"({"chatEnabled":true})"
                                 << "ja";
    QTest::newRow("english") << R"({"language":"en"})"
                             << "en";
}

void TestAppSettings::startupLanguage()
{
    QFETCH(QString, stored);
    QFETCH(QString, language);
    MemoryStorage storage;
    if (stored != QLatin1String("<none>"))
        storage.setValue(storagekeys::Settings, stored);
    // startupLanguage is static and reads storage directly. A missing key, an unreadable record or
    // a record with no language all give "ja".
    QCOMPARE(SettingsStore::startupLanguage(storage), language);
}

void TestAppSettings::themeSetting_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("systemDark");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("resolved");
    // A missing or unknown word parses as "system", which resolves through the desktop's dark
    // flag; "light" and "dark" ignore the desktop.
    QTest::newRow("missing, light desktop") << "<none>" << false << "system"
                                            << "light";
    QTest::newRow("missing, dark desktop") << "<none>" << true << "system"
                                           << "dark";
    QTest::newRow("dark on light desktop") << "dark" << false << "dark"
                                           << "dark";
    QTest::newRow("light on dark desktop") << "light" << true << "light"
                                           << "light";
    QTest::newRow("unknown word") << "blue" << true << "system"
                                  << "dark";
}

void TestAppSettings::themeSetting()
{
    QFETCH(QString, stored);
    QFETCH(bool, systemDark);
    QFETCH(QString, setting);
    QFETCH(QString, resolved);
    const std::optional<QString> value
        = stored == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(stored);
    QCOMPARE(parseThemeSetting(value), setting);
    QCOMPARE(resolveTheme(parseThemeSetting(value), systemDark), resolved);
}

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
