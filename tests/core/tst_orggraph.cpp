#include "core/document/orgformat.h"
#include "core/document/orgstore.h"
#include "core/views/orggraph.h"
#include "membersfixture.h"

#include <QTest>

using namespace tavelo;
using tavelo::test::members;
using tavelo::test::qs;

namespace {

// The worked example: root A (person, 72) with B (department, 56) and C (person with skills,
// 104), and a second root D (person, 72).
const char *kExample = R"([
  {"id":"A","parentId":null,"order":0,"type":"person","name":"A"},
  {"id":"B","parentId":"A","order":0,"type":"department","name":"B"},
  {"id":"C","parentId":"A","order":1,"type":"person","name":"C","skills":["Go"]},
  {"id":"D","parentId":null,"order":1,"type":"person","name":"D"}
])";

QString positions(const OrgGraph &graph)
{
    QStringList out;
    for (const auto &node : graph.nodes)
        out << QStringLiteral("%1(%2,%3)")
                   .arg(qs(node.id()))
                   .arg(node.position.x())
                   .arg(node.position.y());
    return out.join(QLatin1Char(' '));
}

QString edges(const OrgGraph &graph)
{
    QStringList out;
    for (const auto &edge : graph.edges)
        out << graph.edgeId(edge);
    return out.join(QLatin1Char(' '));
}

QSet<QString> idSet(const QString &ids)
{
    QSet<QString> set;
    for (const auto &id : ids.split(QLatin1Char(','), Qt::SkipEmptyParts))
        set.insert(id);
    return set;
}

const OrgGraphNode *findNode(const OrgGraph &graph, std::string_view id)
{
    for (const auto &node : graph.nodes)
        if (node.id() == id)
            return &node;
    return nullptr;
}

} // namespace

class TestOrgGraph : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layout_data();
    void layout();
    void estimateHeight_data();
    void estimateHeight();
    void decorations();
    void cycleMembersSitAtOrigin();
    void collapsedCycleMemberBecomesRoot();
    void maintainedIndexMatchesFreshLayout();
    void graphOutlivesEditsAndUndo();
    void blocksAndAssistants_data();
    void blocksAndAssistants();
    void compactConnectorsReachEveryCard_data();
    void compactConnectorsReachEveryCard();
    void compactRelayoutMatchesFresh();
    void dottedLinesMoveNothing();
};

