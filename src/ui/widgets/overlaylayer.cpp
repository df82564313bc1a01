/*
 * Covers its host with a black veil whose alpha scales with the strength, and follows the host's
 * resizes through an event filter. It swallows presses and reports them as clicked, except in
 * pass-through mode, where it paints nothing.
 */
#include "overlaylayer.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tavelo {

OverlayLayer::OverlayLayer(QWidget *host)
    : QWidget(host)
    , m_host(host)
{
    setObjectName(QStringLiteral("overlay-layer"));
    setGeometry(host->rect());
    host->installEventFilter(this);
    hide();
}

void OverlayLayer::setPassThrough(bool passThrough)
{
    m_passThrough = passThrough;
    setAttribute(Qt::WA_TransparentForMouseEvents, passThrough);
    update();
}

void OverlayLayer::setStrength(qreal strength)
{
    m_strength = strength;
    update();
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        setGeometry(m_host->rect());
    return false;
}

void OverlayLayer::paintEvent(QPaintEvent *)
{
    if (m_passThrough)
        return;
    QPainter p(this);
    // Alpha is 128 times the strength: 0.5 gives 64, and 1.0 gives 128.
    p.fillRect(rect(), QColor(0, 0, 0, int(128 * m_strength)));
}

void OverlayLayer::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    Q_EMIT clicked();
}

} // namespace tavelo
