#pragma once

#include "core/views/orggraph.h"

#include <QRectF>
#include <QString>

class QPainter;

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

} // namespace render
} // namespace tavelo
