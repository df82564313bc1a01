// Opening a large document in the level table: the store takes the file text, the table is
// rebuilt and its first screen is painted.
#include "core/document/orgstore.h"
#include "synthetic.h"
#include "ui/views/leveltableview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

using namespace tavelo;

namespace {

// One timed open: a fresh store and table take the file text and paint their first screen.
void openAndPaint(benchmark::State &state, const QByteArray &text)
{
    for (auto _ : state) {
        OrgStore store;
        store.loadData();
        LevelTableView view(store);
        view.resize(1280, 748);
        if (store.loadFromFile(QStringLiteral("/tmp/bench.org"), text)) {
            state.SkipWithError("the document was refused");
            return;
        }
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

static void BM_OpenInLevelTable(benchmark::State &state)
{
    const int count = int(state.range(0));
    openAndPaint(state, QByteArray::fromStdString(bench::makeSyntheticOrgText(count)));
    state.SetLabel("members=" + std::to_string(count));
}
BENCHMARK(BM_OpenInLevelTable)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Repainting the visible part of a 10,000-member table (scrolling, selection changes).
static void BM_RepaintLevelTable(benchmark::State &state)
{
    const QByteArray text = QByteArray::fromStdString(bench::makeSyntheticOrgText(10000));
    OrgStore store;
    store.loadData();
    LevelTableView view(store);
    view.resize(1280, 748);
    store.loadFromFile(QStringLiteral("/tmp/bench.org"), text);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RepaintLevelTable)->Unit(benchmark::kMillisecond);

// Files from elsewhere can be deep: a chain (every member the only child of the one before) and
// a comb (a chain with a leaf beside every link, so one row per level). The table must open them
// without a widget or a grid cell per level.
namespace {

QByteArray deepDocument(int depth, bool comb)
{
    std::string text = R"({"version":1,"organizationName":"Deep","members":[)";
    for (int i = 0; i < depth; ++i) {
        const std::string id = "s" + std::to_string(i);
        if (i)
            text += ',';
        text += R"({"id":")" + id + R"(","parentId":)"
                + (i ? "\"s" + std::to_string(i - 1) + "\"" : std::string("null"))
                + R"(,"order":0,"type":"person","name":"Member )" + std::to_string(i) + "\"}";
        if (comb && i + 1 < depth)
            text += R"(,{"id":"l)" + std::to_string(i) + R"(","parentId":")" + id
                    + R"(","order":1,"type":"person","name":"Leaf )" + std::to_string(i) + "\"}";
    }
    text += R"(],"poolMembers":[]})";
    return QByteArray::fromStdString(text);
}

void openDeep(benchmark::State &state, bool comb)
{
    const int depth = int(state.range(0));
    openAndPaint(state, deepDocument(depth, comb));
    state.SetLabel(std::string(comb ? "comb" : "chain") + " levels=" + std::to_string(depth));
}

} // namespace

static void BM_OpenDeepChainInLevelTable(benchmark::State &state)
{
    openDeep(state, false);
}
BENCHMARK(BM_OpenDeepChainInLevelTable)->Arg(10000)->Unit(benchmark::kMillisecond);

static void BM_OpenDeepCombInLevelTable(benchmark::State &state)
{
    openDeep(state, true);
}
BENCHMARK(BM_OpenDeepCombInLevelTable)->Arg(30000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
