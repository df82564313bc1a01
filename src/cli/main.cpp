#include "cli/cli.h"
#include "cli/output.h"

#include <QCoreApplication>
#ifdef TAVELO_HAS_RENDER
#include <QGuiApplication>
#endif
#include <QFileInfo>
#include <QTextStream>

#include <memory>
#include <unistd.h>

#ifdef TAVELO_HAS_GUI
#include "ui/app/application.h"
#endif

int main(int argc, char *argv[])
{
    // A verb runs without a display; anything else (nothing, or a .org file) opens the window.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    // A first word that is neither an option, a document nor an existing file was meant as a
    // verb: the command line reports it instead of a window opening.
    const QString first = args.isEmpty() ? QString() : args.first();
    const bool looksLikeVerb = !first.isEmpty() && !first.startsWith(QLatin1Char('-'))
                               && !first.endsWith(QLatin1String(".org"))
                               && !QFileInfo::exists(first);
    const bool wantsCli = !args.isEmpty()
                          && (tavelo::cli::findVerb(first) || first == QLatin1String("--help")
                              || first == QLatin1String("--version") || first == QLatin1String("-h")
                              || looksLikeVerb);
#ifdef TAVELO_HAS_GUI
    if (!wantsCli)
        return tavelo::runApplication(argc, argv);
#endif
    // Drawing a chart needs fonts and a paint system, but never a window: without a display the
    // offscreen platform serves.
    std::unique_ptr<QCoreApplication> app;
#ifdef TAVELO_HAS_RENDER
    if (tavelo::cli::exportNeedsGui(args)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
            && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
#endif
    if (!app)
        app = std::make_unique<QCoreApplication>(argc, argv);
    tavelo::cli::StdoutDevice stdoutDevice(STDOUT_FILENO);
    QTextStream out(&stdoutDevice);
    QTextStream err(stderr);
    tavelo::cli::Io io{out, err, &stdoutDevice};
    int status = tavelo::cli::run(args, io);
    // Output that did not arrive (a full disk, a closed pipe) is a failure, whatever the verb
    // thought; the last buffered text is written here, so this is where that can show.
    out.flush();
    if (stdoutDevice.failed() && status == tavelo::cli::kExitOk) {
        err << "tavelo: cannot write to standard output: " << stdoutDevice.errorString() << "\n";
        status = tavelo::cli::kExitFailure;
    }
    return status;
}
