// The search palette in a window: a keystroke to the updated, repainted result list, typing a
// member's text one character at a time, and opening the palette.
//   build/bench/bench_ui_palette
// Counters: median_ms and worst_ms over the prefixes of the typed text; block_ms is the longest
// time a keystroke held the interface thread (the rest runs on a worker).
#include "synthetic.h"

#include "core/document/orgstore.h"
#include "core/views/search.h"
#include "ui/views/searchpalette.h"
#include "ui/views/searchresultsmodel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>

#include <algorithm>
#include <memory>

using namespace tavelo;

namespace {

struct Fixture
{
    OrgStore store;
    QWidget host;
    std::unique_ptr<SearchPalette> palette;

    explicit Fixture(int count)
    {
        store.importMembers(bench::syntheticOrg(count).members, QStringLiteral("replace"),
                            std::nullopt);
        host.resize(1280, 800);
        host.show();
        palette = std::make_unique<SearchPalette>(store, &host);
        QCoreApplication::processEvents();
    }
};

// The member in the middle of the list, typed as a user would search for them.
QString typedText(const OrgStore &store)
{
    const OrgMember &m = store.members()[store.members().size() / 2];
    return m.name() + QLatin1Char(' ') + m.title();
}

void BM_PaletteKeystroke(benchmark::State &state)
{
    Fixture fx(int(state.range(0)));
    const QString typed = typedText(fx.store);
    std::vector<double> times;
    double block = 0;
    for (auto _ : state) {
        fx.palette->open();
        QCoreApplication::processEvents();
        for (qsizetype n = 1; n <= typed.size(); ++n) {
            QElapsedTimer t;
            t.start();
            fx.palette->input()->setText(typed.left(n));
            block = std::max(block, t.nsecsElapsed() / 1e6);
            while (fx.palette->isBusy())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
            fx.palette->results()->viewport()->repaint();
            times.push_back(t.nsecsElapsed() / 1e6);
        }
        fx.palette->dismiss();
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["worst_ms"] = times.back();
    state.counters["block_ms"] = block;
    state.SetLabel("members=" + std::to_string(state.range(0)) + " keystrokes/iter="
                   + std::to_string(typed.size()));
}
BENCHMARK(BM_PaletteKeystroke)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_PaletteOpen(benchmark::State &state)
{
    Fixture fx(int(state.range(0)));
    for (auto _ : state) {
        fx.palette->open();
        fx.palette->results()->viewport()->repaint();
        state.PauseTiming();
        fx.palette->dismiss();
        state.ResumeTiming();
    }
    state.SetLabel("members=" + std::to_string(state.range(0)));
}
BENCHMARK(BM_PaletteOpen)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
