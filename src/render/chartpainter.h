#pragma once

#include "cardpainter.h"
#include "chartscene.h"
#include "core/views/orggraph.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QTransform>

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
// drawing without a window (image and PDF export). The selected card shows its add-child
// button. Drawn small, cards lose detail as on the canvas (see ChartDetail); with a clip set
// on the painter only what lies within it is drawn.
void paintChart(QPainter &painter, const OrgGraph &graph, const ChartDecor &decor,
                const Palette &palette);

// How much of a card is drawn: everything; its shape and colours without text (names cannot
// be read); a flat patch (a few pixels or less).
enum class ChartDetail { Full, Simplified, Specks };
inline constexpr qreal kDetailZoom = 0.4;
inline constexpr qreal kSpeckZoom = 0.05;
// The detail for drawing with `toDevice` (chart units to device pixels).
ChartDetail chartDetailFor(const QTransform &toDevice);

// The marks of one frame of a chart, by node index (-1 for none).
struct ChartMarks
{
    int selected = -1;
    int hovered = -1;
    bool foldHovered = false; // the hovered card's fold button
    int dropTarget = -1;
    int poolTarget = -1;
    // The card the user holds: it is drawn by its own item, not here.
    int held = -1;
    QString skillFilter;
    QString teamTagFilter;
    // Whether add-child buttons show on the selected and hovered cards (a window's control;
    // a picture of the chart leaves them out).
    bool addButtons = true;
    // Dotted-line reporting: dashed lines between members and their secondary managers; those
    // of the selected and the hovered member stand out.
    bool showDottedLines = true;
};

// The state card `node` is drawn in.
CardState chartCardState(const ChartScene &scene, int node, const CardData &card,
                         const ChartMarks &marks);

// Draws the part `area` (chart units) of a chart at `detail`: connectors below cards, cards
// moved away from their laid-out place (glides, drags) above the others. Only what the index
// finds within `area` is looked at, so the cost follows what is visible.
void paintChartScene(QPainter &painter, const ChartScene &scene, const ChartMarks &marks,
                     const Palette &palette, const QRectF &area, ChartDetail detail);
// The same with the detail taken from the painter's transform.
void paintChartScene(QPainter &painter, const ChartScene &scene, const ChartMarks &marks,
                     const Palette &palette, const QRectF &area);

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
