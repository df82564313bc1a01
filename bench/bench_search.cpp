// Palette search over synthetic member lists: one update() is one keystroke.
//   build/bench/bench_search --benchmark_min_time=0.2
// Typical queries (median over them), English queries over English names (median and slowest),
// each at 10,000 and 100,000 members (the cost per keystroke should grow linearly),
// kana and romaji queries over 10,000 members with readings (median and slowest), every prefix
// of a typed member (slowest prefix), and 64-character queries (worst cases).
#include "synthetic.h"

#include "core/views/search.h"

#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <map>
#include <memory>
#include <random>

using namespace tavelo;

namespace {

const OrgData &chart(int count)
{
    return bench::syntheticOrg(count);
}

// One ranking per member count, made on first request and kept for the whole run. The construction
// happens before the caller's timed loop, so only update() is measured. cache[count] inserts an
// empty slot, which the null check then fills.
SearchRanking &ranking(int count)
{
    static std::map<int, std::unique_ptr<SearchRanking>> cache;
    auto &slot = cache[count];
    if (!slot)
        slot = std::make_unique<SearchRanking>(chart(count).members);
    return *slot;
}

// Members with English texts: given and family names, titles, departments and skills drawn from
// short lists, so letters repeat within and across texts as they do in real English charts.
MemberList makeEnglishMembers(int count)
{
    static const char *const given[]
        = {"James",     "Mary",    "John",      "Patricia", "Robert",   "Jennifer", "Michael",
           "Linda",     "William", "Elizabeth", "David",    "Barbara",  "Richard",  "Susan",
           "Joseph",    "Jessica", "Thomas",    "Sarah",    "Charles",  "Karen",    "Christopher",
           "Nancy",     "Daniel",  "Lisa",      "Matthew",  "Margaret", "Anthony",  "Sandra",
           "Mark",      "Ashley",  "Steven",    "Emily",    "Andrew",   "Michelle", "Kenneth",
           "Stephanie", "Joshua",  "Rebecca",   "Kevin",    "Katherine"};
    static const char *const family[]
        = {"Smith",    "Johnson",   "Williams", "Brown",     "Jones",   "Garcia",   "Miller",
           "Davis",    "Rodriguez", "Martinez", "Hernandez", "Lopez",   "Gonzalez", "Wilson",
           "Anderson", "Thomas",    "Taylor",   "Moore",     "Jackson", "Martin",   "Lee",
           "Perez",    "Thompson",  "White",    "Harris",    "Sanchez", "Clark",    "Ramirez",
           "Lewis",    "Robinson",  "Walker",   "Young",     "Allen",   "King",     "Wright",
           "Scott",    "Torres",    "Nguyen",   "Hill",      "Flores"};
    static const char *const titles[] = {"Software Engineer",
                                         "Senior Software Engineer",
                                         "Engineering Manager",
                                         "Product Manager",
                                         "Sales Representative",
                                         "Account Executive",
                                         "Marketing Specialist",
                                         "Data Scientist",
                                         "Human Resources Partner",
                                         "Finance Analyst",
                                         "Customer Support Specialist",
                                         "Quality Assurance Engineer",
                                         "Director of Operations",
                                         "Designer",
                                         "Recruiter"};
    static const char *const departments[] = {"Engineering",
                                              "Product",
                                              "Sales",
                                              "Marketing",
                                              "Human Resources",
                                              "Finance",
                                              "Customer Success",
                                              "Operations",
                                              "Research and Development",
                                              "Legal"};
    static const char *const skills[] = {"Python",
                                         "JavaScript",
                                         "TypeScript",
                                         "C++",
                                         "SQL",
                                         "Go",
                                         "Kubernetes",
                                         "Negotiation",
                                         "Public Speaking",
                                         "Project Management",
                                         "Figma",
                                         "Excel",
                                         "Machine Learning",
                                         "Recruiting",
                                         "Accounting",
                                         "Copywriting",
                                         "Customer Service",
                                         "Leadership"};
    // A fixed seed keeps the English list identical from run to run, so the query results and
    // their cost stay comparable.
    std::mt19937 rng(7);
    // Returns a random element of any of the arrays above; std::size gives each array's length, so
    // one lambda serves lists of different sizes.
    auto pick = [&](const auto &list) {
        return list[std::uniform_int_distribution<size_t>(0, std::size(list) - 1)(rng)];
    };
    MemberList members;
    members.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        boost::json::object o;
        o["id"] = "en-" + std::to_string(i);
        o["parentId"] = nullptr;
        o["order"] = i;
        o["type"] = "person";
        o["name"] = std::string(pick(given)) + ' ' + pick(family);
        o["title"] = pick(titles);
        o["department"] = pick(departments);
        boost::json::array list;
        // Each member gets 0 to 4 skills, both ends included; draws are independent, so a member
        // can list the same skill twice.
        const int skillCount = std::uniform_int_distribution<int>(0, 4)(rng);
        for (int k = 0; k < skillCount; ++k)
            list.emplace_back(pick(skills));
        o["skills"] = std::move(list);
        members.emplace_back(std::move(o));
    }
    return members;
}

