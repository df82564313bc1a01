/*
 * Tests Catalog, which holds a Japanese and an English text tree parsed from JSON, looks texts up
 * by dotted keys in the current language, fills {{name}} placeholders and signals language
 * changes. The first two tests check the shipped catalogs, through the shared instance and through
 * the raw resource files; they restore the instance's language so later tests start where they
 * found it. The other tests build their own Catalog from inline JSON, so their results do not
 * depend on the shipped texts.
 */
#include "core/i18n/catalog.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace tavelo;

class TestCatalog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shippedCatalogsMatch();
    void shippedCatalogsNameEachKeyOnce();
    void lookupAndFallback_data();
    void lookupAndFallback();
    void placeholders_data();
    void placeholders();
    void languageSwitch();
};

static QSet<QString> placeholderNames(const QString &text)
{
    // Captures the word inside double braces and allows spaces around it, as fill does in the
    // "spaces inside braces" row, so "{{ count }}" and "{{count}}" give the same name.
    static const QRegularExpression re(QStringLiteral("\\{\\{\\s*(\\w+)\\s*\\}\\}"));
    QSet<QString> names;
    for (const auto &m : re.globalMatch(text))
        names.insert(m.captured(1));
    return names;
}

// Both shipped catalogs hold the same keys, no empty texts and the same placeholders, so a
// language switch never loses a text or a filled-in value.
void TestCatalog::shippedCatalogsMatch()
{
    Catalog &catalog = Catalog::instance();
    const QStringList ja = catalog.keys(Catalog::Japanese);
    const QStringList en = catalog.keys(Catalog::English);
    // The lower bound keeps the comparison meaningful: two empty or near-empty key lists would
    // also compare equal.
    QVERIFY(ja.size() > 50);
    QCOMPARE(ja, en);

    // The shared instance's language is saved here and restored at the end, because each loop pass
    // leaves it set to English.
    const QString before = catalog.language();
    for (const QString &key : ja) {
        catalog.setLanguage(Catalog::Japanese);
        const QString jaText = catalog.text(key);
        catalog.setLanguage(Catalog::English);
        const QString enText = catalog.text(key);
        QVERIFY2(!jaText.isEmpty() && !enText.isEmpty(), qPrintable(key));
        QVERIFY2(placeholderNames(jaText) == placeholderNames(enText), qPrintable(key));
    }
    catalog.setLanguage(before);

    catalog.setLanguage(Catalog::Japanese);
    // The free function text() reads from the shared instance in its current language, set just
    // above.
    QCOMPARE(text("toolbar.save"), QStringLiteral("保存"));
    QCOMPARE(text("toolbar.poolWithCount", {{QStringLiteral("count"), QStringLiteral("3")}}),
             QStringLiteral("未配置メンバープール（3人）"));
    QCOMPARE(text("recentFiles.notFoundConfirm",
                  {{QStringLiteral("path"), QStringLiteral("/a b/x.org")}}),
             QStringLiteral("ファイルが見つかりません。\n\n/a b/x.org\n\n一覧から削除しますか？"));
    catalog.setLanguage(Catalog::English);
    QCOMPARE(text("versionBadge.scheduled"), QStringLiteral("Scheduled"));
    catalog.setLanguage(before);
}

// Counts keys at every nesting level; for example {"a":{"b":1,"c":2}} counts a, b and c, which
// gives 3.
static int objectKeyCount(const QJsonObject &object)
{
    int count = object.size();
    for (const QJsonValue &value : object)
        if (value.isObject())
            count += objectKeyCount(value.toObject());
    return count;
}

// A key written twice in one group (easily left behind when two changes add the same text) is
// silently collapsed by the parser; every key written in the file must survive parsing.
void TestCatalog::shippedCatalogsNameEachKeyOnce()
{
    // Matches each quoted string followed by a colon, allowing escaped characters inside it, so
    // every key written in the raw text is counted. If a key appears twice, the raw count is one
    // more than the parsed count and the comparison fails.
    static const QRegularExpression key(QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\"\\s*:"));
    for (const char *name : {":/i18n/ja.json", ":/i18n/en.json"}) {
        QFile file(QString::fromLatin1(name));
        // The catalogs are read from Qt resource paths, so the test checks the texts built into
        // the binary.
        QVERIFY2(file.open(QIODevice::ReadOnly), name);
        const QByteArray json = file.readAll();
        const QString text = QString::fromUtf8(json);
        const QJsonObject root = QJsonDocument::fromJson(json).object();
        int written = 0;
        for (auto it = key.globalMatch(text); it.hasNext(); it.next())
            ++written;
        QCOMPARE(written, objectKeyCount(root));
    }
}

