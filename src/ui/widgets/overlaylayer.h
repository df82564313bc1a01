#pragma once

#include <QPointer>
#include <QWidget>

namespace tavelo {

// The dimming layer behind a side sheet or a modal panel: it covers its host (black at 50 %),
// follows the host's size, and reports a click on it. While a drag from the panel is in
// progress it can be made fully transparent and let the pointer through to what lies under it.
class OverlayLayer : public QWidget
{
    Q_OBJECT

public:
    explicit OverlayLayer(QWidget *host);

    // Fully transparent and invisible to the pointer (drags reach the widgets under it).
    void setPassThrough(bool passThrough);
    bool isPassThrough() const { return m_passThrough; }
    // 0..1 of the dimming's full strength; fades in with the panel.
    void setStrength(qreal strength);

Q_SIGNALS:
    void clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPointer<QWidget> m_host;
    bool m_passThrough = false;
    qreal m_strength = 1.0;
};

} // namespace tavelo
