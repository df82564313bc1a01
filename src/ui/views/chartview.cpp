/*
 * Shows a ChartModel's chart in a QGraphicsView: the chart is painted as the background and
 * department blocks as the foreground, and the graphics scene holds only drag items. Store change
 * signals update the selection and filter marks, trigger relayout and schedule a fit; relayout
 * feeds the model's moves into a glide animation that writes interpolated positions into the
 * scene's position array. While a drag is active, layout is put off through m_layoutPending. Image
 * and PDF export go through renderChart, which sets m_capturing so marks() leaves out hover and
 * add buttons.
 */
#include "chartview.h"
#include "chartoverlays.h"
#include "render/chartexport.h"
#include "render/palette.h"

#include <QApplication>
#include <QSaveFile>
#include <QTimer>
#include <QVariantAnimation>

namespace tavelo {

namespace {

// Room to pan past the chart's edges, in chart units.
constexpr qreal kPanMargin = 20000;
// Delay in milliseconds of the single-shot fit timer, so several fit requests in quick succession
// coalesce into one fit.
constexpr int kFitDelayMs = 50;
// Room around the outermost cards in an exported picture, in chart units.
constexpr qreal kCaptureMargin = 40;

QString optionalText(const std::optional<QString> &value)
{
    // An absent value becomes an empty string, which nodeOf maps to -1, meaning no card.
    return value ? *value : QString();
}

} // namespace

ChartView::ChartView(OrgStore &store, QWidget *parent)
    : QGraphicsView(parent)
    , m_store(store)
    , m_model(store)
{
    setObjectName(QStringLiteral("chart-view"));
    // The scene holds only what the user holds (a dragged card and its placeholder); the chart
    // itself is painted as the view's background.
    m_graphicsScene = new QGraphicsScene(this);
    // No spatial index, because the scene holds at most a dragged card and its placeholder.
    m_graphicsScene->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(m_graphicsScene);
    setFrameShape(QFrame::NoFrame);
    // No scroll bars: panning is bounded by the scene rectangle set in updateSceneRect.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Zoom transforms keep no anchor of their own; resizing keeps the view centre fixed.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setDragMode(QGraphicsView::NoDrag);
    // Matches updateChartRect, which repaints only the rectangles that changed.
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setCacheMode(QGraphicsView::CacheNone);
    setOptimizationFlags(QGraphicsView::DontSavePainterState
                         | QGraphicsView::DontAdjustForAntialiasing);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                   | QPainter::SmoothPixmapTransform);
    setAcceptDrops(true);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);

    // Set before the overlays exist; setChartPalette at the end sets it again and styles them.
    m_palette = &Palette::current();

    m_glide = new QVariantAnimation(this);
    m_glide->setDuration(kGlideMs);
    m_glide->setStartValue(0.0);
    m_glide->setEndValue(1.0);
    QEasingCurve curve(QEasingCurve::BezierSpline); // cubic-bezier(0.4, 0, 0.2, 1)
    curve.addCubicBezierSegment(QPointF(0.4, 0), QPointF(0.2, 1), QPointF(1, 1));
    m_glide->setEasingCurve(curve);
    connect(m_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // t goes from 0 to 1 along the easing curve. A card moving from (0, 0) to (100, 40) sits
        // at (50, 20) when t is 0.5.
        const qreal t = value.toReal();
        render::ChartScene &scene = m_model.scene();
        for (const ChartModel::Move &g : m_gliding)
            scene.position[size_t(g.node)] = g.from + (g.to - g.from) * t;
        viewport()->update();
    });
    connect(m_glide, &QVariantAnimation::finished, this, [this] { stopGlide(); });

    m_camera = new QVariantAnimation(this);
    m_fitTimer = new QTimer(this);
    m_fitTimer->setSingleShot(true);
    m_fitTimer->setInterval(kFitDelayMs);
    // Restarting the single-shot timer pushes the fit back, so a burst of requests fits once.
    connect(m_fitTimer, &QTimer::timeout, this, [this] { fitView(); });

    m_controls = new ChartControls(*this);
    m_minimap = new ChartMinimap(*this);
    m_notice = new MoveNotice(this);
    connect(m_notice, &MoveNotice::undoRequested, this, [this] { m_store.undo(); });

    setChartPalette(Palette::current());
    connect(&m_store, &OrgStore::changed, this, &ChartView::onStoreChanged);
    // Marks are read from the store before the first layout so the first paint shows them.
    m_selectedId = optionalText(m_store.selectedNodeId());
    m_skillFilter = optionalText(m_store.skillFilter());
    m_teamTagFilter = optionalText(m_store.teamTagFilter());
    relayout();
    // Records the data version the first layout shows, so a later signal carrying the same version
    // does not refit.
    m_fittedDataVersion = m_store.dataVersion();
    updateControls();
}

