/*
 * Covers a window with one panel inside it and keeps input to itself while shown. Presses outside
 * the panel and Escape emit dismissed, other keys are accepted, and Tab cycles only through its
 * own descendants. showLayer records the focus from outside, and hideEvent hands it back. A filter
 * on the window keeps the layer at the window's size and emits windowResized.
 */
#include "popuplayer.h"
#include "ui/common/commandregistry.h"

#include "render/palette.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tavelo {

PopupLayer::PopupLayer(QWidget *window, bool dimmed, QWidget *panel)
    : QWidget(window)
    , m_dimmed(dimmed)
{
    setObjectName(QStringLiteral("popup-layer"));
    // Enter on its buttons and Escape to close belong to the popup, not to the window behind.
    CommandRegistry::keepWindowKeys(this);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    hide();
    setPanel(panel);
}

void PopupLayer::setPanel(QWidget *panel)
{
    m_panel = panel;
    if (!panel)
        return;
    // As a child of the layer, the panel shows and hides with it; the shadow is parented to the
    // panel.
    panel->setParent(this);
    auto *shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 40));
    panel->setGraphicsEffect(shadow);
}

void PopupLayer::showLayer()
{
    QWidget *focus = QApplication::focusWidget();
    // Only a show from hidden records the focus, and never a widget inside the layer, so calling
    // this again while open keeps the original target.
    if (!isVisible() && focus && !isAncestorOf(focus))
        m_previousFocus = focus;
    setGeometry(parentWidget()->rect());
    raise();
    show();
}

void PopupLayer::paintEvent(QPaintEvent *)
{
    if (!m_dimmed)
        return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 128));
}

void PopupLayer::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    QWidget *focus = QApplication::focusWidget();
    // If the focus has already moved outside the layer, it stays there. Otherwise it returns to
    // the recorded widget, or to the window when that widget is gone or hidden.
    if (focus && !isAncestorOf(focus) && focus != this)
        return;
    if (m_previousFocus && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
    else if (parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
    m_previousFocus.clear();
}

void PopupLayer::mousePressEvent(QMouseEvent *event)
{
    // The panel is a child, so its geometry is in the layer's coordinates, like the press
    // position. With no panel, any press dismisses.
    if (!m_panel || !m_panel->geometry().contains(event->position().toPoint()))
        Q_EMIT dismissed();
    event->accept();
}

void PopupLayer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT dismissed();
        event->accept();
        return;
    }
    // Keys typed in the popup never travel on to the window behind it.
    event->accept();
}

bool PopupLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        Q_EMIT windowResized();
    }
    return false;
}

bool PopupLayer::focusNextPrevChild(bool next)
{
    QWidget *start = QApplication::focusWidget();
    if (!start || !isAncestorOf(start))
        start = this;
    QWidget *w = start;
    // The focus chain is a ring over the whole window; take the next stop inside this layer.
    for (int guard = 0; guard < 10000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w == start)
            break;
        if (w != this && isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

QString popupPanelStyle(const QString &objectName)
{
    const Palette &pal = Palette::current();
    return QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
        .arg(objectName, pal.popover.name(QColor::HexArgb), pal.border.name(QColor::HexArgb))
        .arg(Palette::radius);
}

} // namespace tavelo
