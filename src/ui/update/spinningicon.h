#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QLabel;
class QTimer;

namespace tavelo {

// Shows a Lucide icon on a button or a label, turning while `spinning` (a loader or a refresh
// icon while work runs). The same picture is used for the disabled state, so a busy button
// keeps a clear icon instead of Qt's greyed-out one.
class SpinningIcon : public QObject
{
    Q_OBJECT

public:
    SpinningIcon(QAbstractButton *button, int size = 16);
    SpinningIcon(QLabel *label, int size = 16);

    void set(const QString &iconName, const QColor &color, bool spinning);
    bool isSpinning() const;
    const QString &iconName() const { return m_name; }

private:
    void paint();

    QPointer<QAbstractButton> m_button;
    QPointer<QLabel> m_label;
    int m_size;
    QString m_name;
    QColor m_color;
    int m_angle = 0;
    QTimer *m_timer;
};

} // namespace tavelo