ChartView::~ChartView()
{
    // A drag in progress holds an application override cursor; destroying the view mid-drag
    // restores it.
    if (m_drag)
        QApplication::restoreOverrideCursor();
}

void ChartView::setChartPalette(const Palette &palette)
{
    m_palette = &palette;
    m_controls->applyPalette(palette);
    m_minimap->applyPalette(palette);
    m_notice->applyPalette(palette);
    viewport()->update();
}

render::ChartMarks ChartView::marks() const
{
    render::ChartMarks marks;
    // Ids resolve to node indices at each paint, so marks follow any relayout; members without a
    // card give -1.
    marks.selected = m_model.nodeOf(m_selectedId);
    marks.skillFilter = m_skillFilter;
    marks.teamTagFilter = m_teamTagFilter;
    marks.showDottedLines = m_store.showDottedLines();
    // Captures leave out add buttons and hover marks but keep selection, filters and drop targets.
    marks.addButtons = !m_capturing;
    if (!m_capturing) {
        marks.hovered = m_model.nodeOf(m_hoveredId);
        marks.foldHovered = m_foldHovered;
    }
    marks.dropTarget = m_model.nodeOf(m_dropTargetId);
    marks.poolTarget = m_model.nodeOf(m_poolTargetId);
    marks.held = m_drag ? m_drag->node : -1;
    return marks;
}

// --- following the store -------------------------------------------------------------------

void ChartView::onStoreChanged(OrgStore::Changes changes)
{
    if (changes & OrgStore::Selection) {
        // exchange hands back the old id so both the old and the new card are repainted.
        const QString before = std::exchange(m_selectedId, optionalText(m_store.selectedNodeId()));
        updateCard(before);
        updateCard(m_selectedId);
        // The selected member's dotted lines stand out wherever they run.
        if (!m_model.graph().dottedEdges.empty())
            viewport()->update();
    }
    if (changes & OrgStore::Filters) {
        m_skillFilter = optionalText(m_store.skillFilter());
        m_teamTagFilter = optionalText(m_store.teamTagFilter());
        viewport()->update();
    }
    // Checked before relayout, which changes the model's direction.
    const bool directionChanged
        = (changes & OrgStore::LayoutDirection)
          && layoutDirectionFromString(m_store.layoutDirection()) != m_model.direction();
    if (changes
        & (OrgStore::Members | OrgStore::Collapsed | OrgStore::LayoutDirection
           | OrgStore::DataVersion)) {
        if (m_drag)
            m_layoutPending = true; // the drag keeps the layout it started on
        else
            relayout();
    }
    // Only a new data version or a direction change refits; selection, filter and collapse changes
    // keep the camera.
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
    // With no cards yet, or while hidden, moves are not tracked and cards appear without gliding.
    const bool first = m_model.size() == 0;
    // stop() does not emit finished, so stopGlide does not run here and the scene keeps its
    // mid-glide positions.
    m_glide->stop();
    m_gliding.clear();
    // Cards still gliding from the last change start from where they are now.
    m_model.relayout(layoutDirectionFromString(m_store.layoutDirection()), !first && isVisible(),
                     kMaxGlidingCards);
    // The model leaves moves empty when more than kMaxGlidingCards cards moved, so those cards
    // jump.
    glideCards(m_model.moves());
    updateSceneRect();
    m_minimap->invalidate();
    viewport()->update();
    // Only the first layout with cards in a visible view fits on its own.
    if (!m_hasFitted && isVisible() && m_model.size() > 0)
        scheduleFit();
    Q_EMIT layoutApplied();
}

void ChartView::updateSceneRect()
{
    QRectF bounds = m_model.bounds();
    // An empty chart still gets a 1 × 1 area, so the pan margin gives a valid scene rectangle.
    if (bounds.isEmpty())
        bounds = QRectF(0, 0, 1, 1);
    // The view and its graphics scene share this rectangle, 20000 chart units past the cards on
    // every side.
    const QRectF area = bounds.adjusted(-kPanMargin, -kPanMargin, kPanMargin, kPanMargin);
    m_graphicsScene->setSceneRect(area);
    setSceneRect(area);
}

