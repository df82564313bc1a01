// The three-way merge of a synthetic chart edited on two sides: the merge itself, and the whole
// work of the git merge driver (reading three files, merging, writing the result).
//   build/bench/bench_merge --benchmark_min_time=0.5
#include "synthetic.h"

#include "core/document/orgformat.h"
#include "core/document/orgmerge.h"

#include <boost/json.hpp>

#include <benchmark/benchmark.h>

#include <map>
#include <unordered_set>

using namespace tavelo;

namespace {

struct Three
{
    OrgFile base;
    OrgFile ours;
    OrgFile theirs;
    std::string baseText;
    std::string oursText;
    std::string theirsText;
};

// Each side is its own read of the file, so no record is shared between the three, as in a
// real merge. Ours renames, moves, deletes leaves and adds 1 % each; theirs retitles, moves,
// deletes and adds other members; one in a thousand is renamed differently on both sides, so
// the conflict path (their side kept as a draft) is part of the work.
MemberList edit(const MemberList &members, bool ours)
{
    std::unordered_set<std::string_view> parents;
    for (const auto &m : members)
        if (m.hasParent())
            parents.insert(m.parentIdView());
    MemberList out;
    out.reserve(members.size() + members.size() / 50);
    for (size_t i = 0; i < members.size(); ++i) {
        OrgMember m = members[i];
        const size_t k = i % 100;
        const bool leaf = !parents.contains(m.idView());
        if (leaf && k == (ours ? 17 : 29))
            continue;
        if (k == (ours ? 42 : 55))
            m = m.withField(ours ? field::name : field::title,
                            boost::json::string(ours ? "改名" : "新しい役職"));
        if (i % 1000 == 500)
            m = m.withField(field::name, boost::json::string(ours ? "自分側" : "相手側"));
        if (k == (ours ? 73 : 88) && i > 300)
            m = m.withField(field::parentId,
                            boost::json::string(members[ours ? i / 2 : i / 3].idView()));
        out.push_back(m);
        if (k == (ours ? 91 : 61))
            out.push_back(m.with(
                {{std::string(field::id), boost::json::value(boost::json::string(
                                              (ours ? "ours-" : "theirs-") + std::to_string(i)))},
                 {std::string(field::parentId),
                  boost::json::value(boost::json::string(m.idView()))}}));
    }
    return out;
}

const Three &threeOf(int count)
{
    static std::map<int, Three> cache;
    if (auto it = cache.find(count); it != cache.end())
        return it->second;
    Three t;
    t.baseText = bench::makeSyntheticOrgText(count);
    t.base = parseOrgFile(t.baseText).value();
    t.ours = parseOrgFile(t.baseText).value();
    t.theirs = parseOrgFile(t.baseText).value();
    t.ours.data.members = edit(t.ours.data.members, true);
    t.theirs.data.members = edit(t.theirs.data.members, false);
    t.oursText = formatOrgFile(t.ours.data, {});
    t.theirsText = formatOrgFile(t.theirs.data, {});
    return cache.emplace(count, std::move(t)).first->second;
}

void BM_MergeDocuments(benchmark::State &state)
{
    const Three &t = threeOf(int(state.range(0)));
    size_t conflicts = 0;
    for (auto _ : state) {
        auto result = mergeOrgFiles(t.base, t.ours, t.theirs);
        conflicts = result.conflicts.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["conflicts"] = double(conflicts);
    state.counters["members"] = double(state.range(0));
}
BENCHMARK(BM_MergeDocuments)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// What `tavelo merge BASE OURS THEIRS -o OUT` does apart from the file system.
void BM_MergeDriver(benchmark::State &state)
{
    const Three &t = threeOf(int(state.range(0)));
    for (auto _ : state) {
        const OrgFile base = parseOrgFile(t.baseText).value();
        const OrgFile ours = parseOrgFile(t.oursText).value();
        const OrgFile theirs = parseOrgFile(t.theirsText).value();
        auto result = mergeOrgFiles(base, ours, theirs);
        std::string text = formatOrgFile(result.merged.data, result.merged.versions);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_MergeDriver)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
