#include "chartview.h"
#include "chartoverlays.h"
#include "core/document/treeops.h"
#include "fixedtexts.h"
#include "render/chartexport.h"
#include "render/chartpainter.h"
#include "render/connector.h"
#include "render/palette.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsPathItem>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace tavelo {

namespace {

const QString kPoolMime = QStringLiteral("pool-member-id");
// Room to pan past the chart's edges, in chart units.
constexpr qreal kPanMargin = 20000;
constexpr int kFitDelayMs = 50;
// The smallest cell of the scene's item index, in chart units: about one card with its gaps.
constexpr QSizeF kIndexCell(300, 120);
// Room around the outermost cards in an exported picture, in chart units.
constexpr qreal kCaptureMargin = 40;

QString optionalText(const std::optional<QString> &value)
{
    return value ? *value : QString();
}

QEasingCurve glideCurve()
{
    // cubic-bezier(0.4, 0, 0.2, 1)
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.4, 0), QPointF(0.2, 1), QPointF(1, 1));
    return curve;
}

} // namespace

ChartView::ChartView(OrgStore &store, QWidget *parent)
    : QGraphicsView(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("chart-view"));
    m_graphicsScene = new QGraphicsScene(this);
    m_graphicsScene->setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    setScene(m_graphicsScene);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setDragMode(QGraphicsView::NoDrag);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlags(QGraphicsView::DontSavePainterState
                         | QGraphicsView::DontAdjustForAntialiasing);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                   | QPainter::SmoothPixmapTransform);
    setAcceptDrops(true);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);

    m_scene.palette = &Palette::current();

    m_glide = new QVariantAnimation(this);
    m_glide->setDuration(kGlideMs);
    m_glide->setStartValue(0.0);
    m_glide->setEndValue(1.0);
    m_glide->setEasingCurve(glideCurve());
    connect(m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const qreal t = value.toReal();
        std::vector<ChartCardItem *> moved;
        moved.reserve(m_gliding.size());
        for (const Glide &g : m_gliding) {
            g.item->setPos(g.from + (g.to - g.from) * t);
            moved.push_back(g.item);
        }
        updateEdgesOf(moved);
    });
    connect(m_glide, &QVariantAnimation::finished, this, [this] {
        m_gliding.clear();
        m_minimap->invalidate();
    });

    m_camera = new QVariantAnimation(this);
    m_fitTimer = new QTimer(this);
    m_fitTimer->setSingleShot(true);
    m_fitTimer->setInterval(kFitDelayMs);
    connect(m_fitTimer, &QTimer::timeout, this, [this] { fitView(); });

    m_controls = new ChartControls(*this);
    m_minimap = new ChartMinimap(*this);
    m_notice = new MoveNotice(this);
    connect(m_notice, &MoveNotice::undoRequested, this, [this] { m_store.undo(); });

    setChartPalette(Palette::current());
    connect(&m_store, &OrgStore::changed, this, &ChartView::onStoreChanged);
    m_scene.direction = layoutDirectionFromString(m_store.layoutDirection());
    m_scene.selectedId = optionalText(m_store.selectedNodeId());
    m_scene.skillFilter = optionalText(m_store.skillFilter());
    m_scene.teamTagFilter = optionalText(m_store.teamTagFilter());
    relayout();
    m_fittedDataVersion = m_store.dataVersion();
    updateControls();
}

ChartView::~ChartView()
{
    if (m_drag)
        QApplication::restoreOverrideCursor();
}

void ChartView::setChartPalette(const Palette &palette)
{
    m_scene.palette = &palette;
    m_controls->applyPalette(palette);
    m_minimap->applyPalette(palette);
    m_notice->applyPalette(palette);
    viewport()->update();
}

// --- following the store -------------------------------------------------------------------

void ChartView::onStoreChanged(OrgStore::Changes changes)
{
    if (changes & OrgStore::Selection) {
        const QString before = m_scene.selectedId;
        m_scene.selectedId = optionalText(m_store.selectedNodeId());
        updateCardState(before);
        updateCardState(m_scene.selectedId);
    }
    if (changes & (OrgStore::Filters | OrgStore::Selection))
        refreshDottedLines();
    if (changes & OrgStore::Filters) {
        m_scene.skillFilter = optionalText(m_store.skillFilter());
        m_scene.teamTagFilter = optionalText(m_store.teamTagFilter());
        viewport()->update();
    }
    const bool directionChanged
        = (changes & OrgStore::LayoutDirection)
          && layoutDirectionFromString(m_store.layoutDirection()) != m_scene.direction;
    if (changes
        & (OrgStore::Members | OrgStore::Collapsed | OrgStore::LayoutDirection
           | OrgStore::DataVersion)) {
        if (m_drag)
            m_layoutPending = true; // the drag keeps the layout it started on
        else
            relayout();
    }
    if (((changes & OrgStore::DataVersion) && m_store.dataVersion() != m_fittedDataVersion)
        || directionChanged) {
        m_fittedDataVersion = m_store.dataVersion();
        scheduleFit();
    }
}

