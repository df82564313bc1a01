// The canvas's pointer gestures: hit-testing through the model's spatial index, hover,
// selection, folds, group pills, the add-child button, panning, wheel and pinch zoom, dragging
// a card onto another, pool members dropped on the chart, and the context menu.

#include "chartoverlays.h"
#include "chartview.h"
#include "core/document/treeops.h"
#include "fixedtexts.h"
#include "render/palette.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace tavelo {

namespace {
// Pool drags are recognised by this format alone; the payload is the member id in UTF-8.
const QString kPoolMime = QStringLiteral("pool-member-id");
}

ChartView::Hit ChartView::hitAt(const QPoint &viewportPos) const
{
    // The default Hit has a negative node, meaning nothing was hit.
    Hit hit;
    const QPointF scenePos = mapToScene(viewportPos);
    const OrgGraph &graph = m_model.graph();
    const render::ChartScene &scene = m_model.scene();
    const auto cardOf = [&](int node) {
        return render::cardDataFromNode(graph, graph.nodes[size_t(node)]);
    };
    // The add-child button reaches outside its card: it counts first, on the cards showing it.
    for (const QString &id : {m_hoveredId, m_selectedId}) {
        const int node = m_model.nodeOf(id);
        // The dragged card shows no add-child button, so it cannot be hit through it.
        if (node < 0 || (m_drag && node == m_drag->node))
            continue;
        if (render::addButtonRect(cardOf(node), scene.direction)
                .contains(scenePos - scene.position[size_t(node)])) {
            hit.node = node;
            hit.id = id;
            hit.part = HitPart::AddButton;
            return hit;
        }
    }
    // The dragged card is excluded so that the card under the held copy is found instead.
    const int node = m_model.cardAt(scenePos, m_drag ? m_drag->node : -1);
    if (node < 0)
        return hit;
    const render::CardData card = cardOf(node);
    hit.node = node;
    hit.id = card.member.id();
    hit.part = HitPart::Body;
    const QPointF local = scenePos - scene.position[size_t(node)];
    // The fold button is grown by 3 units on each side in card coordinates, which makes it easier
    // to hit than its drawn size.
    if (render::foldButtonRect(card).adjusted(-3, -3, 3, 3).contains(local)) {
        hit.part = HitPart::Fold;
    } else {
        for (const render::PillHit &pill : render::groupPillRects(card)) {
            if (pill.rect.contains(local)) {
                hit.part = HitPart::GroupPill;
                hit.pill = pill.text;
                break;
            }
        }
    }
    return hit;
}

void ChartView::setHovered(const QString &id, bool foldHovered)
{
    // An unchanged hover does nothing, which avoids repainting on every mouse move.
    if (m_hoveredId == id && m_foldHovered == foldHovered)
        return;
    const QString before = std::exchange(m_hoveredId, id);
    // The fold can only be lit on an actual card.
    m_foldHovered = foldHovered && !id.isEmpty();
    updateCard(before);
    if (id != before)
        updateCard(id);
    // The hovered member's dotted lines stand out wherever they run.
    if (id != before && !m_model.graph().dottedEdges.empty())
        viewport()->update();
}

