// Whole-process `tavelo export` of synthetic charts in every picture format and paper mode,
// every branch unfolded, against Graphviz drawing the same tree as a PDF (`dot -Tpdf`) in the
// same run. Each iteration starts the program, writes the file and waits for the exit; the
// counters give the children's CPU time and the written file's size.
#include "synthetic.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <map>

using namespace tavelo;

namespace {

// One temporary directory for the whole run, created on first call; the chart files and every
// output go into it, and it is removed with its contents when the static is destroyed at exit.
QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Each member count is written once and its path cached, so repeated benchmarks and iterations
// reuse the same input file.
QString orgFile(int members)
{
    static std::map<int, QString> made;
    if (auto it = made.find(members); it != made.end())
        return it->second;
    const QString path = scratch().filePath(QStringLiteral("chart-%1.org").arg(members));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray::fromStdString(bench::syntheticOrgText(members)));
    return made[members] = path;
}

QString dotFile(int members)
{
    static std::map<int, QString> made;
    if (auto it = made.find(members); it != made.end())
        return it->second;
    const QString path = scratch().filePath(QStringLiteral("chart-%1.dot").arg(members));
    // Graphviz source for the same tree: laid out left to right, one box per member labelled with
    // its name, and one edge from each parent to its child.
    QByteArray dot(
        "digraph chart {\nrankdir=LR;\nnode [shape=box, fontname=\"Noto Sans CJK JP\"];\n");
    for (const auto &m : bench::syntheticOrg(members).members) {
        QString label = m.name();
        // A double quote in a name would end the quoted label, so it is escaped.
        label.replace(QLatin1Char('"'), QLatin1String("\\\""));
        dot += "\"" + m.id().toUtf8() + "\" [label=\"" + label.toUtf8() + "\"];\n";
        if (const auto parent = m.parentId())
            dot += "\"" + parent->toUtf8() + "\" -> \"" + m.id().toUtf8() + "\";\n";
    }
    dot += "}\n";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(dot);
    return made[members] = path;
}

double childCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // Summed user and system time of all waited-for children; for 1 s + 200,000 µs user and 0 s +
    // 300,000 µs system this gives 1 + 0.5 = 1.5 s.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void runProcess(benchmark::State &state, const QString &program, const QStringList &args,
                const QString &output)
{
    double cpu = 0;
    for (auto _ : state) {
        // Removing the last output first makes the size read after the loop belong to this
        // benchmark's final run.
        QFile::remove(output);
        // The children's total only grows, so the difference around one run is that process's CPU
        // time.
        const double before = childCpuSeconds();
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, args);
        // Ten minutes at most per run; a timeout or a non-zero exit skips the benchmark and leaves
        // the loop without setting the counters.
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            state.SkipWithError("the program failed");
            return;
        }
        cpu += childCpuSeconds() - before;
    }
    state.counters["cpu_s"] = cpu / double(state.iterations());
    // Decimal megabytes, e.g. 2,500,000 bytes read as 2.5.
    state.counters["file_MB"] = double(QFileInfo(output).size()) / 1e6;
}

// arg 0: members; the format and paper flags come from the registration.
void exportChart(benchmark::State &state, QStringList flags)
{
    const int members = int(state.range(0));
    const QString out = scratch().filePath(QStringLiteral("out"));
    // The flags from the registration are appended after the output path.
    runProcess(state, QStringLiteral(TAVELO_EXE),
               QStringList{QStringLiteral("export"), orgFile(members),
                           QStringLiteral("--expand-all"), QStringLiteral("-o"), out}
                   + flags,
               out);
}

void graphvizPdf(benchmark::State &state)
{
    // Found on PATH; without it the comparison is skipped rather than failing the whole run.
    const QString dot = QStandardPaths::findExecutable(QStringLiteral("dot"));
    if (dot.isEmpty()) {
        state.SkipWithError("Graphviz dot is not installed");
        return;
    }
    const QString out = scratch().filePath(QStringLiteral("out-dot.pdf"));
    runProcess(state, dot,
               {QStringLiteral("-Tpdf"), dotFile(int(state.range(0))), QStringLiteral("-o"), out},
               out);
}

QStringList format(const char *name)
{
    return {QStringLiteral("--format"), QString::fromLatin1(name)};
}

} // namespace

// Real time is used because the work happens in child processes, whose CPU time the parent's clock
// does not see; the child CPU shows up in cpu_s instead.
BENCHMARK_CAPTURE(exportChart, png, format("png"))
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(exportChart, svg, format("svg"))
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(exportChart, pdf_chart_page, format("pdf"))
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(exportChart, pdf_a4_fit,
                  format("pdf")
                      + QStringList{QStringLiteral("--paper"), QStringLiteral("a4"),
                                    QStringLiteral("--pages"), QStringLiteral("fit")})
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(exportChart, pdf_a4_readable,
                  format("pdf")
                      + QStringList{QStringLiteral("--paper"), QStringLiteral("a4"),
                                    QStringLiteral("--pages"), QStringLiteral("readable")})
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(exportChart, pdf_a4_per_department,
                  format("pdf")
                      + QStringList{QStringLiteral("--paper"), QStringLiteral("a4"),
                                    QStringLiteral("--pages"), QStringLiteral("per-department")})
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(exportChart, markdown, format("md"))
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(graphvizPdf)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // The application object is made before the benchmark library reads its flags, and the
    // benchmarks run inside its lifetime.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
