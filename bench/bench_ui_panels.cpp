// The panels over large documents, each in a window of its own:
// - the search palette: a keystroke to the updated, repainted result list, typing a member's
//   text one character at a time (median_ms and worst_ms over the prefixes; block_ms is the
//   longest time a keystroke held the interface thread, the rest runs on a worker), and opening
//   it until every entry is listed (block_ms: how long open() itself held the thread);
// - the diff view: from setting the comparison to both panes showing their first common view
//   (this includes the fixed 100 ms wait before that view is set).
//   build/bench/bench_ui_panels

#include "synthetic.h"

#include "core/document/orgformat.h"
#include "core/document/orgstore.h"
#include "core/views/search.h"
#include "ui/views/diffview.h"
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
        store.importMembers(bench::syntheticOrg(count).members, ImportMode::Replace, std::nullopt);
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
        // Opening is measured below; keystrokes start once the entries are listed.
        while (fx.palette->isBusy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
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
    state.SetLabel("members=" + std::to_string(state.range(0))
                   + " keystrokes/iter=" + std::to_string(typed.size()));
}
BENCHMARK(BM_PaletteKeystroke)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Until every entry is listed; block_ms is how long open() itself held the interface thread.
void BM_PaletteOpen(benchmark::State &state)
{
    Fixture fx(int(state.range(0)));
    double block = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        fx.palette->open();
        block = std::max(block, t.nsecsElapsed() / 1e6);
        while (fx.palette->isBusy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        fx.palette->results()->viewport()->repaint();
        state.PauseTiming();
        fx.palette->dismiss();
        state.ResumeTiming();
    }
    state.counters["block_ms"] = block;
    state.SetLabel("members=" + std::to_string(state.range(0)));
}
BENCHMARK(BM_PaletteOpen)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

OrgVersion makeVersion(const char *id, const char *state, const OrgData &data)
{
    boost::json::object v;
    v["id"] = id;
    v["name"] = id;
    v["state"] = state;
    v["data"] = orgDataToJson(data);
    v["createdAt"] = "2026-01-01T00:00:00.000Z";
    v["updatedAt"] = "2026-01-01T00:00:00.000Z";
    return OrgVersion(std::move(v));
}

// A later plan of the same chart: every 50th member renamed, every 70th moved under the
// first member, the last 1 % removed and as many added.
OrgData laterPlan(const OrgData &before)
{
    OrgData after = before;
    MemberList &m = after.members;
    const QString rootId = m.front().id();
    const size_t removed = m.size() / 100;
    for (size_t i = 1; i < m.size() - removed; ++i) {
        if (i % 50 == 0)
            m[i] = m[i].withField(field::name, toJson(m[i].name() + QStringLiteral(" (new)")));
        if (i % 70 == 0 && m[i].parentId() != rootId)
            m[i] = m[i].withField(field::parentId, toJson(rootId));
    }
    m.resize(m.size() - removed);
    for (size_t i = 0; i < removed; ++i) {
        boost::json::object o;
        o["id"] = "added-" + std::to_string(i);
        o["parentId"] = rootId.toStdString();
        o["order"] = int(1000 + i);
        o["type"] = "person";
        o["name"] = "Added " + std::to_string(i);
        m.emplace_back(std::move(o));
    }
    return after;
}

void BM_DiffViewOpen(benchmark::State &state)
{
    const OrgData &before = bench::syntheticOrg(int(state.range(0)));
    const OrgData after = laterPlan(before);
    OrgStore store;
    const VersionList versions{makeVersion("published", "published", before),
                               makeVersion("plan", "draft", after)};
    const std::string file = formatOrgFile(before, versions);
    (void)store.loadFromFile(QStringLiteral("bench.org"), QByteArray::fromStdString(file));
    QWidget host;
    host.resize(1280, 800);
    host.show();
    DiffView view(store, &host);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        store.compareVersion(QStringLiteral("plan"));
        while (!view.hasFirstView())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        view.repaint();
        state.PauseTiming();
        store.setDiffTarget(std::nullopt);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel("members=" + std::to_string(state.range(0)) + " per side");
}
BENCHMARK(BM_DiffViewOpen)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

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
