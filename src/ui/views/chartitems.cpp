/*
 * Gives the chart's cards and drag visuals a form that tools and graphics items can use.
 * ChartCardRef stores only a view and a member id, and every accessor looks the id up again
 * through the view's model with nodeOf before reading the model's arrays at that node.
 * ChartHeldCardItem and ChartGhostItem only paint: each takes no mouse buttons and is disabled, so
 * presses reach the view underneath.
 */
#include "chartitems.h"
#include "chartview.h"
#include "render/chartpainter.h"
#include "render/palette.h"

#include <QPainter>

namespace tavelo {

ChartCardRef::ChartCardRef(const ChartView *view, QString id)
    : m_view(view)
    , m_id(std::move(id))
{
}

ChartCardRef::operator bool() const
{
    // False for a default-made ref, whose view is null, and for a member that nodeOf maps to -1.
    return m_view && m_view->model().nodeOf(m_id) >= 0;
}

render::CardData ChartCardRef::card() const
{
    // Like the accessors below, this assumes the ref is true: nodeOf returns -1 for a member
    // without a card.
    const ChartModel &model = m_view->model();
    const int node = model.nodeOf(m_id);
    // Built anew from the graph on each call, so it follows the latest layout.
    return render::cardDataFromNode(model.graph(), model.graph().nodes[size_t(node)]);
}

QPointF ChartCardRef::pos() const
{
    const int node = m_view->model().nodeOf(m_id);
    // Reads the scene's live position array, which glides and drags overwrite, not the layout's
    // stored position.
    return m_view->model().scene().position[size_t(node)];
}

QPointF ChartCardRef::layoutPos() const
{
    return m_view->model().layoutPos(m_view->model().nodeOf(m_id));
}

qreal ChartCardRef::height() const
{
    return m_view->model().scene().height[size_t(m_view->model().nodeOf(m_id))];
}

QRectF ChartCardRef::sceneBoundingRect() const
{
    // Paint bounds are relative to the card's top-left corner, so they are shifted to its current
    // place.
    return render::cardPaintBounds(card(), m_view->model().direction()).translated(pos());
}

render::CardState ChartCardRef::cardState() const
{
    const int node = m_view->model().nodeOf(m_id);
    return render::chartCardState(m_view->model().scene(), node, card(), m_view->marks());
}

qreal ChartCardRef::opacity() const
{
    // Only the card being dragged fades; every other card stays opaque during the drag.
    return m_view->isDragging() && m_view->draggedId() == m_id ? 0.5 : 1.0;
}

ChartHeldCardItem::ChartHeldCardItem(render::CardData card, render::CardState state,
                                     const Palette &palette)
    : m_card(std::move(card))
    , m_state(std::move(state))
    , m_palette(palette)
{
    // With no buttons and disabled, presses and hovers pass through to the view handling the drag.
    setAcceptedMouseButtons(Qt::NoButton);
    setEnabled(false);
}

QRectF ChartHeldCardItem::boundingRect() const
{
    return render::cardPaintBounds(m_card, m_state.direction);
}

void ChartHeldCardItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    render::paintCard(*painter, m_card, m_state, m_palette);
}

ChartGhostItem::ChartGhostItem(bool isDepartment)
    : m_isDepartment(isDepartment)
{
    // Lies below items left at the default z value of 0.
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
