/*
 * Each test turns a member list, given as JSON or built in code, into a level table with one
 * column per depth. It then compares a text rendering of every row: the member that opens a block
 * with its row span, cells covered by a block above, empty cells, and the row's leaf. The rows
 * cover block spans, short rows for childless members, sibling order by "order" or by reading,
 * members left out for a missing parent or a loop, and where assistants go. They also check reuse
 * of one kept table and workspace across documents, the per-depth level labels, and a very deep
 * tree that stays one block per member.
 */
#include "core/document/orgformat.h"
#include "core/views/leveltable.h"
#include "core/views/readingorder.h"
#include "membersfixture.h"

#include <QTest>

using namespace tavelo;
using tavelo::test::members;
using tavelo::test::qs;

namespace {

// Each row as "cell|cell|..." where a first cell is "id/span", a covered cell "^" and an empty
// cell "".
QString render(const MemberList &list, const LevelTable &table)
{
    // Rows are read by index up to rowCount() and columns up to maxDepth, so every cell the table
    // claims to have is asked for.
    QStringList rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.maxDepth; ++c) {
            const auto &cell = table.cell(r, c);
            // An empty cell renders as nothing, so a short row ends in a bare "|" in the expected
            // text.
            if (cell.isEmpty())
                cells << QString();
            else if (!cell.isFirst)
                cells << QStringLiteral("^") + (cell.rowSpan ? QStringLiteral("!") : QString());
            else
                cells << qs(list[size_t(cell.member)].idView()) + QLatin1Char('/')
                             + QString::number(cell.rowSpan);
        }
        // The " <id" suffix names the leaf that owns the row, so leaves is checked row by row
        // alongside the cells.
        rows << cells.join(QLatin1Char('|')) + QStringLiteral(" <")
                    + qs(list[size_t(table.leaves[size_t(r)])].idView());
    }
    return rows.join(QLatin1Char('\n'));
}

} // namespace

class TestLevelTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void table_data();
    void table();
    void labels_data();
    void labels();
    void deepCombStaysSmall();
    void siblingsByReading();
};

void TestLevelTable::table_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<QString>("expected");

    // An empty list has no columns and no rows, and it renders as the empty string.
    QTest::newRow("empty") << "[]" << 0 << QString();
    QTest::newRow("single person")
        << R"([{"id":"A","parentId":null,"order":0,"type":"person","name":"A"}])" << 1 << "A/1 <A";
    // R spans its three leaves; D (a department without children) ends its row at column 1;
    // T sorts before S by order; the member with a dangling parent is left out.
    QTest::newRow("spans, short rows, order, dangling")
        << R"([{"id":"R","parentId":null,"order":0,"type":"department","name":"R"},
               {"id":"S","parentId":"R","order":2,"type":"department","name":"S"},
               {"id":"T","parentId":"R","order":1,"type":"department","name":"T"},
               {"id":"D","parentId":"R","order":3,"type":"department","name":"D"},
               {"id":"P","parentId":"S","order":0,"type":"person","name":"P"},
               {"id":"Q","parentId":"T","order":0,"type":"person","name":"Q"},
               {"id":"X","parentId":"gone","order":0,"type":"person","name":"X"},
               {"id":"U","parentId":null,"order":1,"type":"person","name":"U"}])"
        << 3
        << "R/3|T/1|Q/1 <Q\n"
           "^|S/1|P/1 <P\n"
           "^|D/1| <D\n"
           "U/1|| <U";
    // Assistants are written in their parent's column, each in a row of its own right after
    // the parent's block (which spans only the other children); a manager with nobody but an
    // assistant keeps a row of its own.
    QTest::newRow("assistants in their parent's column")
        << R"([{"id":"R","parentId":null,"order":0,"type":"department","name":"R"},
               {"id":"a","parentId":"R","order":0,"type":"person","name":"a","assistant":true},
               {"id":"x","parentId":"R","order":1,"type":"person","name":"x"},
               {"id":"M","parentId":"R","order":2,"type":"person","name":"M"},
               {"id":"b","parentId":"M","order":0,"type":"person","name":"b","assistant":true},
               {"id":"U","parentId":null,"order":1,"type":"person","name":"U"}])"
        << 2
        << "R/3|x/1 <x\n"
           "^|M/1 <M\n"
           "^|b/1 <b\n"
           "a/1| <a\n"
           "U/1| <U";
    // A and B are each other's parent, so neither is reached from a root. Only C has a row, and
    // the table is one column wide.
    QTest::newRow("cycle is not shown")
        << R"([{"id":"A","parentId":"B","order":0,"type":"person","name":"A"},
               {"id":"B","parentId":"A","order":0,"type":"person","name":"B"},
               {"id":"C","parentId":null,"order":0,"type":"person","name":"C"}])"
        << 1 << "C/1 <C";
    // Every department in the chain spans both rows of its two persons, giving six columns and a
    // covered cell at each level of the second row.
    QTest::newRow("six levels")
        << R"([{"id":"1","parentId":null,"order":0,"type":"department","name":"1"},
               {"id":"2","parentId":"1","order":0,"type":"department","name":"2"},
               {"id":"3","parentId":"2","order":0,"type":"department","name":"3"},
               {"id":"4","parentId":"3","order":0,"type":"department","name":"4"},
               {"id":"5","parentId":"4","order":0,"type":"department","name":"5"},
               {"id":"6","parentId":"5","order":0,"type":"person","name":"6"},
               {"id":"7","parentId":"5","order":1,"type":"person","name":"7"}])"
        << 6
        << "1/2|2/2|3/2|4/2|5/2|6/1 <6\n"
           "^|^|^|^|^|7/1 <7";
}

