#pragma once

#include <QFrame>
#include <QImage>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace tavelo {

class ChartView;
struct Palette;

// The vertical strip in the chart's bottom-left corner: zoom in, zoom out, fit, lock.
class ChartControls : public QFrame
{
    Q_OBJECT

public:
    explicit ChartControls(ChartView &view);
    void updateStates();
    void applyPalette(const Palette &palette);

private:
    ChartView &m_view;
    QToolButton *m_zoomIn;
    QToolButton *m_zoomOut;
    QToolButton *m_fit;
    QToolButton *m_lock;
};

// The overview in the chart's bottom-right corner: every card as an outlined rectangle, the
// part of the chart in view marked; pressing or dragging in it moves the view there.
class ChartMinimap : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 140;

    explicit ChartMinimap(ChartView &view);
    // The cards moved or changed: the overview is drawn again at the next paint.
    void invalidate();
    void applyPalette(const Palette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void rebuild();
    void panTo(const QPoint &pos);

    ChartView &m_view;
    QImage m_cards;
    QRectF m_chart; // chart rectangle the image shows
    qreal m_scale = 1;
    QPointF m_offset;
    bool m_dirty = true;
    const Palette *m_palette = nullptr;
};

// The short notice at the bottom centre after a card was moved, with a way back.
class MoveNotice : public QFrame
{
    Q_OBJECT

public:
    explicit MoveNotice(QWidget *parent);
    void showText(const QString &text, int ms);
    void applyPalette(const Palette &palette);
    QString text() const;

Q_SIGNALS:
    void undoRequested();

private:
    QLabel *m_label;
    QPushButton *m_undo;
    QTimer *m_timer;
};

} // namespace tavelo
