// The chart canvas on large documents: building the scene, painting one frame at 100 % and
// with the whole chart fitted, an edit until the next frame, opening a file to the first
// painted chart, and the picture an export takes. Every branch is expanded unless a case says
// otherwise.
#include "core/document/orgstore.h"
#include "synthetic.h"
#include "ui/views/chartview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <malloc.h>
#include <memory>

using namespace tavelo;

namespace {

constexpr QSize kViewSize(1280, 748);

std::unique_ptr<OrgStore> expandedStore(int count)
{
    auto store = std::make_unique<OrgStore>();
    store->loadData();
    const QByteArray text = QByteArray::fromStdString(bench::syntheticOrgText(count));
    (void)store->loadFromFile(QStringLiteral("/tmp/bench.org"), text);
    store->expandAll();
    return store;
}

long residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4096 : 0;
}

// A view of the window's chart size, shown offscreen so its viewport takes that size.
void showView(ChartView &view)
{
    view.resize(kViewSize);
    view.show();
    QCoreApplication::processEvents();
}

// The card of the member half-way down the list, where the chart is dense.
QPointF middleCard(const OrgStore &store, const ChartView &view)
{
    for (size_t i = store.members().size() / 2; i < store.members().size(); ++i)
        if (auto item = view.cardItem(store.members()[i].id()))
            return item->pos() + QPointF(110, 36);
    return {};
}

// Every card as drawn, rings and buttons included.
QRectF cardsBounds(const OrgStore &store, const ChartView &view)
{
    QRectF bounds;
    for (const OrgMember &m : store.members())
        if (auto item = view.cardItem(m.id()))
            bounds |= item->sceneBoundingRect();
    return bounds;
}

void paint(ChartView &view, QImage &image)
{
    view.viewport()->render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

} // namespace

// Scene build: every card and connector item made for a loaded, expanded document, with the
// spatial index the first paint or hit-test builds. The memory is what the chart holds: the heap
// freed by the last round is handed back first, so it is not counted as reused for free.
static void BM_ChartSceneBuild(benchmark::State &state)
{
    const int count = int(state.range(0));
    auto store = expandedStore(count);
    long bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const long before = residentBytes();
        state.ResumeTiming();
        auto view = std::make_unique<ChartView>(*store);
        benchmark::DoNotOptimize(view->scene()->items(QRectF(0, 0, 1, 1)).size());
        bytes = residentBytes() - before;
        state.counters["resident_mb"] = double(residentBytes()) / (1 << 20);
        state.PauseTiming();
        // Items waiting for the event loop make taking them down slow: let it run first.
        QCoreApplication::processEvents();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_card"] = double(bytes) / count;
}
BENCHMARK(BM_ChartSceneBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Closing the chart: every item taken down (leaving a document or quitting).
static void BM_ChartSceneTeardown(benchmark::State &state)
{
    auto store = expandedStore(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<ChartView>(*store);
        // As in the window: the event loop has run since the items were made.
        QCoreApplication::processEvents();
        state.ResumeTiming();
        view.reset();
    }
}
BENCHMARK(BM_ChartSceneTeardown)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One frame at 100 % zoom, centred in the chart.
static void BM_ChartFrameAt100(benchmark::State &state)
{
    auto store = expandedStore(int(state.range(0)));
    ChartView view(*store);
    showView(view);
    view.setZoom(1.0);
    view.centerOn(middleCard(*store, view));
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paint(view, image);
    // Set TAVELO_BENCH_SHOTS to a folder to look at what the frames drew.
    if (const QByteArray dir = qgetenv("TAVELO_BENCH_SHOTS"); !dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir)
                   + QStringLiteral("/frame100-%1.png").arg(state.range(0)));
}
BENCHMARK(BM_ChartFrameAt100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The whole chart drawn into a window-sized picture, as exports draw it: at this size every card
// is a speck, and every connector is drawn too. (The view's own fit stops at zoom 0.1, which
// shows less than this for charts of more than a few thousand cards.)
static void BM_ChartFrameWholeChart(benchmark::State &state)
{
    auto store = expandedStore(int(state.range(0)));
    ChartView view(*store);
    showView(view);
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const QRectF bounds = cardsBounds(*store, view);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        view.renderChart(painter, QRectF(image.rect()), bounds);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["scale"]
        = std::min(image.width() / bounds.width(), image.height() / bounds.height());
    if (const QByteArray dir = qgetenv("TAVELO_BENCH_SHOTS"); !dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir)
                   + QStringLiteral("/whole-%1.png").arg(state.range(0)));
}
BENCHMARK(BM_ChartFrameWholeChart)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A whole-chart command until the next frame at 100 %, each round followed (untimed) by the
// command that takes it back.
enum class Command { CollapseAll, ExpandAll, Undo, Redo, Move };