// The member list is stored in the slot before the ranking is made from slot.first, and both live
// in the static map for the rest of the run.
SearchRanking &englishRanking(int count)
{
    static std::map<int, std::pair<MemberList, std::unique_ptr<SearchRanking>>> cache;
    auto &slot = cache[count];
    if (!slot.second) {
        slot.first = makeEnglishMembers(count);
        slot.second = std::make_unique<SearchRanking>(slot.first);
    }
    return *slot.second;
}

// Japanese members with readings: family and given names with their readings, in hiragana or
// katakana as rosters write them.
MemberList makeReadingMembers(int count)
{
    // Each row is {written name, reading}: index 0 goes into name, index 1 into reading.
    static const char *const family[][2]
        = {{"佐藤", "さとう"},   {"鈴木", "すずき"},   {"高橋", "たかはし"}, {"田中", "たなか"},
           {"伊藤", "いとう"},   {"渡辺", "わたなべ"}, {"山本", "やまもと"}, {"中村", "なかむら"},
           {"小林", "こばやし"}, {"加藤", "かとう"},   {"吉田", "よしだ"},   {"山田", "やまだ"},
           {"佐々木", "ささき"}, {"山口", "やまぐち"}, {"松本", "まつもと"}, {"井上", "いのうえ"},
           {"木村", "きむら"},   {"林", "はやし"},     {"斎藤", "さいとう"}, {"清水", "しみず"},
           {"大野", "おおの"},   {"本間", "ほんま"},   {"菅野", "かんの"},   {"小野", "おの"}};
    static const char *const given[][2]
        = {{"太郎", "たろう"},   {"花子", "はなこ"}, {"一郎", "いちろう"}, {"健", "けん"},
           {"翔太", "しょうた"}, {"美咲", "みさき"}, {"大輔", "だいすけ"}, {"由美", "ゆみ"},
           {"拓也", "たくや"},   {"愛", "あい"},     {"学", "まなぶ"},     {"純", "じゅん"},
           {"陽子", "ようこ"},   {"誠", "まこと"},   {"恵", "めぐみ"},     {"修", "おさむ"}};
    static const char *const titles[] = {"部長", "課長", "主任", "エンジニア", "マネージャー"};
    // A different fixed seed from the other generators, so this list is repeatable on its own.
    std::mt19937 rng(11);
    auto pick = [&](auto size) {
        return std::uniform_int_distribution<size_t>(0, size - 1)(rng);
    };
    MemberList members;
    members.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const auto &f = family[pick(std::size(family))];
        const auto &g = given[pick(std::size(given))];
        boost::json::object o;
        o["id"] = "r-" + std::to_string(i);
        o["parentId"] = nullptr;
        o["order"] = i;
        o["type"] = "person";
        o["name"] = std::string(f[0]) + " " + g[0];
        // The reading is built in UTF-16 so its characters can be shifted one by one below.
        QString reading = QString::fromUtf8(f[1]) + QLatin1Char(' ') + QString::fromUtf8(g[1]);
        // Odd i (1, 3, 5, …) gets katakana: each hiragana in U+3041 to U+3096 moves up by 0x60 to
        // its katakana, e.g. さ (0x3055) becomes サ (0x30B5). The space lies outside the range and
        // stays.
        if (i % 2) // every other roster writes readings in katakana
            for (QChar &c : reading)
                if (c.unicode() >= 0x3041 && c.unicode() <= 0x3096)
                    c = QChar(char16_t(c.unicode() + 0x60));
        // Stored as UTF-8, like every other text field of the member objects.
        o["reading"] = reading.toStdString();
        o["title"] = titles[pick(std::size(titles))];
        members.emplace_back(std::move(o));
    }
    return members;
}

