/*
 * Shared drawing helpers for panels that float over the window, plus a thin progress bar. Both the
 * panel background and the bar read Palette::current() while painting, so a theme change shows on
 * the next repaint. The shadow effect is created with the panel as its parent and installed as the
 * panel's graphics effect.
 */
#include "floatingpanel.h"
#include "render/palette.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

namespace tavelo {

void addFloatingShadow(QWidget *panel)
{
    auto *shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 60));
    panel->setGraphicsEffect(shadow);
}

void paintFloatingPanel(QWidget *panel)
{
    const Palette &pal = Palette::current();
    QPainter p(panel);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the 1 px border on pixel centres, so the widget's edge does not
    // clip it.
    path.addRoundedRect(QRectF(panel->rect()).adjusted(0.5, 0.5, -0.5, -0.5), Palette::radius,
                        Palette::radius);
    p.fillPath(path, pal.popover);
    p.setPen(pal.border);
    p.drawPath(path);
}

ThinProgressBar::ThinProgressBar(QColor fill, QWidget *parent)
    : QWidget(parent)
    , m_fill(fill)
{
    setFixedHeight(4);
}

void ThinProgressBar::setShare(double share)
{
    // Out-of-range shares are clamped, and an unchanged share skips the repaint.
    share = qBound(0.0, share, 1.0);
    if (share == m_share)
        return;
    m_share = share;
    update();
}

void ThinProgressBar::paintEvent(QPaintEvent *)
{
    const Palette &pal = Palette::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.muted);
    p.drawRoundedRect(QRectF(rect()), 2, 2);
    if (m_share > 0) {
        p.setBrush(m_fill.isValid() ? m_fill : pal.primary);
        // The fill width scales with the share: 0.25 on a 200 px bar fills 50 px.
        p.drawRoundedRect(QRectF(0, 0, width() * m_share, height()), 2, 2);
    }
}

} // namespace tavelo
