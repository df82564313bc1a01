// The canvas's camera: zoom, pan, fit and centring glides, and the glides of cards to their new
// places after a change.

#include "chartoverlays.h"
#include "chartview.h"

#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

namespace tavelo {

qreal ChartView::zoom() const
{
    // Every transform this view sets is a uniform scale, so m11 alone gives the zoom.
    return transform().m11();
}

qreal ChartView::minZoom() const
{
    // Zooming out stops at 0.1, or where the whole chart fits when it needs less.
    const QSizeF area = viewport()->size();
    const QRectF chart = m_model.bounds();
    if (chart.isEmpty() || area.isEmpty())
        return kMinZoom;
    // The fit zoom is the smaller of the two axis ratios. Example: an 800 x 600 viewport and a
    // 4000 x 1000 chart give min(0.2, 0.6) divided by the padding factor.
    const qreal whole = std::min(area.width() / (chart.width() * kFitPadding),
                                 area.height() / (chart.height() * kFitPadding));
    // The fit zoom only lowers the limit below kMinZoom, never below kLeastZoom, and never raises
    // it.
    return std::clamp(whole, kLeastZoom, kMinZoom);
}

void ChartView::setZoom(qreal zoom, std::optional<QPointF> viewportPoint)
{
    zoom = std::clamp(zoom, minZoom(), kMaxZoom);
    const QPointF anchorView
        = viewportPoint ? *viewportPoint : QPointF(viewport()->rect().center());
    // The anchor's chart point is taken before rescaling, while the old transform still maps it.
    const QPointF anchorScene = mapToScene(anchorView.toPoint());
    setTransform(QTransform::fromScale(zoom, zoom));
    // Keep the chart point under the anchor where it was.
    const QPointF centreOffset = (QPointF(viewport()->rect().center()) - anchorView) / zoom;
    centerOn(anchorScene + centreOffset);
    updateControls();
    Q_EMIT zoomChanged(zoom);
}

void ChartView::zoomIn()
{
    // A running glide would overwrite the zoom on its next frame, so it is stopped first.
    m_camera->stop();
    setZoom(zoom() * 1.2);
}

void ChartView::zoomOut()
{
    m_camera->stop();
    setZoom(zoom() / 1.2);
}

void ChartView::fitView(qreal padding, qreal maxZoom)
{
    const QRectF bounds = m_model.bounds();
    if (bounds.isEmpty())
        return;
    m_camera->stop();
    const QSizeF area = viewport()->size();
    if (area.isEmpty())
        return;
    // Both sides must fit with padding and the zoom may not pass maxZoom; the result is then kept
    // within the normal zoom range.
    const qreal z = std::clamp(std::min({area.width() / (bounds.width() * padding),
                                         area.height() / (bounds.height() * padding), maxZoom}),
                               std::min(minZoom(), kMinZoom), kMaxZoom);
    setTransform(QTransform::fromScale(z, z));
    centerOn(bounds.center());
    // showEvent reads this flag and schedules a fit only until the first one has happened.
    m_hasFitted = true;
    updateControls();
    Q_EMIT zoomChanged(z);
}

void ChartView::scheduleFit()
{
    // An empty chart has nothing to fit. The timer defers the fit so that several requests in a
    // row end in one fit.
    if (m_model.size() == 0)
        return;
    m_fitTimer->start();
}

void ChartView::animateTo(QPointF chartPoint, qreal targetZoom, int ms)
{
    m_camera->stop();
    // Connections left from the previous glide are removed first; otherwise old lambdas would keep
    // driving the transform towards their own targets.
    m_camera->disconnect(this);
    targetZoom = std::clamp(targetZoom, minZoom(), kMaxZoom);
    const QPointF fromCentre = mapToScene(viewport()->rect().center());
    const qreal fromZoom = zoom();
    m_camera->setDuration(ms);
    m_camera->setStartValue(0.0);
    m_camera->setEndValue(1.0);
    m_camera->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_camera, &QVariantAnimation::valueChanged, this,
            [this, fromCentre, fromZoom, chartPoint, targetZoom](const QVariant &v) {
                const qreal t = v.toReal();
                // Zoom moves geometrically so the glide feels even at every scale.
                const qreal z = fromZoom * std::pow(targetZoom / fromZoom, t);
                setTransform(QTransform::fromScale(z, z));
                // The centre moves linearly in chart units while the zoom follows the geometric
                // curve above.
                centerOn(fromCentre + (chartPoint - fromCentre) * t);
                updateControls();
            });
    // zoomChanged is sent once at the end rather than on every frame.
    connect(m_camera, &QVariantAnimation::finished, this, [this] { Q_EMIT zoomChanged(zoom()); });
    m_camera->start();
}

