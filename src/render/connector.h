#pragma once

#include "core/views/orggraph.h"

#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace tavelo::render {

// The connector from a parent's outgoing point to a child's incoming point: an orthogonal line
// whose corners are softened by quadratic curves reaching 10 units along each leg. All
// children of one parent share one trunk half-way between parent and children.
QPainterPath connectorPath(QPointF source, QPointF target, LayoutDirection direction);
// Strokes a connector (#cbd5e1, width 1.5, in both themes).
void paintConnector(QPainter &painter, const QPainterPath &path);

} // namespace tavelo::render