void TestOrgGraph::layout_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("collapsed");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("expectedEdges");

    const QString example = QString::fromUtf8(kExample);
    // A is centred on its first and last child: between B's middle (28) and C's (72 + 52).
    QTest::newRow("worked example LR") << example << QString() << "LR"
                                       << "A(0,40) B(284,0) C(284,72) D(0,240)"
                                       << "A-B A-C";
    QTest::newRow("worked example TB") << example << QString() << "TB"
                                       << "A(122,0) B(0,120) C(244,120) D(560,0)"
                                       << "A-B A-C";
    QTest::newRow("unknown direction is LR") << example << QString() << "diagonal"
                                             << "A(0,40) B(284,0) C(284,72) D(0,240)"
                                             << "A-B A-C";
    QTest::newRow("empty list") << "[]" << QString() << "LR" << QString() << QString();
    // Collapsed A: its extent is its own height, so D moves up to 72 + 64.
    QTest::newRow("collapsed branch LR") << example << "A"
                                         << "LR"
                                         << "A(0,0) D(0,136)" << QString();
    QTest::newRow("collapsed branch TB") << example << "A"
                                         << "TB"
                                         << "A(0,0) D(316,0)" << QString();
    QTest::newRow("collapsed id of a deleted member changes nothing")
        << example << "gone"
        << "LR"
        << "A(0,40) B(284,0) C(284,72) D(0,240)"
        << "A-B A-C";
    // Equal `order`: list order decides; Y comes first although it is listed after the root.
    QTest::newRow("equal order keeps list order")
        << R"([{"id":"R","parentId":null,"order":0,"type":"department","name":"R"},
               {"id":"Y","parentId":"R","order":5,"type":"department","name":"Y"},
               {"id":"X","parentId":"R","order":5,"type":"department","name":"X"},
               {"id":"W","parentId":"R","order":1,"type":"department","name":"W"}])"
        << QString() << "LR"
        << "R(0,72) Y(284,72) X(284,144) W(284,0)"
        << "R-Y R-X R-W";
    QTest::newRow("dangling parent is a root without edge")
        << R"([{"id":"A","parentId":null,"order":1,"type":"person","name":"A"},
               {"id":"O","parentId":"nobody","order":0,"type":"person","name":"O"}])"
        << QString() << "LR"
        << "A(0,136) O(0,0)" << QString();
    // An 84-high department over one 56-high child: the child lines up with its middle, and
    // the next root starts 64 below the taller card, not below the child.
    QTest::newRow("tall parent over a short band")
        << R"([{"id":"H","parentId":null,"order":0,"type":"department","name":"H","headIds":["x"]},
               {"id":"K","parentId":"H","order":0,"type":"department","name":"K"},
               {"id":"N","parentId":null,"order":1,"type":"department","name":"N"}])"
        << QString() << "LR"
        << "H(0,0) K(284,14) N(0,148)"
        << "H-K";
    // Y's children share no level with the leaf X above Y, so they reach up beside X: only
    // cards of one level keep the 16 gap.
    QTest::newRow("subtree tucks beside a leaf neighbour LR")
        << R"([{"id":"R","parentId":null,"order":0,"type":"person","name":"R"},
               {"id":"X","parentId":"R","order":0,"type":"person","name":"X"},
               {"id":"Y","parentId":"R","order":1,"type":"person","name":"Y"},
               {"id":"Y1","parentId":"Y","order":0,"type":"person","name":"Y1"},
               {"id":"Y2","parentId":"Y","order":1,"type":"person","name":"Y2"},
               {"id":"Y3","parentId":"Y","order":2,"type":"person","name":"Y3"}])"
        << QString() << "LR"
        << "R(0,44) X(284,0) Y(284,88) Y1(568,0) Y2(568,88) Y3(568,176)"
        << "R-X R-Y Y-Y1 Y-Y2 Y-Y3";
    // A 104-high person at depth 1 pushes depth 2 down to 72 + 48 + 104 + 48 = 272.
    QTest::newRow("tall row pushes deeper rows TB")
        << R"([{"id":"R","parentId":null,"order":0,"type":"department","name":"R"},
               {"id":"P","parentId":"R","order":0,"type":"person","name":"P","skills":["x"]},
               {"id":"Q","parentId":"R","order":1,"type":"department","name":"Q"},
               {"id":"L","parentId":"Q","order":0,"type":"person","name":"L"}])"
        << QString() << "TB"
        << "R(122,0) P(0,104) Q(244,104) L(244,256)"
        << "R-P R-Q Q-L";
}

void TestOrgGraph::layout()
{
    QFETCH(QString, json);
    QFETCH(QString, collapsed);
    QFETCH(QString, direction);
    QFETCH(QString, expected);
    QFETCH(QString, expectedEdges);
    const auto list = members(json.toUtf8().constData());
    const auto graph = buildOrgGraph(list, idSet(collapsed), layoutDirectionFromString(direction));
    QCOMPARE(positions(graph), expected);
    QCOMPARE(edges(graph), expectedEdges);
    for (const auto &edge : graph.edges) {
        QCOMPARE(graph.nodes[size_t(edge.sourceNode)].id(), graph.sourceId(edge));
        QCOMPARE(graph.nodes[size_t(edge.targetNode)].id(), graph.targetId(edge));
        QCOMPARE(graph.nodes[size_t(edge.targetNode)].data.member->parentIdView(),
                 graph.sourceId(edge));
    }
}

void TestOrgGraph::estimateHeight_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("height");
    QTest::newRow("department with heads") << R"({"type":"department","headIds":["a"]})" << 84;
    QTest::newRow("department with empty heads") << R"({"type":"department","headIds":[]})" << 56;
    QTest::newRow("department") << R"({"type":"department","skills":["a"]})" << 56;
    QTest::newRow("person with skills") << R"({"type":"person","skills":["a"]})" << 104;
    QTest::newRow("person with empty skills") << R"({"type":"person","skills":[]})" << 72;
    QTest::newRow("person with heads") << R"({"type":"person","headIds":["a"]})" << 72;
}

void TestOrgGraph::estimateHeight()
{
    QFETCH(QString, json);
    QFETCH(int, height);
    const OrgMember m(boost::json::parse(json.toStdString()).as_object());
    QCOMPARE(estimateNodeHeight(m), height);
}