void ChartView::mousePressEvent(QMouseEvent *event)
{
    // Any press stops a camera glide so it cannot fight the pan or drag that follows.
    m_camera->stop();
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const Hit hit = hitAt(pos);
    if (hit.node < 0) {
        // A press on empty space starts a pan. The Press record is still kept so that release can
        // tell a click from a drag.
        m_panning = true;
        m_panLast = pos;
        m_press = Press{hit, pos, mapToScene(pos), {}, false};
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    // The card's drawn position at press time is kept, so moveCardDrag can offset it by the
    // pointer's travel.
    m_press = Press{hit, pos, mapToScene(pos), m_model.scene().position[size_t(hit.node)], false};
    event->accept();
}

void ChartView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_panning) {
        const QPoint delta = pos - m_panLast;
        m_panLast = pos;
        // Once the pointer travels startDragDistance, the press counts as moved, so releasing it
        // will not clear the selection.
        if (m_press
            && (pos - m_press->viewportPos).manhattanLength() >= QApplication::startDragDistance())
            m_press->moved = true;
        // The scroll bars move against the pointer, so the chart follows the hand.
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
        event->accept();
        return;
    }
    if (m_drag) {
        moveCardDrag(mapToScene(pos));
        event->accept();
        return;
    }
    if (m_press && (event->buttons() & Qt::LeftButton)) {
        if (!m_press->moved
            && (pos - m_press->viewportPos).manhattanLength() >= QApplication::startDragDistance())
            m_press->moved = true;
        // A drag starts only from the card body, past the threshold, on an unlocked chart. After
        // startCardDrag sets m_drag, later moves take the branch above.
        if (m_press->moved && m_press->hit.part == HitPart::Body && !m_locked) {
            startCardDrag();
            moveCardDrag(mapToScene(pos));
        }
        event->accept();
        return;
    }
    // Hover: the card under the pointer shows its add-child button; its fold button lights up.
    const Hit hit = hitAt(pos);
    setHovered(hit.id, hit.part == HitPart::Fold);
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (hit.part == HitPart::Fold || hit.part == HitPart::GroupPill
        || hit.part == HitPart::AddButton)
        shape = Qt::PointingHandCursor;
    else if (hit.part == HitPart::Body)
        shape = m_locked ? Qt::PointingHandCursor : Qt::OpenHandCursor;
    viewport()->setCursor(shape);
    event->accept();
}

void ChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    // The press is cleared here whichever branch runs below.
    const std::optional<Press> press = std::exchange(m_press, std::nullopt);
    if (m_panning) {
        m_panning = false;
        viewport()->setCursor(Qt::ArrowCursor);
        // A click on empty space clears the selection; a pan that moved keeps it.
        if (press && !press->moved)
            m_store.selectNode(std::nullopt);
        event->accept();
        return;
    }
    if (m_drag) {
        finishCardDrag(true);
        event->accept();
        return;
    }
    // A press that moved without starting a drag (a locked chart, a fold or a pill) does nothing
    // on release.
    if (!press || press->hit.node < 0 || press->moved) {
        event->accept();
        return;
    }
    const QString id = press->hit.id;
    switch (press->hit.part) {
    case HitPart::Fold:
        m_store.toggleCollapse(id);
        break;
    case HitPart::GroupPill:
        // Clicking the active pill again removes the filter; clicking any other pill switches to
        // it.
        if (m_teamTagFilter == press->hit.pill)
            m_store.setTeamTagFilter(std::nullopt);
        else
            m_store.setTeamTagFilter(press->hit.pill);
        break;
    case HitPart::AddButton: {
        const int node = m_model.nodeOf(id);
        if (node < 0)
            break;
        const render::CardData card
            = render::cardDataFromNode(m_model.graph(), m_model.graph().nodes[size_t(node)]);
        const QRectF button = render::addButtonRect(card, m_model.direction());
        // The anchor is the top centre of the add button, turned into window coordinates for the
        // caller's popup.
        const QPoint top = mapFromScene(m_model.scene().position[size_t(node)]
                                        + QPointF(button.center().x(), button.top()));
        Q_EMIT addChildRequested(id, toWindow(top));
        break;
    }
    case HitPart::Body:
        m_store.selectNode(id);
        break;
    case HitPart::None:
        break;
    }
    event->accept();
}

void ChartView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const Hit hit = hitAt(pos);
    // A double-click on empty space zooms in twice around the pointer; one on a card's body asks
    // to edit it.
    if (hit.node < 0)
        setZoom(zoom() * 2, QPointF(pos));
    else if (hit.part == HitPart::Body)
        Q_EMIT editRequested(hit.id, toWindow(pos));
    event->accept();
}

void ChartView::contextMenuEvent(QContextMenuEvent *event)
{
    const Hit hit = hitAt(event->pos());
    if (hit.node < 0) {
        // The event is ignored on empty space so it can reach a parent.
        event->ignore();
        return;
    }
    m_store.selectNode(hit.id);
    Q_EMIT contextMenuRequested(hit.id, toWindow(event->pos()));
    event->accept();
}

void ChartView::leaveEvent(QEvent *event)
{
    QGraphicsView::leaveEvent(event);
    // During a drag the hover is kept, because the pointer may leave while a card is held.
    if (!m_drag)
        setHovered(QString(), false);
}

