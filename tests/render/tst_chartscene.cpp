// A chart drawn from its spatial index: the index finds every card and connector within any
// area, and drawing only a part of the chart gives, in that part, the picture of the whole, at
// every level of detail and in both directions.

#include "core/io/orgtemplate.h"
#include "render/cardpainter.h"
#include "render/chartpainter.h"
#include "render/palette.h"

#include <boost/json.hpp>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

using namespace tavelo;

namespace {

// `count` members in departments of persons, each below a random recent member, with titles,
// skills and groups so cards differ in height.
MemberList randomChart(quint32 seed, int count)
{
    QRandomGenerator rng(seed);
    MemberList members;
    for (int i = 0; i < count; ++i) {
        boost::json::object o;
        o["id"] = "m" + std::to_string(i);
        if (i == 0)
            o["parentId"] = nullptr;
        else
            o["parentId"] = "m" + std::to_string(i - 1 - int(rng.bounded(std::min(i, 6))));
        o["order"] = i;
        o["type"] = rng.bounded(3) == 0 ? "department" : "person";
        o["name"] = "N" + std::to_string(i);
        if (rng.bounded(2))
            o["title"] = "Title";
        if (rng.bounded(3) == 0)
            o["teamTags"] = boost::json::array{"Red"};
        members.emplace_back(o);
    }
    return members;
}

} // namespace

class TestChartScene : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void indexFindsWhatLiesInAnArea_data();
    void indexFindsWhatLiesInAnArea();
    void partOfTheChartIsDrawnAsInTheWhole_data();
    void partOfTheChartIsDrawnAsInTheWhole();
};

void TestChartScene::indexFindsWhatLiesInAnArea_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QSizeF>("area");
    for (const auto &[name, dir] :
         {std::pair{"LR", LayoutDirection::LR}, {"TB", LayoutDirection::TB}}) {
        QTest::addRow("%s point", name) << int(dir) << QSizeF(1, 1);
        QTest::addRow("%s view", name) << int(dir) << QSizeF(1280, 750);
        QTest::addRow("%s strip", name) << int(dir) << QSizeF(40, 20000);
    }
}

void TestChartScene::indexFindsWhatLiesInAnArea()
{
    QFETCH(int, direction);
    QFETCH(QSizeF, area);
    const auto dir = LayoutDirection(direction);
    const OrgGraph graph = buildOrgGraph(randomChart(7, 1500), {}, dir, &render::cardHeights());
    render::ChartScene scene;
    scene.build(graph, dir);
    const int n = scene.size();
    QCOMPARE(n, 1500);
    const QRectF bounds = scene.bounds();
    QRandomGenerator rng(11);
    std::vector<int> found;
    int hits = 0;
    for (int round = 0; round < 60; ++round) {
        const QPointF corner(
            bounds.left() - area.width() + rng.bounded(bounds.width() + area.width()),
            bounds.top() - area.height() + rng.bounded(bounds.height() + area.height()));
        const QRectF probe(corner, area);
        scene.index.query(probe, found);
        QVERIFY(std::is_sorted(found.begin(), found.end()));
        QVERIFY(std::adjacent_find(found.begin(), found.end()) == found.end());
        for (int i = 0; i < n; ++i) {
            if (scene.cardRect(i).intersects(probe)) {
                ++hits;
                QVERIFY2(std::binary_search(found.begin(), found.end(), i),
                         qPrintable(QStringLiteral("card %1").arg(i)));
            }
            if (scene.connectorRect(i).intersects(probe))
                QVERIFY2(std::binary_search(found.begin(), found.end(), n + i),
                         qPrintable(QStringLiteral("connectors of %1").arg(i)));
        }
    }
    QVERIFY(hits > 0);
}

void TestChartScene::partOfTheChartIsDrawnAsInTheWhole_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<bool>("dark");
    for (const auto &[name, dir] :
         {std::pair{"LR", LayoutDirection::LR}, {"TB", LayoutDirection::TB}}) {
        QTest::addRow("%s full", name) << int(dir) << 0.8 << false;
        QTest::addRow("%s simplified, dark", name) << int(dir) << 0.2 << true;
        QTest::addRow("%s specks", name) << int(dir) << 0.03 << false;
    }
}

void TestChartScene::partOfTheChartIsDrawnAsInTheWhole()
{
    // A part drawn alone (a clip on the painter, as the canvas and exports set) leaves out only
    // what lies outside it: a card, connector trunk or route the index missed would show.
    QFETCH(int, direction);
    QFETCH(qreal, scale);
    QFETCH(bool, dark);
    const auto dir = LayoutDirection(direction);
    const OrgGraph graph = buildOrgGraph(randomChart(3, 300), {}, dir, &render::cardHeights());
    render::ChartDecor decor;
    decor.direction = dir;
    decor.selectedId = QStringLiteral("m40");
    const Palette &palette = dark ? Palette::dark() : Palette::light();
    const QRectF bounds = render::chartBounds(graph).adjusted(-40, -40, 40, 40);
    const QSize size = (bounds.size() * scale).toSize().boundedTo(QSize(4000, 4000));
    // Both drawn with a clip (the whole picture, or a part): a painter rasterises some edges
    // differently with one.
    const auto draw = [&](const QRect &clip) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipRect(clip);
        painter.scale(scale, scale);
        painter.translate(-bounds.topLeft());
        render::paintChart(painter, graph, decor, palette);
        return image;
    };
    const QImage whole = draw(QRect(QPoint(0, 0), size));
    int drawn = 0;
    for (int y = 0; y < whole.height(); y += 3)
        for (int x = 0; x < whole.width(); x += 3)
            drawn += whole.pixel(x, y) != qRgb(255, 255, 255);
    QVERIFY(drawn > 100);
    const QRect part(size.width() / 3, size.height() / 4, size.width() / 3, size.height() / 2);
    const QImage partly = draw(part);
    // Within the part (lines along its very edge may be cut a pixel differently).
    const QRect inside = part.adjusted(1, 1, -1, -1);
    QCOMPARE(partly.copy(inside), whole.copy(inside));
    // Outside the part nothing is drawn.
    QCOMPARE(partly.pixel(0, 0), qRgb(255, 255, 255));
}

QTEST_MAIN(TestChartScene)
#include "tst_chartscene.moc"
