// Roster import of a 100,000-row roster: parse, map, check and convert.
//   build/bench/bench_import --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "core/io/rosterimport.h"
#include "core/io/rostersource.h"
#include "synthetic.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <random>

#include <malloc.h>
#include <sys/resource.h>

using namespace tavelo;

namespace {

const QString &roster()
{
    static const QString text = bench::makeRosterText(100000);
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
        const MemberList members
            = rowsToMembers(table, mapping, hierarchy, ImportMode::Replace, {});
        if (hasImportErrors(issues) || members.size() != 100000)
            state.SkipWithError("unexpected import result");
        benchmark::DoNotOptimize(members.data());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_ImportPipeline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The memory an import needs at its peak, against the size of the roster file (UTF-8): from the
// file's bytes through the table to the finished records, as the command line's import runs it
// (a UTF-8 file is parsed where it lies, without a decoded copy, and the table is given back as
// the records are made). The peak is the
// process's, so run this one on its own:
//   build/bench/bench_import --benchmark_filter=BM_ImportPeakMemory
// result_over_input is what the finished records alone hold: the floor under the peak.
void BM_ImportPeakMemory(benchmark::State &state)
{
    QByteArray file = roster().toUtf8();
    file.squeeze();
    for (auto _ : state) {
        malloc_trim(0);
        const long before = bench::residentBytes();
        MemberList members;
        {
            ImportTable table = parseRosterFile(file);
            const ColumnMapping mapping = detectColumnMapping(table.headers);
            const HierarchyMode hierarchy = presetHierarchyMode(mapping);
            const auto issues = validateImportRows(table, mapping, hierarchy, {});
            members = rowsToMembers(std::move(table), mapping, hierarchy, ImportMode::Replace, {});
            benchmark::DoNotOptimize(members.data());
        }
        struct rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        malloc_trim(0);
        const double result = double(bench::residentBytes() - before);
        state.counters["input_MB"] = double(file.size()) / (1024.0 * 1024.0);
        const double peak = double(usage.ru_maxrss) * 1024.0 - double(before);
        state.counters["peak_over_input"] = peak / double(file.size());
        state.counters["result_over_input"] = result / double(file.size());
    }
}
BENCHMARK(BM_ImportPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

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
            rowsToMembers(table, mapping, HierarchyMode::ParentName, ImportMode::Replace, {})
                .size());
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
