// Chart layout and level table on synthetic charts.
//   build/bench/bench_layout --benchmark_min_time=0.5
#include "synthetic.h"

#include "core/document/memberindex.h"
#include "core/document/orgformat.h"
#include "core/views/leveltable.h"
#include "core/views/orggraph.h"

#include <benchmark/benchmark.h>

#include <map>

using namespace tavelo;

namespace {

const OrgData &chart(int count)
{
    return bench::syntheticOrg(count);
}

const MemberIndex &indexOf(int count)
{
    static std::map<int, MemberIndex> cache;
    auto it = cache.find(count);
    if (it == cache.end()) {
        MemberIndex index;
        index.rebuild(chart(count).members);
        it = cache.emplace(count, std::move(index)).first;
    }
    return it->second;
}

// A relayout after an edit: the store's index is already up to date.
void BM_OrgGraphFromIndex(benchmark::State &state, LayoutDirection direction)
{
    const int count = int(state.range(0));
    const auto &members = chart(count).members;
    const auto &index = indexOf(count);
    for (auto _ : state) {
        auto graph = buildOrgGraph(members, index, {}, direction);
        benchmark::DoNotOptimize(graph.nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The same as the chart does it: one graph kept and laid out again in place.
void BM_OrgGraphRelayout(benchmark::State &state, LayoutDirection direction)
{
    const int count = int(state.range(0));
    const auto &members = chart(count).members;
    const auto &index = indexOf(count);
    OrgGraph graph;
    LayoutWorkspace workspace;
    for (auto _ : state) {
        relayoutOrgGraph(graph, workspace, members, index, {}, direction);
        benchmark::DoNotOptimize(graph.nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["heads"] = double(graph.heads.size());
}

// A freshly read file: ids are only strings, the layout indexes them itself.
// The members of the synthetic chart as read from its file text: laid out in memory the way a
// document opened from disk is.
const MemberList &parsedMembers(int count)
{
    static std::map<int, MemberList> cache;
    auto it = cache.find(count);
    if (it == cache.end())
        it = cache.emplace(count, parseOrgFile(bench::syntheticOrgText(count))->data.members).first;
    return it->second;
}

void BM_OrgGraphFresh(benchmark::State &state, LayoutDirection direction)
{
    const int count = int(state.range(0));
    const auto &members = parsedMembers(count);
    for (auto _ : state) {
        auto graph = buildOrgGraph(members, {}, direction);
        benchmark::DoNotOptimize(graph.nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_LevelTable(benchmark::State &state)
{
    const int count = int(state.range(0));
    const auto &members = chart(count).members;
    const auto &index = indexOf(count);
    for (auto _ : state) {
        auto table = buildLevelTable(members, index);
        benchmark::DoNotOptimize(table.blocks.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The same as the table view does it: one table and workspace kept and rebuilt in place.
void BM_LevelTableRebuild(benchmark::State &state)
{
    const int count = int(state.range(0));
    const auto &members = chart(count).members;
    const auto &index = indexOf(count);
    LevelTable table;
    LevelTableWorkspace workspace;
    for (auto _ : state) {
        rebuildLevelTable(table, workspace, members, index);
        benchmark::DoNotOptimize(table.blocks.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK_CAPTURE(BM_OrgGraphFromIndex, LR, LayoutDirection::LR)
    ->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrgGraphFromIndex, TB, LayoutDirection::TB)
    ->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrgGraphRelayout, LR, LayoutDirection::LR)
    ->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrgGraphRelayout, TB, LayoutDirection::TB)
    ->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrgGraphFresh, LR, LayoutDirection::LR)
    ->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrgGraphFresh, TB, LayoutDirection::TB)
    ->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelTable)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelTableRebuild)->Arg(100'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