// Each data row is checked twice: once through buildLevelTable, and once through rebuildLevelTable
// into a table and workspace that have already held a deeper document.
void TestLevelTable::table()
{
    QFETCH(QString, json);
    QFETCH(int, maxDepth);
    QFETCH(QString, expected);
    const auto list = members(json.toUtf8().constData());
    const auto table = buildLevelTable(list);
    QCOMPARE(table.maxDepth, maxDepth);
    QCOMPARE(render(list, table), expected);

    // A view rebuilds one kept table with one workspace: what an earlier, larger and deeper
    // document left there must not show through.
    const auto earlier = members(
        R"([{"id":"x1","parentId":null,"order":0,"type":"department","name":"x1"},
            {"id":"x2","parentId":"x1","order":0,"type":"department","name":"x2"},
            {"id":"x3","parentId":"x2","order":0,"type":"department","name":"x3"},
            {"id":"x4","parentId":"x3","order":0,"type":"person","name":"x4"},
            {"id":"x5","parentId":"x3","order":1,"type":"person","name":"x5"},
            {"id":"x6","parentId":"x1","order":1,"type":"person","name":"x6"},
            {"id":"x7","parentId":null,"order":1,"type":"person","name":"x7"},
            {"id":"x8","parentId":"x7","order":0,"type":"person","name":"x8"}])");
    LevelTable kept;
    LevelTableWorkspace workspace;
    MemberIndex earlierIndex;
    // The index is rebuilt from the same list passed with it, and the earlier document is four
    // levels deep. Any row, cell or column left over from it would change maxDepth or the
    // rendering of the smaller cases, including the empty one.
    earlierIndex.rebuild(earlier);
    rebuildLevelTable(kept, workspace, earlier, earlierIndex);
    QCOMPARE(kept.maxDepth, 4);
    MemberIndex index;
    index.rebuild(list);
    rebuildLevelTable(kept, workspace, list, index);
    QCOMPARE(kept.maxDepth, maxDepth);
    QCOMPARE(render(list, kept), expected);
}

// With reading ranks, siblings come out as a, k, s, t, and then n, which has no reading. Without
// ranks, the same table and workspace fall back to "order": t, n, s, a, k. Both runs keep d
// spanning all five rows.
void TestLevelTable::siblingsByReading()
{
    // Readings in hiragana, katakana, half-width and romaji sort together in 五十音順 (あ か さ
    // た); a member without one comes after them; the tree itself is kept.
    const auto list = members(R"([
      {"id":"d","parentId":null,"order":0,"type":"department","name":"本社"},
      {"id":"t","parentId":"d","order":0,"type":"person","name":"田中","reading":"タナカ"},
      {"id":"n","parentId":"d","order":1,"type":"person","name":"名無"},
      {"id":"s","parentId":"d","order":2,"type":"person","name":"佐藤","reading":"sato"},
      {"id":"a","parentId":"d","order":3,"type":"person","name":"青木","reading":"あおき"},
      {"id":"k","parentId":"d","order":4,"type":"person","name":"加藤","reading":"ｶﾄｳ"}
    ])");
    MemberIndex index;
    index.rebuild(list);
    LevelTable table;
    LevelTableWorkspace workspace;
    // The ranks come from the same list, and are passed by pointer so the second rebuild can leave
    // them out.
    const std::vector<double> ranks = readingRanks(list);
    rebuildLevelTable(table, workspace, list, index, &ranks);
    QCOMPARE(render(list, table),
             QStringLiteral("d/5|a/1 <a\n^|k/1 <k\n^|s/1 <s\n^|t/1 <t\n^|n/1 <n"));
    rebuildLevelTable(table, workspace, list, index);
    QCOMPARE(render(list, table),
             QStringLiteral("d/5|t/1 <t\n^|n/1 <n\n^|s/1 <s\n^|a/1 <a\n^|k/1 <k"));
}

