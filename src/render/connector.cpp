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
        if (std::abs(t.x() - s.x()) < 2) {
            path.lineTo(t);
            return path;
        }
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
    path.lineTo(m - bend, s.y());
    path.quadTo(QPointF(m, s.y()), QPointF(m, s.y() + bend * dir));
    path.lineTo(m, t.y() - bend * dir);
    path.quadTo(QPointF(m, t.y()), QPointF(m + bend, t.y()));
    path.lineTo(t);
    return path;
}

void paintConnector(QPainter &painter, const QPainterPath &path)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(kConnectorColor, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

} // namespace tavelo::render