void TestOrgGraph::decorations()
{
    // D1 (heads: P1 and a deleted id) > D2 (collapsed; heads only deleted) > P2, P3;
    // D1 > P1; D3 (hidden under D2, names P4 as head); D4 without persons.
    const auto list = members(R"([
      {"id":"D1","parentId":null,"order":0,"type":"department","name":"D1","headIds":["gone","P1"]},
      {"id":"P1","parentId":"D1","order":0,"type":"person","name":"P1"},
      {"id":"D2","parentId":"D1","order":1,"type":"department","name":"D2","headIds":["gone"]},
      {"id":"P2","parentId":"D2","order":0,"type":"person","name":"P2"},
      {"id":"D3","parentId":"D2","order":1,"type":"department","name":"D3","headIds":["P4"]},
      {"id":"P3","parentId":"D3","order":0,"type":"person","name":"P3"},
      {"id":"P4","parentId":null,"order":1,"type":"person","name":"P4"},
      {"id":"D4","parentId":null,"order":2,"type":"department","name":"D4"}
    ])");
    const auto graph = buildOrgGraph(list, {QStringLiteral("D2")}, LayoutDirection::LR);
    QCOMPARE(positions(graph), QStringLiteral("D1(0,41) P1(284,0) D2(284,88) P4(0,236) D4(0,372)"));
    QCOMPARE(edges(graph), QStringLiteral("D1-P1 D1-D2"));
    QCOMPARE(graph.nodeOfMember, (std::vector<int>{0, 1, 2, -1, -1, -1, 3, 4}));

    const auto *d1 = findNode(graph, "D1");
    QCOMPARE(d1->data.memberCount, std::optional<int>(3)); // P1, and P2, P3 hidden below D2
    QVERIFY(graph.headMembers(*d1));
    QCOMPARE(graph.headMembers(*d1)->size(), size_t(1));
    QCOMPARE(graph.headMembers(*d1)->front()->idView(), std::string_view("P1"));
    QVERIFY(d1->data.hasChildren);
    QVERIFY(!d1->data.isCollapsed);

    const auto *d2 = findNode(graph, "D2");
    QVERIFY(d2->data.isCollapsed);
    QVERIFY(d2->data.hasChildren);
    QCOMPARE(d2->data.memberCount, std::optional<int>(2));
    QVERIFY(graph.headMembers(*d2) && graph.headMembers(*d2)->empty());

    const auto *d4 = findNode(graph, "D4");
    QCOMPARE(d4->data.memberCount, std::optional<int>(0));
    QVERIFY(!graph.headMembers(*d4));
    QVERIFY(!d4->data.hasChildren);

    const auto *p1 = findNode(graph, "P1");
    QVERIFY(p1->data.isHead);
    QVERIFY(!p1->data.memberCount);
    QVERIFY(!graph.headMembers(*p1));
    QVERIFY(findNode(graph, "P4")->data.isHead); // named by the hidden D3
    QVERIFY(!findNode(graph, "D2")->data.isHead);
    QCOMPARE(qs(p1->data.member->textView(field::name)), QStringLiteral("P1"));
    QCOMPARE(OrgGraphNode::type, std::string_view("orgNode"));
    QCOMPARE(OrgGraphEdge::type, std::string_view("orgEdge"));
}

void TestOrgGraph::cycleMembersSitAtOrigin()
{
    // X <-> Y form a cycle, Z hangs below Y; R is an ordinary root pushed off the origin.
    const auto list = members(R"([
      {"id":"R0","parentId":null,"order":0,"type":"person","name":"R0"},
      {"id":"X","parentId":"Y","order":0,"type":"department","name":"X"},
      {"id":"Y","parentId":"X","order":0,"type":"department","name":"Y"},
      {"id":"Z","parentId":"Y","order":1,"type":"person","name":"Z"},
      {"id":"R","parentId":null,"order":1,"type":"person","name":"R"}
    ])");
    for (auto direction : {LayoutDirection::LR, LayoutDirection::TB}) {
        const auto graph = buildOrgGraph(list, {}, direction);
        QCOMPARE(graph.nodes.size(), size_t(5));
        QCOMPARE(edges(graph), QStringLiteral("Y-X X-Y Y-Z"));
        for (auto id : {"X", "Y", "Z"})
            QCOMPARE(findNode(graph, id)->position, QPointF(0, 0));
        QVERIFY(findNode(graph, "R")->position != QPointF(0, 0));
        // Everything in the cycle is below every cycle member.
        QCOMPARE(findNode(graph, "X")->data.memberCount, std::optional<int>(1));
        QCOMPARE(findNode(graph, "Y")->data.memberCount, std::optional<int>(1));
    }
}

