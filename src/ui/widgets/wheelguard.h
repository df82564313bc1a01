#pragma once

#include <QObject>

class QWidget;

namespace tavelo {

// Keeps the mouse wheel from changing a value the pointer merely passes over while the user
// scrolls a page: a guarded drop-down takes the keyboard focus only by a click or Tab, and
// turns the wheel only while it has the focus; otherwise the wheel scrolls what holds it.
class WheelGuard : public QObject
{
    Q_OBJECT

public:
    static void install(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

} // namespace tavelo
