#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace tavelo {

// A turning loader icon shown while work runs; it turns only while visible.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    explicit Spinner(int size = 16, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QSize sizeHint() const override { return QSize(m_size, m_size); }
    int angle() const { return m_angle; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    int m_angle = 0;
    QColor m_color;
    QTimer *m_timer;
};

} // namespace tavelo
