// The chart canvas on large documents: building the scene, painting one frame at 100 % and
// with the whole chart fitted, an edit until the next frame, and opening a file to the first
// painted chart. Every branch is expanded unless a case says otherwise.
#include "core/document/orgstore.h"
#include "synthetic.h"
#include "ui/views/chartview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>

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

void paint(ChartView &view, QImage &image)
{
    view.viewport()->render(&image);
    benchmark::DoNotOptimize(image.constBits());
}

} // namespace

// Scene build: every card and connector item made for a loaded, expanded document.
static void BM_ChartSceneBuild(benchmark::State &state)
{
    const int count = int(state.range(0));
    auto store = expandedStore(count);
    long bytes = 0;
    for (auto _ : state) {
        const long before = residentBytes();
        auto view = std::make_unique<ChartView>(*store);
        benchmark::DoNotOptimize(view->cardCount());
        bytes = residentBytes() - before;
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_card"] = double(bytes) / count;
}
BENCHMARK(BM_ChartSceneBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One frame at 100 % zoom, centred in the chart.
static void BM_ChartFrameAt100(benchmark::State &state)
{
    auto store = expandedStore(int(state.range(0)));
    ChartView view(*store);
    view.resize(kViewSize);
    view.setZoom(1.0);
    view.centerOn(view.scene()->itemsBoundingRect().center());
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paint(view, image);
}
BENCHMARK(BM_ChartFrameAt100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One frame with the whole chart fitted in view (zoom stops at 0.1 for the largest charts).
static void BM_ChartFrameFitted(benchmark::State &state)
{
    auto store = expandedStore(int(state.range(0)));
    ChartView view(*store);
    view.resize(kViewSize);
    view.fitView();
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    paint(view, image);
    for (auto _ : state)
        paint(view, image);
    state.counters["zoom"] = view.zoom();
}
BENCHMARK(BM_ChartFrameFitted)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A rename until the next frame at 100 %.
static void BM_ChartRenameToRepaint(benchmark::State &state)
{
    auto store = expandedStore(int(state.range(0)));
    ChartView view(*store);
    view.resize(kViewSize);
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
BENCHMARK(BM_ChartRenameToRepaint)->Arg(10000)->Unit(benchmark::kMillisecond);

// A new first member under the first root: every card below it moves.
static void BM_ChartInsertToRepaint(benchmark::State &state)
{
    auto store = expandedStore(int(state.range(0)));
    ChartView view(*store);
    view.resize(kViewSize);
    view.setZoom(1.0);
    const QString root = store->members().front().id();
    view.centerOn(view.cardItem(root)->pos());
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        boost::json::object fields{{"parentId", root.toStdString()}, {"order", -1},
                                   {"type", "person"}, {"name", "New"}};
        const QString id = store->addMember(std::move(fields));
        paint(view, image);
        state.PauseTiming();
        store->deleteMember(id);
        state.ResumeTiming();
    }
    state.counters["cards"] = view.cardCount();
}
BENCHMARK(BM_ChartInsertToRepaint)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Opening a file to the first painted, fitted chart (branches folded as on opening).
static void BM_ChartOpenToFirstPaint(benchmark::State &state)
{
    const QByteArray text = QByteArray::fromStdString(bench::syntheticOrgText(int(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<OrgStore>();
        store->loadData();
        auto view = std::make_unique<ChartView>(*store);
        view->resize(kViewSize);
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