void TestOrgGraph::collapsedCycleMemberBecomesRoot()
{
    // Folding X hides Y and Z (its descendants); X's parent is then hidden, so X is a root.
    const auto list = members(R"([
      {"id":"R","parentId":null,"order":0,"type":"person","name":"R"},
      {"id":"X","parentId":"Y","order":1,"type":"department","name":"X"},
      {"id":"Y","parentId":"X","order":0,"type":"department","name":"Y"},
      {"id":"Z","parentId":"Y","order":1,"type":"person","name":"Z"}
    ])");
    auto graph = buildOrgGraph(list, {QStringLiteral("X")}, LayoutDirection::LR);
    QCOMPARE(positions(graph), QStringLiteral("R(0,0) X(0,136)"));
    QCOMPARE(edges(graph), QString());
    // Folding both cycle members hides both: each is below the other.
    graph = buildOrgGraph(list, {QStringLiteral("X"), QStringLiteral("Y")}, LayoutDirection::LR);
    QCOMPARE(positions(graph), QStringLiteral("R(0,0)"));
}

void TestOrgGraph::maintainedIndexMatchesFreshLayout()
{
    OrgStore store;
    auto fields = [](const char *json) {
        return boost::json::parse(json).as_object();
    };
    const QString root = store.addMember(
        fields(R"({"parentId":null,"order":0,"type":"department","name":"Root"})"));
    boost::json::object child = fields(R"({"order":0,"type":"person","name":"C"})");
    child["parentId"] = toJson(root);
    const QString c1 = store.addMember(child);
    child["order"] = 0; // inserted before c1
    store.addMember(child);
    boost::json::object grandchild = fields(R"({"order":0,"type":"person","name":"G"})");
    grandchild["parentId"] = toJson(c1);
    store.addMember(grandchild);
    store.updateMember(c1, {{"skills", boost::json::array{"Go"}}});

    store.updateMember(root, {{"headIds", boost::json::array{toJson(c1), "gone"}}});

    // A chart keeps one graph and lays it out again in place; nothing of the earlier layout
    // (a larger one here, with other heads) may survive into the new one.
    OrgGraph kept = buildOrgGraph(store.members(), store.index(), {}, LayoutDirection::TB);
    LayoutWorkspace workspace;
    store.deleteMember(c1);
    for (auto direction : {LayoutDirection::LR, LayoutDirection::TB}) {
        const auto fromIndex = buildOrgGraph(store.members(), store.index(), {}, direction);
        const auto fresh = buildOrgGraph(store.members(), {}, direction);
        relayoutOrgGraph(kept, workspace, store.members(), store.index(), {}, direction);
        for (const OrgGraph *graph : {&fresh, static_cast<const OrgGraph *>(&kept)}) {
            QCOMPARE(positions(fromIndex), positions(*graph));
            QCOMPARE(edges(fromIndex), edges(*graph));
            QCOMPARE(graph->nodeOfMember, fromIndex.nodeOfMember);
            QCOMPARE(graph->heads.size(), size_t(0)); // the one head left with c1
            QVERIFY(graph->headMembers(graph->nodes[0])
                    && graph->headMembers(graph->nodes[0])->empty());
        }
        QCOMPARE(fromIndex.nodes.size(), size_t(2));
    }
}

