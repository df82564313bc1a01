/*
 * A full-height panel on its host that slides between an off-screen rectangle and its shown one
 * through a geometry animation, while a sibling OverlayLayer fades in step with it. open and close
 * change the state and emit openChanged at once. The sheet and overlay hide only when a closing
 * slide finishes.
 */
#include "sidesheet.h"
#include "overlaylayer.h"
#include "render/palette.h"
#include "ui/common/commandregistry.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>

namespace tavelo {

SideSheet::SideSheet(Edge edge, QWidget *host)
    : QWidget(host)
    , m_edge(edge)
    , m_host(host)
    , m_overlay(new OverlayLayer(host))
    , m_slide(new QPropertyAnimation(this, "geometry", this))
    , m_widthRule([](int) { return 320; })
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    // Escape, Enter and the arrows belong to the sheet while it has the focus (Escape closes it),
    // not to the window's chart commands.
    CommandRegistry::keepWindowKeys(this);
    host->installEventFilter(this);
    connect(m_overlay, &OverlayLayer::clicked, this, &SideSheet::close);
    // Runs only at the end of a closing slide, so the sheet stays visible while it moves out.
    connect(m_slide, &QPropertyAnimation::finished, this, [this] {
        if (!m_open) {
            hide();
            m_overlay->hide();
        }
    });
    connect(m_slide, &QPropertyAnimation::valueChanged, this, [this] {
        // The dimming fades with the slide.
        const QRect shown = shownGeometry();
        const qreal travel = qMax(1, shown.width());
        const qreal left = qAbs(geometry().x() - shown.x());
        m_overlay->setStrength(1.0 - qMin<qreal>(1.0, left / travel));
    });
    hide();
}

void SideSheet::setWidthRule(std::function<int(int)> rule)
{
    m_widthRule = std::move(rule);
    if (m_open)
        setGeometry(shownGeometry());
}

QRect SideSheet::shownGeometry() const
{
    const QRect host = m_host ? m_host->rect() : QRect();
    // The rule's result is capped at the host's width; with no host, the rectangle is empty.
    const int w = qMin(host.width(), m_widthRule(host.width()));
    if (m_edge == Edge::Left)
        return QRect(0, 0, w, host.height());
    return QRect(host.width() - w, 0, w, host.height());
}

QRect SideSheet::hiddenGeometry() const
{
    const QRect shown = shownGeometry();
    return shown.translated(m_edge == Edge::Left ? -shown.width() : shown.width(), 0);
}

void SideSheet::slideTo(const QRect &target, int ms)
{
    m_slide->stop();
    m_slide->setDuration(ms);
    // Reads m_open, so callers set the new state before sliding: easing out when opening, easing
    // in when closing.
    m_slide->setEasingCurve(m_open ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    m_slide->setStartValue(geometry());
    m_slide->setEndValue(target);
    m_slide->start();
}

void SideSheet::open()
{
    if (m_open)
        return;
    m_open = true;
    m_overlay->setPassThrough(false);
    m_overlay->setStrength(0);
    m_overlay->show();
    m_overlay->raise();
    // Starts off-screen so the slide begins at the edge. The overlay was raised first, so the
    // sheet lies above it.
    setGeometry(hiddenGeometry());
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
    slideTo(shownGeometry(), kOpenMs);
    Q_EMIT openChanged(true);
}

void SideSheet::close()
{
    if (!m_open)
        return;
    m_open = false;
    slideTo(hiddenGeometry(), kCloseMs);
    Q_EMIT openChanged(false);
}

bool SideSheet::eventFilter(QObject *watched, QEvent *event)
{
    // While a slide runs, its end value stays as computed; the sheet catches up on the next host
    // resize after it stops.
    if (watched == m_host && event->type() == QEvent::Resize && m_open
        && m_slide->state() != QAbstractAnimation::Running)
        setGeometry(shownGeometry());
    return QWidget::eventFilter(watched, event);
}

void SideSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SideSheet::paintEvent(QPaintEvent *)
{
    const Palette &pal = Palette::current();
    QPainter p(this);
    p.fillRect(rect(), pal.background);
    p.setPen(pal.border);
    if (m_edge == Edge::Left)
        p.drawLine(width() - 1, 0, width() - 1, height());
    else
        p.drawLine(0, 0, 0, height());
}

} // namespace tavelo
