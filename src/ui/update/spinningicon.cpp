#include "spinningicon.h"
#include "render/icons.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace tavelo {

namespace {
constexpr int kFrameMs = 50;
constexpr int kStepDegrees = 30;
} // namespace

SpinningIcon::SpinningIcon(QAbstractButton *button, int size)
    : QObject(button)
    , m_button(button)
    , m_size(size)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(kFrameMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + kStepDegrees) % 360;
        paint();
    });
}

SpinningIcon::SpinningIcon(QLabel *label, int size)
    : SpinningIcon(static_cast<QAbstractButton *>(nullptr), size)
{
    setParent(label);
    m_label = label;
}

void SpinningIcon::set(const QString &iconName, const QColor &color, bool spinning)
{
    m_name = iconName;
    m_color = color;
    if (!spinning)
        m_angle = 0;
    if (spinning && !m_timer->isActive())
        m_timer->start();
    else if (!spinning)
        m_timer->stop();
    paint();
}

bool SpinningIcon::isSpinning() const
{
    return m_timer->isActive();
}

void SpinningIcon::paint()
{
    QWidget *target = m_button ? static_cast<QWidget *>(m_button.data()) : m_label.data();
    if (!target)
        return;
    if (m_name.isEmpty()) {
        if (m_button)
            m_button->setIcon(QIcon());
        else
            m_label->clear();
        return;
    }
    const qreal dpr = target->devicePixelRatioF();
    QPixmap picture = icons::pixmap(m_name, m_color, m_size, dpr);
    if (m_angle != 0) {
        QPixmap turned(picture.size());
        turned.setDevicePixelRatio(dpr);
        turned.fill(Qt::transparent);
        QPainter p(&turned);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(m_size / 2.0, m_size / 2.0);
        p.rotate(m_angle);
        p.drawPixmap(QPointF(-m_size / 2.0, -m_size / 2.0), picture);
        p.end();
        picture = turned;
    }
    if (m_button) {
        QIcon icon;
        icon.addPixmap(picture, QIcon::Normal);
        icon.addPixmap(picture, QIcon::Disabled);
        m_button->setIcon(icon);
        m_button->setIconSize(QSize(m_size, m_size));
    } else {
        m_label->setPixmap(picture);
    }
}

} // namespace tavelo
