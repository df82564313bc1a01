/*
 * Draws the diff view's member cards and parent-to-child curves with a QPainter, coloured by each
 * member's diff status. paintCard lays the status tint over the card's own fill and draws a
 * shadow, a ring, an icon, the elided name and title and a status pill; with `detail` false it
 * stops after filling the rounded shape. Icons come from the m_icons cache, so many cards of the
 * same kind share one rendered pixmap. paintEdge bends a cubic curve vertically between its two
 * points, and statusColor supplies the colour for cards, pills and edges alike.
 */
#include "diffcardpainter.h"
#include "core/i18n/catalog.h"
#include "render/icons.h"
#include "render/palette.h"

#include <QPainter>
#include <QPainterPath>

namespace tavelo {

// Each marked status has its own colour; Same, and any value the switch does not list, falls
// through to the neutral colour below.
QColor DiffCardPainter::statusColor(DiffStatus status)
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
    return QColor(0x94, 0xa3, 0xb8);
}

double DiffCardPainter::cardHeight(const OrgMember &member)
{
    return member.isDepartment() ? kDepartmentHeight : kPersonHeight;
}

// The key joins name, colour with alpha, size and device pixel ratio, so the same icon at another
// scale or colour gets its own entry; entries are never removed, so the cache grows with each
// distinct combination drawn.
const QPixmap &DiffCardPainter::icon(const QString &name, const QColor &color, int size,
                                     qreal dpr)
{
    // Cached: rendering an SVG per card would dominate the drawing of a large chart.
    const QString key = name + color.name(QColor::HexArgb) + QString::number(size)
                        + QLatin1Char('@') + QString::number(dpr);
    auto it = m_icons.find(key);
    if (it == m_icons.end())
        it = m_icons.insert(key, icons::pixmap(name, color, size, dpr));
    return *it;
}

