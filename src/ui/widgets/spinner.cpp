/*
 * A square loader icon that turns only while shown. Showing the widget starts a timer and hiding
 * it stops the timer. Each tick advances the angle, and each paint draws the icon rotated about
 * the widget's centre.
 */
#include "spinner.h"
#include "render/icons.h"
#include "render/palette.h"

#include <QPainter>
#include <QTimer>

namespace tavelo {

Spinner::Spinner(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("spinner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(size, size);
    m_timer->setInterval(40);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 30 degrees every 40 ms means a full turn takes 12 ticks, or 480 ms; the modulo keeps the
        // angle between 0 and 330.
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
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(m_angle);
    // An invalid colour, which is the default, falls back to the palette's muted foreground, read
    // again at each paint.
    const QColor color = m_color.isValid() ? m_color : Palette::current().mutedForeground;
    p.drawPixmap(
        QRect(-m_size / 2, -m_size / 2, m_size, m_size),
        icons::pixmap(QStringLiteral("loader-circle"), color, m_size, devicePixelRatioF()));
}

void Spinner::showEvent(QShowEvent *event)
{
    m_timer->start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

} // namespace tavelo
