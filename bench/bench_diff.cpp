// The member diff of two separately read versions of a synthetic chart, and the Markdown export.
//   build/bench/bench_diff --benchmark_min_time=0.5
#include "synthetic.h"

#include "core/document/memberdiff.h"
#include "core/document/orgformat.h"
#include "core/io/markdownexport.h"

#include <boost/json.hpp>

#include <benchmark/benchmark.h>

#include <map>

using namespace tavelo;

namespace {

// The before list is the parsed text as it stands; after is a second parse of the same text with
// the edits below applied.
struct Pair
{
    MemberList before;
    MemberList after;
};

// Two reads of the same file, the second edited: 1 % renamed, 1 % moved, 1 % removed and as
// many added, so no record is shared between the lists.
const Pair &pairOf(int count)
{
    // One pair per member count, built on first use and kept for the process; std::map does not
    // move its nodes on insertion, so references handed out earlier stay valid.
    static std::map<int, Pair> cache;
    auto it = cache.find(count);
    if (it != cache.end())
        return it->second;
    const std::string text = bench::makeSyntheticOrgText(count);
    Pair pair;
    pair.before = parseOrgFile(text)->data.members;
    MemberList edited = parseOrgFile(text)->data.members;
    MemberList after;
    after.reserve(edited.size());
    for (size_t i = 0; i < edited.size(); ++i) {
        OrgMember m = edited[i];
        // Within every block of 100 positions, 17 is dropped, 42 renamed, 73 moved and 91 followed
        // by a copy: for 10,000 members that is 100 removed, 100 renamed, 98 moved (positions 73
        // and 173 fail i > 200) and 100 added.
        if (i % 100 == 17)
            continue; // removed
        if (i % 100 == 42)
            m = m.withField(field::name, boost::json::string("改名"));
        // The new parent sits at i / 2, e.g. 136 for 273; for these positions i / 2 always ends in
        // 36 or 86, so the new parent is never a removed record.
        if (i % 100 == 73 && i > 200)
            m = m.withField(field::parentId, boost::json::string(edited[i / 2].idView()));
        after.push_back(m);
        if (i % 100 == 91)
            after.push_back(
                m.withField(field::id, boost::json::string("new-" + std::to_string(i))));
    }
    pair.after = std::move(after);
    return cache.emplace(count, std::move(pair)).first->second;
}

void BM_CompareMemberLists(benchmark::State &state)
{
    const Pair &pair = pairOf(int(state.range(0)));
    for (auto _ : state) {
        auto diff = compareMemberLists(pair.before, pair.after);
        benchmark::DoNotOptimize(diff.summary);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MarkdownExport(benchmark::State &state)
{
    const Pair &pair = pairOf(int(state.range(0)));
    // The diff is built once outside the loop and a fixed date is passed, so only the export is
    // timed.
    const auto diff = compareMemberLists(pair.before, pair.after);
    const std::optional<MarkdownChanges> changes = MarkdownChanges{diff, QStringLiteral("v1")};
    for (auto _ : state) {
        auto text = buildMarkdownExport(QStringLiteral("Org"), pair.after, boost::json::array(),
                                        changes, QDate(2026, 3, 1));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_CompareMemberLists)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkdownExport)->Arg(100'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
