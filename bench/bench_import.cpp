// Roster import of a 100,000-row roster: parse, map, check and convert.
//   build/bench/bench_import --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "core/io/rosterimport.h"
#include "core/io/rostersource.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <random>

using namespace tavelo;

namespace {

// A realistic export: Japanese headers, quoted cells with commas, a parent column naming an
// earlier row (a tree 3-10 wide), CRLF line ends.
QString makeRoster(int rows, unsigned seed = 42)
{
    std::mt19937 random(seed);
    QString text = QStringLiteral("社員番号,氏名,役職,部署,上司,メールアドレス,電話番号,備考\r\n");
    text.reserve(qsizetype(rows) * 110);
    for (int i = 0; i < rows; ++i) {
        const int parent = i == 0 ? -1 : int(random() % unsigned(std::max(1, i / 6 + 1)));
        text += QStringLiteral("E%1,社員 %1,%2,\"第%3部, 東京\",%4,user%1@example.com,03-0000-%5,%6\r\n")
                    .arg(i)
                    .arg(i % 7 == 0 ? QStringLiteral("部長") : QStringLiteral("メンバー"))
                    .arg(i % 40)
                    .arg(parent < 0 ? QString() : QStringLiteral("社員 %1").arg(parent))
                    .arg(i % 10000, 4, 10, QLatin1Char('0'))
                    .arg(i % 5 == 0 ? QStringLiteral("備考 \"\"あり\"\"") : QString());
    }
    return text;
}

const QString &roster()
{
    static const QString text = makeRoster(100000);
    return text;
}

void BM_ImportPipeline(benchmark::State &state)
{
    const QString &text = roster();
    for (auto _ : state) {
        const ImportTable table = parseDelimitedText(text);
        const ColumnMapping mapping = detectColumnMapping(table.headers);
        const HierarchyMode hierarchy = presetHierarchyMode(mapping);
        const auto issues = validateImportRows(table, mapping, hierarchy, {});
        const MemberList members = rowsToMembers(table, mapping, hierarchy, ImportMode::Replace, {});
        if (hasImportErrors(issues) || members.size() != 100000)
            state.SkipWithError("unexpected import result");
        benchmark::DoNotOptimize(members.data());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ImportPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Parse(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(parseDelimitedText(roster()).rowCount());
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Validate(benchmark::State &state)
{
    const ImportTable table = parseDelimitedText(roster());
    const ColumnMapping mapping = detectColumnMapping(table.headers);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            validateImportRows(table, mapping, HierarchyMode::ParentName, {}).size());
}
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RowsToMembers(benchmark::State &state)
{
    const ImportTable table = parseDelimitedText(roster());
    const ColumnMapping mapping = detectColumnMapping(table.headers);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            rowsToMembers(table, mapping, HierarchyMode::ParentName, ImportMode::Replace, {}).size());
}
BENCHMARK(BM_RowsToMembers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeUtf16(benchmark::State &state)
{
    const QString &text = roster();
    QByteArray bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeRosterFile(bytes).size());
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeUtf16)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
