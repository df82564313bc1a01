#pragma once

#include "core/views/orggraph.h"

#include <QLineF>
#include <QPainterPath>
#include <QPen>
#include <QPointF>

#include <vector>

class QPainter;

namespace tavelo::render {

// The connector from a parent's outgoing point to a child's incoming point: an orthogonal line
// whose corners are softened by quadratic curves reaching 10 units along each leg. All
// children of one parent share one trunk half-way between parent and children.
QPainterPath connectorPath(QPointF source, QPointF target, LayoutDirection direction);
// Strokes a connector (#cbd5e1, width 1.5, in both themes).
void paintConnector(QPainter &painter, const QPainterPath &path);
// The straight connectors of the layout's compact blocks (OrgGraph::sideLines) as one path.
QPainterPath sideLinesPath(const std::vector<QLineF> &lines);
QPen connectorPen();
// Dotted-line reporting: a dashed straight line between the two cards' centres, drawn under the
// cards; `highlighted` for the lines of the selected or hovered member.
QPen dottedLinePen(bool highlighted);
QPainterPath dottedLinesPath(const OrgGraph &graph, const std::vector<qreal> &cardHeights,
                             const QString &onlyOf = QString());

} // namespace tavelo::render