void ChartView::syncNow()
{
    relayout();
}

void ChartView::relayout()
{
    m_layoutPending = false;
    const LayoutDirection direction = layoutDirectionFromString(m_store.layoutDirection());
    const bool directionChanged = direction != m_scene.direction;
    m_scene.direction = direction;
    relayoutOrgGraph(m_graph, m_layoutWorkspace, m_store.members(), m_store.index(),
                     m_store.collapsedNodeIds(), direction, &render::cardHeights(),
                     compactLayoutFromString(m_store.compactLayout()));
    collectDottedLines(m_graph, m_store.index());
    if (directionChanged)
        for (ChartCardItem *item : std::as_const(m_cards))
            item->refreshGeometry();
    applyGraph();
}

void ChartView::applyGraph()
{
    // Items are matched to nodes by id: a changed record updates its card, everything else
    // only moves. Nodes that are new get a card at their place; cards without a node go.
    const bool first = m_cards.isEmpty();
    // The cards of the last layout, in its node order: most nodes keep their order from one
    // layout to the next, so each is first looked for where the previous match left off and
    // only then by id.
    std::vector<ChartCardItem *> previous = std::move(m_nodeItems);
    m_nodeItems.clear();
    m_boxes.clear();
    m_boxes.reserve(m_graph.nodes.size());
    m_nodeItems.reserve(m_graph.nodes.size());
    std::vector<Glide> moves;
    std::vector<ChartCardItem *> changed;
    // Cards seen in this layout carry its stamp; the others have no node any more.
    const quint32 stamp = ++m_layoutStamp;
    qsizetype alive = 0;
    size_t cursor = 0;
    if (first) {
        m_cards.reserve(qsizetype(m_graph.nodes.size()));
        // Many items go in at once: index them in one pass afterwards, not one at a time.
        m_graphicsScene->setItemIndexMethod(QGraphicsScene::NoIndex);
    }
    for (const OrgGraphNode &node : m_graph.nodes) {
        const std::string_view idView = node.id();
        ChartCardItem *item = nullptr;
        // An unchanged member shares its record with its card: no need to compare the ids.
        if (cursor < previous.size()
            && (previous[cursor]->card().member.sameRecord(*node.data.member)
                || previous[cursor]->idView() == idView)) {
            item = previous[cursor++];
        } else if (!first) {
            item = m_cards.value(toQString(idView));
            if (item)
                cursor = size_t(item->nodeIndex) + 1;
        }
        if (!item) {
            item = new ChartCardItem(m_scene, render::cardDataFromNode(m_graph, node));
            item->setPos(node.position);
            m_graphicsScene->addItem(item);
            m_cards.insert(toQString(idView), item);
        } else {
            if (!render::cardShowsNode(item->card(), m_graph, node)) {
                const qreal oldHeight = item->height();
                if (item->setCard(render::cardDataFromNode(m_graph, node))
                    && item->height() != oldHeight)
                    changed.push_back(item);
            }
            if (item->pos() != node.position)
                moves.push_back({item, item->pos(), node.position});
        }
        item->layoutPos = node.position;
        if (item->layoutStamp != stamp) {
            item->layoutStamp = stamp;
            ++alive;
        }
        m_boxes.push_back({node.position, item->card().isDepartment()});
        item->nodeIndex = int(m_nodeItems.size());
        m_nodeItems.push_back(item);
    }
    previous.clear();
    // A card made after one was deleted may reuse its address: connector items compare their
    // children by address, so after deletions every one of them takes its children anew.
    const bool cardsRemoved = !first && alive != m_cards.size();
    if (cardsRemoved) {
        for (auto it = m_cards.begin(); it != m_cards.end();) {
            if ((*it)->layoutStamp != stamp) {
                ChartCardItem *item = *it;
                it = m_cards.erase(it);
                removeCard(item);
            } else {
                ++it;
            }
        }
    }
    // Connectors: one item per parent card, holding the line to each child. The children of
    // each node are gathered first, in one array.
    const size_t nodeCount = m_nodeItems.size();
    std::vector<int> childStart(nodeCount + 1, 0);
    for (const OrgGraphEdge &edge : m_graph.edges)
        childStart[size_t(edge.sourceNode) + 1] += !edge.side; // blocks: see m_sideLines
    for (size_t i = 0; i < nodeCount; ++i)
        childStart[i + 1] += childStart[i];
    std::vector<ChartCardItem *> children(m_graph.edges.size());
    {
        std::vector<int> fill(childStart.begin(), childStart.end() - 1);
        for (const OrgGraphEdge &edge : m_graph.edges)
            if (!edge.side)
                children[size_t(fill[size_t(edge.sourceNode)]++)]
                    = m_nodeItems[size_t(edge.targetNode)];
    }
    // Compact blocks hang from the straight lines the layout drew for them.
    if (!m_sideLines) {
        m_sideLines = new QGraphicsPathItem;
        m_sideLines->setPen(render::connectorPen());
        m_sideLines->setZValue(-1);
        m_graphicsScene->addItem(m_sideLines);
    }
    m_sideLines->setPath(render::sideLinesPath(m_graph.sideLines));
    refreshDottedLines();
    for (ChartCardItem *item : m_nodeItems)
        item->incoming = nullptr;
    for (size_t i = 0; i < nodeCount; ++i) {
        ChartCardItem *source = m_nodeItems[i];
        const auto begin = children.data() + childStart[i];
        const auto end = children.data() + childStart[i + 1];
        if (begin == end) {
            if (source->outgoing) {
                delete source->outgoing;
                source->outgoing = nullptr;
            }
            continue;
        }
        ChartEdgeItem *lines = source->outgoing;
        if (!lines) {
            lines = new ChartEdgeItem(m_scene, source);
            lines->setTargets(begin, end);
            source->outgoing = lines;
            m_graphicsScene->addItem(lines);
        } else {
            lines->setTargets(begin, end, cardsRemoved);
        }
        for (auto it = begin; it != end; ++it)
            (*it)->incoming = lines;
    }
    if (first)
        m_graphicsScene->setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    if (!changed.empty())
        updateEdgesOf(changed);
    moveCards(std::move(moves), !first);
    updateSceneRect();
    m_minimap->invalidate();
    if (m_hovered && !m_cards.contains(m_hovered->id()))
        m_hovered = nullptr;
    if (!m_hasFitted && isVisible() && !m_graph.nodes.empty())
        scheduleFit();
    Q_EMIT layoutApplied();
}

