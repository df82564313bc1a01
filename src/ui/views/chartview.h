#pragma once

#include "chartdroptarget.h"
#include "chartitems.h"
#include "core/document/orgstore.h"
#include "core/views/orggraph.h"
#include "render/departmentblocks.h"

#include <QGraphicsView>
#include <QHash>
#include <QPointer>

#include <optional>
#include <vector>

class QGraphicsPathItem;
class QVariantAnimation;
class QTimer;

namespace tavelo {

class ChartControls;
class ChartMinimap;
class MoveNotice;

// The chart shown in graph mode: one light item per visible member's card and one per
// connector, at the positions the tree layout gives, on a pannable, zoomable canvas with a dot
// grid, a minimap and a control strip. Pointer gestures select, fold, filter by group, move
// cards by dragging them onto another card and place pool members dropped on the chart. It
// changes the document only through store actions; the member form, the add-type picker and
// the context menu are asked for through signals carrying a window point.
class ChartView : public QGraphicsView
{
    Q_OBJECT

public:
    // Zoom range; a chart too large to show whole at kMinZoom may be zoomed out until it fits.
    static constexpr qreal kMinZoom = 0.1;
    static constexpr qreal kMaxZoom = 2.0;
    static constexpr qreal kLeastZoom = 1e-5;
    static constexpr qreal kFitPadding = 1.12;
    // The least zoom for the chart as laid out now.
    qreal minZoom() const;
    // More moving cards than this jump to their places instead of gliding.
    static constexpr int kMaxGlidingCards = 300;
    static constexpr int kGlideMs = 280;
    static constexpr int kCentreMs = 500;
    static constexpr qreal kCentreZoom = 1.5;
    static constexpr int kNoticeMs = 4000;

    explicit ChartView(OrgStore &store, QWidget *parent = nullptr);
    ~ChartView() override;

    // The colours of the current theme; the chart repaints with them.
    void setChartPalette(const Palette &palette);

    qreal zoom() const;
    // Zooms to `zoom` (kept within 0.1-2) keeping the chart point under `viewportPoint` in
    // place (the view's centre when not given).
    void setZoom(qreal zoom, std::optional<QPointF> viewportPoint = std::nullopt);
    void zoomIn();
    void zoomOut();
    // Fits all cards: their bounding box centred and filling at most 1/`padding` of the view,
    // the zoom at most `maxZoom`. The defaults are the rule for loading and first display;
    // the control strip's button fits with 1.1 and up to zoom 2.
    void fitView(qreal padding = 1.12, qreal maxZoom = 0.85);
    // The control strip's fit: filling 1/1.1 of the view, magnifying up to zoom 2.
    void fitWhole() { fitView(1.1, kMaxZoom); }
    // Glides over `ms` to show `chartPoint` at the centre at `zoom`.
    void animateTo(QPointF chartPoint, qreal zoom, int ms);
    // Selects the member and, when it has a card, glides to centre the card at zoom 1.5.
    void centerOnMember(const QString &memberId);
    // A point of the window's coordinates in chart coordinates.
    QPointF mapWindowToChart(const QPoint &windowPos) const;

    bool isLocked() const { return m_locked; }
    void setLocked(bool locked);

    // The laid-out cards (the layout held during a card drag).
    ChartCardItem *cardItem(const QString &memberId) const { return m_cards.value(memberId); }
    int cardCount() const { return int(m_cards.size()); }
    int edgeCount() const;
    bool isDragging() const { return m_drag.has_value(); }
    QString dropTargetId() const { return m_scene.dropTargetId; }
    QString poolTargetId() const { return m_scene.poolTargetId; }
    // Where a card is shown in viewport coordinates (its centre), for pointer tests and tools.
    QPoint viewportPointOf(const QString &memberId, QPointF offsetInCard = {110, 36}) const;

    // The whole chart as drawn now, whatever part of it the view shows: every card and
    // connector in the current theme, selection, filters and folds (no grid, minimap or
    // controls), at zoom 1 with a small margin, on white at twice that size (16,384 pixels at
    // most per side). A null image without cards.
    QImage captureImage();
    // Draws the part `source` of the chart (chart units) into `target` of `painter`, scaled
    // alike in both directions to fit, as captureImage does: cards and connectors without grid
    // or controls. Charts drawn so small that cards are specks take one pass over the cards
    // instead of painting every item.
    void renderChart(QPainter &painter, const QRectF &target, const QRectF &source);
    // The same drawing as a one-page PDF of vector content.
    Result<Ok> writePdf(const QString &path);

