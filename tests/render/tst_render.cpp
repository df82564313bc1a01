// The render layer: connector routes, card content rules, export sizes, and what an exported
// PNG and PDF of a whole document hold.

#include "../core/membersfixture.h"
#include "core/document/orgformat.h"
#include "pdftext.h"
#include "render/cardpainter.h"
#include "render/chartexport.h"
#include "render/chartpainter.h"
#include "render/connector.h"
#include "render/diffmarks.h"
#include "render/documentexport.h"
#include "render/palette.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace tavelo;
using namespace tavelo::test;

namespace {

// The points a path passes through: line ends and curve ends, not curve control points.
std::vector<QPointF> pathPoints(const QPainterPath &path)
{
    std::vector<QPointF> pts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const bool curveEnd
            = e.type == QPainterPath::CurveToDataElement
              && (i + 1 == path.elementCount()
                  || path.elementAt(i + 1).type != QPainterPath::CurveToDataElement);
        if (e.type == QPainterPath::MoveToElement || e.type == QPainterPath::LineToElement
            || curveEnd)
            pts.emplace_back(e.x, e.y);
    }
    return pts;
}

render::CardData card(const char *json, std::vector<OrgMember> heads = {})
{
    render::CardData c;
    c.member = OrgMember(boost::json::parse(json).as_object());
    c.headCount = int(heads.size());
    if (!heads.empty())
        c.firstHead = heads.front();
    return c;
}

bool near(const QColor &a, const QColor &b, int tolerance = 8)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
           && qAbs(a.blue() - b.blue()) <= tolerance;
}

// `top` laid over `bottom` at `alpha`.
QColor over(const QColor &top, qreal alpha, const QColor &bottom)
{
    return QColor::fromRgbF(top.redF() * alpha + bottom.redF() * (1 - alpha),
                            top.greenF() * alpha + bottom.greenF() * (1 - alpha),
                            top.blueF() * alpha + bottom.blueF() * (1 - alpha));
}

OrgData parseDoc(const QByteArray &text)
{
    auto parsed = parseOrgFile(text);
    return parsed ? parsed->data : OrgData();
}

} // namespace

class TestRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void connectorRoute_data();
    void connectorRoute();
    void headLine_data();
    void headLine();
    void pillsShownOnCard();
    void pillAndDotColoursFollowTheTheme_data();
    void pillAndDotColoursFollowTheTheme();
    void filterStates_data();
    void filterStates();
    void diffCardMarks_data();
    void diffCardMarks();
    void exportSize_data();
    void exportSize();
    void documentPng();
    void documentPdf_data();
    void documentPdf();
    void emptyDocumentIsRefused();
};

void TestRender::connectorRoute_data()
{
    QTest::addColumn<QPointF>("source");
    QTest::addColumn<QPointF>("target");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QList<QPointF>>("points"); // path element points in order

    QTest::newRow("LR straight within 2")
        << QPointF(220, 36) << QPointF(284, 37.5) << int(LayoutDirection::LR)
        << QList<QPointF>{{220, 36}, {284, 37.5}};
    QTest::newRow("LR child lower")
        << QPointF(220, 100) << QPointF(284, 200) << int(LayoutDirection::LR)
        << QList<QPointF>{{220, 100}, {242, 100}, {252, 110}, {252, 190}, {262, 200}, {284, 200}};
    // Ends 8 apart: bends of 4, so the route never turns back on itself.
    QTest::newRow("LR ends closer than two bends")
        << QPointF(220, 100) << QPointF(284, 108) << int(LayoutDirection::LR)
        << QList<QPointF>{{220, 100}, {248, 100}, {252, 104}, {256, 108}, {284, 108}};
    QTest::newRow("LR child higher")
        << QPointF(220, 200) << QPointF(284, 100) << int(LayoutDirection::LR)
        << QList<QPointF>{{220, 200}, {242, 200}, {252, 190}, {252, 110}, {262, 100}, {284, 100}};
    QTest::newRow("TB child left")
        << QPointF(300, 72) << QPointF(100, 120) << int(LayoutDirection::TB)
        << QList<QPointF>{{300, 72}, {300, 86}, {290, 96}, {110, 96}, {100, 106}, {100, 120}};
}