void ChartView::refreshDottedLines()
{
    // Dotted-line reporting: every line dashed and grey, the selected member's on top in the
    // accent colour; none while the filter hides them.
    if (!m_dottedLines) {
        m_dottedLines = new QGraphicsPathItem;
        m_dottedLines->setPen(render::dottedLinePen(false));
        m_dottedLines->setZValue(-1);
        m_graphicsScene->addItem(m_dottedLines);
        m_dottedSelected = new QGraphicsPathItem;
        m_dottedSelected->setPen(render::dottedLinePen(true));
        m_dottedSelected->setZValue(-0.5);
        m_graphicsScene->addItem(m_dottedSelected);
    }
    const bool show = m_store.showDottedLines() && !m_graph.dottedEdges.empty()
                      && m_nodeItems.size() == m_graph.nodes.size();
    std::vector<qreal> heights;
    if (show)
        for (const ChartCardItem *item : m_nodeItems)
            heights.push_back(item->height());
    const QString selected = optionalText(m_store.selectedNodeId());
    m_dottedLines->setPath(show ? render::dottedLinesPath(m_graph, heights) : QPainterPath());
    m_dottedSelected->setPath(show && !selected.isEmpty()
                                  ? render::dottedLinesPath(m_graph, heights, selected)
                                  : QPainterPath());
}

void ChartView::removeCard(ChartCardItem *item)
{
    if (m_hovered == item)
        m_hovered = nullptr;
    if (item->outgoing) {
        delete item->outgoing;
        item->outgoing = nullptr;
    }
    // The parent's connectors still list this card, and its children still point at the
    // deleted item: the connector pass of applyGraph, which runs next, sets both anew; nothing
    // reads them before.
    m_gliding.erase(std::remove_if(m_gliding.begin(), m_gliding.end(),
                                   [item](const Glide &g) { return g.item == item; }),
                    m_gliding.end());
    delete item;
}

void ChartView::moveCards(std::vector<Glide> moves, bool glide)
{
    // Cards still gliding from the last change start from where they are now, and go on to
    // where they were going unless this change sends them elsewhere: a card left half-way would
    // stand apart from where hit-testing and the minimap place it.
    if (!m_gliding.empty()) {
        QSet<const ChartCardItem *> sent;
        sent.reserve(qsizetype(moves.size()));
        for (const Glide &g : moves)
            sent.insert(g.item);
        for (const Glide &g : m_gliding)
            if (!sent.contains(g.item) && g.item->pos() != g.to)
                moves.push_back({g.item, g.item->pos(), g.to});
    }
    m_glide->stop();
    m_gliding.clear();
    if (moves.empty())
        return;
    if (glide && int(moves.size()) <= kMaxGlidingCards && isVisible()) {
        m_gliding = std::move(moves);
        m_glide->start();
        return;
    }
    std::vector<ChartCardItem *> moved;
    moved.reserve(moves.size());
    for (const Glide &g : moves) {
        g.item->setPos(g.to);
        moved.push_back(g.item);
    }
    updateEdgesOf(moved);
}

