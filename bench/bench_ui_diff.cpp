// Opening the diff view of two versions: from setting the comparison to both panes showing
// their first common view (this includes the fixed 100 ms wait before that view is set).
//   build/bench/bench_ui_diff
#include "synthetic.h"

#include "core/document/orgformat.h"
#include "core/document/orgstore.h"
#include "ui/views/diffview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

using namespace tavelo;

namespace {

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
    store.setVersions({makeVersion("published", "published", before),
                       makeVersion("plan", "draft", after)});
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