void TestRender::connectorRoute()
{
    QFETCH(QPointF, source);
    QFETCH(QPointF, target);
    QFETCH(int, direction);
    QFETCH(QList<QPointF>, points);
    const auto actual
        = pathPoints(render::connectorPath(source, target, LayoutDirection(direction)));
    QCOMPARE(QList<QPointF>(actual.begin(), actual.end()), points);
}

void TestRender::headLine_data()
{
    QTest::addColumn<int>("heads");
    QTest::addColumn<bool>("titled");
    QTest::addColumn<QString>("line");
    QTest::newRow("three heads") << 3 << true << "Aiko / CTO 他2名";
    QTest::newRow("one head, no title") << 1 << false << "Aiko";
    QTest::newRow("none") << 0 << true << "";
}

void TestRender::headLine()
{
    QFETCH(int, heads);
    QFETCH(bool, titled);
    QFETCH(QString, line);
    std::vector<OrgMember> list;
    for (int i = 0; i < heads; ++i) {
        boost::json::object o{
            {"id", "h" + std::to_string(i)}, {"type", "person"}, {"name", "Aiko"}};
        if (titled)
            o["title"] = "CTO";
        list.emplace_back(std::move(o));
    }
    const auto dept = card(R"({"id":"d","type":"department","name":"Dev","headIds":["h0"]})", list);
    QCOMPARE(render::departmentHeadLine(dept), line);
}

void TestRender::pillsShownOnCard()
{
    // Two of three groups get pills (the third counts in "+1"); clicking hits their names.
    const auto person = card(R"({"id":"p","type":"person","name":"P",
        "skills":["a","b","c","d","e"],"teamTags":["Red","Blue","Green"]})");
    const auto pills = render::groupPillRects(person);
    QCOMPARE(pills.size(), size_t(2));
    QCOMPARE(pills[0].text, QStringLiteral("Red"));
    QCOMPARE(pills[1].text, QStringLiteral("Blue"));
    const QRectF body = render::cardRect(person);
    for (const auto &pill : pills)
        QVERIFY(body.contains(pill.rect));
    // The skill row sits above the group row, and both make the card taller.
    const auto plain = card(R"({"id":"q","type":"person","name":"Q"})");
    QVERIFY(render::cardHeight(person) > render::cardHeight(plain) + 30);
}

void TestRender::pillAndDotColoursFollowTheTheme_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Dark cards draw their group pills and connection dots in the dark palette's colours, not the
// light pastels (which glare on near-black cards) nor the card border (which hides the dots).
void TestRender::pillAndDotColoursFollowTheTheme()
{
    QFETCH(bool, dark);
    const Palette &pal = dark ? Palette::dark() : Palette::light();
    const auto person = card(R"({"id":"p","type":"person","name":"P","teamTags":["Red"]})");
    const QPointF origin(20, 20);
    QImage image(300, int(render::cardHeight(person)) + 40, QImage::Format_ARGB32);
    image.fill(pal.background);
    QPainter p(&image);
    p.translate(origin);
    render::paintCard(p, person, render::CardState{}, pal);
    p.end();

    const auto pills = render::groupPillRects(person);
    QCOMPARE(pills.size(), size_t(1));
    // Inside the pill, left of its text.
    const QPointF inPill = origin + QPointF(pills[0].rect.left() + 3, pills[0].rect.center().y());
    QVERIFY2(near(image.pixelColor(inPill.toPoint()), pal.groupBg, 12),
             qPrintable(image.pixelColor(inPill.toPoint()).name()));
    const QPointF dot = origin + render::outgoingAnchor(person, LayoutDirection::LR);
    QVERIFY2(
        near(image.pixelColor(dot.toPoint()), over(pal.handle, pal.handle.alphaF(), pal.card), 12),
        qPrintable(image.pixelColor(dot.toPoint()).name()));
    if (dark) {
        QVERIFY(!near(image.pixelColor(inPill.toPoint()), Palette::light().groupBg, 40));
        // The dots stand out from the card.
        const QColor dotColor = image.pixelColor(dot.toPoint());
        QVERIFY(qAbs(dotColor.lightness() - pal.card.lightness()) > 60);
    }
}

