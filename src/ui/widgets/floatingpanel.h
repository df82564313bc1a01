#pragma once

#include <QColor>
#include <QWidget>

namespace tavelo {

// The look of the small panels that float over the window's corner (the getting-started
// guide, the update banner): a soft drop shadow, and a rounded popover background with a
// border.
void addFloatingShadow(QWidget *panel);
void paintFloatingPanel(QWidget *panel);

// A thin rounded bar on the muted colour, filled from the left to a share between 0 and 1.
class ThinProgressBar : public QWidget
{
    Q_OBJECT

public:
    // An invalid `fill` uses the theme's primary colour.
    explicit ThinProgressBar(QColor fill = {}, QWidget *parent = nullptr);
    void setShare(double share);
    double share() const { return m_share; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    double m_share = 0;
};

} // namespace tavelo
