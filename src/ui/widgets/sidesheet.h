#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QPropertyAnimation;

namespace tavelo {

class OverlayLayer;

// A panel that slides in from the left or right edge of its host, full height, over a dimming
// layer that covers the rest of the host. Escape, the close cross or a click on the dimmed
// area close it. It opens in 500 ms and closes in 300 ms; its open state changes at once.
class SideSheet : public QWidget
{
    Q_OBJECT

public:
    enum class Edge { Left, Right };

    static constexpr int kOpenMs = 500;
    static constexpr int kCloseMs = 300;

    SideSheet(Edge edge, QWidget *host);

    // The sheet's width for a host of the given width.
    void setWidthRule(std::function<int(int hostWidth)> rule);
    bool isOpen() const { return m_open; }
    OverlayLayer *overlay() const { return m_overlay; }

public Q_SLOTS:
    void open();
    void close();

Q_SIGNALS:
    void openChanged(bool open);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect shownGeometry() const;
    QRect hiddenGeometry() const;
    void slideTo(const QRect &target, int ms);

    Edge m_edge;
    QPointer<QWidget> m_host;
    OverlayLayer *m_overlay;
    QPropertyAnimation *m_slide;
    std::function<int(int)> m_widthRule;
    bool m_open = false;
};

} // namespace tavelo