void ChartView::wheelEvent(QWheelEvent *event)
{
    m_camera->stop();
    const QPoint delta = event->angleDelta();
    // Purely horizontal wheel motion is ignored and left to others.
    if (delta.y() == 0) {
        event->ignore();
        return;
    }
    // Example: one standard notch of 120 gives 1.0015^120, about 1.197, close to the buttons' 1.2
    // step.
    setZoom(zoom() * std::pow(1.0015, delta.y()), event->position());
    event->accept();
}

bool ChartView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            m_camera->stop();
            // The gesture value is a relative change: 0.1 zooms in by a factor of 1.1.
            setZoom(zoom() * (1 + gesture->value()), gesture->position());
            return true;
        }
    }
    return QGraphicsView::viewportEvent(event);
}

QPoint ChartView::toWindow(const QPoint &viewportPos) const
{
    return viewport()->mapTo(window(), viewportPos);
}

// --- moving a card by dragging it onto another ----------------------------------------------

void ChartView::startCardDrag()
{
    // Needs m_press, which mouseMoveEvent has checked before calling here.
    const QString id = m_press->hit.id;
    setHovered(QString(), false); // no add-child button on a card in flight
    // Nothing glides during a drag: cards on their way land where the layout puts them, which
    // is where the drop targets are looked for.
    stopGlide();
    const int node = m_model.nodeOf(id);
    if (node < 0)
        return;
    const OrgGraph &graph = m_model.graph();
    const render::CardData card = render::cardDataFromNode(graph, graph.nodes[size_t(node)]);
    Drag drag;
    drag.id = id;
    drag.node = node;
    drag.startPos = m_model.layoutPos(node);
    // Never candidates: the card itself, its parent and everything below it.
    drag.excluded.assign(size_t(m_model.size()), 0);
    drag.excluded[size_t(node)] = 1;
    if (const int parent = m_model.scene().parent[size_t(node)]; parent >= 0)
        drag.excluded[size_t(parent)] = 1;
    for (const QString &d : collectDescendantIds(m_store.members(), id))
        if (const int below = m_model.nodeOf(d); below >= 0)
            drag.excluded[size_t(below)] = 1;
    // The ghost marks the card's laid-out place. The held copy follows the pointer at half
    // opacity, above everything at z 1000, with its shadow.
    drag.ghost = new ChartGhostItem(card.isDepartment());
    drag.ghost->setPos(drag.startPos);
    m_graphicsScene->addItem(drag.ghost);
    render::CardState state = render::chartCardState(m_model.scene(), node, card, marks());
    state.addButtonOpacity = 0;
    drag.held = new ChartHeldCardItem(card, state, *m_palette);
    drag.held->setPos(m_model.scene().position[size_t(node)]);
    drag.held->setOpacity(0.5);
    drag.held->setZValue(1000);
    auto *shadow = new QGraphicsDropShadowEffect;
    shadow->setOffset(0, 20);
    shadow->setBlurRadius(25);
    shadow->setColor(QColor(0, 0, 0, 46));
    drag.held->setGraphicsEffect(shadow);
    m_graphicsScene->addItem(drag.held);
    // A loose card is drawn at its free position instead of its laid-out one.
    m_model.scene().setLoose(node, true);
    m_drag = std::move(drag);
    // The override cursor holds through the whole drag; finishCardDrag restores it.
    QApplication::setOverrideCursor(Qt::ClosedHandCursor);
    viewport()->update();
}

void ChartView::moveCardDrag(const QPointF &scenePos)
{
    if (!m_drag)
        return;
    render::ChartScene &scene = m_model.scene();
    const int node = m_drag->node;
    // The old card and connector areas, including the parent's, are taken before moving, so both
    // the old and the new areas are repainted.
    const QRectF before = scene.connectorRect(node) | scene.cardRect(node);
    const int parent = scene.parent[size_t(node)];
    const QRectF parentBefore = parent >= 0 ? scene.connectorRect(parent) : QRectF();
    // Example: a card pressed at (300, 100) with the pointer then 40 right and 10 down in chart
    // units is drawn at (340, 110).
    scene.position[size_t(node)] = m_press->itemPos + (scenePos - m_press->scenePos);
    m_drag->held->setPos(scene.position[size_t(node)]);
    updateChartRect(before | parentBefore | scene.connectorRect(node)
                    | (parent >= 0 ? scene.connectorRect(parent) : QRectF()));
    const int target
        = findMoveTarget(m_model.boxes(), m_drag->excluded, scene.position[size_t(node)]);
    const QString targetId = m_model.idOf(target);
    // Only a change of target repaints, the old target and the new one.
    if (targetId != m_dropTargetId) {
        const QString previous = std::exchange(m_dropTargetId, targetId);
        updateCard(previous);
        updateCard(targetId);
    }
}