void ChartView::centerOnMember(const QString &memberId)
{
    // A pending layout is applied first so layoutPos gives the card's current place; during a drag
    // the layout is left alone.
    if (m_layoutPending && !m_drag)
        relayout();
    const int node = m_model.nodeOf(memberId);
    if (node >= 0)
        animateTo(m_model.layoutPos(node) + QPointF(100, 40), kCentreZoom, kCentreMs);
    // The member is selected even when it has no card on the chart and no glide runs.
    m_store.selectNode(memberId);
}

QPointF ChartView::mapWindowToChart(const QPoint &windowPos) const
{
    return mapToScene(viewport()->mapFrom(window(), windowPos));
}

void ChartView::setLocked(bool locked)
{
    m_locked = locked;
    updateControls();
}

void ChartView::updateControls()
{
    m_controls->updateStates();
    m_minimap->update();
}

void ChartView::glideCards(std::vector<ChartModel::Move> moves)
{
    // A freshly laid-out scene has every card in its place: the moving ones start where they
    // were drawn, and glide (few) or stay (many: the model listed none).
    if (moves.empty() || !isVisible())
        return;
    render::ChartScene &scene = m_model.scene();
    for (const ChartModel::Move &g : moves) {
        // Each moving card is put back where it was drawn and marked loose, so the glide can carry
        // it from there to its new place.
        scene.position[size_t(g.node)] = g.from;
        scene.setLoose(g.node, true);
    }
    // The list is kept so stopGlide can put every card at its destination.
    m_gliding = std::move(moves);
    m_glide->start();
}

// Ends a glide at once with every card at its destination. A card being dragged stays loose
// because it still follows the pointer.
void ChartView::stopGlide()
{
    m_glide->stop();
    render::ChartScene &scene = m_model.scene();
    for (const ChartModel::Move &g : m_gliding) {
        scene.position[size_t(g.node)] = g.to;
        if (!m_drag || g.node != m_drag->node)
            scene.setLoose(g.node, false);
    }
    m_gliding.clear();
    m_minimap->invalidate();
    viewport()->update();
}

void ChartView::positionOverlays()
{
    const int margin = 12;
    // The controls sit at the bottom left and the minimap at the bottom right. The notice is
    // centred 24 px above the bottom, and it is raised last so it lies above both.
    m_controls->move(margin, height() - m_controls->height() - margin);
    m_minimap->move(width() - m_minimap->width() - margin, height() - m_minimap->height() - margin);
    m_notice->adjustSize();
    m_notice->move((width() - m_notice->width()) / 2, height() - m_notice->height() - 24);
    m_controls->raise();
    m_minimap->raise();
    m_notice->raise();
}

void ChartView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // The overlays are child widgets with fixed positions, so they are placed again after every
    // resize.
    positionOverlays();
}

void ChartView::showEvent(QShowEvent *event)
{
    QGraphicsView::showEvent(event);
    positionOverlays();
    // A layout deferred while hidden is applied on show, followed by a first fit if none has
    // happened yet.
    if (m_layoutPending && !m_drag)
        relayout();
    if (!m_hasFitted && m_model.size() > 0)
        scheduleFit();
}

void ChartView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // Each scroll, including a pan, moves the visible region that the minimap outlines.
    m_minimap->update();
}

QPoint ChartView::viewportPointOf(const QString &memberId, QPointF offsetInCard) const
{
    const int node = m_model.nodeOf(memberId);
    if (node < 0)
        return QPoint(-1, -1);
    // The card's drawn position is used, which may differ from its laid-out place during a glide
    // or drag.
    return mapFromScene(m_model.scene().position[size_t(node)] + offsetInCard);
}

} // namespace tavelo
