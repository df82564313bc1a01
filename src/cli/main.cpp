#include "cli/cli.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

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
                              || first == QLatin1String("--version")
                              || first == QLatin1String("-h") || looksLikeVerb);
#ifdef TAVELO_HAS_GUI
    if (!wantsCli)
        return tavelo::runApplication(argc, argv);
#endif
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    tavelo::cli::Io io{out, err};
    return tavelo::cli::run(args, io);
}