void ChartView::updateEdgesOf(const std::vector<ChartCardItem *> &moved)
{
    if (moved.empty())
        return;
    // Few cards: their own connectors and their parents'; many: every connector item.
    if (moved.size() * 8 > size_t(m_nodeItems.size())) {
        for (ChartCardItem *item : m_nodeItems)
            if (item->outgoing)
                item->outgoing->updatePath();
        return;
    }
    QSet<ChartEdgeItem *> lines;
    for (ChartCardItem *item : moved) {
        if (item->outgoing)
            lines.insert(item->outgoing);
        if (item->incoming)
            lines.insert(item->incoming);
    }
    for (ChartEdgeItem *line : std::as_const(lines))
        line->updatePath();
}

int ChartView::edgeCount() const
{
    int n = 0;
    for (const ChartCardItem *item : m_cards)
        n += item->outgoing ? int(item->outgoing->targets().size()) : 0;
    return n;
}

void ChartView::updateSceneRect()
{
    QRectF bounds;
    for (const ChartCardBox &box : m_boxes)
        bounds |= QRectF(box.topLeft, QSizeF(kCardWidth, 120));
    if (bounds.isEmpty())
        bounds = QRectF(0, 0, 1, 1);
    m_chartBounds = bounds;
    // The index covers the chart with room to spare, so small edits do not rebuild it.
    // (The rectangle is kept here: asking the scene for it before it was first set would
    // measure every item.)
    const QRectF indexRect = bounds.adjusted(-400, -400, 400, 400);
    // About as many index cells as items, since cards and connectors are spread evenly.
    const int depth
        = std::clamp(int(std::ceil(std::log2(1.25 * double(m_nodeItems.size()) + 1))), 5, 18);
    if (!m_indexRect.contains(indexRect) || std::abs(depth - m_indexDepth) > 1) {
        // The index halves its rectangle across and along by turns, so its cells take the
        // rectangle's proportions. A long chart would leave them far narrower than a card
        // (each card then sits in dozens of cells, and moving it means leaving and entering
        // every one): the rectangle is widened until a cell holds about a card.
        QRectF rect = indexRect.adjusted(-2000, -2000, 2000, 2000);
        const qreal columns = std::ldexp(1.0, depth / 2);
        const qreal rows = std::ldexp(1.0, depth - depth / 2);
        const qreal width = std::max(rect.width(), columns * kIndexCell.width());
        const qreal height = std::max(rect.height(), rows * kIndexCell.height());
        rect = QRectF(rect.center() - QPointF(width / 2, height / 2), QSizeF(width, height));
        m_indexRect = rect;
        m_indexDepth = depth;
        m_graphicsScene->setBspTreeDepth(depth);
        m_graphicsScene->setSceneRect(m_indexRect);
    }
    setSceneRect(bounds.adjusted(-kPanMargin, -kPanMargin, kPanMargin, kPanMargin));
}

void ChartView::updateCardState(const QString &id)
{
    if (id.isEmpty())
        return;
    if (ChartCardItem *item = m_cards.value(id))
        item->update();
}

// --- zoom, fit and centring ----------------------------------------------------------------

qreal ChartView::zoom() const
{
    return transform().m11();
}

qreal ChartView::minZoom() const
{
    // Zooming out stops at 0.1, or where the whole chart fits when it needs less.
    const QSizeF area = viewport()->size();
    if (m_chartBounds.isEmpty() || area.isEmpty())
        return kMinZoom;
    const qreal whole = std::min(area.width() / (m_chartBounds.width() * kFitPadding),
                                 area.height() / (m_chartBounds.height() * kFitPadding));
    return std::clamp(whole, kLeastZoom, kMinZoom);
}

void ChartView::setZoom(qreal zoom, std::optional<QPointF> viewportPoint)
{
    zoom = std::clamp(zoom, minZoom(), kMaxZoom);
    const QPointF anchorView
        = viewportPoint ? *viewportPoint : QPointF(viewport()->rect().center());
    const QPointF anchorScene = mapToScene(anchorView.toPoint());
    setTransform(QTransform::fromScale(zoom, zoom));
    // Keep the chart point under the anchor where it was.
    const QPointF centreOffset = (QPointF(viewport()->rect().center()) - anchorView) / zoom;
    centerOn(anchorScene + centreOffset);
    updateControls();
    Q_EMIT zoomChanged(zoom);
}

void ChartView::zoomIn()
{
    m_camera->stop();
    setZoom(zoom() * 1.2);
}

void ChartView::zoomOut()
{
    m_camera->stop();
    setZoom(zoom() / 1.2);
}