void TestOrgGraph::graphOutlivesEditsAndUndo()
{
    // A chart keeps its layout on screen during a drag while the store changes underneath.
    const QByteArray text = R"({"version":1,"organizationName":"O","members":[
      {"id":"D","parentId":null,"order":0,"type":"department","name":"Dept","headIds":["P1"]},
      {"id":"P1","parentId":"D","order":0,"type":"person","name":"One"},
      {"id":"P2","parentId":"D","order":1,"type":"person","name":"Two","skills":["Go"]},
      {"id":"S","parentId":"D","order":2,"type":"department","name":"Sub"},
      {"id":"P3","parentId":"S","order":0,"type":"person","name":"Three"}
    ]})";
    OrgStore store;
    QVERIFY(!store.loadFromFile(QStringLiteral("/tmp/g.org"), text));
    store.expandAll();
    const OrgGraph graph = buildOrgGraph(store.members(), store.index(), {});
    auto describe = [](const OrgGraph &g) {
        QStringList out;
        for (const auto &node : g.nodes) {
            QString heads;
            if (const auto list = g.headMembers(node))
                for (const auto &h : *list)
                    heads += h->name();
            out << QStringLiteral("%1:%2@%3,%4[%5]")
                       .arg(qs(node.id()), node.data.member->name())
                       .arg(node.position.x())
                       .arg(node.position.y())
                       .arg(heads);
        }
        for (const auto &edge : g.edges)
            out << g.edgeId(edge);
        return out.join(u' ');
    };
    const QString before = describe(graph);

    // A delete shifts the list and drops a head, a rename replaces a record, an undo swaps the
    // whole list back: the graph still shows what it showed.
    store.deleteMember(QStringLiteral("P1"));
    QCOMPARE(describe(graph), before);
    store.updateMember(QStringLiteral("P2"), {{"name", boost::json::value("Renamed")}});
    store.undo();
    store.undo();
    QCOMPARE(describe(graph), before);

    // A graph laid out again in place (as the chart does) shows the store as it is now, while a
    // copy of it taken earlier keeps what it showed.
    OrgGraph relaid = graph;
    LayoutWorkspace workspace;
    store.updateMember(QStringLiteral("P2"), {{"name", boost::json::value("Renamed")}});
    relayoutOrgGraph(relaid, workspace, store.members(), store.index(), {});
    QCOMPARE(relaid.nodes[2].data.member->name(), QStringLiteral("Renamed"));
    QCOMPARE(describe(graph), before);
    store.deleteMember(QStringLiteral("P1"));
    relayoutOrgGraph(relaid, workspace, store.members(), store.index(), {});
    QCOMPARE(describe(relaid), describe(buildOrgGraph(store.members())));
    QCOMPARE(describe(graph), before);
    store.newFile();
    QCOMPARE(describe(graph), before);
    QCOMPARE(graph.nodes[1].data.member->name(), QStringLiteral("One"));
}

namespace {

// A parent P with `leaves` persons below it (c0, c1, ...), in order; `extra` members appended.
QString fan(const char *parentType, int leaves, const QString &extra = {})
{
    QStringList out;
    out << QStringLiteral(R"({"id":"P","parentId":null,"order":0,"type":"%1","name":"P"})")
               .arg(QLatin1String(parentType));
    for (int i = 0; i < leaves; ++i)
        out << QStringLiteral(R"({"id":"c%1","parentId":"P","order":%1,"type":"person",)"
                              R"("name":"c%1"})")
                   .arg(i);
    if (!extra.isEmpty())
        out << extra;
    return QLatin1Char('[') + out.join(QLatin1Char(',')) + QLatin1Char(']');
}

} // namespace

