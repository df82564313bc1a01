#pragma once

#include "cardpainter.h"
#include "core/document/memberdiff.h"

#include <QColor>
#include <QPainterPath>
#include <QString>

class QPainter;

namespace tavelo {

struct Palette;

namespace render {

// The colour of a comparison status (grey for an unchanged member).
QColor diffStatusColor(DiffStatus status);

// A member card of a version comparison: the chart's own card, tinted and ringed in the
// status colour with `statusLabel` on a pill astride its top-right corner; removed members
// faded. An unchanged member is a plain card. `detail` false draws the simplified card.
void paintDiffCard(QPainter &painter, const CardData &card, DiffStatus status,
                   const QString &statusLabel, const Palette &palette, bool detail = true);

// A connector (see connectorPath) in the status of its child: the chart's own line for an
// unchanged child, otherwise 2 units wide in the status colour, dashed when removed.
void paintDiffEdge(QPainter &painter, const QPainterPath &route, DiffStatus status);

} // namespace render
} // namespace tavelo