void ChartView::fitView(qreal padding, qreal maxZoom)
{
    if (m_boxes.empty())
        return;
    m_camera->stop();
    QRectF bounds;
    for (ChartCardItem *item : m_nodeItems)
        bounds |= QRectF(item->layoutPos, QSizeF(kCardWidth, item->height()));
    const QSizeF area = viewport()->size();
    if (area.isEmpty())
        return;
    const qreal z = std::clamp(std::min({area.width() / (bounds.width() * padding),
                                         area.height() / (bounds.height() * padding), maxZoom}),
                               std::min(minZoom(), kMinZoom), kMaxZoom);
    setTransform(QTransform::fromScale(z, z));
    centerOn(bounds.center());
    m_hasFitted = true;
    updateControls();
    Q_EMIT zoomChanged(z);
}

void ChartView::scheduleFit()
{
    if (m_graph.nodes.empty())
        return;
    m_fitTimer->start();
}

void ChartView::animateTo(QPointF chartPoint, qreal targetZoom, int ms)
{
    m_camera->stop();
    m_camera->disconnect(this);
    targetZoom = std::clamp(targetZoom, minZoom(), kMaxZoom);
    const QPointF fromCentre = mapToScene(viewport()->rect().center());
    const qreal fromZoom = zoom();
    m_camera->setDuration(ms);
    m_camera->setStartValue(0.0);
    m_camera->setEndValue(1.0);
    m_camera->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_camera, &QVariantAnimation::valueChanged, this,
            [this, fromCentre, fromZoom, chartPoint, targetZoom](const QVariant &v) {
                const qreal t = v.toReal();
                // Zoom moves geometrically so the glide feels even at every scale.
                const qreal z = fromZoom * std::pow(targetZoom / fromZoom, t);
                setTransform(QTransform::fromScale(z, z));
                centerOn(fromCentre + (chartPoint - fromCentre) * t);
                updateControls();
            });
    connect(m_camera, &QVariantAnimation::finished, this, [this] { Q_EMIT zoomChanged(zoom()); });
    m_camera->start();
}

void ChartView::centerOnMember(const QString &memberId)
{
    if (m_layoutPending && !m_drag)
        relayout();
    if (ChartCardItem *item = m_cards.value(memberId))
        animateTo(item->layoutPos + QPointF(100, 40), kCentreZoom, kCentreMs);
    m_store.selectNode(memberId);
}

QPointF ChartView::mapWindowToChart(const QPoint &windowPos) const
{
    return mapToScene(viewport()->mapFrom(window(), windowPos));
}

void ChartView::setLocked(bool locked)
{
    m_locked = locked;
    updateControls();
}

void ChartView::updateControls()
{
    m_controls->updateStates();
    m_minimap->update();
}

// --- painting and overlays -----------------------------------------------------------------

void ChartView::drawBackground(QPainter *painter, const QRectF &rect)
{
    const Palette &pal = *m_scene.palette;
    painter->fillRect(rect, pal.background);
    if (!m_scene.capturing)
        render::paintDotGrid(*painter, rect, pal);
}

const std::vector<render::DepartmentBlock> &ChartView::departmentBlocks()
{
    if (m_blocksStamp != m_layoutStamp) {
        m_blocks = render::departmentBlocks(m_graph);
        m_blocksStamp = m_layoutStamp;
    }
    return m_blocks;
}

void ChartView::drawForeground(QPainter *painter, const QRectF &rect)
{
    Q_UNUSED(rect);
    // Where names on cards cannot be read, departments show as blocks with readable names.
    if (m_scene.capturing || zoom() >= ChartCardItem::kDetailZoom)
        return;
    render::paintDepartmentBlocks(*painter, departmentBlocks(), viewportTransform(),
                                  QRectF(viewport()->rect()), *m_scene.palette);
}

void ChartView::paintEvent(QPaintEvent *event)
{
    if (zoom() >= ChartCardItem::kSpeckZoom || m_drag) {
        QGraphicsView::paintEvent(event);
        return;
    }
    // Far out every card is a speck: one pass over the layout draws them all, where the scene
    // would look up, sort and paint each item on its own.
    QPainter painter(viewport());
    const QRectF area(event->rect());
    painter.fillRect(area, m_scene.palette->background);
    renderChart(painter, area, mapToScene(event->rect()).boundingRect());
    drawForeground(&painter, area);
}

void ChartView::positionOverlays()
{
    const int margin = 12;
    m_controls->move(margin, height() - m_controls->height() - margin);
    m_minimap->move(width() - m_minimap->width() - margin, height() - m_minimap->height() - margin);
    m_notice->adjustSize();
    m_notice->move((width() - m_notice->width()) / 2, height() - m_notice->height() - 24);
    m_controls->raise();
    m_minimap->raise();
    m_notice->raise();
}

void ChartView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    positionOverlays();
}

void ChartView::showEvent(QShowEvent *event)
{
    QGraphicsView::showEvent(event);
    positionOverlays();
    if (m_layoutPending && !m_drag)
        relayout();
    if (!m_hasFitted && !m_graph.nodes.empty())
        scheduleFit();
}

void ChartView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    m_minimap->update();
}

QPoint ChartView::toWindow(const QPoint &viewportPos) const
{
    return viewport()->mapTo(window(), viewportPos);
}

