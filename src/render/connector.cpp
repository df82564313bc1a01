/*
 * Builds the painter paths and pens for the chart's lines: elbow connectors from parent to child,
 * straight side lines of compact blocks, and dashed dotted-line reporting between card centres.
 * Path builders only return geometry. `paintConnector` strokes a path with the connector pen
 * inside save/restore, so the painter's own pen, brush and hints come back unchanged.
 */
#include "connector.h"

#include <QPainter>

#include <cmath>

namespace tavelo::render {

namespace {
constexpr qreal kBend = 10;
const QColor kConnectorColor(0xcb, 0xd5, 0xe1);
} // namespace

QPainterPath connectorPath(QPointF s, QPointF t, LayoutDirection direction)
{
    QPainterPath path(s);
    if (direction == LayoutDirection::TB) {
        // Ends less than two units apart across the trunk get a straight line, since no bend would
        // be visible.
        if (std::abs(t.x() - s.x()) < 2) {
            path.lineTo(t);
            return path;
        }
        // The trunk runs half-way between the two ends. Example: s = (100, 0), t = (112, 80) gives
        // m = 40 and bend = min(10, 6) = 6. The line runs down to (100, 34), curves to (106, 40),
        // curves to (112, 46), then runs down to t.
        const qreal m = (s.y() + t.y()) / 2;
        const qreal dir = t.x() > s.x() ? 1 : -1;
        // Two ends closer than two bends: smaller bends, or the corners would overlap in a hook.
        const qreal bend = std::min(kBend, std::abs(t.x() - s.x()) / 2);
        path.lineTo(s.x(), m - bend);
        path.quadTo(QPointF(s.x(), m), QPointF(s.x() + bend * dir, m));
        path.lineTo(t.x() - bend * dir, m);
        path.quadTo(QPointF(t.x(), m), QPointF(t.x(), m + bend));
        path.lineTo(t);
        return path;
    }
    if (std::abs(t.y() - s.y()) < 2) {
        path.lineTo(t);
        return path;
    }
    const qreal m = (s.x() + t.x()) / 2;
    const qreal dir = t.y() > s.y() ? 1 : -1;
    const qreal bend = std::min(kBend, std::abs(t.y() - s.y()) / 2);
    // The same elbow turned on its side for left-to-right layouts: the trunk is vertical at the
    // mid x, and the bend shrinks with the vertical gap.
    path.lineTo(m - bend, s.y());
    path.quadTo(QPointF(m, s.y()), QPointF(m, s.y() + bend * dir));
    path.lineTo(m, t.y() - bend * dir);
    path.quadTo(QPointF(m, t.y()), QPointF(m + bend, t.y()));
    path.lineTo(t);
    return path;
}

QPainterPath sideLinesPath(const std::vector<QLineF> &lines)
{
    QPainterPath path;
    for (const QLineF &line : lines) {
        // Each line starts a new subpath, so separate lines are never joined to one another.
        path.moveTo(line.p1());
        path.lineTo(line.p2());
    }
    return path;
}

QPen connectorPen()
{
    return QPen(kConnectorColor, 1.5);
}

QPen dottedLinePen(bool highlighted)
{
    QPen pen(highlighted ? QColor(0x25, 0x63, 0xeb) : QColor(0x94, 0xa3, 0xb8),
             highlighted ? 2.0 : 1.5);
    pen.setStyle(Qt::DashLine);
    return pen;
}

QPainterPath dottedLinesPath(const OrgGraph &graph, const std::vector<qreal> &cardHeights,
                             const QString &onlyOf)
{
    QPainterPath path;
    auto centre = [&](int node) {
        // Centres come from the graph's laid-out positions and the given heights, indexed by node.
        return graph.nodes[size_t(node)].position
               + QPointF(kCardWidth / 2, cardHeights[size_t(node)] / 2);
    };
    // Converted once, outside the loop. An empty `onlyOf` keeps every dotted edge; otherwise only
    // edges whose source or target id equals it are kept.
    const QByteArray only = onlyOf.toUtf8();
    for (const OrgGraphEdge &edge : graph.dottedEdges) {
        if (!onlyOf.isEmpty() && graph.sourceId(edge) != only.toStdString()
            && graph.targetId(edge) != only.toStdString())
            continue;
        path.moveTo(centre(edge.sourceNode));
        path.lineTo(centre(edge.targetNode));
    }
    return path;
}

void paintConnector(QPainter &painter, const QPainterPath &path)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(connectorPen());
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

} // namespace tavelo::render
