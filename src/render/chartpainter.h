#pragma once

#include "core/views/orggraph.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <array>
#include <vector>

class QPainter;
class QPen;

namespace tavelo {

struct Palette;

namespace render {

// The store values every card of a chart is drawn with.
struct ChartDecor
{
    QString selectedId;
    QString skillFilter;
    QString teamTagFilter;
    LayoutDirection direction = LayoutDirection::LR;
    bool showDottedLines = true; // graph.dottedEdges as dashed lines
};

// Dots every 20 chart units, one unit across, in the border colour, over `area` (chart
// coordinates; the painter maps chart units to its device).
void paintDotGrid(QPainter &painter, const QRectF &area, const Palette &palette);

// The rectangle holding every card and connector of a graph (empty for an empty graph).
QRectF chartBounds(const OrgGraph &graph);

// Connectors, then cards, of a whole graph, in chart coordinates: what the canvas shows, for
// drawing without a window (image and PDF export).
void paintChart(QPainter &painter, const OrgGraph &graph, const ChartDecor &decor,
                const Palette &palette);

// Far out, where a card covers a few pixels or less, the chart is drawn as flat patches and
// straight lines.

// The flat colour a card is drawn in from far out.
QColor speckColor(bool isDepartment, const Palette &palette);
// The connector reduced to its three straight legs (source, two corners, target): what is
// drawn once its curves are smaller than a pixel.
std::array<QPointF, 4> connectorLegs(QPointF source, QPointF target, LayoutDirection direction);
// The pen of connectors drawn as legs: one device pixel wide.
QPen legsPen();

// A whole chart as seen from far out: every card's rectangle and every connector's legs, in
// chart units.
struct ChartSpecks
{
    std::vector<QRectF> departments;
    std::vector<QRectF> others;
    // Four points a connector, as connectorLegs gives them.
    std::vector<QPointF> connectorLegs;

    void addConnector(QPointF source, QPointF target, LayoutDirection direction);
};

// Draws far-out specks in one batch per colour, connectors below cards: a chart of 100,000
// cards costs a handful of painter calls instead of one per card.
void paintChartSpecks(QPainter &painter, const ChartSpecks &specks, const Palette &palette);

} // namespace render
} // namespace tavelo
