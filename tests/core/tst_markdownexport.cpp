/*
 * Checks the Markdown export of an organisation chart: the whole text against a stored golden
 * file, small member lists built from JSON against exact expected text, the change section when
 * nothing changed since a published version, the derived file name, and the depth limit. Every
 * export gets the fixed date kToday, so the date line in each expected text stays constant. The
 * streamed pieces of writeMarkdownExport are compared with the single text of buildMarkdownExport,
 * so the two must produce the same output.
 */
#include "core/document/orgformat.h"
#include "core/io/markdownexport.h"
#include "membersfixture.h"

#include <QFile>
#include <QTest>

using namespace tavelo;
using tavelo::test::members;

namespace {

// Fixed export date passed to every export, so the date line in the expected text never depends on
// the clock.
const QDate kToday(2026, 3, 1);

// A missing or unreadable file yields an empty array, which then fails the later parse or
// comparison instead of aborting the run.
QByteArray readData(const QString &name)
{
    QFile file(QStringLiteral(TAVELO_TEST_DATA "/markdown/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

class TestMarkdownExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void goldenWithChanges();
    void document_data();
    void document();
    void unchangedSinceThePublishedVersion();
    void fileName_data();
    void fileName();
    void tooDeepIsRefusedBeforeWriting();
};

// Parses the golden org file, derives its changes since the published version and compares the
// full export byte for byte with company.md. On a mismatch the actual text is first written into
// the build folder, so the two files can be diffed after the comparison fails.
void TestMarkdownExport::goldenWithChanges()
{
    const auto file = parseOrgFile(readData(QStringLiteral("company.org")));
    QVERIFY(file);
    // changesSincePublished gives nothing when there is no published version (see
    // unchangedSinceThePublishedVersion), so the golden file has to hold one.
    const auto changes = changesSincePublished(file->versions, file->data.members);
    QVERIFY(changes);
    const QByteArray actual = buildMarkdownExport(file->data.organizationName, file->data.members,
                                                  file->data.levelNames, changes, kToday)
                                  .toUtf8();
    const QByteArray expected = readData(QStringLiteral("company.md"));
    if (actual != expected) {
        QFile out(QStringLiteral(TAVELO_BINARY_DIR "/company.actual.md"));
        if (out.open(QIODevice::WriteOnly))
            out.write(actual);
    }
    QCOMPARE(actual, expected);
}

// Rows give the organisation name, the members as JSON text, the level names as JSON text and the
// exact expected Markdown. head is the date line and the start of the summary table, which every
// row shares.
void TestMarkdownExport::document_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("levelNames");
    QTest::addColumn<QString>("expected");

    const QString head = QStringLiteral("\n\n> エクスポート日時: 2026/03/01\n\n## 組織概要\n\n"
                                        "| 項目 | 値 |\n| --- | --- |\n");
    // With no name and no members the title is a bare "# ", every count is zero and the structure
    // section stays empty.
    QTest::newRow("empty organisation")
        << QString() << "[]"
        << "[]"
        << QStringLiteral("# ") + head
               + QStringLiteral("| 組織名 |  |\n| 総メンバー数 | 0名 |\n| 部門・チーム数 | 0 |\n"
                                "| 最大階層数 | 0 |\n\n## 組織構造\n\n\n");
    // One department over one person: the person counts as a member, the department as a
    // department, the depth is two, and the title follows the name after a dash.
    QTest::newRow("department over a person with a title")
        << QStringLiteral("Org")
        << R"([{"id":"d","parentId":null,"order":0,"type":"department","name":"D"},
               {"id":"p","parentId":"d","order":0,"type":"person","name":"P","title":"T"}])"
        << "[]"
        << QStringLiteral("# Org") + head
               + QStringLiteral("| 組織名 | Org |\n| 総メンバー数 | 1名 |\n| 部門・チーム数 | 1 |\n"
                                "| 最大階層数 | 2 |\n\n## 組織構造\n\n"
                                "- 🏢 **D**\n  - 👤 **P** — T\n");
    // E-mail before skills, one level deeper than the item; an empty parentId is top level;
    // skills are sorted by code unit; a dangling member is counted but not outlined.
    QTest::newRow("details, level names, skills")
        << QStringLiteral("Org")
        << R"([{"id":"p","parentId":"","order":0,"type":"person","name":"P","email":"p@x",
                "skills":["b","B","a"],"title":""},
               {"id":"q","parentId":"none","order":0,"type":"person","name":"Q","skills":["z"]}])"
        << R"(["Top",null,""])"
        << QStringLiteral("# Org") + head
               + QStringLiteral("| 組織名 | Org |\n| 総メンバー数 | 2名 |\n| 部門・チーム数 | 0 |\n"
                                "| 最大階層数 | 1 |\n| 階層名 | Top →  →  |\n"
                                "| 保有スキル | B, a, b, z |\n\n## 組織構造\n\n"
                                "- 👤 **P**\n  メール: p@x\n  スキル: b, B, a\n");
    // Secondary managers by name under the member, ids that name nobody left out; the
    // assistant mark.
    QTest::newRow("assistant and dotted lines")
        << QStringLiteral("Org")
        << R"([{"id":"d","parentId":null,"order":0,"type":"department","name":"D"},
               {"id":"m","parentId":"d","order":0,"type":"person","name":"M"},
               {"id":"a","parentId":"d","order":1,"type":"person","name":"A","assistant":true,
                "dottedLineIds":["m","gone","d"]}])"
        << "[]"
        << QStringLiteral("# Org") + head
               + QStringLiteral("| 組織名 | Org |\n| 総メンバー数 | 2名 |\n| 部門・チーム数 | 1 |\n"
                                "| 最大階層数 | 2 |\n\n## 組織構造\n\n"
                                "- 🏢 **D**\n  - 👤 **M**\n  - 👤 **A**\n    アシスタント\n"
                                "    兼務先（点線）: M, D\n");
}