QPoint ChartView::viewportPointOf(const QString &memberId, QPointF offsetInCard) const
{
    ChartCardItem *item = m_cards.value(memberId);
    if (!item)
        return QPoint(-1, -1);
    return mapFromScene(item->pos() + offsetInCard);
}

QRectF ChartView::wholeChartRect()
{
    if (m_cards.isEmpty())
        return QRectF();
    // Items, not the layout: cards gliding or dragged are taken where they are drawn.
    QRectF bounds;
    for (const ChartCardItem *item : std::as_const(m_cards))
        bounds |= item->sceneBoundingRect();
    return bounds.adjusted(-kCaptureMargin, -kCaptureMargin, kCaptureMargin, kCaptureMargin);
}

QImage ChartView::captureImage()
{
    const QRectF source = wholeChartRect();
    if (source.isEmpty())
        return QImage();
    m_scene.capturing = true;
    const QImage image = render::renderImage(source.size(), [&](QPainter &p) {
        renderChart(p, QRectF(QPointF(0, 0), source.size()), source);
    });
    m_scene.capturing = false;
    return image;
}

void ChartView::renderChart(QPainter &painter, const QRectF &target, const QRectF &source)
{
    if (source.isEmpty() || target.isEmpty())
        return;
    const qreal ratio
        = std::min(target.width() / source.width(), target.height() / source.height());
    const QTransform toTarget = QTransform::fromTranslate(target.left(), target.top())
                                    .scale(ratio, ratio)
                                    .translate(-source.left(), -source.top());
    const qreal lod
        = QStyleOptionGraphicsItem::levelOfDetailFromTransform(toTarget * painter.worldTransform());
    if (lod >= ChartCardItem::kSpeckZoom) {
        m_graphicsScene->render(&painter, target, source);
        return;
    }
    // What the items would draw at this size, gathered in one pass: the scene would look up,
    // sort and paint each of them on its own.
    render::ChartSpecks specks;
    specks.others.reserve(m_nodeItems.size());
    specks.connectorLegs.reserve(4 * m_nodeItems.size());
    for (const ChartCardItem *item : m_nodeItems) {
        const QRectF card(item->pos(), QSizeF(kCardWidth, item->height()));
        if (card.intersects(source))
            (item->card().isDepartment() ? specks.departments : specks.others).push_back(card);
        if (!item->outgoing)
            continue;
        const QPointF from = item->outgoingPoint();
        for (const ChartCardItem *child : item->outgoing->targets()) {
            const QPointF to = child->incomingPoint();
            if (QRectF(from, to).normalized().adjusted(-1, -1, 1, 1).intersects(source))
                specks.addConnector(from, to, m_scene.direction);
        }
    }
    painter.save();
    painter.setClipRect(target, Qt::IntersectClip);
    painter.setWorldTransform(toTarget, true);
    render::paintChartSpecks(painter, specks, *m_scene.palette);
    painter.restore();
}

