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
    if (scale * kGridStep < 4)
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
    for (const OrgGraphEdge &edge : graph.edges) {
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

} // namespace tavelo::render
