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

QTEST_GUILESS_MAIN(TestOrgGraph)
#include "tst_orggraph.moc"
