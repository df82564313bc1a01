// Cards laid out at the size they are drawn: on random charts with every kind of card content,
// and on the built-in sample, no two cards overlap and a parent with one child is in line with
// it, in both directions.

#include "core/io/orgtemplate.h"
#include "render/cardpainter.h"
#include "render/connector.h"

#include <boost/json.hpp>

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QtTest>

#include <set>

using namespace tavelo;

namespace {

// `count` members, each below a random earlier one (or a root, or below an id that names no
// member), with a random mix of everything that changes a card's height: kind, title, status,
// skills, groups, and department heads that name members, deleted members or both.
MemberList randomChart(quint32 seed, int count, QSet<QString> *collapsed)
{
    QRandomGenerator rng(seed);
    auto chance = [&](int percent) {
        return int(rng.bounded(100)) < percent;
    };
    auto texts = [&](const char *prefix, int most) {
        boost::json::array list;
        const int n = int(rng.bounded(most + 1));
        for (int i = 0; i < n; ++i)
            list.emplace_back(std::string(prefix) + std::to_string(rng.bounded(8)));
        return list;
    };
    MemberList members;
    for (int i = 0; i < count; ++i) {
        boost::json::object o;
        const std::string id = "m" + std::to_string(i);
        o["id"] = id;
        if (i == 0 || chance(3))
            o["parentId"] = nullptr;
        else if (chance(2))
            o["parentId"] = "nobody";
        else
            // Mostly recent members, so trees grow deep as well as wide.
            o["parentId"] = "m"
                            + std::to_string(chance(60) ? i - 1 - int(rng.bounded(std::min(i, 4)))
                                                        : int(rng.bounded(i)));
        o["order"] = int(rng.bounded(5));
        const bool department = chance(35);
        o["type"] = department ? "department" : "person";
        o["name"] = "N" + id;
        if (chance(50))
            o["title"] = chance(90) ? "Title" : "";
        if (chance(30)) {
            static const char *const statuses[] = {"planned", "leave_of_absence", "active", ""};
            o["status"] = statuses[rng.bounded(4)];
        }
        if (chance(50))
            o["skills"] = texts("s", 5);
        if (chance(40))
            o["teamTags"] = texts("g", 3);
        if (department && chance(60)) {
            boost::json::array heads;
            const int n = 1 + int(rng.bounded(3));
            for (int h = 0; h < n; ++h)
                heads.emplace_back(chance(30) ? std::string("deleted")
                                              : "m" + std::to_string(rng.bounded(count)));
            o["headIds"] = heads;
        }
        if (chance(2))
            collapsed->insert(QString::fromStdString(id));
        members.emplace_back(o);
    }
    return members;
}

} // namespace

class TestCardLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawnCardsNeitherOverlapNorStep_data();
    void drawnCardsNeitherOverlapNorStep();
};

void TestCardLayout::drawnCardsNeitherOverlapNorStep_data()
{
    QTest::addColumn<int>("seed"); // 0: the built-in sample
    QTest::addColumn<int>("direction");
    for (const auto &[name, dir] :
         {std::pair{"LR", LayoutDirection::LR}, {"TB", LayoutDirection::TB}}) {
        QTest::addRow("sample %s", name) << 0 << int(dir);
        for (int seed = 1; seed <= 12; ++seed)
            QTest::addRow("random %d %s", seed, name) << seed << int(dir);
    }
}

void TestCardLayout::drawnCardsNeitherOverlapNorStep()
{
    QFETCH(int, seed);
    QFETCH(int, direction);
    const auto dir = LayoutDirection(direction);
    QSet<QString> collapsed;
    const MemberList members
        = seed == 0 ? sampleMembers() : randomChart(quint32(seed), 400, &collapsed);
    const OrgGraph graph = buildOrgGraph(members, collapsed, dir, &render::cardHeights());
    QVERIFY(graph.nodes.size() >= (seed == 0 ? 5u : 100u));

    std::vector<QRectF> rects;
    std::vector<qreal> heights;
    for (const OrgGraphNode &node : graph.nodes) {
        const render::CardData card = render::cardDataFromNode(graph, node);
        rects.push_back(render::cardRect(card).translated(node.position));
        heights.push_back(render::cardHeight(card));
    }
    // The random charts hold cards of many heights, so equal spacing would not hide a fault.
    QVERIFY(std::set<qreal>(heights.begin(), heights.end()).size() >= (seed == 0 ? 2u : 8u));
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j)
            QVERIFY2(
                !rects[i].intersects(rects[j]),
                qPrintable(QStringLiteral("%1 and %2 overlap")
                               .arg(render::cardDataFromNode(graph, graph.nodes[i]).member.id(),
                                    render::cardDataFromNode(graph, graph.nodes[j]).member.id())));

    std::vector<int> childCount(graph.nodes.size(), 0);
    for (const OrgGraphEdge &edge : graph.edges)
        ++childCount[size_t(edge.sourceNode)];
    int singles = 0;
    for (const OrgGraphEdge &edge : graph.edges) {
        if (childCount[size_t(edge.sourceNode)] != 1)
            continue;
        ++singles;
        const auto s = size_t(edge.sourceNode);
        const auto t = size_t(edge.targetNode);
        const QPointF from = graph.nodes[s].position + render::outgoingAnchor(heights[s], dir);
        const QPointF to = graph.nodes[t].position + render::incomingAnchor(heights[t], dir);
        QCOMPARE(dir == LayoutDirection::LR ? to.y() : to.x(),
                 dir == LayoutDirection::LR ? from.y() : from.x());
        const QPainterPath path = render::connectorPath(from, to, dir);
        QCOMPARE(path.elementCount(), 2); // one straight line
    }
    QVERIFY(singles >= (seed == 0 ? 2 : 5)); // the sample: two departments of one person each
}

QTEST_MAIN(TestCardLayout)
#include "tst_cardlayout.moc"
