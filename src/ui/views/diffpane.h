#pragma once

#include "core/document/memberdiff.h"
#include "render/cardpainter.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace tavelo {

// One side of the diff view laid out for drawing: a card per member (LR, nothing collapsed)
// with its status, and a connector per parent link in the child's status.
struct DiffChart
{
    // The first common view sizes every card alike: 220 wide, 56 high for a department and
    // 72 for a person. Drawn cards follow their content.
    static constexpr double kWidth = 220;
    static constexpr double kDepartmentHeight = 56;
    static constexpr double kPersonHeight = 72;

    struct Card
    {
        QRectF rect; // as drawn
        render::CardData data;
        DiffStatus status = DiffStatus::Same;
    };
    struct Edge
    {
        int from = 0; // card indices
        int to = 0;
    };
    std::vector<Card> cards;
    std::vector<Edge> edges;
    QRectF bounds; // of all cards at the sizes above; empty without cards

    static DiffChart build(const MemberList &members, const QHash<QString, DiffStatus> &statuses);
};

// A read-only, pannable, zoomable drawing of one DiffChart on the chart's dotted background.
// The view is an offset and a zoom: chart point c shows at c * zoom + offset.
class DiffPane : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kMinZoom = 0.1;
    static constexpr double kMaxZoom = 2.0;

    explicit DiffPane(QWidget *parent = nullptr);

    void setChart(DiffChart chart);
    const DiffChart &chart() const { return m_chart; }
    QPointF offset() const { return m_offset; }
    double zoom() const { return m_zoom; }
    // Sets the view without reporting it (the linked pane, the first view).
    void setView(const QPointF &offset, double zoom);
    // Zooms about the pane's centre, as the zoom buttons do, and reports it.
    void zoomBy(double factor);

Q_SIGNALS:
    // The user changed this pane's view (drag, wheel, zoom buttons).
    void viewChanged(const QPointF &offset, double zoom);
    // The pointer entered the pane or the wheel turned over it: it leads the linked panning.
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void enterEvent(QEnterEvent *event) override;

private:
    void zoomAt(const QPointF &pos, double factor);

    DiffChart m_chart;
    QPointF m_offset;
    double m_zoom = 1;
    QPointF m_dragFrom;
    bool m_dragging = false;
};

} // namespace tavelo