// A single fixed list of 10,000 members. Both are function-local statics, and the members are
// declared first, so they exist before the ranking is made from them.
SearchRanking &readingRanking()
{
    static const MemberList members = makeReadingMembers(10'000);
    static SearchRanking ranking(members);
    return ranking;
}

// Queries indexed by BM_SearchReading's argument: the same family name in hiragana, katakana,
// half-width katakana and two romaji spellings, a full romaji name, one-kana and one-letter
// prefixes, a kanji name, a given-name reading and a miss.
const QStringList &readingQueries()
{
    static const QStringList queries = {
        QStringLiteral("さとう"), QStringLiteral("サトウ"), QStringLiteral("ｻﾄｳ"),
        QStringLiteral("sato"),   QStringLiteral("satoh"),  QStringLiteral("tanaka taro"),
        QStringLiteral("た"),     QStringLiteral("s"),      QStringLiteral("ono"),
        QStringLiteral("佐藤"),   QStringLiteral("じゅん"), QStringLiteral("xyz"),
    };
    return queries;
}

// What people type into the palette of an English chart: names, parts of names, titles,
// skills, initials, a miss and a single letter.
const QStringList &englishQueries()
{
    // Indexed by range(1) of BM_SearchEnglish; englishArgs registers one case for each entry, so
    // adding an entry adds cases at both member counts.
    static const QStringList queries = {
        QStringLiteral("john"),
        QStringLiteral("smith"),
        QStringLiteral("eng"),
        QStringLiteral("software engineer"),
        QStringLiteral("jo sm"),
        QStringLiteral("product manager"),
        QStringLiteral("sales"),
        QStringLiteral("e"),
        QStringLiteral("an"),
        QStringLiteral("python"),
        QStringLiteral("xyz"),
        QStringLiteral("mary johnson"),
        QStringLiteral("kubernetes"),
        QStringLiteral("senior engineer python"),
        QStringLiteral("customer success"),
        QStringLiteral("katherine rodriguez"),
    };
    return queries;
}

const QStringList &typicalQueries()
{
    // Indexed by range(1) of BM_SearchTypical; the list mixes Japanese and Latin text, a query of
    // two words and a field-prefixed query, each passed to update() as written.
    static const QStringList queries = {
        QStringLiteral("社員"),      QStringLiteral("エンジニア"),   QStringLiteral("eng"),
        QStringLiteral("c++"),       QStringLiteral("第3本部"),      QStringLiteral("部署12"),
        QStringLiteral("社員4821"),  QStringLiteral("go"),           QStringLiteral("sql 交渉"),
        QStringLiteral("skill:fig"), QStringLiteral("マネージャー"), QStringLiteral("xyz"),
    };
    return queries;
}

// The match text of a member in the middle of the 10,000 list, typed one character at a time.
QString typedText()
{
    // This relies on the 10,000-member ranking, which it builds on first use, and on member 4821
    // being in its Members section.
    return ranking(10'000).matchText(SearchSection::Members, 4821);
}

// Kinds 0 to 4 each return at most 64 characters. For kind 0, a 20-character text grows to 41,
// then 83, and is cut to 64.
QString longQuery(int kind)
{
    switch (kind) {
    case 0: { // a member's text repeated: in order, but longer than any text
        QString t = typedText();
        while (t.size() < 64)
            t += QLatin1Char(' ') + t;
        return t.left(64);
    }
    case 1:
        // Kinds 1 and 2 are one character repeated 64 times; kind 3 is a two-character word
        // repeated 32 times, also 64 characters.
        return QString(64, QLatin1Char('e'));
    case 2:
        return QString(64, QChar(u'社'));
    case 3:
        return QStringLiteral("社員").repeated(32);
    default: // the typed text's characters, each doubled
        // Each character doubled and then cut to 64, so a typed text over 32 characters loses its
        // tail, and a shorter one stays under 64.
        QString t;
        for (QChar c : typedText())
            t += QString(2, c);
        return t.left(64);
    }
}

// range(0) picks the member count and range(1) the query. The ranking is fetched before the loop,
// so its first-time construction is not timed. Each iteration is one update() with the same query,
// and the label names that query.
void BM_SearchTypical(benchmark::State &state)
{
    auto &r = ranking(int(state.range(0)));
    const QString query = typicalQueries()[state.range(1)];
    for (auto _ : state) {
        auto results = r.update(query);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetLabel(query.toStdString());
}

void BM_SearchEnglish(benchmark::State &state)
{
    auto &r = englishRanking(int(state.range(0)));
    const QString query = englishQueries()[state.range(1)];
    for (auto _ : state) {
        auto results = r.update(query);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetLabel(query.toStdString());
}

void BM_SearchReading(benchmark::State &state)
{
    // Always the single 10,000-member reading list; range(0) only picks the query.
    auto &r = readingRanking();
    const QString query = readingQueries()[state.range(0)];
    for (auto _ : state) {
        auto results = r.update(query);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetLabel(query.toStdString());
}

// Times prefixes of length 1 to 30 of the typed text; left() returns the whole text when the
// length exceeds it, so a shorter text repeats its full form for the remaining lengths.
void BM_SearchTypedPrefix(benchmark::State &state)
{
    auto &r = ranking(10'000);
    const QString query = typedText().left(state.range(0));
    for (auto _ : state) {
        auto results = r.update(query);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetLabel(query.toStdString());
}

void BM_SearchLong(benchmark::State &state)
{
    auto &r = ranking(10'000);
    const QString query = longQuery(int(state.range(0)));
    for (auto _ : state) {
        auto results = r.update(query);
        benchmark::DoNotOptimize(results.data());
    }
    // The label gives the length in UTF-16 units, since QString::size counts those.
    state.SetLabel(std::to_string(query.size()) + " chars");
}

// Registers (count, query index) pairs: 2 counts × 12 queries = 24 cases. The query list is built
// here, at registration, before any benchmark runs.
void typicalArgs(benchmark::internal::Benchmark *b)
{
    for (int count : {10'000, 100'000})
        for (int q = 0; q < typicalQueries().size(); ++q)
            b->Args({count, q});
}

void englishArgs(benchmark::internal::Benchmark *b)
{
    // Same scheme as typicalArgs: 2 counts × 16 English queries = 32 cases.
    for (int count : {10'000, 100'000})
        for (int q = 0; q < englishQueries().size(); ++q)
            b->Args({count, q});
}

void prefixArgs(benchmark::internal::Benchmark *b)
{
    // One case per prefix length, from a single character up to 30.
    for (int length = 1; length <= 30; ++length)
        b->Arg(length);
}

} // namespace

BENCHMARK(BM_SearchTypical)->Apply(typicalArgs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchEnglish)->Apply(englishArgs)->Unit(benchmark::kMillisecond);
// DenseRange covers every reading query index from 0 to size - 1, so the case count follows the
// list.
BENCHMARK(BM_SearchReading)
    ->DenseRange(0, int(readingQueries().size()) - 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchTypedPrefix)->Apply(prefixArgs)->Unit(benchmark::kMillisecond);
// Arguments 0 to 4 cover the four explicit kinds of longQuery and its default kind once.
BENCHMARK(BM_SearchLong)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
