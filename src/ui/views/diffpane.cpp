/*
 * Builds a read-only diff chart from a member list and paints it with a pannable, zoomable view.
 * DiffChart::build lays the members out once, left to right with nothing folded, and keeps for
 * each graph node its drawn rectangle, card data and diff status, and for each edge the indices of
 * its two cards. DiffPane draws that chart under an offset and zoom: it culls cards and edges
 * outside the visible area and drops detail as the zoom shrinks. Dragging with the left button and
 * turning the wheel change the view and emit viewChanged, while setView applies a view without
 * emitting. Wheel, entering and zoomBy emit activated.
 */
#include "diffpane.h"
#include "core/i18n/catalog.h"
#include "core/views/orggraph.h"
#include "render/connector.h"
#include "render/diffmarks.h"
#include "render/palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace tavelo {

// Members missing from `statuses` count as Same, and the empty set passed to the layout folds
// nothing.
DiffChart DiffChart::build(const MemberList &members, const QHash<QString, DiffStatus> &statuses)
{
    DiffChart chart;
    const OrgGraph graph
        = buildOrgGraph(members, QSet<QString>(), LayoutDirection::LR, &render::cardHeights());
    chart.cards.reserve(graph.nodes.size());
    for (const OrgGraphNode &node : graph.nodes) {
        render::CardData data = render::cardDataFromNode(graph, node);
        // Nothing folds in a read-only pane: no fold button.
        data.hasChildren = false;
        const OrgMember &m = data.member;
        const QRectF estimate(node.position,
                              QSizeF(kWidth, m.isDepartment() ? kDepartmentHeight : kPersonHeight));
        // `bounds` starts null and grows by each card's estimated size from the constants, not by
        // the drawn rectangle.
        chart.bounds = chart.bounds.isNull() ? estimate : chart.bounds.united(estimate);
        const QRectF drawn = render::cardRect(data).translated(node.position);
        const DiffStatus status = statuses.value(m.id(), DiffStatus::Same);
        chart.cards.push_back({drawn, std::move(data), status});
    }
    chart.edges.reserve(graph.edges.size());
    // Cards are pushed one per node in node order, so an edge's node indices address its cards
    // directly.
    for (const OrgGraphEdge &edge : graph.edges)
        chart.edges.push_back({edge.sourceNode, edge.targetNode});
    return chart;
}