Result<Ok> ChartView::writePdf(const QString &path)
{
    const QRectF source = wholeChartRect();
    if (source.isEmpty())
        return Result<Ok>::failure(QStringLiteral("the chart has no cards"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Result<Ok>::failure(file.errorString());
    m_scene.capturing = true;
    auto written = render::writePdf(&file, source.size(), [&](QPainter &p) {
        renderChart(p, QRectF(QPointF(0, 0), source.size()), source);
    });
    m_scene.capturing = false;
    if (!written) {
        file.cancelWriting();
        return written;
    }
    if (!file.commit())
        return Result<Ok>::failure(file.errorString());
    return Ok();
}

// --- pointer -------------------------------------------------------------------------------

ChartView::Hit ChartView::hitAt(const QPoint &viewportPos) const
{
    Hit hit;
    const QPointF scenePos = mapToScene(viewportPos);
    // The add-child button reaches outside its card: it counts first, on the cards showing it.
    for (ChartCardItem *item : {m_hovered, m_cards.value(m_scene.selectedId)}) {
        if (item
            && render::addButtonRect(item->card(), m_scene.direction)
                   .contains(scenePos - item->pos())) {
            hit.item = item;
            hit.part = HitPart::AddButton;
            return hit;
        }
    }
    const QList<QGraphicsItem *> under = m_graphicsScene->items(scenePos, Qt::IntersectsItemShape,
                                                                Qt::DescendingOrder, transform());
    for (QGraphicsItem *g : under) {
        if (g->type() != ChartCardItem::Type)
            continue;
        auto *item = static_cast<ChartCardItem *>(g);
        if (m_drag && item == m_drag->item)
            continue;
        hit.item = item;
        hit.part = HitPart::Body;
        const QPointF local = scenePos - item->pos();
        if (render::foldButtonRect(item->card()).adjusted(-3, -3, 3, 3).contains(local)) {
            hit.part = HitPart::Fold;
        } else {
            for (const render::PillHit &pill : render::groupPillRects(item->card())) {
                if (pill.rect.contains(local)) {
                    hit.part = HitPart::GroupPill;
                    hit.pill = pill.text;
                    break;
                }
            }
        }
        return hit;
    }
    return hit;
}

void ChartView::setHoveredCard(ChartCardItem *item)
{
    if (m_hovered == item)
        return;
    if (m_hovered)
        m_hovered->setHovered(false);
    m_hovered = item;
    if (m_hovered)
        m_hovered->setHovered(true);
}

void ChartView::mousePressEvent(QMouseEvent *event)
{
    m_camera->stop();
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const Hit hit = hitAt(pos);
    if (!hit.item) {
        m_panning = true;
        m_panLast = pos;
        m_press = Press{hit, pos, mapToScene(pos), {}, false};
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    m_press = Press{hit, pos, mapToScene(pos), hit.item->pos(), false};
    event->accept();
}

void ChartView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_panning) {
        const QPoint delta = pos - m_panLast;
        m_panLast = pos;
        if (m_press
            && (pos - m_press->viewportPos).manhattanLength() >= QApplication::startDragDistance())
            m_press->moved = true;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
        event->accept();
        return;
    }
    if (m_drag) {
        moveCardDrag(mapToScene(pos));
        event->accept();
        return;
    }
    if (m_press && (event->buttons() & Qt::LeftButton)) {
        if (!m_press->moved
            && (pos - m_press->viewportPos).manhattanLength() >= QApplication::startDragDistance())
            m_press->moved = true;
        if (m_press->moved && m_press->hit.part == HitPart::Body && !m_locked) {
            startCardDrag();
            moveCardDrag(mapToScene(pos));
        }
        event->accept();
        return;
    }
    // Hover: the card under the pointer shows its add-child button; its fold button lights up.
    const Hit hit = hitAt(pos);
    setHoveredCard(hit.item);
    if (hit.item)
        hit.item->setFoldHovered(hit.part == HitPart::Fold);
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (hit.part == HitPart::Fold || hit.part == HitPart::GroupPill
        || hit.part == HitPart::AddButton)
        shape = Qt::PointingHandCursor;
    else if (hit.part == HitPart::Body)
        shape = m_locked ? Qt::PointingHandCursor : Qt::OpenHandCursor;
    viewport()->setCursor(shape);
    event->accept();
}

void ChartView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    const std::optional<Press> press = std::exchange(m_press, std::nullopt);
    if (m_panning) {
        m_panning = false;
        viewport()->setCursor(Qt::ArrowCursor);
        if (press && !press->moved)
            m_store.selectNode(std::nullopt);
        event->accept();
        return;
    }
    if (m_drag) {
        finishCardDrag(true);
        event->accept();
        return;
    }
    if (!press || !press->hit.item || press->moved) {
        event->accept();
        return;
    }
    ChartCardItem *item = press->hit.item;
    const QString id = item->id();
    switch (press->hit.part) {
    case HitPart::Fold:
        m_store.toggleCollapse(id);
        break;
    case HitPart::GroupPill:
        if (m_scene.teamTagFilter == press->hit.pill)
            m_store.setTeamTagFilter(std::nullopt);
        else
            m_store.setTeamTagFilter(press->hit.pill);
        break;
    case HitPart::AddButton: {
        const QRectF button = render::addButtonRect(item->card(), m_scene.direction);
        const QPoint top = mapFromScene(item->pos() + QPointF(button.center().x(), button.top()));
        Q_EMIT addChildRequested(id, toWindow(top));
        break;
    }
    case HitPart::Body:
        m_store.selectNode(id);
        break;
    case HitPart::None:
        break;
    }
    event->accept();
}

void ChartView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const Hit hit = hitAt(pos);
    if (!hit.item) {
        setZoom(zoom() * 2, QPointF(pos));
    } else if (hit.part == HitPart::Body) {
        Q_EMIT editRequested(hit.item->id(), toWindow(pos));
    }
    event->accept();
}

void ChartView::contextMenuEvent(QContextMenuEvent *event)
{
    const Hit hit = hitAt(event->pos());
    if (!hit.item) {
        event->ignore();
        return;
    }
    const QString id = hit.item->id();
    m_store.selectNode(id);
    Q_EMIT contextMenuRequested(id, toWindow(event->pos()));
    event->accept();
}

void ChartView::leaveEvent(QEvent *event)
{
    QGraphicsView::leaveEvent(event);
    if (!m_drag)
        setHoveredCard(nullptr);
}

void ChartView::wheelEvent(QWheelEvent *event)
{
    m_camera->stop();
    const QPoint delta = event->angleDelta();
    if (delta.y() == 0) {
        event->ignore();
        return;
    }
    setZoom(zoom() * std::pow(1.0015, delta.y()), event->position());
    event->accept();
}

