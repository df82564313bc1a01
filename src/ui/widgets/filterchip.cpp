/*
 * Paints a pill-shaped button: the filter value elided to the room left, then a lighter cross at
 * the right. sizeHint and paintEvent use the same padding and gap constants, so the width sizeHint
 * asks for is what paintEvent needs to show up to 200 px of text in full. The colours can be
 * swapped later through setColors, which repaints.
 */
#include "filterchip.h"

#include <QPainter>

namespace tavelo {

namespace {
constexpr int kPadX = 10;
constexpr int kGap = 6;
const QString kCross = QStringLiteral("×");
} // namespace

FilterChip::FilterChip(const QColor &background, const QColor &foreground, QWidget *parent)
    : QAbstractButton(parent)
    , m_bg(background)
    , m_fg(foreground)
{
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    // WA_Hover makes the widget repaint as the pointer enters and leaves, so the hover tint in
    // paintEvent follows it.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void FilterChip::setColors(const QColor &background, const QColor &foreground)
{
    m_bg = background;
    m_fg = foreground;
    update();
}

QSize FilterChip::sizeHint() const
{
    const QFontMetrics fm(font());
    // +2: elidedText measures with fractional advances and would cut a text that just fits.
    const int w = qMin(200, fm.horizontalAdvance(text()) + 2) + kGap + fm.horizontalAdvance(kCross)
                  + 2 * kPadX;
    // Example: 50 px of text and a 7 px cross give 52 + 6 + 7 + 20 = 85 px wide; the height is
    // fixed at 24.
    return QSize(w, 24);
}

void FilterChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor bg = m_bg;
    if (underMouse())
        bg = bg.darker(105);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    // A radius of half the height gives fully round ends.
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);

    const QFontMetrics fm(font());
    const int crossW = fm.horizontalAdvance(kCross);
    // The text gets everything between the left padding and the gap before the cross, and is
    // elided to that width.
    const QRect textRect(kPadX, 0, width() - 2 * kPadX - kGap - crossW, height());
    p.setPen(m_fg);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(text(), Qt::ElideRight, textRect.width()));
    QColor light = m_fg;
    // The cross uses the text colour at 60% opacity.
    light.setAlphaF(0.6);
    p.setPen(light);
    p.drawText(QRect(width() - kPadX - crossW, 0, crossW, height()), Qt::AlignCenter, kCross);
}

} // namespace tavelo