void TestOrgGraph::blocksAndAssistants_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("blockParent"); // whose children hang from side lines

    // TB: 7 cards of 72 in lanes 244 apart and tiers 120 apart; 2 lanes make the block about
    // as broad (2 x 244) as deep (4 x 120). Filled along the lanes, then the next tier.
    const QString block7TB = "P(0,0) c0(40,120) c1(284,120) c2(40,240) c3(284,240) c4(40,360) "
                             "c5(284,360) c6(40,480)";
    QTest::newRow("TB auto, 7 leaves") << fan("person", 7) << "auto"
                                       << "TB" << block7TB << "P";
    // LR: lanes 88 apart down, tiers one column (284) apart: 5 lanes, 2 tiers.
    QTest::newRow("LR auto, 7 leaves")
        << fan("person", 7) << "auto"
        << "LR"
        << "P(0,0) c0(284,40) c1(284,128) c2(284,216) c3(284,304) c4(284,392) c5(568,40) "
           "c6(568,128)"
        << "P";
    QTest::newRow("TB auto, 6 leaves stay a row")
        << fan("person", 6) << "auto"
        << "TB"
        << "P(610,0) c0(0,120) c1(244,120) c2(488,120) c3(732,120) c4(976,120) c5(1220,120)"
        << QString();
    QTest::newRow("TB always, 6 leaves")
        << fan("person", 6) << "always"
        << "TB"
        << "P(0,0) c0(40,120) c1(284,120) c2(40,240) c3(284,240) c4(40,360) c5(284,360)"
        << "P";
    QTest::newRow("always, one child stays in line") << fan("person", 1) << "always"
                                                     << "TB"
                                                     << "P(0,0) c0(0,120)" << QString();
    QTest::newRow("TB never, 7 leaves stay a row")
        << fan("person", 7) << "never"
        << "TB"
        << "P(732,0) c0(0,120) c1(244,120) c2(488,120) c3(732,120) c4(976,120) c5(1220,120) "
           "c6(1464,120)"
        << QString();
    // A child with a child of its own, or a department, keeps the tidy row.
    QTest::newRow("a child with children keeps the row")
        << fan("person", 7, R"({"id":"g","parentId":"c6","order":0,"type":"person","name":"g"})")
        << "always"
        << "TB"
        << "P(732,0) c0(0,120) c1(244,120) c2(488,120) c3(732,120) c4(976,120) c5(1220,120) "
           "c6(1464,120) g(1464,240)"
        << QString();
    QTest::newRow("a department child keeps the row")
        << fan("person", 1, R"({"id":"d","parentId":"P","order":1,"type":"department","name":"d"})")
        << "always"
        << "TB"
        << "P(122,0) c0(0,120) d(244,120)" << QString();
    // Neighbours keep clear of the whole block: S's chain runs down beside B's four tiers and
    // stays a sibling gap (24) after the block's broadest tier (40 + 2 x 244 - 24 = 504).
    QTest::newRow("TB neighbour keeps clear of the block")
        << R"([{"id":"R","parentId":null,"order":0,"type":"person","name":"R"},
               {"id":"B","parentId":"R","order":0,"type":"person","name":"B"},
               {"id":"b0","parentId":"B","order":0,"type":"person","name":"b0"},
               {"id":"b1","parentId":"B","order":1,"type":"person","name":"b1"},
               {"id":"b2","parentId":"B","order":2,"type":"person","name":"b2"},
               {"id":"b3","parentId":"B","order":3,"type":"person","name":"b3"},
               {"id":"b4","parentId":"B","order":4,"type":"person","name":"b4"},
               {"id":"b5","parentId":"B","order":5,"type":"person","name":"b5"},
               {"id":"b6","parentId":"B","order":6,"type":"person","name":"b6"},
               {"id":"S","parentId":"R","order":1,"type":"person","name":"S"},
               {"id":"S1","parentId":"S","order":0,"type":"person","name":"S1"},
               {"id":"S2","parentId":"S1","order":0,"type":"person","name":"S2"}])"
        << "auto"
        << "TB"
        << "R(264,0) B(0,120) b0(40,240) b1(284,240) b2(40,360) b3(284,360) b4(40,480) "
           "b5(284,480) b6(40,600) S(528,120) S1(528,240) S2(528,360)"
        << "B";

    // Assistants a1 and a2 sit one each side of P's connector (20 from it) in the row below
    // P; x and y, centred under P as usual, move one row further down.
    const QString assistants
        = fan("person", 0,
              R"({"id":"a1","parentId":"P","order":0,"type":"person","name":"a","assistant":true},
                 {"id":"x","parentId":"P","order":1,"type":"person","name":"x"},
                 {"id":"a2","parentId":"P","order":2,"type":"person","name":"a","assistant":true},
                 {"id":"y","parentId":"P","order":3,"type":"person","name":"y"})");
    QTest::newRow("TB assistants") << assistants << "auto"
                                   << "TB"
                                   << "P(130,0) a1(0,120) x(8,240) a2(260,120) y(252,240)"
                                   << "P";
    QTest::newRow("LR assistants") << assistants << "auto"
                                   << "LR"
                                   << "P(0,56) a1(284,0) x(568,12) a2(284,112) y(568,100)"
                                   << "P";
    // With a block, the assistant goes to the far side of the connector, clear of the spine.
    QTest::newRow("TB assistant above a block")
        << fan("person", 7,
               R"({"id":"a","parentId":"P","order":9,"type":"person","name":"a","assistant":true})")
        << "auto"
        << "TB"
        << "P(0,0) c0(40,240) c1(284,240) c2(40,360) c3(284,360) c4(40,480) c5(284,480) "
           "c6(40,600) a(130,120)"
        << "P";
    // Only a person without cards below is an assistant: a department, or an assistant with
    // a report of its own, stays in the children's row.
    QTest::newRow("assistant flag that does not apply") << fan(
        "person", 0,
        R"({"id":"d","parentId":"P","order":0,"type":"department","name":"d","assistant":true},
                  {"id":"a","parentId":"P","order":1,"type":"person","name":"a","assistant":true},
                  {"id":"r","parentId":"a","order":0,"type":"person","name":"r"})")
                                                        << "auto"
                                                        << "TB"
                                                        << "P(122,0) d(0,120) a(244,120) r(244,240)"
                                                        << QString();
}