static void BM_ChartCommandToRepaint(benchmark::State &state, Command command)
{
    const int count = int(state.range(0));
    auto store = expandedStore(count);
    ChartView view(*store);
    showView(view);
    view.setZoom(1.0);
    view.centerOn(middleCard(*store, view));
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // A leaf member half-way down and a department near the top to move it under.
    const QString moved = store->members()[store->members().size() / 2].id();
    QString target;
    for (const OrgMember &m : store->members())
        if (m.isDepartment() && m.parentId()) {
            target = m.id();
            break;
        }
    const std::optional<QString> home = [&] {
        for (const OrgMember &m : store->members())
            if (m.id() == moved)
                return m.parentId();
        return std::optional<QString>();
    }();
    if (command == Command::Undo || command == Command::Redo)
        store->moveMember(moved, target);
    if (command == Command::ExpandAll)
        store->collapseAll();
    paint(view, image);
    for (auto _ : state) {
        switch (command) {
        case Command::CollapseAll:
            store->collapseAll();
            break;
        case Command::ExpandAll:
            store->expandAll();
            break;
        case Command::Undo:
            store->undo();
            break;
        case Command::Redo:
            store->redo();
            break;
        case Command::Move:
            store->moveMember(moved, target);
            break;
        }
        paint(view, image);
        state.PauseTiming();
        switch (command) {
        case Command::CollapseAll:
            store->expandAll();
            break;
        case Command::ExpandAll:
            store->collapseAll();
            break;
        case Command::Undo:
            store->redo();
            break;
        case Command::Redo:
            store->undo();
            break;
        case Command::Move:
            store->moveMember(moved, home);
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_ChartCommandToRepaint, collapseAll, Command::CollapseAll)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ChartCommandToRepaint, expandAll, Command::ExpandAll)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ChartCommandToRepaint, undo, Command::Undo)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ChartCommandToRepaint, redo, Command::Redo)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ChartCommandToRepaint, drop, Command::Move)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One frame of the view itself with the whole chart fitted (zoomed out as far as that needs).
static void BM_ChartFrameFitted(benchmark::State &state)
{
    auto store = expandedStore(int(state.range(0)));
    ChartView view(*store);
    showView(view);
    view.fitWhole();
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paint(view, image);
    state.counters["zoom"] = view.zoom();
    if (const QByteArray dir = qgetenv("TAVELO_BENCH_SHOTS"); !dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir)
                   + QStringLiteral("/fitted-%1.png").arg(state.range(0)));
}
BENCHMARK(BM_ChartFrameFitted)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A rename until the next frame at 100 %.
static void BM_ChartRenameToRepaint(benchmark::State &state)
{
    auto store = expandedStore(int(state.range(0)));
    ChartView view(*store);
    showView(view);
    view.setZoom(1.0);
    const QString id = store->members()[store->members().size() / 2].id();
    view.centerOn(view.cardItem(id)->pos());
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    for (auto _ : state) {
        store->updateMember(id, {{"name", boost::json::value("Renamed " + std::to_string(++n))}});
        paint(view, image);
    }
}
BENCHMARK(BM_ChartRenameToRepaint)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Panning: the view moved by 40 pixels, then the frame painted, at zoom range(1) / 1000.
static void BM_ChartPanFrame(benchmark::State &state)
{
    auto store = expandedStore(int(state.range(0)));
    ChartView view(*store);
    showView(view);
    view.setZoom(qreal(state.range(1)) / 1000);
    const QPointF middle = middleCard(*store, view);
    view.centerOn(middle);
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        const qreal dx = (++step % 2 ? 40 : -40) / view.zoom();
        view.centerOn(view.mapToScene(view.viewport()->rect().center()) + QPointF(dx, 0));
        paint(view, image);
    }
    state.counters["zoom"] = view.zoom();
}
BENCHMARK(BM_ChartPanFrame)
    ->ArgsProduct({{10000, 100000}, {1500, 1000, 300, 100, 20}})
    ->Unit(benchmark::kMillisecond);