    // Brings the items up to the store now instead of at the next change (tests, benchmarks).
    void syncNow();

Q_SIGNALS:
    // A card was double-clicked: edit it, anchored at `windowPos`.
    void editRequested(const QString &memberId, const QPoint &windowPos);
    // A card's add-child button was clicked; `windowPos` is the top centre of the button.
    void addChildRequested(const QString &parentId, const QPoint &windowPos);
    // A card was right-clicked (it is selected first).
    void contextMenuRequested(const QString &memberId, const QPoint &windowPos);
    void zoomChanged(qreal zoom);
    // After the layout was applied to the items.
    void layoutApplied();

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class HitPart { None, Body, Fold, GroupPill, AddButton };
    struct Hit
    {
        ChartCardItem *item = nullptr;
        HitPart part = HitPart::None;
        QString pill;
    };
    struct Press
    {
        Hit hit;
        QPoint viewportPos;
        QPointF scenePos;
        QPointF itemPos;
        bool moved = false;
    };
    struct Drag
    {
        ChartCardItem *item = nullptr;
        QPointF startPos;
        std::vector<char> excluded;
        ChartGhostItem *ghost = nullptr;
    };
    struct Glide
    {
        ChartCardItem *item;
        QPointF from;
        QPointF to;
    };

    void onStoreChanged(OrgStore::Changes changes);
    void relayout();
    void applyGraph();
    void moveCards(std::vector<Glide> moves, bool glide);
    void updateEdgesOf(const std::vector<ChartCardItem *> &moved);
    void removeCard(ChartCardItem *item);
    void updateSceneRect();
    // The scene rectangle an export takes: every card with a margin; empty without cards.
    QRectF wholeChartRect();
    void scheduleFit();
    void updateCardState(const QString &id);
    Hit hitAt(const QPoint &viewportPos) const;
    void setHoveredCard(ChartCardItem *item);
    void startCardDrag();
    void moveCardDrag(const QPointF &scenePos);
    void finishCardDrag(bool drop);
    void setPoolTarget(const QString &id);
    void showMoveNotice(const QString &name);
    void updateControls();
    void positionOverlays();
    QPoint toWindow(const QPoint &viewportPos) const;

    OrgStore &m_store;
    QGraphicsScene *m_graphicsScene = nullptr;
    ChartSceneState m_scene;
    OrgGraph m_graph;
    // Scratch space of the layout, kept so a relayout allocates nothing.
    LayoutWorkspace m_layoutWorkspace;
    QGraphicsPathItem *m_sideLines = nullptr;      // connectors of compact blocks
    QGraphicsPathItem *m_dottedLines = nullptr;    // dotted-line reporting
    QGraphicsPathItem *m_dottedSelected = nullptr; // the selected member's dotted lines
    void refreshDottedLines();
    QHash<QString, ChartCardItem *> m_cards;
    // In graph node order: what the drop rules read, and the item of each node.
    std::vector<ChartCardBox> m_boxes;
    std::vector<ChartCardItem *> m_nodeItems;
    quint32 m_layoutStamp = 0;
    // The scene's rectangle, which its item index covers.
    QRectF m_indexRect;
    QRectF m_chartBounds; // the laid-out cards, roughly
    // Departments as blocks, for zoom levels where names on cards cannot be read; made from
    // the layout of stamp m_blocksStamp.
    const std::vector<render::DepartmentBlock> &departmentBlocks();
    std::vector<render::DepartmentBlock> m_blocks;
    quint32 m_blocksStamp = 0;
    int m_indexDepth = 0;
    quint64 m_fittedDataVersion = 0;
    bool m_hasFitted = false;
    bool m_layoutPending = false;
    bool m_fitPending = false;
    bool m_locked = false;

    std::optional<Press> m_press;
    std::optional<Drag> m_drag;
    bool m_panning = false;
    QPoint m_panLast;
    ChartCardItem *m_hovered = nullptr;

    QVariantAnimation *m_glide = nullptr;
    std::vector<Glide> m_gliding;
    QVariantAnimation *m_camera = nullptr;
    QTimer *m_fitTimer = nullptr;

    ChartControls *m_controls = nullptr;
    ChartMinimap *m_minimap = nullptr;
    MoveNotice *m_notice = nullptr;
    friend class ChartMinimap;
};

} // namespace tavelo