void TestOrgGraph::blocksAndAssistants()
{
    QFETCH(QString, json);
    QFETCH(QString, mode);
    QFETCH(QString, direction);
    QFETCH(QString, expected);
    QFETCH(QString, blockParent);
    const auto list = members(json.toUtf8().constData());
    const auto graph = buildOrgGraph(list, {}, layoutDirectionFromString(direction), nullptr,
                                     compactLayoutFromString(mode.toStdString()));
    QCOMPARE(positions(graph), expected);
    // Exactly the cards of the block or of the parent with assistants are reached by side
    // lines, and only they have any.
    for (const auto &edge : graph.edges)
        QCOMPARE(edge.side, qs(graph.sourceId(edge)) == blockParent);
    QCOMPARE(graph.sideLines.empty(), blockParent.isEmpty());
}

void TestOrgGraph::compactConnectorsReachEveryCard_data()
{
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("mode");
    QTest::newRow("TB block") << "TB"
                              << "auto";
    QTest::newRow("LR block") << "LR"
                              << "auto";
    QTest::newRow("TB row") << "TB"
                            << "never";
    QTest::newRow("LR row") << "LR"
                            << "never";
}

void TestOrgGraph::compactConnectorsReachEveryCard()
{
    // 30 leaves, some taller than others, and three assistants under a parent that is itself
    // a child.
    QString extra = R"({"id":"top","parentId":null,"order":0,"type":"department","name":"t"},
      {"id":"a0","parentId":"P","order":3,"type":"person","name":"a","assistant":true},
      {"id":"a1","parentId":"P","order":8,"type":"person","name":"a","assistant":true,"skills":["x"]},
      {"id":"a2","parentId":"P","order":40,"type":"person","name":"a","assistant":true})";
    auto list = members(fan("person", 30, extra).toUtf8().constData());
    list[0] = OrgMember(boost::json::parse(R"({"id":"P","parentId":"top","order":0,)"
                                           R"("type":"person","name":"P"})")
                            .as_object());
    for (size_t i = 1; i <= 30; i += 4)
        list[i] = OrgMember(
            boost::json::parse(QStringLiteral(R"({"id":"c%1","parentId":"P","order":%1,)"
                                              R"("type":"person","name":"x","skills":["Go"]})")
                                   .arg(i - 1)
                                   .toStdString())
                .as_object());
    QFETCH(QString, direction);
    QFETCH(QString, mode);
    const LayoutDirection dir = layoutDirectionFromString(direction);
    const auto graph
        = buildOrgGraph(list, {}, dir, nullptr, compactLayoutFromString(mode.toStdString()));
    const OrgGraphNode *parent = findNode(graph, "P");
    QVERIFY(parent);
    const double parentHeight = 72;
    const QPointF spineStart = dir == LayoutDirection::TB
                                   ? parent->position + QPointF(kBlockIndent / 2, parentHeight)
                                   : parent->position + QPointF(kCardWidth, kBlockIndent / 2);
    // A line from the parent's card, and one line ending on each card of P's, in the middle of
    // one of its sides (assistants are reached from the side); none crosses a card.
    const QPointF outgoing = dir == LayoutDirection::TB
                                 ? parent->position + QPointF(kCardWidth / 2, parentHeight)
                                 : parent->position + QPointF(kCardWidth, parentHeight / 2);
    int stubs = 0;
    bool spine = false;
    bool trunk = false;
    QList<QRectF> cards;
    for (const auto &node : graph.nodes)
        if (node.id() != "P" && node.id() != "top")
            cards << QRectF(node.position,
                            QSizeF(kCardWidth, estimateNodeHeight(*node.data.member)));
    for (const QLineF &line : graph.sideLines) {
        spine |= line.p1() == spineStart;
        trunk |= line.p1() == outgoing;
        for (const QRectF &card : cards) {
            for (const QPointF in :
                 {QPointF(card.center().x(), card.top()), QPointF(card.center().x(), card.bottom()),
                  QPointF(card.left(), card.center().y()),
                  QPointF(card.right(), card.center().y())})
                stubs += line.p2() == in;
            // A line may touch a card's edge but never run through its inside.
            const QRectF inside = card.adjusted(1, 1, -1, -1);
            const QRectF box
                = QRectF(line.p1(), line.p2()).normalized().adjusted(-0.1, -0.1, 0.1, 0.1);
            QVERIFY2(!inside.intersects(box), qPrintable(direction));
        }
    }
    QCOMPARE(spine, mode == QLatin1String("auto"));
    QVERIFY(trunk);
    QCOMPARE(stubs, 33);
    for (const auto &edge : graph.edges)
        QCOMPARE(edge.side, graph.sourceId(edge) == "P");
    for (int i = 0; i < cards.size(); ++i)
        for (int j = i + 1; j < cards.size(); ++j)
            QVERIFY(!cards[i].intersects(cards[j]));
}