void ChartView::finishCardDrag(bool drop)
{
    // Requires a drag in flight. It is moved out and cleared first, so everything below, the
    // relayout included, runs with no drag active.
    Drag drag = std::move(*m_drag);
    m_drag.reset();
    QApplication::restoreOverrideCursor();
    delete drag.ghost;
    delete drag.held;
    const QString targetId = std::exchange(m_dropTargetId, QString());
    updateCard(targetId);
    const QString id = drag.id;
    // The name is read before the move, while the node index still points at the same member; an
    // empty id means the node is gone.
    const QString name = m_model.idOf(drag.node).isEmpty()
                             ? QString()
                             : m_model.graph().nodes[size_t(drag.node)].data.member->name();
    // A stamp that is unchanged after the relayout means no new layout came, so the card must
    // glide back on its own.
    const quint32 layoutBefore = m_model.stamp();
    if (drop && !targetId.isEmpty()) {
        const quint64 before = m_store.revision();
        m_store.moveMember(id, targetId);
        // An unchanged revision means the store did not move the member, so no notice is shown.
        if (m_store.revision() != before)
            showMoveNotice(name);
    }
    if (m_layoutPending)
        relayout();
    // A new layout glides the card from where it was dropped; without one it glides back to
    // its place.
    if (m_model.stamp() == layoutBefore) {
        render::ChartScene &scene = m_model.scene();
        const int node = drag.node;
        const QPointF from = scene.position[size_t(node)];
        const QPointF to = m_model.layoutPos(node);
        scene.setLoose(node, false);
        if (from != to) {
            glideCards({{node, from, to}});
            // glideCards returns early when the view is hidden and leaves m_gliding empty; the
            // card is then put straight in its place.
            if (m_gliding.empty())
                scene.position[size_t(node)] = to;
        }
    }
    viewport()->update();
}

void ChartView::showMoveNotice(const QString &name)
{
    m_notice->showText(name + viewtexts::MovedSuffix, kNoticeMs);
    // The notice's text, and therefore its size, changed, so it is centred again.
    positionOverlays();
}

// --- pool members dropped on the chart ------------------------------------------------------

void ChartView::setPoolTarget(const QString &id)
{
    // Repaints only on a change: the old target loses its highlight and the new one gains it.
    if (id == m_poolTargetId)
        return;
    const QString before = std::exchange(m_poolTargetId, id);
    updateCard(before);
    updateCard(id);
}

void ChartView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only pool drags are accepted; any other drag passes through.
    if (!event->mimeData()->hasFormat(kPoolMime)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ChartView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasFormat(kPoolMime)) {
        event->ignore();
        return;
    }
    // The highlight follows the nearest card at any distance, because the drop will go under that
    // card.
    const int nearest = findNearestCard(m_model.boxes(), mapToScene(event->position().toPoint()));
    setPoolTarget(m_model.idOf(nearest));
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ChartView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setPoolTarget(QString());
    event->accept();
}

void ChartView::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(kPoolMime)) {
        event->ignore();
        return;
    }
    // The member id is read before the highlight is cleared and the store is changed.
    const QString poolId = QString::fromUtf8(event->mimeData()->data(kPoolMime));
    const int nearest = findNearestCard(m_model.boxes(), mapToScene(event->position().toPoint()));
    setPoolTarget(QString());
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // With no cards on the chart, nearest is -1 and no parent is passed.
    m_store.placeFromPool(poolId, nearest >= 0 ? std::optional<QString>(m_model.idOf(nearest))
                                               : std::nullopt);
}

} // namespace tavelo
