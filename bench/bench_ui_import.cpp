// A 100,000-row roster from the drop to the mapping step of the import dialog: reading,
// decoding, parsing, guessing the mapping and checking every row, with the window kept
// responsive. "ui_stall_ms" is the longest time the UI thread went without handling events
// (the window cannot repaint for that long); it should stay near one frame.
//   build/bench/bench_ui_import --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "core/document/orgstore.h"
#include "synthetic.h"
#include "ui/common/dialogs.h"
#include "ui/io/importdialog.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>
#include <memory>
#include <random>

using namespace tavelo;

namespace {

// CPU time used so far by every thread of the process.
double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

} // namespace

static void BM_DropToMappingStep(benchmark::State &state)
{
    const int rows = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("roster.csv"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bench::makeRosterText(rows).toUtf8());
    }
    OrgStore store;
    store.loadData();
    Dialogs dialogs;
    double worstStall = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto dialog = std::make_unique<ImportDialog>(store, dialogs);
        dialog->openDialog();
        QCoreApplication::processEvents();
        const double cpuBefore = processCpuMs();
        state.ResumeTiming();
        // The event loop runs as in the window; a 16 ms timer stands for the repaints and
        // records how late it gets to run.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 stall = 0;
        QEventLoop loop;
        QTimer frame;
        frame.setInterval(16);
        QObject::connect(&frame, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.elapsed();
            stall = std::max(stall, now - last);
            last = now;
        });
        auto finished = [&] {
            return dialog->step() == ImportDialog::Step::Mapping && !dialog->isBusy();
        };
        auto quitWhenDone = [&] {
            if (finished())
                loop.quit();
        };
        QObject::connect(dialog.get(), &ImportDialog::busyChanged, &loop, quitWhenDone);
        QObject::connect(dialog.get(), &ImportDialog::issuesChanged, &loop, quitWhenDone);
        frame.start();
        dialog->loadFile(path);
        stall = std::max(stall, clock.elapsed() - last);
        last = clock.elapsed();
        if (!finished())
            loop.exec();
        // The mapping step as the user first sees it.
        QCoreApplication::processEvents();
        stall = std::max(stall, clock.elapsed() - last);
        worstStall = std::max(worstStall, double(stall));
        state.PauseTiming();
        cpuMs = std::max(cpuMs, processCpuMs() - cpuBefore);
        if (dialog->roster()->table.rowCount() != rows || !dialog->issues().empty())
            state.SkipWithError("unexpected import result");
        dialog.reset();
        state.ResumeTiming();
    }
    // CPU time of all threads: the figure that does not depend on how busy the machine is.
    state.counters["all_threads_cpu_ms"] = cpuMs;
    state.counters["ui_stall_ms"] = worstStall;
    state.SetLabel("rows=" + std::to_string(rows));
}
BENCHMARK(BM_DropToMappingStep)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