void ChartView::updateCard(const QString &id)
{
    const int node = m_model.nodeOf(id);
    // Members without a card have nothing to repaint.
    if (node < 0)
        return;
    const render::CardData card
        = render::cardDataFromNode(m_model.graph(), m_model.graph().nodes[size_t(node)]);
    updateChartRect(render::cardPaintBounds(card, m_model.direction())
                        .translated(m_model.scene().position[size_t(node)]));
}

void ChartView::updateChartRect(const QRectF &chartRect)
{
    // The 4-unit pad is applied in chart units before mapping, to cover antialiased edges.
    viewport()->update(mapFromScene(chartRect.adjusted(-4, -4, 4, 4)).boundingRect());
}

// --- painting ------------------------------------------------------------------------------

void ChartView::drawBackground(QPainter *painter, const QRectF &rect)
{
    // The order matters: fill, then the dot grid, then the chart on top.
    painter->fillRect(rect, m_palette->background);
    render::paintDotGrid(*painter, rect, *m_palette);
    render::paintChartScene(*painter, m_model.scene(), marks(), *m_palette, rect);
}

void ChartView::drawForeground(QPainter *painter, const QRectF &rect)
{
    Q_UNUSED(rect);
    // Where names on cards cannot be read, departments show as blocks with readable names.
    if (zoom() >= render::kDetailZoom)
        return;
    // Blocks are painted in viewport coordinates, which is why the viewport transform is passed
    // in.
    render::paintDepartmentBlocks(*painter, m_model.departmentBlocks(), viewportTransform(),
                                  QRectF(viewport()->rect()), *m_palette);
}

// --- pictures of the whole chart -----------------------------------------------------------

QRectF ChartView::wholeChartRect() const
{
    // An empty rectangle tells captureImage and writePdf that there is nothing to export.
    if (m_model.size() == 0)
        return QRectF();
    // Where the cards are drawn now: cards gliding or dragged are taken where they are seen.
    const render::ChartScene &scene = m_model.scene();
    const OrgGraph &graph = m_model.graph();
    QRectF bounds;
    for (int i = 0; i < scene.size(); ++i)
        bounds |= render::cardPaintBounds(render::cardDataFromNode(graph, graph.nodes[size_t(i)]),
                                          scene.direction)
                      .translated(scene.position[size_t(i)]);
    return bounds.adjusted(-kCaptureMargin, -kCaptureMargin, kCaptureMargin, kCaptureMargin);
}

QImage ChartView::captureImage()
{
    const QRectF source = wholeChartRect();
    if (source.isEmpty())
        return QImage();
    // The target has the source's size, so renderChart's ratio is 1.
    return render::renderImage(source.size(), [&](QPainter &p) {
        renderChart(p, QRectF(QPointF(0, 0), source.size()), source);
    });
}

void ChartView::renderChart(QPainter &painter, const QRectF &target, const QRectF &source)
{
    if (source.isEmpty() || target.isEmpty())
        return;
    // One ratio keeps the proportions. A 1000 × 500 source in a 500 × 500 target gives 0.5, and
    // the chart fills a band 250 high.
    const qreal ratio
        = std::min(target.width() / source.width(), target.height() / source.height());
    // Maps the source's top-left to the target's top-left at that ratio.
    const QTransform toTarget = QTransform::fromTranslate(target.left(), target.top())
                                    .scale(ratio, ratio)
                                    .translate(-source.left(), -source.top());
    // marks() reads this flag, so it is set before painting and cleared after restore.
    m_capturing = true;
    painter.save();
    // IntersectClip keeps any clip the caller already set.
    painter.setClipRect(target, Qt::IntersectClip);
    painter.setWorldTransform(toTarget, true);
    // Everything the target shows, which is more than `source` across when their shapes differ.
    render::paintChartScene(painter, m_model.scene(), marks(), *m_palette,
                            toTarget.inverted().mapRect(target));
    painter.restore();
    m_capturing = false;
}

Result<Ok> ChartView::writePdf(const QString &path)
{
    const QRectF source = wholeChartRect();
    if (source.isEmpty())
        return Result<Ok>::failure(QStringLiteral("the chart has no cards"));
    // QSaveFile writes to a temporary file and replaces the path only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Result<Ok>::failure(file.errorString());
    auto written = render::writePdf(&file, source.size(), [&](QPainter &p) {
        renderChart(p, QRectF(QPointF(0, 0), source.size()), source);
    });
    if (!written) {
        // Cancelling leaves any existing file at the path as it was.
        file.cancelWriting();
        return written;
    }
    // A failed commit is reported with the file's error text.
    if (!file.commit())
        return Result<Ok>::failure(file.errorString());
    return Ok();
}

} // namespace tavelo
