// The window's start-up up to its first painted frame, and opening a large document through the
// window's own open path (read the file, parse, load, show the level table) to its first paint.
#include "core/document/orgstore.h"
#include "core/settings/keyvaluestorage.h"
#include "synthetic.h"
#include "ui/app/approot.h"
#include "ui/app/mainwindow.h"
#include "ui/common/systemappearance.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace tavelo;

namespace {

class LightDesktop : public SystemAppearance
{
public:
    bool isDark() const override { return false; }
};

// Counts paint events delivered to one window's widgets.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *window, QWidget *part = nullptr)
        : m_window(window)
        , m_part(part)
    {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    bool painted = false;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *w = qobject_cast<QWidget *>(watched);
            if (w && w->window() == m_window && (!m_part || m_part->isAncestorOf(w) || w == m_part))
                painted = true;
        }
        return false;
    }

private:
    QWidget *m_window;
    QWidget *m_part;
};

// Runs the event loop until the watched paint has happened; processEvents returns only after
// the whole paint pass that contains it.
void waitForPaint(PaintWatch &watch)
{
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

static void BM_StartupToFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        MemoryStorage storage;
        LightDesktop desktop;
        MainWindow window(nullptr, &storage, &desktop);
        PaintWatch watch(&window);
        window.show();
        QTimer::singleShot(0, &window, [&window] { window.root().startUp(); });
        waitForPaint(watch);
        state.PauseTiming();
        window.setForceQuit([] {});
        window.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstPaint)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

static void BM_OpenDocumentInTableToFirstPaint(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.org"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const std::string text = bench::makeSyntheticOrgText(count);
        file.write(text.data(), qint64(text.size()));
    }
    MemoryStorage storage;
    LightDesktop desktop;
    MainWindow window(nullptr, &storage, &desktop);
    window.setForceQuit([] {});
    window.show();
    window.root().startUp();
    window.store().setViewMode(ViewMode::List);
    QCoreApplication::processEvents();
    QWidget *mainArea = window.findChild<QWidget *>(QStringLiteral("main-area"));
    for (auto _ : state) {
        PaintWatch watch(&window, mainArea);
        window.root().handleOpenFile(path);
        waitForPaint(watch);
        state.PauseTiming();
        if (window.store().members().size() != size_t(count))
            state.SkipWithError("document not loaded");
        window.store().newFile();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel("members=" + std::to_string(count));
}
BENCHMARK(BM_OpenDocumentInTableToFirstPaint)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer appTimer;
    appTimer.start();
    QApplication app(argc, argv);
    std::fprintf(stderr, "QApplication construction: %.1f ms\n", appTimer.nsecsElapsed() / 1e6);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
