#include "chartpainter.h"
#include "cardpainter.h"
#include "connector.h"
#include "palette.h"

#include <QPainter>

#include <cmath>
#include <vector>

namespace tavelo::render {

namespace {
constexpr qreal kGridStep = 20;
}

void paintDotGrid(QPainter &painter, const QRectF &area, const Palette &palette)
{
    const QTransform &t = painter.worldTransform();
    const qreal scale = std::hypot(t.m11(), t.m12());
    // Below this zoom the dots would merge into a flat tint; leave them out.
    if (scale * kGridStep < 6)
        return;
    const qreal left = std::floor(area.left() / kGridStep) * kGridStep;
    const qreal top = std::floor(area.top() / kGridStep) * kGridStep;
    std::vector<QPointF> dots;
    dots.reserve(size_t((area.width() / kGridStep + 2) * (area.height() / kGridStep + 2)));
    for (qreal y = top; y <= area.bottom(); y += kGridStep)
        for (qreal x = left; x <= area.right(); x += kGridStep)
            dots.emplace_back(x, y);
    painter.save();
    QPen pen(palette.isDark ? QColor(255, 255, 255, 40) : palette.border, 1.0);
    pen.setCosmetic(scale < 1);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawPoints(dots.data(), int(dots.size()));
    painter.restore();
}

QRectF chartBounds(const OrgGraph &graph)
{
    QRectF bounds;
    for (const OrgGraphNode &node : graph.nodes) {
        const CardData card = cardDataFromNode(graph, node);
        bounds = bounds.united(cardRect(card).translated(node.position));
    }
    return bounds;
}

void paintChart(QPainter &painter, const OrgGraph &graph, const ChartDecor &decor,
                const Palette &palette)
{
    std::vector<CardData> cards;
    cards.reserve(graph.nodes.size());
    for (const OrgGraphNode &node : graph.nodes)
        cards.push_back(cardDataFromNode(graph, node));
    paintConnector(painter, sideLinesPath(graph.sideLines)); // compact blocks
    if (decor.showDottedLines && !graph.dottedEdges.empty()) {
        std::vector<qreal> heights;
        for (const CardData &card : cards)
            heights.push_back(cardRect(card).height());
        painter.save();
        painter.setPen(dottedLinePen(false));
        painter.drawPath(dottedLinesPath(graph, heights));
        painter.restore();
    }
    for (const OrgGraphEdge &edge : graph.edges) {
        if (edge.side)
            continue;
        const auto s = size_t(edge.sourceNode), t = size_t(edge.targetNode);
        const QPointF from = graph.nodes[s].position + outgoingAnchor(cards[s], decor.direction);
        const QPointF to = graph.nodes[t].position + incomingAnchor(cards[t], decor.direction);
        paintConnector(painter, connectorPath(from, to, decor.direction));
    }
    for (size_t i = 0; i < cards.size(); ++i) {
        const CardData &card = cards[i];
        CardState state;
        state.direction = decor.direction;
        state.skillFilter = decor.skillFilter;
        state.teamTagFilter = decor.teamTagFilter;
        state.selected = !decor.selectedId.isEmpty() && card.member.id() == decor.selectedId;
        state.skillMatch = matchesSkillFilter(card.member, decor.skillFilter);
        state.dimmed = dimmedByFilters(card.member, decor.skillFilter, decor.teamTagFilter);
        // The selected card shows its add-child button in the window too.
        state.addButtonOpacity = state.selected ? 1 : 0;
        painter.save();
        painter.translate(graph.nodes[i].position);
        paintCard(painter, card, state, palette);
        painter.restore();
    }
}

QColor speckColor(bool isDepartment, const Palette &palette)
{
    if (isDepartment)
        return palette.deptBorder;
    return palette.isDark ? palette.mutedForeground : QColor(0xd4, 0xd4, 0xd4);
}

std::array<QPointF, 4> connectorLegs(QPointF s, QPointF t, LayoutDirection direction)
{
    const bool tb = direction == LayoutDirection::TB;
    const qreal m = tb ? (s.y() + t.y()) / 2 : (s.x() + t.x()) / 2;
    return {s, tb ? QPointF(s.x(), m) : QPointF(m, s.y()),
            tb ? QPointF(t.x(), m) : QPointF(m, t.y()), t};
}

QPen legsPen()
{
    return QPen(QColor(0xcb, 0xd5, 0xe1), 0);
}

void ChartSpecks::addConnector(QPointF source, QPointF target, LayoutDirection direction)
{
    const std::array<QPointF, 4> legs = render::connectorLegs(source, target, direction);
    connectorLegs.insert(connectorLegs.end(), legs.begin(), legs.end());
}

void paintChartSpecks(QPainter &painter, const ChartSpecks &specks, const Palette &palette)
{
    painter.save();
    // Lines a pixel wide: smoothing would only blur them.
    const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(legsPen());
    // One polyline each, as a connector item draws them: separate lines would leave out the
    // joints of legs shorter than a pixel.
    for (size_t i = 0; i + 4 <= specks.connectorLegs.size(); i += 4)
        painter.drawPolyline(specks.connectorLegs.data() + i, 4);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.setPen(Qt::NoPen);
    painter.setBrush(speckColor(false, palette));
    painter.drawRects(specks.others.data(), int(specks.others.size()));
    painter.setBrush(speckColor(true, palette));
    painter.drawRects(specks.departments.data(), int(specks.departments.size()));
    painter.restore();
}

} // namespace tavelo::render