DiffPane::DiffPane(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setCursor(Qt::OpenHandCursor);
    // paintEvent fills its whole update rectangle with the background, so Qt need not clear it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void DiffPane::setChart(DiffChart chart)
{
    m_chart = std::move(chart);
    update();
}

void DiffPane::setView(const QPointF &offset, double zoom)
{
    m_offset = offset;
    m_zoom = zoom;
    update();
}

void DiffPane::zoomAt(const QPointF &pos, double factor)
{
    // The zoom is clamped first; the offset then keeps the chart point under `pos` in place: at
    // offset (0,0), zoom 1, pos (100,50) and factor 2, the point (100,50) gets offset (−100,−50)
    // and still lands at (100,50).
    const double zoom = qBound(kMinZoom, m_zoom * factor, kMaxZoom);
    // The chart point under `pos` stays under it.
    const QPointF chartPoint = (pos - m_offset) / m_zoom;
    m_offset = pos - chartPoint * zoom;
    m_zoom = zoom;
    update();
    Q_EMIT viewChanged(m_offset, m_zoom);
}

void DiffPane::zoomBy(double factor)
{
    Q_EMIT activated();
    zoomAt(QPointF(width() / 2.0, height() / 2.0), factor);
}

void DiffPane::paintEvent(QPaintEvent *event)
{
    const Palette &pal = Palette::current();
    QPainter p(this);
    p.fillRect(event->rect(), pal.background);

    // The chart's dot grid, 20 chart units apart, scaled with the view.
    const double gap = 20 * m_zoom;
    // The grid is skipped once dots would be under 6 pixels apart, that is below zoom 0.3.
    if (gap >= 6) {
        const QColor dot = pal.isDark ? QColor(0x3f, 0x3f, 0x46) : QColor(0xd4, 0xd4, 0xd8);
        // fmod gives where the first dot falls inside the widget; dots are drawn with radius half
        // of max(1.6, 2 × zoom).
        const double startX = std::fmod(m_offset.x(), gap);
        const double startY = std::fmod(m_offset.y(), gap);
        const double r = qMax(1.6, 2 * m_zoom);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.setRenderHint(QPainter::Antialiasing);
        for (double x = startX; x < width(); x += gap)
            for (double y = startY; y < height(); y += gap)
                p.drawEllipse(QPointF(x, y), r * 0.5, r * 0.5);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
    }

    p.translate(m_offset);
    p.scale(m_zoom, m_zoom);
    const QRectF visible = QRectF(event->rect()).translated(-m_offset);
    // The update rectangle in chart units; the 400-unit margin keeps edges whose ends lie just
    // outside the view.
    const QRectF shown(visible.topLeft() / m_zoom, visible.size() / m_zoom);
    const QRectF margin = shown.adjusted(-400, -400, 400, 400);
    // Far out, curves and card contents are smaller than a pixel: straight legs and flat
    // patches in the status colours draw many times faster and look the same.
    const bool detail = m_zoom >= 0.3;
    // Cards become flat specks once a card is under 12 pixels wide, below a zoom of about 0.055.
    const bool specks = m_zoom * DiffChart::kWidth < 12;
    if (!detail)
        p.setRenderHint(QPainter::Antialiasing, false);
    for (const DiffChart::Edge &edge : m_chart.edges) {
        const auto &a = m_chart.cards[size_t(edge.from)];
        const auto &b = m_chart.cards[size_t(edge.to)];
        const QPointF from = a.rect.topLeft() + render::outgoingAnchor(a.data, LayoutDirection::LR);
        const QPointF to = b.rect.topLeft() + render::incomingAnchor(b.data, LayoutDirection::LR);
        // An edge is skipped only when neither end lies in the margin and its bounding box misses
        // the shown area.
        if (!margin.contains(from) && !margin.contains(to)
            && !shown.intersects(QRectF(from, to).normalized()))
            continue;
        if (!detail) {
            // Far out the curve becomes three straight legs meeting at the midpoint x; width 0
            // gives a one-pixel cosmetic pen.
            const qreal m = (from.x() + to.x()) / 2;
            const QPointF legs[4] = {from, QPointF(m, from.y()), QPointF(m, to.y()), to};
            p.setPen(QPen(b.status == DiffStatus::Same ? QColor(0xcb, 0xd5, 0xe1)
                                                       : render::diffStatusColor(b.status),
                          0));
            p.drawPolyline(legs, 4);
            continue;
        }
        render::paintDiffEdge(p, render::connectorPath(from, to, LayoutDirection::LR), b.status);
    }
    // The status names, looked up once per paint rather than once per card.
    QString labels[5];
    for (DiffStatus s :
         {DiffStatus::Added, DiffStatus::Removed, DiffStatus::Changed, DiffStatus::Moved})
        labels[int(s)]
            = Catalog::instance().text(QStringLiteral("diffViewer.status.") + diffStatusName(s));
    for (const DiffChart::Card &card : m_chart.cards) {
        // The status pill reaches 9 units above the card.
        if (!card.rect.adjusted(-2, -10, 2, 2).intersects(shown))
            continue;
        if (specks) {
            const bool dept = card.data.isDepartment();
            QColor colour = card.status != DiffStatus::Same ? render::diffStatusColor(card.status)
                            : dept                          ? pal.deptBorder
                                                            : pal.border;
            if (card.status == DiffStatus::Removed)
                colour.setAlphaF(0.6);
            p.fillRect(card.rect, colour);
            continue;
        }
        p.save();
        // paintDiffCard draws at the origin, so the painter is moved to the card's corner.
        p.translate(card.rect.topLeft());
        render::paintDiffCard(p, card.data, card.status, labels[int(card.status)], pal, detail);
        p.restore();
    }
}

void DiffPane::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
}

void DiffPane::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // The offset moves by the pointer's travel in widget pixels since the last move.
    m_offset += event->position() - m_dragFrom;
    m_dragFrom = event->position();
    update();
    Q_EMIT viewChanged(m_offset, m_zoom);
}

void DiffPane::mouseReleaseEvent(QMouseEvent *)
{
    // Releasing any button ends the pan.
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
}

void DiffPane::wheelEvent(QWheelEvent *event)
{
    Q_EMIT activated();
    // 120 units make one notch and each notch scales by 1.2, so two notches give 1.44; a purely
    // horizontal scroll gives zero steps and no zoom.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0)
        zoomAt(event->position(), std::pow(1.2, steps));
    event->accept();
}

void DiffPane::enterEvent(QEnterEvent *event)
{
    Q_EMIT activated();
    QWidget::enterEvent(event);
}

} // namespace tavelo