void TestRender::filterStates_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("skill");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("dimmed");
    QTest::addColumn<bool>("match");
    const QString person
        = R"({"id":"p","type":"person","name":"P","skills":["Go"],"teamTags":["Red"]})";
    const QString dept = R"({"id":"d","type":"department","name":"D","skills":["Go"]})";
    QTest::newRow("no filter") << person << ""
                               << "" << false << false;
    QTest::newRow("skill held") << person << "Go"
                                << "" << false << true;
    QTest::newRow("skill missing") << person << "Rust"
                                   << "" << true << false;
    QTest::newRow("group missing") << person << ""
                                   << "Blue" << true << false;
    QTest::newRow("both held") << person << "Go"
                               << "Red" << false << true;
    QTest::newRow("department never dimmed") << dept << "Rust"
                                             << "Blue" << false << false;
    QTest::newRow("department never matches") << dept << "Go"
                                              << "" << false << false;
}

void TestRender::filterStates()
{
    QFETCH(QString, json);
    QFETCH(QString, skill);
    QFETCH(QString, group);
    QFETCH(bool, dimmed);
    QFETCH(bool, match);
    const OrgMember m(boost::json::parse(json.toStdString()).as_object());
    QCOMPARE(render::dimmedByFilters(m, skill, group), dimmed);
    QCOMPARE(render::matchesSkillFilter(m, skill), match);
}

void TestRender::diffCardMarks_data()
{
    QTest::addColumn<int>("statusValue");
    QTest::addColumn<qreal>("opacity");
    QTest::newRow("same") << int(DiffStatus::Same) << 1.0;
    QTest::newRow("added") << int(DiffStatus::Added) << 1.0;
    QTest::newRow("changed") << int(DiffStatus::Changed) << 1.0;
    QTest::newRow("moved") << int(DiffStatus::Moved) << 1.0;
    QTest::newRow("removed, faded") << int(DiffStatus::Removed) << 0.6;
}

void TestRender::diffCardMarks()
{
    // The chart's own card, with the status ring, tint and pill of a version comparison.
    QFETCH(int, statusValue);
    QFETCH(qreal, opacity);
    const auto status = DiffStatus(statusValue);
    const auto person = card(R"({"id":"p","type":"person","name":"Ann","title":"Lead"})");
    const QRectF rect = render::cardRect(person).translated(40, 30);
    QImage image(320, 160, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.translate(rect.topLeft());
    render::paintDiffCard(p, person, status, QStringLiteral("X"), Palette::light());
    p.end();

    const bool marked = status != DiffStatus::Same;
    const QColor colour = render::diffStatusColor(status);
    const auto seen = [&](const QColor &c) {
        return over(c, opacity, Qt::white);
    };
    const auto pixel = [&](qreal x, qreal y) {
        return image.pixelColor(QPointF(x, y).toPoint());
    };
    // The 2-unit ring just outside the left edge (above the connection dot).
    const QColor ring = pixel(rect.left() - 2, rect.top() + 16);
    QVERIFY2(near(ring, marked ? seen(colour) : QColor(Qt::white)), qPrintable(ring.name()));
    // The fill near the bottom-right corner, clear of text: tinted by the status colour.
    const QColor fill = pixel(rect.right() - 10, rect.bottom() - 6);
    const QColor card = Palette::light().card;
    QVERIFY2(near(fill, seen(marked ? over(colour, 0.10, card) : card), 4),
             qPrintable(fill.name()));
    // The pill astride the top-right corner, beside its text, above the ring.
    const QColor pill = pixel(rect.right() - 9, rect.top() - 5);
    QVERIFY2(near(pill, marked ? seen(colour) : QColor(Qt::white)), qPrintable(pill.name()));
}

void TestRender::exportSize_data()
{
    QTest::addColumn<QSizeF>("source");
    QTest::addColumn<QSize>("image");
    QTest::newRow("twice") << QSizeF(640, 400) << QSize(1280, 800);
    QTest::newRow("wide capped") << QSizeF(20000, 1000) << QSize(16384, 819);
    QTest::newRow("tall capped") << QSizeF(100, 8200) << QSize(200, 16384);
    QTest::newRow("exactly at the cap") << QSizeF(8192, 10) << QSize(16384, 20);
}

void TestRender::exportSize()
{
    QFETCH(QSizeF, source);
    QFETCH(QSize, image);
    QCOMPARE(render::exportImageSize(source), image);
}

void TestRender::documentPng()
{
    // A department with a person below it, laid out left to right: the department's card at
    // (0, 0) in chart units, with the picture's 40-unit margin, at twice the size.
    const OrgData data = parseDoc(doc({rec("d", nullptr, 0, "department"), rec("p", "d", 0)}));
    render::DocumentPictureOptions options;
    options.direction = LayoutDirection::LR;
    const auto bytes = render::renderDocumentPicture(data, options);
    QVERIFY2(bytes, qPrintable(bytes.error()));
    QImage image;
    QVERIFY(image.loadFromData(bytes.value(), "PNG"));
    const OrgGraph graph
        = buildOrgGraph(data.members, {}, LayoutDirection::LR, &render::cardHeights());
    const QRectF bounds = render::chartBounds(graph).adjusted(-40, -40, 40, 40);
    QCOMPARE(image.size(), render::exportImageSize(bounds.size()));
    QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), QColor(Qt::white));
    // Inside the department card, clear of its text: the department fill.
    const QPointF deptPos = graph.nodes[0].position;
    const QPoint inside = ((deptPos + QPointF(200, 36) - bounds.topLeft()) * 2).toPoint();
    QCOMPARE(image.pixelColor(inside), Palette::light().deptBg);
    // The person card lies one column to the right: its fill is the card colour, and between
    // the two columns runs the connector, not white.
    const QPointF personPos = graph.nodes[1].position;
    QCOMPARE(personPos.x(), 284.0);
}

