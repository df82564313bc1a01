// Chart layout and level table on synthetic charts.
//   build/bench/bench_layout --benchmark_min_time=0.5
#include "synthetic.h"

#include "core/document/memberindex.h"
#include "core/document/orgformat.h"
#include "core/views/leveltable.h"
#include "core/views/orggraph.h"
#include "render/cardpainter.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <malloc.h>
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

// A new graph and a new workspace per call, from the store's up-to-date index (a picture
// export of the open document). Its working memory is fresh each time; whether the system
// pages it in again depends on the allocator keeping what the last build freed (glibc keeps it
// here: the freed total stays under its trim threshold).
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

// The same with the heap handed back to the system between builds, as glibc does when the rest
// of the program has freed enough: every build pages in all the memory it touches, which on
// virtual machines costs more than the layout itself.
void BM_OrgGraphFromIndexTrimmed(benchmark::State &state)
{
    const int count = int(state.range(0));
    const auto &members = chart(count).members;
    const auto &index = indexOf(count);
    for (auto _ : state) {
        {
            auto graph = buildOrgGraph(members, index, {}, LayoutDirection::LR);
            benchmark::DoNotOptimize(graph.nodes.data());
        }
        state.PauseTiming();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The same as the chart does it: one graph kept and laid out again in place, with the cards at
// the heights they are drawn at (or, `estimated`, at estimateNodeHeight's).
void BM_OrgGraphRelayout(benchmark::State &state, LayoutDirection direction, bool estimated = false,
                         CompactLayout compact = CompactLayout::Never)
{
    const int count = int(state.range(0));
    const auto &members = chart(count).members;
    const auto &index = indexOf(count);
    OrgGraph graph;
    LayoutWorkspace workspace;
    const CardHeightTable *heights = estimated ? nullptr : &render::cardHeights();
    for (auto _ : state) {
        relayoutOrgGraph(graph, workspace, members, index, {}, direction, heights, compact);
        benchmark::DoNotOptimize(graph.nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["heads"] = double(graph.heads.size());
}

// Wide spans: departments of 5,000 persons each under one root, about `count` members in all,
// laid out again in place as the chart does, with compact blocks or as plain rows.
void BM_OrgGraphRelayoutWide(benchmark::State &state, LayoutDirection direction,
                             CompactLayout compact)
{
    const int count = int(state.range(0));
    static std::map<int, MemberList> cache;
    auto it = cache.find(count);
    if (it == cache.end()) {
        MemberList list;
        auto add = [&](const std::string &id, const char *parent, int order, const char *type) {
            boost::json::object o;
            o["id"] = id;
            o["parentId"] = parent ? boost::json::value(parent) : boost::json::value(nullptr);
            o["order"] = order;
            o["type"] = type;
            o["name"] = id;
            list.emplace_back(o);
        };
        add("root", nullptr, 0, "department");
        for (int d = 0; 5001 * (d + 1) < count; ++d) {
            const std::string dept = "d" + std::to_string(d);
            add(dept, "root", d, "department");
            for (int p = 0; p < 5000; ++p)
                add(dept + "-" + std::to_string(p), dept.c_str(), p, "person");
        }
        it = cache.emplace(count, std::move(list)).first;
    }
    const MemberList &members = it->second;
    MemberIndex index;
    index.rebuild(members);
    OrgGraph graph;
    LayoutWorkspace workspace;
    for (auto _ : state) {
        relayoutOrgGraph(graph, workspace, members, index, {}, direction, &render::cardHeights(),
                         compact);
        benchmark::DoNotOptimize(graph.nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(members.size()));
}

// A new graph each time with a kept workspace: what a caller pays that lays out new graphs again
// and again (a view of two versions side by side) and keeps its working memory.
void BM_OrgGraphKeptWorkspace(benchmark::State &state, LayoutDirection direction)
{
    const int count = int(state.range(0));
    const auto &members = chart(count).members;
    const auto &index = indexOf(count);
    LayoutWorkspace workspace;
    for (auto _ : state) {
        OrgGraph graph;
        relayoutOrgGraph(graph, workspace, members, index, {}, direction);
        benchmark::DoNotOptimize(graph.nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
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

// With `trimmed`, the heap is handed back to the system between builds, as glibc does in the
// window when the rest of the program frees memory: then fresh working memory is paged in on
// every build.
void BM_LevelTable(benchmark::State &state, bool trimmed)
{
    const int count = int(state.range(0));
    const auto &members = chart(count).members;
    const auto &index = indexOf(count);
    for (auto _ : state) {
        auto table = buildLevelTable(members, index);
        benchmark::DoNotOptimize(table.blocks.data());
        if (trimmed) {
            state.PauseTiming();
            table = {};
            malloc_trim(0);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The same as the table view does it: one table and workspace kept and rebuilt in place.
void BM_LevelTableRebuild(benchmark::State &state, bool trimmed)
{
    const int count = int(state.range(0));
    const auto &members = chart(count).members;
    const auto &index = indexOf(count);
    LevelTable table;
    LevelTableWorkspace workspace;
    for (auto _ : state) {
        rebuildLevelTable(table, workspace, members, index);
        benchmark::DoNotOptimize(table.blocks.data());
        if (trimmed) {
            state.PauseTiming();
            malloc_trim(0);
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK_CAPTURE(BM_OrgGraphFromIndex, LR, LayoutDirection::LR)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrgGraphFromIndex, TB, LayoutDirection::TB)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrgGraphFromIndexTrimmed)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrgGraphRelayout, LR, LayoutDirection::LR)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrgGraphRelayout, TB, LayoutDirection::TB)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrgGraphRelayout, LR_compact, LayoutDirection::LR, false, CompactLayout::Auto)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrgGraphRelayout, TB_compact, LayoutDirection::TB, false, CompactLayout::Auto)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrgGraphRelayoutWide, TB_compact, LayoutDirection::TB, CompactLayout::Auto)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrgGraphRelayoutWide, TB_rows, LayoutDirection::TB, CompactLayout::Never)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrgGraphRelayout, LR_estimated, LayoutDirection::LR, true)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrgGraphKeptWorkspace, LR, LayoutDirection::LR)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrgGraphFresh, LR, LayoutDirection::LR)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrgGraphFresh, TB, LayoutDirection::TB)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LevelTable, plain, false)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LevelTable, trimmed, true)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LevelTableRebuild, plain, false)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LevelTableRebuild, trimmed, true)->Arg(100'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
