#pragma once

#include "core/document/memberdiff.h"
#include "core/document/orgmember.h"

#include <QColor>
#include <QHash>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace tavelo {

struct Palette;

// Draws the cards and connectors of the diff view: a member card in its diff status (tint,
// ring and status pill; removed cards faded), and the curve from a parent to a child in the
// child's status. Kept apart from the panes so the chart's own card drawing can take its place.
class DiffCardPainter
{
public:
    static constexpr double kWidth = 220;
    static constexpr double kDepartmentHeight = 56;
    static constexpr double kPersonHeight = 72;

    static QColor statusColor(DiffStatus status);
    static double cardHeight(const OrgMember &member);

    // `detail` false draws a plain block (for far-out zoom levels).
    void paintCard(QPainter &p, const QRectF &rect, const OrgMember &member, DiffStatus status,
                   const Palette &palette, bool detail = true);
    void paintEdge(QPainter &p, const QPointF &from, const QPointF &to, DiffStatus status,
                   const Palette &palette);

private:
    const QPixmap &icon(const QString &name, const QColor &color, int size, qreal dpr);

    QHash<QString, QPixmap> m_icons;
};

} // namespace tavelo
