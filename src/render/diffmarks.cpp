/*
 * Draws the cards and connectors of a version comparison. diffStatusColor maps each status to one
 * colour; paintDiffCard hands that colour to the card painter as the card's accent and reuses it
 * for the status pill, and paintDiffEdge uses it for the line's pen. Removed members are faded
 * through the painter's opacity and their connectors dashed, while unchanged members fall back to
 * the chart's plain card and connector.
 */
#include "diffmarks.h"
#include "connector.h"
#include "palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace tavelo::render {

QColor diffStatusColor(DiffStatus status)
{
    switch (status) {
    case DiffStatus::Added:
        return QColor(0x22, 0xc5, 0x5e);
    case DiffStatus::Removed:
        return QColor(0xef, 0x44, 0x44);
    case DiffStatus::Changed:
        return QColor(0xea, 0xb3, 0x08);
    case DiffStatus::Moved:
        return QColor(0x3b, 0x82, 0xf6);
    case DiffStatus::Same:
        break;
    }
    // Same breaks out of the switch to reach this shared fallback, and so does any value the
    // switch does not name.
    return QColor(0x94, 0xa3, 0xb8);
}

void paintDiffCard(QPainter &p, const CardData &card, DiffStatus status, const QString &statusLabel,
                   const Palette &palette, bool detail)
{
    const bool marked = status != DiffStatus::Same;
    // Only a marked card gets an accent; an unchanged one keeps CardState's defaults and so draws
    // like the chart's own card.
    CardState state;
    if (marked)
        state.accent = diffStatusColor(status);
    // Saved so the reduced opacity and the pill's hint, pen, brush and font are undone on both
    // return paths.
    p.save();
    if (status == DiffStatus::Removed)
        p.setOpacity(p.opacity() * 0.6);
    if (!detail) {
        paintCardSimplified(p, card, state, palette);
        p.restore();
        return;
    }
    paintCard(p, card, state, palette);
    if (marked && !statusLabel.isEmpty()) {
        // The status pill astride the top-right corner.
        static const QFont font = [] {
            QFont f;
            f.setPixelSize(10);
            f.setBold(true);
            return f;
        }();
        const qreal w = QFontMetricsF(font).horizontalAdvance(statusLabel) + 12;
        // The pill is the label's advance plus 6 px of padding on each side, ends 6 units in from
        // the card's right edge, and runs from y −9 to 9, so it is centred on y = 0.
        const QRectF pill(cardRect(card).right() - w - 6, -9, w, 18);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(state.accent);
        p.drawRoundedRect(pill, 9, 9);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, statusLabel);
    }
    p.restore();
}

void paintDiffEdge(QPainter &p, const QPainterPath &route, DiffStatus status)
{
    // Unchanged connectors go through paintConnector so they match the rest of the chart exactly.
    if (status == DiffStatus::Same) {
        paintConnector(p, route);
        return;
    }
    QPen pen(diffStatusColor(status), 2.0);
    if (status == DiffStatus::Removed)
        pen.setDashPattern({5.0 / 2.0, 3.0 / 2.0}); // in pen widths: 5 px dash, 3 px gap
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(route);
    p.restore();
}

} // namespace tavelo::render