// Depths 0 to 4 have fixed default names, and from depth 5 on the default is "レベル" followed by
// depth plus one. A stored name replaces the default only at its own position. Null entries, empty
// text, or a levelNames value that is not a list all fall back to the default.
void TestLevelTable::labels_data()
{
    QTest::addColumn<QString>("levelNames");
    QTest::addColumn<int>("depth");
    QTest::addColumn<QString>("label");
    QTest::newRow("default top") << "[]" << 0 << QStringLiteral("トップ");
    QTest::newRow("default 1") << "[]" << 1 << QStringLiteral("部署");
    QTest::newRow("default 2") << "[]" << 2 << QStringLiteral("部門");
    QTest::newRow("default 3") << "[]" << 3 << QStringLiteral("チーム");
    QTest::newRow("default 4") << "[]" << 4 << QStringLiteral("グループ");
    QTest::newRow("default 5") << "[]" << 5 << QStringLiteral("レベル6");
    QTest::newRow("default 6") << "[]" << 6 << QStringLiteral("レベル7");
    QTest::newRow("stored") << R"([null,null,null,"課"])" << 3 << QStringLiteral("課");
    QTest::newRow("null before stored")
        << R"([null,null,null,"課"])" << 1 << QStringLiteral("部署");
    QTest::newRow("empty text") << R"(["", "x"])" << 0 << QStringLiteral("トップ");
    QTest::newRow("not a list") << R"("oops")" << 0 << QStringLiteral("トップ");
}

// A spine 30,000 levels deep with a leaf beside every spine member: a full grid would hold
// 900 million cells; the table keeps one block per member and answers cells from them.
void TestLevelTable::deepCombStaysSmall()
{
    // Spine member s_i has s_(i-1) as parent and order 0, and leaf l_i hangs off s_i with order 1.
    // That gives 30000 spine and 29999 leaf members, 59999 in all.
    constexpr int kDepth = 30000;
    MemberList list;
    list.reserve(2 * kDepth);
    auto add = [&list](const std::string &id, const std::string &parent, int order) {
        boost::json::object o;
        o["id"] = id;
        o["parentId"] = parent.empty() ? boost::json::value(nullptr) : boost::json::value(parent);
        o["order"] = order;
        o["type"] = "person";
        o["name"] = id;
        list.emplace_back(std::move(o));
    };
    for (int i = 0; i < kDepth; ++i) {
        const std::string spine = "s" + std::to_string(i);
        add(spine, i ? "s" + std::to_string(i - 1) : std::string(), 0);
        // The last spine member gets no leaf, so it is a leaf itself and owns row 0. Rows 1 to
        // 29999 then belong to l29998 down to l0.
        if (i + 1 < kDepth)
            add("l" + std::to_string(i), spine, 1); // after the next spine member
    }
    const LevelTable table = buildLevelTable(list);
    QCOMPARE(table.maxDepth, kDepth);
    QCOMPARE(table.rowCount(), kDepth);
    size_t blocks = 0;
    // Summing the blocks over all columns gives the member count. So each member sits in exactly
    // one block, and no cell is stored one by one.
    for (int c = 0; c < table.maxDepth; ++c)
        blocks += table.column(c).size();
    QCOMPARE(blocks, list.size());
    QCOMPARE(table.blocks.size(), list.size());

    // Row 0 is the deepest spine member's; the top spans every row; row r ends with leaf l(d-1-r).
    QCOMPARE(qs(list[size_t(table.leaves[0])].idView()), QStringLiteral("s29999"));
    // s0 is the only block in column 0 and spans all 30000 rows.
    const LevelTableCell top = table.cell(0, 0);
    QVERIFY(top.isFirst);
    QCOMPARE(top.rowSpan, kDepth);
    // The bottom row's column 0 is covered by s0 and, being covered, has span 0.
    const LevelTableCell covered = table.cell(kDepth - 1, 0);
    QVERIFY(!covered.isFirst && !covered.isEmpty());
    QCOMPARE(covered.rowSpan, 0);
    // l29998's parent, s29998, sits in column 29998, so the leaf takes the last column in row 1.
    const LevelTableCell leaf = table.cell(1, kDepth - 1);
    QVERIFY(leaf.isFirst);
    QCOMPARE(qs(list[size_t(leaf.member)].idView()), QStringLiteral("l29998"));
    // The last row belongs to l0, which sits in column 1. Every column from 2 to the end of that
    // row is empty.
    QVERIFY(table.cell(kDepth - 1, kDepth - 1).isEmpty());
    QVERIFY(table.cell(kDepth - 1, 2).isEmpty());
}

void TestLevelTable::labels()
{
    QFETCH(QString, levelNames);
    QFETCH(int, depth);
    QFETCH(QString, label);
    OrgData data;
    // The JSON is stored as it is parsed, without checks, so the "not a list" and null rows reach
    // levelLabel unchanged.
    data.levelNames = boost::json::parse(levelNames.toStdString());
    QCOMPARE(levelLabel(data, depth), label);
}

QTEST_GUILESS_MAIN(TestLevelTable)
#include "tst_leveltable.moc"
