// Suggesting readings for an imported roster: one iteration guesses the reading of every name of
// 10,000 members that have none.
//   build/bench/bench_readings --benchmark_min_time=0.2
#include "core/document/orgmember.h"
#include "host/readings/readingsuggester.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <random>
#include <string>

using namespace tavelo;

namespace {

// Builds count parentless person members with no reading field, each named by a family and a given
// name from the lists below joined by one space; the fixed seed gives the same roster on every
// run, so timings compare across runs.
MemberList roster(int count)
{
    static const char *const family[]
        = {"佐藤", "鈴木", "高橋",   "田中",   "伊藤", "渡辺",   "山本",   "中村",  "小林",
           "加藤", "吉田", "山田",   "佐々木", "山口", "松本",   "井上",   "木村",  "林",
           "斎藤", "清水", "長谷川", "五十嵐", "菅野", "東海林", "御手洗", "小鳥遊"};
    static const char *const given[] = {"太郎", "花子", "一郎", "健", "翔太", "美咲", "大輔",
                                        "由美", "拓也", "愛",   "学", "純",   "陽子", "誠"};
    std::mt19937 rng(5);
    // Returns an index in [0, size - 1]; size must be at least 1, which both lists meet.
    auto pick = [&](size_t size) {
        return std::uniform_int_distribution<size_t>(0, size - 1)(rng);
    };
    MemberList members;
    for (int i = 0; i < count; ++i) {
        boost::json::object o;
        o["id"] = "m-" + std::to_string(i);
        o["parentId"] = nullptr;
        o["order"] = i;
        o["type"] = "person";
        o["name"]
            = std::string(family[pick(std::size(family))]) + " " + given[pick(std::size(given))];
        members.emplace_back(std::move(o));
    }
    return members;
}

// Skips with an error when the suggester cannot run, so no timing is reported. The roster is built
// once before the loop, so each timed iteration is only one guessMissingReadings pass over all
// members.
void BM_GuessMissingReadings(benchmark::State &state)
{
    const ReadingSuggester &suggester = ReadingSuggester::instance();
    if (!suggester.isAvailable()) {
        state.SkipWithError("MeCab is not available");
        return;
    }
    const MemberList members = roster(int(state.range(0)));
    for (auto _ : state) {
        auto guesses = guessMissingReadings(members, suggester);
        benchmark::DoNotOptimize(guesses.data());
    }
}

} // namespace

BENCHMARK(BM_GuessMissingReadings)->Arg(10'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
