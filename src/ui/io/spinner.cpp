/*
 * Draws a busy indicator: a faint full ring with a brighter arc that turns while the widget is
 * visible. A timer started in showEvent and stopped in hideEvent advances the angle and asks for
 * repaints, so a hidden spinner does no work.
 */
#include "spinner.h"
#include "ui/settings/palette.h"

#include <QPainter>
#include <QTimer>

namespace tavelo {

Spinner::Spinner(int size, QWidget *parent) : QWidget(parent), m_size(size), m_timer(new QTimer(this))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(40);
    // Each 40 ms tick moves the arc 30 degrees, so a full turn takes 12 ticks, about 0.48 s.
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void Spinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An invalid colour means setColor was never called, so the arc follows the current palette's
    // foreground.
    const QColor color = m_color.isValid() ? m_color : Palette::current().foreground;
    // The stroke scales with the size but is never under 1.5; for example, size 24 gives 3. The
    // box is inset by the pen width so the stroke stays inside the widget.
    const qreal pen = qMax(1.5, m_size / 8.0);
    const QRectF box = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    p.setPen(QPen(withAlpha(color, 0.2), pen));
    p.drawEllipse(box);
    // The arc spans 270 * 16 / 3 = 1440 sixteenths of a degree, a quarter turn.
    p.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt angles run counter-clockwise in 1/16 degrees; the arc turns clockwise.
    p.drawArc(box, -m_angle * 16, 270 * 16 / 3);
}

void Spinner::showEvent(QShowEvent *)
{
    m_timer->start();
}

void Spinner::hideEvent(QHideEvent *)
{
    m_timer->stop();
}

} // namespace tavelo
