#include "wheelguard.h"

#include <QEvent>
#include <QWidget>

namespace tavelo {

void WheelGuard::install(QWidget *widget)
{
    // Qt's drop-downs take the focus by the wheel too; that would undo the guard.
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(new WheelGuard(widget));
}

bool WheelGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && !static_cast<QWidget *>(watched)->hasFocus()) {
        // Ignored and taken: the widget never sees it, and the wheel goes on to the page
        // that holds it.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tavelo