// Exports each row without changes and compares the whole text. The level names are parsed with
// boost::json, so nulls and empty strings reach the export as JSON values.
void TestMarkdownExport::document()
{
    QFETCH(QString, name);
    QFETCH(QString, json);
    QFETCH(QString, levelNames);
    QFETCH(QString, expected);
    const QString actual
        = buildMarkdownExport(name, members(json.toUtf8().constData()),
                              boost::json::parse(levelNames.toStdString()), std::nullopt, kToday);
    QCOMPARE(actual, expected);
}

// A published version identical to the current list gives a change heading with the version label
// and a no-change line. Without a label the heading has no comparison suffix. With no versions at
// all there is nothing to compare.
void TestMarkdownExport::unchangedSinceThePublishedVersion()
{
    const auto list
        = members(R"([{"id":"a","parentId":null,"order":0,"type":"person","name":"A"}])");
    // Comparing the list with itself yields a diff with no changes, labelled v1.
    const MarkdownChanges same{compareMemberLists(list, list), QStringLiteral("v1")};
    const QString text
        = buildMarkdownExport(QStringLiteral("Org"), list, boost::json::array(), same, kToday);
    QVERIFY2(text.contains(
                 QStringLiteral("| 最大階層数 | 1 |\n\n## 前バージョンからの変更 (比較: v1)\n\n"
                                "変更なし\n\n\n## 組織構造\n\n- 👤 **A**\n")),
             qPrintable(text));
    QCOMPARE(buildMarkdownChangesSection(same.diff, QString(), list),
             QStringLiteral("## 前バージョンからの変更\n\n変更なし\n"));
    // An empty version list has no published version, so no changes object is produced.
    QVERIFY(!changesSincePublished({}, list));
}

// Rows map an organisation name to its file name. An empty or blank name falls back to a default.
// A leading dot, each slash, each reserved character and a newline become an underscore, while
// later dots stay: "../../x" turns into "_._.._x".
void TestMarkdownExport::fileName_data()
{
    QTest::addColumn<QString>("organization");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("plain") << QStringLiteral("株式会社サンプル")
                           << QStringLiteral("株式会社サンプル.md");
    QTest::newRow("empty") << QString() << QStringLiteral("org-chart.md");
    QTest::newRow("blank") << QStringLiteral("   ") << QStringLiteral("org-chart.md");
    QTest::newRow("path") << QStringLiteral("../../etc/passwd")
                          << QStringLiteral("_._.._etc_passwd.md");
    QTest::newRow("reserved characters")
        << QStringLiteral("a:b*c?\"<>|\\d\ne") << QStringLiteral("a_b_c______d_e.md");
    QTest::newRow("hidden") << QStringLiteral(".profile") << QStringLiteral("_profile.md");
}