void DiffCardPainter::paintCard(QPainter &p, const QRectF &rect, const OrgMember &member,
                                DiffStatus status, const Palette &pal, bool detail)
{
    const bool dept = member.isDepartment();
    const QColor color = statusColor(status);
    // Every status except Same gets the tint, the coloured ring and the pill.
    const bool marked = status != DiffStatus::Same;
    p.save();
    // The opacity holds until restore, so the pill of a removed card fades too.
    if (status == DiffStatus::Removed)
        p.setOpacity(0.6);

    QColor fill = dept ? pal.deptBg : pal.card;
    QColor border = dept ? pal.deptBorder : pal.border;
    if (marked) {
        // The status tint laid over the card's own colour.
        const QColor tint = withAlpha(color, pal.isDark ? 0.18 : 0.10);
        // A plain alpha blend per channel: result = fill × (1 − a) + tint × a; with a = 0.10, a
        // fill red of 1.0 and a tint red of 0.0 give 0.9.
        fill = QColor::fromRgbF(fill.redF() * (1 - tint.alphaF()) + tint.redF() * tint.alphaF(),
                                fill.greenF() * (1 - tint.alphaF()) + tint.greenF() * tint.alphaF(),
                                fill.blueF() * (1 - tint.alphaF()) + tint.blueF() * tint.alphaF());
        border = color;
    }
    QPainterPath shape;
    shape.addRoundedRect(rect, Palette::radius, Palette::radius);
    // The plain block has no shadow, outline or text; restoring before returning keeps the
    // save/restore pair balanced.
    if (!detail) {
        p.fillPath(shape, marked ? color : border);
        p.restore();
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    // Soft shadow.
    QPainterPath shadow;
    // The shadow is drawn first and 1.5 units lower, so the card covers all of it but a sliver
    // along the bottom edge.
    shadow.addRoundedRect(rect.translated(0, 1.5), Palette::radius, Palette::radius);
    p.fillPath(shadow, QColor(0, 0, 0, pal.isDark ? 60 : 18));
    p.fillPath(shape, fill);
    p.setPen(QPen(border, marked ? 2.0 : 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    // Icons are rendered at the device's pixel ratio so they stay sharp; 1.0 is used when the
    // painter has no device.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QColor deptBlue = pal.deptText;
    QFont nameFont = p.font();
    nameFont.setPixelSize(14);
    nameFont.setWeight(QFont::Medium);
    QFont small = p.font();
    small.setPixelSize(12);
    const QRectF inner = rect.adjusted(12, 0, -12, 0);
    if (dept) {
        // The 18-unit icon is centred vertically: its top sits 9 units above the card's centre.
        const QRectF iconRect(inner.left(), rect.center().y() - 9, 18, 18);
        p.drawPixmap(iconRect.toRect(), icon(QStringLiteral("building-2"), pal.dept, 18, dpr));
        p.setFont(nameFont);
        p.setPen(deptBlue);
        // The name starts 8 units after the icon and is elided to whatever width is left inside
        // the 12-unit margin.
        const QRectF textRect(iconRect.right() + 8, rect.top(), inner.right() - iconRect.right() - 8,
                              rect.height());
        p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(nameFont).elidedText(member.name(), Qt::ElideRight,
                                                     int(textRect.width())));
    } else {
        const QRectF avatar(inner.left(), rect.center().y() - 18, 36, 36);
        p.setPen(Qt::NoPen);
        p.setBrush(pal.muted);
        p.drawEllipse(avatar);
        // Insetting the 36-unit avatar by 9 on each side leaves the 18-unit icon centred in it.
        p.drawPixmap(avatar.adjusted(9, 9, -9, -9).toRect(),
                     icon(QStringLiteral("user"), pal.mutedForeground, 18, dpr));
        const QString title = member.title();
        const qreal x = avatar.right() + 10;
        const qreal w = inner.right() - x;
        const QFontMetrics nfm(nameFont), sfm(small);
        const qreal block = nfm.height() + (title.isEmpty() ? 0 : sfm.height() + 2);
        qreal y = rect.center().y() - block / 2;
        p.setFont(nameFont);
        p.setPen(pal.cardForeground);
        p.drawText(QRectF(x, y, w, nfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nfm.elidedText(member.name(), Qt::ElideRight, int(w)));
        if (!title.isEmpty()) {
            y += nfm.height() + 2;
            p.setFont(small);
            p.setPen(pal.mutedForeground);
            p.drawText(QRectF(x, y, w, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       sfm.elidedText(title, Qt::ElideRight, int(w)));
        }
    }

    if (marked) {
        // The status pill astride the top-right corner.
        QFont pillFont = p.font();
        pillFont.setPixelSize(10);
        pillFont.setBold(true);
        const QString label = Catalog::instance().text(QStringLiteral("diffViewer.status.")
                                                       + diffStatusName(status));
        const QFontMetrics pfm(pillFont);
        const qreal w = pfm.horizontalAdvance(label) + 12;
        // The pill is the label's advance plus 6 units on each side, ends 6 units in from the
        // right edge and starts 9 above the top, so its 18-unit height straddles the edge.
        const QRectF pill(rect.right() - w - 6, rect.top() - 9, w, 18);
        QPainterPath pillPath;
        pillPath.addRoundedRect(pill, 9, 9);
        p.fillPath(pillPath, color);
        p.setFont(pillFont);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, label);
    }
    p.restore();
}

void DiffCardPainter::paintEdge(QPainter &p, const QPointF &from, const QPointF &to,
                                DiffStatus status, const Palette &pal)
{
    QPainterPath path(from);
    // The control points lie half the vertical distance away, at least 40: from y 0 to y 200 they
    // are 100 away, and cards at equal height still get a visible bow.
    const qreal dy = qMax<qreal>(40, qAbs(to.y() - from.y()) / 2);
    path.cubicTo(from + QPointF(0, dy), to - QPointF(0, dy), to);
    QPen pen;
    if (status == DiffStatus::Same) {
        // Unchanged edges are thin and in a theme-dependent neutral colour; marked edges are 2
        // units wide in the child's status colour.
        pen = QPen(pal.isDark ? QColor(0x52, 0x52, 0x5b) : QColor(0xb1, 0xb1, 0xb7), 1.0);
    } else {
        pen = QPen(statusColor(status), 2.0);
        if (status == DiffStatus::Removed)
            pen.setDashPattern({5.0 / 2.0, 3.0 / 2.0}); // in pen widths: 5 px dash, 3 px gap
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

} // namespace tavelo
