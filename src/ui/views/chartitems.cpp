#include "chartitems.h"
#include "render/chartpainter.h"
#include "render/connector.h"
#include "render/palette.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>

namespace tavelo {

ChartCardItem::ChartCardItem(const ChartSceneState &state, render::CardData card)
    : m_state(state)
    , m_card(std::move(card))
{
    setAcceptHoverEvents(false); // the view tracks the pointer itself
    refreshGeometry();
}

void ChartCardItem::refreshGeometry()
{
    prepareGeometryChange();
    m_height = render::cardHeight(m_card);
    m_bounds = render::cardPaintBounds(m_card, m_state.direction);
}

QPainterPath ChartCardItem::shape() const
{
    QPainterPath path;
    path.addRect(render::cardRect(m_card));
    return path;
}

bool ChartCardItem::setCard(render::CardData card)
{
    const bool same
        = card.member.sameRecord(m_card.member) && card.firstHead.sameRecord(m_card.firstHead)
          && card.headCount == m_card.headCount && card.memberCount == m_card.memberCount
          && card.hasChildren == m_card.hasChildren && card.isCollapsed == m_card.isCollapsed
          && card.isHead == m_card.isHead;
    if (same)
        return false;
    m_card = std::move(card);
    refreshGeometry();
    update();
    return true;
}

QPointF ChartCardItem::incomingPoint() const
{
    return pos() + render::incomingAnchor(m_height, m_state.direction);
}

QPointF ChartCardItem::outgoingPoint() const
{
    return pos() + render::outgoingAnchor(m_height, m_state.direction);
}

void ChartCardItem::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    if (!hovered)
        m_foldHovered = false;
    update();
}

void ChartCardItem::setFoldHovered(bool hovered)
{
    if (m_foldHovered == hovered)
        return;
    m_foldHovered = hovered;
    update();
}

render::CardState ChartCardItem::cardState() const
{
    render::CardState s;
    const QString id = this->id();
    s.direction = m_state.direction;
    s.skillFilter = m_state.skillFilter;
    s.teamTagFilter = m_state.teamTagFilter;
    s.selected = !m_state.selectedId.isEmpty() && id == m_state.selectedId;
    s.poolTarget = !m_state.poolTargetId.isEmpty() && id == m_state.poolTargetId;
    s.dropTarget = !m_state.dropTargetId.isEmpty() && id == m_state.dropTargetId;
    s.skillMatch = render::matchesSkillFilter(m_card.member, m_state.skillFilter);
    s.dimmed = render::dimmedByFilters(m_card.member, m_state.skillFilter, m_state.teamTagFilter);
    s.foldHovered = m_foldHovered && !m_state.capturing;
    // The add-child button is a control, not part of the chart: exports leave it out, and a
    // card in flight hides it.
    const bool dragged = !m_state.draggedId.isEmpty() && id == m_state.draggedId;
    s.addButtonOpacity = !m_state.capturing && !dragged && (s.selected || m_hovered) ? 1 : 0;
    return s;
}

void ChartCardItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const qreal lod = option->levelOfDetailFromTransform(painter->worldTransform());
    const Palette &palette = m_state.palette ? *m_state.palette : Palette::light();
    if (lod < kSpeckZoom) {
        // A few pixels or less: a flat patch of the card's colour is all that can be seen.
        painter->fillRect(QRectF(0, 0, kCardWidth, m_height),
                          render::speckColor(m_card.isDepartment(), palette));
        return;
    }
    if (lod < kDetailZoom)
        render::paintCardSimplified(*painter, m_card, cardState(), palette);
    else
        render::paintCard(*painter, m_card, cardState(), palette);
}

ChartEdgeItem::ChartEdgeItem(const ChartSceneState &state, ChartCardItem *source)
    : m_state(state)
    , m_source(source)
{
    setZValue(-1);
    setAcceptedMouseButtons(Qt::NoButton);
    // Painting skips the connectors outside the part being drawn.
    setFlag(ItemUsesExtendedStyleOption);
}

void ChartEdgeItem::setTargets(ChartCardItem *const *begin, ChartCardItem *const *end, bool force)
{
    if (!force && size_t(end - begin) == m_targets.size()
        && std::equal(begin, end, m_targets.begin()))
        return;
    m_targets.assign(begin, end);
    updatePath();
    update();
}

void ChartEdgeItem::updatePath()
{
    prepareGeometryChange();
    const QPointF s = m_source->outgoingPoint();
    qreal left = s.x(), right = s.x(), top = s.y(), bottom = s.y();
    // Each route runs between its two ends, so the ends span every route.
    for (const ChartCardItem *target : m_targets) {
        const QPointF t = target->incomingPoint();
        left = std::min(left, t.x());
        right = std::max(right, t.x());
        top = std::min(top, t.y());
        bottom = std::max(bottom, t.y());
    }
    m_bounds = QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-1, -1, 1, 1);
}

void ChartEdgeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const qreal lod = option->levelOfDetailFromTransform(painter->worldTransform());
    const QPointF s = m_source->outgoingPoint();
    const QRectF exposed = option->exposedRect.adjusted(-2, -2, 2, 2);
    if (lod < ChartCardItem::kDetailZoom) {
        // Far out the curves are smaller than a pixel: straight legs draw much faster.
        if (lod < ChartCardItem::kSpeckZoom)
            painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(render::legsPen());
        for (const ChartCardItem *target : m_targets) {
            const auto legs = render::connectorLegs(s, target->incomingPoint(), m_state.direction);
            painter->drawPolyline(legs.data(), int(legs.size()));
        }
        return;
    }
    QPainterPath routes;
    for (const ChartCardItem *target : m_targets) {
        const QPointF t = target->incomingPoint();
        if (!QRectF(s, t).normalized().adjusted(-1, -1, 1, 1).intersects(exposed))
            continue;
        routes.addPath(render::connectorPath(s, t, m_state.direction));
    }
    render::paintConnector(*painter, routes);
}

ChartGhostItem::ChartGhostItem(bool isDepartment)
    : m_isDepartment(isDepartment)
{
    setZValue(-2);
    setAcceptedMouseButtons(Qt::NoButton);
    setEnabled(false);
}

QRectF ChartGhostItem::boundingRect() const
{
    return render::placeholderRect(m_isDepartment);
}

void ChartGhostItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    render::paintPlaceholder(*painter, m_isDepartment);
}

} // namespace tavelo