// Zooming: one wheel step in or out about the middle of the view, then the frame painted.
static void BM_ChartZoomFrame(benchmark::State &state)
{
    auto store = expandedStore(int(state.range(0)));
    ChartView view(*store);
    showView(view);
    view.setZoom(qreal(state.range(1)) / 1000);
    view.centerOn(middleCard(*store, view));
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const qreal base = view.zoom();
    int step = 0;
    for (auto _ : state) {
        view.setZoom(++step % 2 ? base * 1.2 : base);
        paint(view, image);
    }
}
BENCHMARK(BM_ChartZoomFrame)
    ->ArgsProduct({{10000, 100000}, {1000, 300, 100, 20}})
    ->Unit(benchmark::kMillisecond);

// Switching back from the list to the chart: the hidden view shown again and painted.
static void BM_ChartShowAgain(benchmark::State &state)
{
    auto store = expandedStore(int(state.range(0)));
    ChartView view(*store);
    showView(view);
    view.setZoom(1.0);
    view.centerOn(middleCard(*store, view));
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        view.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        view.show();
        paint(view, image);
    }
}
BENCHMARK(BM_ChartShowAgain)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A new first member under the first root: every card below it moves.
static void BM_ChartInsertToRepaint(benchmark::State &state)
{
    auto store = expandedStore(int(state.range(0)));
    ChartView view(*store);
    showView(view);
    view.setZoom(1.0);
    const QString root = store->members().front().id();
    view.centerOn(view.cardItem(root)->pos());
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        boost::json::object fields{
            {"parentId", root.toStdString()}, {"order", -1}, {"type", "person"}, {"name", "New"}};
        const QString id = store->addMember(std::move(fields));
        paint(view, image);
        state.PauseTiming();
        store->deleteMember(id);
        state.ResumeTiming();
    }
    state.counters["cards"] = view.cardCount();
}
BENCHMARK(BM_ChartInsertToRepaint)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The picture an export takes: the whole chart drawn at twice its size (capped at 16,384 pixels
// per side), whatever part the view shows. The PNG/PDF encoding that follows runs off the
// interface thread and is not counted.
static void BM_ChartExportPicture(benchmark::State &state)
{
    auto store = expandedStore(int(state.range(0)));
    ChartView view(*store);
    showView(view);
    QSize size;
    for (auto _ : state) {
        const QImage image = view.captureImage();
        size = image.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
}
BENCHMARK(BM_ChartExportPicture)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Opening a file to the first painted, fitted chart (branches folded as on opening).
static void BM_ChartOpenToFirstPaint(benchmark::State &state)
{
    const QByteArray text = QByteArray::fromStdString(bench::syntheticOrgText(int(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<OrgStore>();
        store->loadData();
        auto view = std::make_unique<ChartView>(*store);
        showView(*view);
        QImage image(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        state.ResumeTiming();
        (void)store->loadFromFile(QStringLiteral("/tmp/bench.org"), text);
        view->fitView();
        paint(*view, image);
        state.PauseTiming();
        view.reset();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChartOpenToFirstPaint)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