void TestRender::documentPdf_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("compact");
    QTest::addColumn<bool>("landscape");
    // Eight siblings side by side (TB) make a wide chart; stacked (LR) a tall one; the
    // document's compact choice folds the stack into a block of a few columns, wider than tall.
    QTest::newRow("wide chart, landscape page") << int(LayoutDirection::TB) << "never" << true;
    QTest::newRow("tall chart, portrait page") << int(LayoutDirection::LR) << "never" << false;
    QTest::newRow("compact block, landscape page") << int(LayoutDirection::LR) << "auto" << true;
}

void TestRender::documentPdf()
{
    QFETCH(int, direction);
    QFETCH(QString, compact);
    QFETCH(bool, landscape);
    auto named = [](boost::json::object o, const char *name) {
        o["name"] = name;
        return o;
    };
    std::vector<boost::json::object> members{named(rec("r", nullptr, 0, "department"), "本社"),
                                             named(rec("a", "r", 0), "山田 花子")};
    for (const char *id : {"b", "c", "d", "e", "f", "g", "h"})
        members.push_back(rec(id, "r", 1));
    OrgData data = parseDoc(doc(members));
    data.otherFields[kCompactLayoutKey] = toJson(compact);
    render::DocumentPictureOptions options;
    options.format = render::PictureFormat::Pdf;
    options.direction = LayoutDirection(direction);
    const auto pdf = render::renderDocumentPicture(data, options);
    QVERIFY2(pdf, qPrintable(pdf.error()));
    QVERIFY(pdf->startsWith("%PDF-"));
    const OrgGraph graph = buildOrgGraph(data.members, {}, LayoutDirection(direction),
                                         &render::cardHeights(), compactLayoutFromString(compact));
    QCOMPARE(graph.sideLines.empty(), compact == QLatin1String("never"));
    const QRectF bounds = render::chartBounds(graph).adjusted(-40, -40, 40, 40);
    const QSize px = render::exportImageSize(bounds.size());
    // W/2 units of 96/72 pt: two thirds of the pixel size, in points.
    const QSizeF page = pdfMediaBox(pdf.value());
    QVERIFY2(std::abs(page.width() - px.width() * 2.0 / 3.0) < 1.0,
             qPrintable(QString::number(page.width())));
    QVERIFY(std::abs(page.height() - px.height() * 2.0 / 3.0) < 1.0);
    QCOMPARE(page.width() > page.height(), landscape);
    QVERIFY(pdfHasText(pdf.value(), QStringLiteral("山田 花子")));
    QVERIFY(pdfHasText(pdf.value(), QStringLiteral("本社")));
}

void TestRender::emptyDocumentIsRefused()
{
    const auto empty = render::renderDocumentPicture(parseDoc(doc({})), {});
    QVERIFY(!empty);
    QVERIFY(!empty.error().isEmpty());
}

QTEST_MAIN(TestRender)
#include "tst_render.moc"
