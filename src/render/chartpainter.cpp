/*
 * Draws the org chart from a ChartScene at one of three detail levels chosen from the zoom:
 * specks, simplified cards with straight connector legs, or full cards with curved connectors.
 * paintChartScene asks the scene's spatial index which cards and connector groups touch the area.
 * It collects the loose nodes and the groups at either end of them separately, by their current
 * rectangles. Then it draws side lines, dotted lines, connectors and finally cards, so cards lie
 * on top. paintChart builds a scene and marks from a ChartDecor for a single drawing, such as an
 * export. Specks gather rectangles and 4-point leg runs in a ChartSpecks, so they are drawn in a
 * few batched calls.
 */
#include "chartpainter.h"
#include "cardpainter.h"
#include "connector.h"
#include "palette.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include <cmath>
#include <vector>

namespace tavelo::render {

namespace {
constexpr qreal kGridStep = 20;
}

void paintDotGrid(QPainter &painter, const QRectF &area, const Palette &palette)
{
    const QTransform &t = painter.worldTransform();
    // The scale is the length of the transformed x axis, so rotation leaves it unchanged. At zoom
    // 0.25 a step is 5 device units and no dots are drawn; at 0.3 it is 6 and they are.
    const qreal scale = std::hypot(t.m11(), t.m12());
    // Below this zoom the dots would merge into a flat tint; leave them out.
    if (scale * kGridStep < 6)
        return;
    // Starting on a multiple of the step pins the dots to chart coordinates as the area moves: a
    // left edge of -35 starts at floor(-1.75)*20 = -40.
    const qreal left = std::floor(area.left() / kGridStep) * kGridStep;
    const qreal top = std::floor(area.top() / kGridStep) * kGridStep;
    std::vector<QPointF> dots;
    // The two extra rows and columns cover partial steps at both edges.
    dots.reserve(size_t((area.width() / kGridStep + 2) * (area.height() / kGridStep + 2)));
    for (qreal y = top; y <= area.bottom(); y += kGridStep)
        for (qreal x = left; x <= area.right(); x += kGridStep)
            dots.emplace_back(x, y);
    painter.save();
    QPen pen(palette.isDark ? QColor(255, 255, 255, 40) : palette.border, 1.0);
    // Below zoom 1 a cosmetic pen keeps each dot one device pixel wide; at 1 and above the dots
    // grow with the chart.
    pen.setCosmetic(scale < 1);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawPoints(dots.data(), int(dots.size()));
    painter.restore();
}

QRectF chartBounds(const OrgGraph &graph)
{
    // The result starts as a null rectangle, which united() replaces with the first card's
    // rectangle; a graph without nodes returns it null.
    QRectF bounds;
    for (const OrgGraphNode &node : graph.nodes) {
        const CardData card = cardDataFromNode(graph, node);
        bounds = bounds.united(cardRect(card).translated(node.position));
    }
    return bounds;
}

ChartDetail chartDetailFor(const QTransform &toDevice)
{
    // The square root of |determinant| is the geometric mean of the two axis scales, so it works
    // under rotation and uneven scaling: scaling both axes by 0.5 gives determinant 0.25 and scale
    // 0.5.
    const qreal scale = std::sqrt(std::abs(toDevice.determinant()));
    if (scale < kSpeckZoom)
        return ChartDetail::Specks;
    if (scale < kDetailZoom)
        return ChartDetail::Simplified;
    return ChartDetail::Full;
}

CardState chartCardState(const ChartScene &scene, int node, const CardData &card,
                         const ChartMarks &marks)
{
    CardState s;
    s.direction = scene.direction;
    s.skillFilter = marks.skillFilter;
    s.teamTagFilter = marks.teamTagFilter;
    // Selection, targets, hover and hold are all matched by node index.
    s.selected = node == marks.selected;
    s.poolTarget = node == marks.poolTarget;
    s.dropTarget = node == marks.dropTarget;
    s.skillMatch = matchesSkillFilter(card.member, marks.skillFilter);
    s.dimmed = dimmedByFilters(card.member, marks.skillFilter, marks.teamTagFilter);
    s.foldHovered = marks.foldHovered && node == marks.hovered;
    // The add button is fully shown or hidden: only when add buttons are on, the card is not the
    // held one, and it is selected or hovered.
    s.addButtonOpacity
        = marks.addButtons && node != marks.held && (s.selected || node == marks.hovered) ? 1 : 0;
    return s;
}

namespace {

// How far what a card draws reaches past its rectangle (see cardPaintBounds), with room.
constexpr qreal kCardReach = 40;

// The connectors and cards to draw: those the index finds in the area, and the loose ones.
struct Visible
{
    // Each listed node's connectors to all its children are drawn.
    std::vector<int> groups; // nodes whose connectors to their children are drawn
    // Nodes the index found that are not loose.
    std::vector<int> cards;
    // Loose nodes whose current rectangle meets the area, sorted by index.
    std::vector<int> looseCards;
};

Visible visibleParts(const ChartScene &scene, const QRectF &area)
{
    Visible v;
    const int n = scene.size();
    std::vector<int> found;
    // Entries below n are cards; entries from n up are connector groups stored as n plus the
    // parent node, so with n = 100 entry 103 is node 3's group.
    scene.index.query(area, found);
    // A group whose parent or any child is loose is dropped from the index results; the loop over
    // looseNodes adds such groups back by their current connector rectangles.
    const auto touchesLoose = [&](int node) {
        if (scene.loose[size_t(node)])
            return true;
        for (int k = scene.childStart[size_t(node)]; k < scene.childStart[size_t(node) + 1]; ++k)
            if (scene.loose[size_t(scene.children[size_t(k)])])
                return true;
        return false;
    };
    // Without loose nodes the per-group check is skipped.
    const bool anyLoose = !scene.looseNodes.empty();
    for (int e : found) {
        if (e < n) {
            if (!scene.loose[size_t(e)])
                v.cards.push_back(e);
        } else if (!anyLoose || !touchesLoose(e - n)) {
            v.groups.push_back(e - n);
        }
    }
    // Loose cards and the connectors at either end of them, wherever they are now.
    std::vector<int> looseGroups;
    for (int node : scene.looseNodes) {
        if (scene.cardRect(node).intersects(area))
            v.looseCards.push_back(node);
        // Each loose node brings its own group and its parent's group.
        looseGroups.push_back(node);
        if (scene.parent[size_t(node)] >= 0)
            looseGroups.push_back(scene.parent[size_t(node)]);
    }
    // Two loose siblings share one parent group; sorting and unique keep it from being listed
    // twice.
    std::sort(looseGroups.begin(), looseGroups.end());
    looseGroups.erase(std::unique(looseGroups.begin(), looseGroups.end()), looseGroups.end());
    for (int node : looseGroups)
        if (scene.connectorRect(node).intersects(area))
            v.groups.push_back(node);
    std::sort(v.looseCards.begin(), v.looseCards.end());
    return v;
}

// The straight lines of compact blocks that reach into `area`.
QPainterPath sideLinesIn(const OrgGraph &graph, const QRectF &area)
{
    QPainterPath path;
    for (const QLineF &line : graph.sideLines)
        if (QRectF(line.p1(), line.p2()).normalized().adjusted(-1, -1, 1, 1).intersects(area)) {
            path.moveTo(line.p1());
            path.lineTo(line.p2());
        }
    return path;
}

// Dashed lines between centres of cards, under the cards; the lines of the selected and the
// hovered member drawn again on top in the accent colour.
void paintDottedLines(QPainter &painter, const ChartScene &scene, const ChartMarks &marks)
{
    const OrgGraph &graph = *scene.graph;
    if (!marks.showDottedLines || graph.dottedEdges.empty())
        return;
    // A card's centre is its position plus half the card width and half its height.
    const auto centre = [&](int node) {
        return scene.position[size_t(node)]
               + QPointF(kCardWidth / 2, qreal(scene.height[size_t(node)]) / 2);
    };
    QPainterPath all, marked;
    for (const OrgGraphEdge &edge : graph.dottedEdges) {
        // An edge is marked when either end is the selected or the hovered node; the >= 0 tests
        // skip an unset mark.
        const bool isMarked
            = (marks.selected >= 0
               && (edge.sourceNode == marks.selected || edge.targetNode == marks.selected))
              || (marks.hovered >= 0
                  && (edge.sourceNode == marks.hovered || edge.targetNode == marks.hovered));
        QPainterPath &path = isMarked ? marked : all;
        path.moveTo(centre(edge.sourceNode));
        path.lineTo(centre(edge.targetNode));
    }
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(dottedLinePen(false));
    painter.drawPath(all);
    // The marked path goes second, so it lies over the plain lines.
    painter.setPen(dottedLinePen(true));
    painter.drawPath(marked);
    painter.restore();
}

} // namespace

void paintChartScene(QPainter &painter, const ChartScene &scene, const ChartMarks &marks,
                     const Palette &palette, const QRectF &area, ChartDetail detail)
{
    if (!scene.graph || scene.size() == 0)
        return;
    const OrgGraph &graph = *scene.graph;
    // The 2-unit margin keeps a connector lying on the area's edge from being culled.
    const QRectF wide = area.adjusted(-2, -2, 2, 2);
    // Rings, shadows and add-child buttons reach past a card's rectangle.
    const Visible v
        = visibleParts(scene, area.adjusted(-kCardReach, -kCardReach, kCardReach, kCardReach));
    // Tests a connector by the box spanned by its two end points.
    const auto within = [&](int s, int t) {
        return QRectF(scene.outgoingPoint(s), scene.incomingPoint(t))
            .normalized()
            .adjusted(-1, -1, 1, 1)
            .intersects(wide);
    };
    if (detail == ChartDetail::Specks) {
        // With the whole chart in view (the usual case this far out) nothing needs culling.
        const bool whole = scene.looseNodes.empty() && wide.contains(scene.index.bounds());
        ChartSpecks specks;
        specks.connectorLegs.reserve(4 * (scene.children.size() + graph.sideLines.size()));
        for (const QLineF &line : graph.sideLines)
            specks.connectorLegs.insert(specks.connectorLegs.end(),
                                        {line.p1(), line.p1(), line.p2(), line.p2()});
        for (int s : v.groups) {
            const QPointF from = scene.outgoingPoint(s);
            for (int k = scene.childStart[size_t(s)]; k < scene.childStart[size_t(s) + 1]; ++k) {
                const int t = scene.children[size_t(k)];
                const QPointF to = scene.incomingPoint(t);
                if (whole || QRectF(from, to).normalized().adjusted(-1, -1, 1, 1).intersects(wide))
                    specks.addConnector(from, to, scene.direction);
            }
        }
        for (const auto *list : {&v.cards, &v.looseCards})
            for (int node : *list) {
                // The held card is left out of this drawing.
                if (node == marks.held)
                    continue;
                const QRectF r = scene.cardRect(node);
                if (whole || r.intersects(wide))
                    (graph.nodes[size_t(node)].data.member->isDepartment() ? specks.departments
                                                                           : specks.others)
                        .push_back(r);
            }
        paintChartSpecks(painter, specks, palette);
        return;
    }
    painter.save();
    if (!graph.sideLines.empty()) {
        if (detail == ChartDetail::Simplified) {
            painter.setPen(legsPen());
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(sideLinesIn(graph, wide));
        } else {
            paintConnector(painter, sideLinesIn(graph, wide));
        }
    }
    // Dotted lines go before connectors and cards, so the cards cover them.
    paintDottedLines(painter, scene, marks);
    if (detail == ChartDetail::Simplified) {
        // The curves are smaller than a pixel: straight legs draw much faster.
        painter.setPen(legsPen());
        for (int s : v.groups)
            for (int k = scene.childStart[size_t(s)]; k < scene.childStart[size_t(s) + 1]; ++k) {
                const auto legs = connectorLegs(scene.outgoingPoint(s),
                                                scene.incomingPoint(scene.children[size_t(k)]),
                                                scene.direction);
                painter.drawPolyline(legs.data(), int(legs.size()));
            }
    } else {
        for (int s : v.groups) {
            // All routes of one group are gathered into one path, so each group costs a single
            // paintConnector call.
            QPainterPath routes;
            for (int k = scene.childStart[size_t(s)]; k < scene.childStart[size_t(s) + 1]; ++k) {
                const int t = scene.children[size_t(k)];
                if (within(s, t))
                    routes.addPath(connectorPath(scene.outgoingPoint(s), scene.incomingPoint(t),
                                                 scene.direction));
            }
            paintConnector(painter, routes);
        }
    }
    // Indexed cards are drawn first and loose cards after them, so loose cards lie on top.
    for (const auto *list : {&v.cards, &v.looseCards})
        for (int node : *list) {
            if (node == marks.held)
                continue;
            const CardData card = cardDataFromNode(graph, graph.nodes[size_t(node)]);
            const CardState state = chartCardState(scene, node, card, marks);
            const QPointF at = scene.position[size_t(node)];
            painter.save();
            // paintCard draws at the origin, so the painter is moved to the card's position.
            painter.translate(at);
            if (detail == ChartDetail::Simplified)
                paintCardSimplified(painter, card, state, palette);
            else
                paintCard(painter, card, state, palette);
            painter.restore();
        }
    painter.restore();
}

void paintChartScene(QPainter &painter, const ChartScene &scene, const ChartMarks &marks,
                     const Palette &palette, const QRectF &area)
{
    paintChartScene(painter, scene, marks, palette, area, chartDetailFor(painter.worldTransform()));
}

void paintChart(QPainter &painter, const OrgGraph &graph, const ChartDecor &decor,
                const Palette &palette)
{
    ChartScene scene;
    scene.build(graph, decor.direction);
    ChartMarks marks;
    marks.skillFilter = decor.skillFilter;
    marks.teamTagFilter = decor.teamTagFilter;
    marks.showDottedLines = decor.showDottedLines;
    // The selected id is matched to a node index by comparing id strings; if several nodes share
    // the id, the last one is kept.
    if (!decor.selectedId.isEmpty()) {
        const std::string id = decor.selectedId.toStdString();
        for (size_t i = 0; i < graph.nodes.size(); ++i)
            if (graph.nodes[i].id() == id)
                marks.selected = int(i);
    }
    // Room for the add-child button and the rings around the cards.
    QRectF area = scene.bounds().adjusted(-60, -60, 60, 60);
    // A clip narrows the area, so cards outside it are never visited.
    if (painter.hasClipping())
        area = area.intersected(painter.clipBoundingRect());
    ChartDetail detail = chartDetailFor(painter.worldTransform());
    // A vector picture (PDF, SVG) is read zoomed in and searched for names: its cards keep
    // their text down to the scale where they are specks anyway.
    if (detail == ChartDetail::Simplified && painter.paintEngine()) {
        const QPaintEngine::Type type = painter.paintEngine()->type();
        if (type == QPaintEngine::Pdf || type == QPaintEngine::SVG || type == QPaintEngine::Picture)
            detail = ChartDetail::Full;
    }
    paintChartScene(painter, scene, marks, palette, area, detail);
}

QColor speckColor(bool isDepartment, const Palette &palette)
{
    if (isDepartment)
        return palette.deptBorder;
    return palette.isDark ? palette.mutedForeground : QColor(0xd4, 0xd4, 0xd4);
}

// The elbow sits halfway along the layout axis; any direction other than TB is drawn as
// left-to-right. Example for LR: s = (100,50) and t = (200,90) give m = 150 and points (100,50),
// (150,50), (150,90), (200,90).
std::array<QPointF, 4> connectorLegs(QPointF s, QPointF t, LayoutDirection direction)
{
    const bool tb = direction == LayoutDirection::TB;
    const qreal m = tb ? (s.y() + t.y()) / 2 : (s.x() + t.x()) / 2;
    return {s, tb ? QPointF(s.x(), m) : QPointF(m, s.y()),
            tb ? QPointF(t.x(), m) : QPointF(m, t.y()), t};
}

QPen legsPen()
{
    // Width 0 is a cosmetic one-pixel line at any zoom.
    return QPen(QColor(0xcb, 0xd5, 0xe1), 0);
}

void ChartSpecks::addConnector(QPointF source, QPointF target, LayoutDirection direction)
{
    const std::array<QPointF, 4> legs = render::connectorLegs(source, target, direction);
    connectorLegs.insert(connectorLegs.end(), legs.begin(), legs.end());
}

namespace {

// Far enough out that many cards share a pixel: every card and leg snapped to whole device
// pixels, each pixel rectangle or line drawn once however many cards fall on it.
void paintTinySpecks(QPainter &painter, const ChartSpecks &specks, const Palette &palette)
{
    const QTransform t = painter.worldTransform();
    // A card is mapped to device space and grown outward to whole pixels, always at least 1x1.
    const auto snap = [&](const QRectF &r) {
        const QRectF d = t.mapRect(r);
        const int x0 = int(std::floor(d.left())), y0 = int(std::floor(d.top()));
        return QRect(x0, y0, std::max(1, int(std::ceil(d.right())) - x0),
                     std::max(1, int(std::ceil(d.bottom())) - y0));
    };
    // Only consecutive duplicates are dropped, so neighbouring cards that land on the same pixel
    // are drawn once.
    const auto pixels = [&](const std::vector<QRectF> &rects) {
        std::vector<QRect> out;
        for (const QRectF &r : rects) {
            const QRect d = snap(r);
            if (out.empty() || out.back() != d)
                out.push_back(d);
        }
        return out;
    };
    std::vector<QLine> legs;
    // Each connector is four points, giving the three segments k to k+1.
    for (size_t i = 0; i + 4 <= specks.connectorLegs.size(); i += 4)
        for (size_t k = i; k < i + 3; ++k) {
            const QPointF a = t.map(specks.connectorLegs[k]);
            const QPointF b = t.map(specks.connectorLegs[k + 1]);
            const QLine line(int(std::floor(a.x())), int(std::floor(a.y())), int(std::floor(b.x())),
                             int(std::floor(b.y())));
            if (legs.empty() || legs.back() != line)
                legs.push_back(line);
        }
    const std::vector<QRect> others = pixels(specks.others);
    const std::vector<QRect> departments = pixels(specks.departments);
    painter.save();
    // The coordinates are already in device pixels, so the transform is cleared before drawing.
    painter.resetTransform();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(legsPen());
    painter.drawLines(legs.data(), int(legs.size()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(speckColor(false, palette));
    painter.drawRects(others.data(), int(others.size()));
    painter.setBrush(speckColor(true, palette));
    painter.drawRects(departments.data(), int(departments.size()));
    painter.restore();
}

} // namespace

void paintChartSpecks(QPainter &painter, const ChartSpecks &specks, const Palette &palette)
{
    const QTransform &t = painter.worldTransform();
    // The pixel-snapped path is used when a card is under 2 device pixels wide and nothing is
    // rotated: at scale 0.008 a 220-unit card spans 1.76 pixels.
    if (!t.isRotating() && std::abs(t.m11()) * kCardWidth < 2) {
        paintTinySpecks(painter, specks, palette);
        return;
    }
    painter.save();
    // Lines a pixel wide: smoothing would only blur them.
    const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(legsPen());
    // All legs in one call: a chart of 100,000 connectors would otherwise cost as many calls.
    std::vector<QLineF> legs;
    // Each 4-point run gives 3 segments.
    legs.reserve(specks.connectorLegs.size() / 4 * 3);
    for (size_t i = 0; i + 4 <= specks.connectorLegs.size(); i += 4)
        for (size_t k = i; k < i + 3; ++k)
            legs.emplace_back(specks.connectorLegs[k], specks.connectorLegs[k + 1]);
    painter.drawLines(legs.data(), int(legs.size()));
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.setPen(Qt::NoPen);
    painter.setBrush(speckColor(false, palette));
    painter.drawRects(specks.others.data(), int(specks.others.size()));
    painter.setBrush(speckColor(true, palette));
    painter.drawRects(specks.departments.data(), int(specks.departments.size()));
    painter.restore();
}

} // namespace tavelo::render