void TestCatalog::lookupAndFallback_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ja") << "ja"
                        << "a.b"
                        << "日本語";
    QTest::newRow("en") << "en"
                        << "a.b"
                        << "English";
    // Lookup falls back from English to Japanese when a key is missing. If the key is in neither
    // language, the key itself is shown.
    QTest::newRow("en falls back to ja") << "en"
                                         << "a.onlyJa"
                                         << "だけ";
    QTest::newRow("unknown language is ja") << "fr"
                                            << "a.b"
                                            << "日本語";
    QTest::newRow("missing everywhere shows key") << "en"
                                                  << "a.none"
                                                  << "a.none";
    // "a" names an object, not a string, so it is treated like a missing key and returned as
    // written.
    QTest::newRow("inner node is not a text") << "ja"
                                              << "a"
                                              << "a";
    QTest::newRow("deep key") << "en"
                              << "x.y.z"
                              << "deep";
}

void TestCatalog::lookupAndFallback()
{
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // The first argument is the Japanese JSON and the second the English, as the rows show: "ja"
    // gives 日本語 and "en" gives English.
    Catalog catalog(R"({"a": {"b": "日本語", "onlyJa": "だけ"}, "x": {"y": {"z": "深い"}}})",
                    R"({"a": {"b": "English"}, "x": {"y": {"z": "deep"}}})");
    catalog.setLanguage(language);
    QCOMPARE(catalog.text(key), expected);
}

void TestCatalog::placeholders_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one") << "v{{version}} ok"
                         << "v1.2 ok";
    QTest::newRow("twice and two names") << "{{name}}/{{name}}:{{version}}"
                                         << "A/A:1.2";
    // A placeholder with no value in the table is left exactly as written, braces included.
    QTest::newRow("unknown stays") << "{{other}} {{name}}"
                                   << "{{other}} A";
    QTest::newRow("spaces inside braces") << "{{ name }}"
                                          << "A";
    QTest::newRow("unterminated") << "{{name"
                                  << "{{name";
    // Substitution is done in one pass: the value of evil is inserted as the literal text
    // "{{name}}" and is not replaced again.
    QTest::newRow("value is not rescanned") << "[{{evil}}]"
                                            << "[{{name}}]";
    QTest::newRow("no placeholders") << "plain"
                                     << "plain";
}

void TestCatalog::placeholders()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QHash<QString, QString> vars{{QStringLiteral("name"), QStringLiteral("A")},
                                       {QStringLiteral("version"), QStringLiteral("1.2")},
                                       {QStringLiteral("evil"), QStringLiteral("{{name}}")}};
    QCOMPARE(Catalog::fill(text, vars), expected);
}

void TestCatalog::languageSwitch()
{
    Catalog catalog(R"({"k": "ja"})", R"({"k": "en"})");
    QSignalSpy spy(&catalog, &Catalog::languageChanged);
    catalog.setLanguage(Catalog::Japanese);
    // A new Catalog is already in Japanese here, so setting Japanese is not a change and emits
    // nothing. Likewise, the second English call below adds no signal.
    QCOMPARE(spy.count(), 0);
    catalog.setLanguage(Catalog::English);
    catalog.setLanguage(Catalog::English);
    QCOMPARE(spy.count(), 1);
    // The signal carries the new language code as its only argument.
    QCOMPARE(spy.at(0).at(0).toString(), Catalog::English);
    QCOMPARE(catalog.text(QStringLiteral("k")), QStringLiteral("en"));

    // An unreadable catalog leaves that language empty and everything falls back to keys.
    Catalog broken("not json", "[]");
    QCOMPARE(broken.text(QStringLiteral("k")), QStringLiteral("k"));
}

QTEST_GUILESS_MAIN(TestCatalog)
#include "tst_catalog.moc"