void TestOrgGraph::compactRelayoutMatchesFresh()
{
    // A kept graph laid out again in place, after a layout with blocks, matches a fresh one in
    // every mode (no tier or side flag survives from the earlier layout).
    const auto wide = members(fan("person", 9).toUtf8().constData());
    const auto narrow = members(fan("person", 3).toUtf8().constData());
    OrgGraph kept;
    LayoutWorkspace workspace;
    MemberIndex wideIndex, narrowIndex;
    wideIndex.rebuild(wide);
    narrowIndex.rebuild(narrow);
    relayoutOrgGraph(kept, workspace, wide, wideIndex, {}, LayoutDirection::TB, nullptr,
                     CompactLayout::Always);
    QVERIFY(!kept.sideLines.empty());
    for (auto mode : {CompactLayout::Never, CompactLayout::Auto}) {
        relayoutOrgGraph(kept, workspace, narrow, narrowIndex, {}, LayoutDirection::TB, nullptr,
                         mode);
        const auto fresh = buildOrgGraph(narrow, {}, LayoutDirection::TB, nullptr, mode);
        QCOMPARE(positions(kept), positions(fresh));
        QVERIFY(kept.sideLines.empty());
        for (const auto &edge : kept.edges)
            QVERIFY(!edge.side);
    }
}

void TestOrgGraph::dottedLinesMoveNothing()
{
    // The same chart with and without secondary managers: every card stays where it was, and
    // the lines join only shown cards (not the member itself, a dangling id or a hidden card).
    const char *plain = R"([
      {"id":"R","parentId":null,"order":0,"type":"department","name":"R"},
      {"id":"A","parentId":"R","order":0,"type":"person","name":"A"},
      {"id":"B","parentId":"R","order":1,"type":"department","name":"B"},
      {"id":"B1","parentId":"B","order":0,"type":"person","name":"B1"}])";
    const char *dotted = R"([
      {"id":"R","parentId":null,"order":0,"type":"department","name":"R"},
      {"id":"A","parentId":"R","order":0,"type":"person","name":"A","dottedLineIds":["B","A","x","B1"]},
      {"id":"B","parentId":"R","order":1,"type":"department","name":"B"},
      {"id":"B1","parentId":"B","order":0,"type":"person","name":"B1","dottedLineIds":["A"]}])";
    for (auto direction : {LayoutDirection::LR, LayoutDirection::TB}) {
        const auto before = buildOrgGraph(members(plain), {}, direction);
        auto after = buildOrgGraph(members(dotted), {}, direction);
        QVERIFY(after.dottedEdges.empty()); // the layout leaves them to collectDottedLines
        collectDottedLines(after);
        QCOMPARE(positions(after), positions(before));
        QCOMPARE(edges(after), edges(before));
        QStringList lines;
        for (const auto &edge : after.dottedEdges)
            lines << qs(after.sourceId(edge)) + QLatin1String("..") + qs(after.targetId(edge));
        QCOMPARE(lines.join(u' '), QStringLiteral("B..A B1..A A..B1"));
    }
    // B folded: B1 has no card, so neither line of B1 is drawn.
    auto folded = buildOrgGraph(members(dotted), idSet(QStringLiteral("B")));
    collectDottedLines(folded);
    QCOMPARE(folded.dottedEdges.size(), size_t(1));
    QCOMPARE(folded.sourceId(folded.dottedEdges[0]), "B");
}

QTEST_GUILESS_MAIN(TestOrgGraph)
#include "tst_orggraph.moc"
