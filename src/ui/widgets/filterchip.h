#pragma once

#include <QAbstractButton>
#include <QColor>

namespace tavelo {

// A pill showing an active filter's value and a light "×"; clicking it clears the filter.
class FilterChip : public QAbstractButton
{
    Q_OBJECT

public:
    FilterChip(const QColor &background, const QColor &foreground, QWidget *parent = nullptr);

    void setColors(const QColor &background, const QColor &foreground);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_bg;
    QColor m_fg;
};

} // namespace tavelo