bool ChartView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            m_camera->stop();
            setZoom(zoom() * (1 + gesture->value()), gesture->position());
            return true;
        }
    }
    return QGraphicsView::viewportEvent(event);
}

// --- moving a card by dragging it onto another ----------------------------------------------

void ChartView::startCardDrag()
{
    ChartCardItem *item = m_press->hit.item;
    setHoveredCard(nullptr); // no add-child button on a card in flight
    // Nothing glides during a drag: cards on their way land where the layout puts them, which
    // is where the drop targets are looked for.
    moveCards({}, false);
    Drag drag;
    drag.item = item;
    drag.startPos = item->layoutPos;
    // Never candidates: the card itself, its parent and everything below it.
    drag.excluded.assign(m_nodeItems.size(), 0);
    QSet<QString> excludedIds;
    const QString id = item->id();
    excludedIds.insert(id);
    if (const auto parent = item->card().member.parentId())
        excludedIds.insert(*parent);
    for (const QString &d : collectDescendantIds(m_store.members(), id))
        excludedIds.insert(d);
    for (size_t i = 0; i < m_nodeItems.size(); ++i)
        if (excludedIds.contains(m_nodeItems[i]->id()))
            drag.excluded[i] = 1;
    drag.ghost = new ChartGhostItem(item->card().isDepartment());
    drag.ghost->setPos(item->layoutPos);
    m_graphicsScene->addItem(drag.ghost);
    item->setOpacity(0.5);
    item->setZValue(1000);
    auto *shadow = new QGraphicsDropShadowEffect;
    shadow->setOffset(0, 20);
    shadow->setBlurRadius(25);
    shadow->setColor(QColor(0, 0, 0, 46));
    item->setGraphicsEffect(shadow);
    m_scene.draggedId = id;
    m_drag = std::move(drag);
    QApplication::setOverrideCursor(Qt::ClosedHandCursor);
}

void ChartView::moveCardDrag(const QPointF &scenePos)
{
    ChartCardItem *item = m_drag->item;
    item->setPos(m_press->itemPos + (scenePos - m_press->scenePos));
    updateEdgesOf({item});
    const int target = findMoveTarget(m_boxes, m_drag->excluded, item->pos());
    const QString targetId = target >= 0 ? m_nodeItems[size_t(target)]->id() : QString();
    if (targetId != m_scene.dropTargetId) {
        const QString before = std::exchange(m_scene.dropTargetId, targetId);
        updateCardState(before);
        updateCardState(targetId);
    }
}

void ChartView::finishCardDrag(bool drop)
{
    Drag drag = std::move(*m_drag);
    m_drag.reset();
    QApplication::restoreOverrideCursor();
    delete drag.ghost;
    ChartCardItem *item = drag.item;
    m_scene.draggedId.clear();
    item->setGraphicsEffect(nullptr);
    item->setOpacity(1);
    item->setZValue(0);
    const QString targetId = std::exchange(m_scene.dropTargetId, QString());
    updateCardState(targetId);
    const QString id = item->id();
    const QString name = item->card().member.name();
    if (drop && !targetId.isEmpty()) {
        const quint64 before = m_store.revision();
        m_store.moveMember(id, targetId);
        if (m_store.revision() != before)
            showMoveNotice(name);
    }
    if (m_layoutPending)
        relayout();
    // A card whose place did not change glides back to it.
    if (m_cards.value(id) == item && item->pos() != item->layoutPos)
        moveCards({{item, item->pos(), item->layoutPos}}, true);
}

void ChartView::showMoveNotice(const QString &name)
{
    m_notice->showText(name + viewtexts::MovedSuffix, kNoticeMs);
    positionOverlays();
}

// --- pool members dropped on the chart ------------------------------------------------------

void ChartView::setPoolTarget(const QString &id)
{
    if (id == m_scene.poolTargetId)
        return;
    const QString before = std::exchange(m_scene.poolTargetId, id);
    updateCardState(before);
    updateCardState(id);
}

void ChartView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasFormat(kPoolMime)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ChartView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!event->mimeData()->hasFormat(kPoolMime)) {
        event->ignore();
        return;
    }
    const int nearest = findNearestCard(m_boxes, mapToScene(event->position().toPoint()));
    setPoolTarget(nearest >= 0 ? m_nodeItems[size_t(nearest)]->id() : QString());
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ChartView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setPoolTarget(QString());
    event->accept();
}

void ChartView::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(kPoolMime)) {
        event->ignore();
        return;
    }
    const QString poolId = QString::fromUtf8(event->mimeData()->data(kPoolMime));
    const int nearest = findNearestCard(m_boxes, mapToScene(event->position().toPoint()));
    setPoolTarget(QString());
    event->setDropAction(Qt::MoveAction);
    event->accept();
    m_store.placeFromPool(poolId, nearest >= 0
                                      ? std::optional<QString>(m_nodeItems[size_t(nearest)]->id())
                                      : std::nullopt);
}

} // namespace tavelo