// Also checks that a name of 300 characters, each three bytes in UTF-8, is cut so the file name
// stays within 203 bytes.
void TestMarkdownExport::fileName()
{
    QFETCH(QString, organization);
    QFETCH(QString, fileName);
    QCOMPARE(markdownFileName(organization), fileName);
    QVERIFY(markdownFileName(QString(300, QChar(u'社'))).toUtf8().size() <= 203);
}

// Generates main, which runs the slots without a GUI application. The slot defined below is
// already declared in the class, so it runs as well.
QTEST_GUILESS_MAIN(TestMarkdownExport)
void TestMarkdownExport::tooDeepIsRefusedBeforeWriting()
{
    // Builds a straight chain of departments, each the parent of the next, so the list is `levels`
    // deep. The first one has a null parent.
    auto chain = [](int levels) {
        MemberList list;
        for (int i = 0; i < levels; ++i) {
            boost::json::object m;
            m["id"] = "m" + std::to_string(i);
            m["parentId"] = i ? boost::json::value("m" + std::to_string(i - 1)) : nullptr;
            m["order"] = 0;
            m["type"] = "department";
            m["name"] = "D" + std::to_string(i);
            list.emplace_back(std::move(m));
        }
        return list;
    };
    // Counts the pieces the sink receives; returning true lets the export go on.
    int pieces = 0;
    const MarkdownSink counting = [&](const QString &) {
        ++pieces;
        return true;
    };
    // One level past kMaxMarkdownLevels must fail with the level count in the message, before any
    // piece reaches the sink. buildMarkdownExport then returns an empty text.
    const auto deep
        = writeMarkdownExport(counting, QStringLiteral("Org"), chain(kMaxMarkdownLevels + 1),
                              boost::json::array(), std::nullopt, kToday);
    QVERIFY(!deep.ok());
    QVERIFY2(deep.error().contains(QStringLiteral("%1 levels").arg(kMaxMarkdownLevels + 1)),
             qPrintable(deep.error()));
    QCOMPARE(pieces, 0);
    QVERIFY(buildMarkdownExport(QStringLiteral("Org"), chain(kMaxMarkdownLevels + 1),
                                boost::json::array(), std::nullopt, kToday)
                .isEmpty());

    // At the limit the whole outline is written; a sink that stops ends the export.
    const MemberList limit = chain(kMaxMarkdownLevels);
    // At exactly the limit the streamed pieces join into the text buildMarkdownExport returns. It
    // ends with the deepest department, indented two spaces per level: with a limit of L, the last
    // line has 2*(L-1) spaces before D(L-1).
    QString streamed;
    QVERIFY(writeMarkdownExport(
                [&](const QString &piece) {
                    streamed += piece;
                    return true;
                },
                QStringLiteral("Org"), limit, boost::json::array(), std::nullopt, kToday)
                .ok());
    QCOMPARE(streamed, buildMarkdownExport(QStringLiteral("Org"), limit, boost::json::array(),
                                           std::nullopt, kToday));
    QVERIFY(streamed.endsWith(QString(2 * (kMaxMarkdownLevels - 1), QLatin1Char(' '))
                              + QStringLiteral("- 🏢 **D%1**\n").arg(kMaxMarkdownLevels - 1)));
    // The sink returns true for pieces one to four and false for the fifth, so the export fails
    // and offers no sixth piece.
    pieces = 0;
    const auto stopped
        = writeMarkdownExport([&](const QString &) { return ++pieces < 5; }, QStringLiteral("Org"),
                              limit, boost::json::array(), std::nullopt, kToday);
    QVERIFY(!stopped.ok());
    QCOMPARE(pieces, 5);
}

#include "tst_markdownexport.moc"
