#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// Runs the built `tavelo` executable as a user would, and collects what it printed.
struct CliRun
{
    int exitCode = -1;
    QByteArray out;
    QString err;
};

// `environment` replaces the inherited one when given.
inline CliRun runTavelo(const QStringList &args, const QString &workingDir = QString(),
                        const std::optional<QProcessEnvironment> &environment = std::nullopt)
{
    QProcess process;
    if (environment)
        process.setProcessEnvironment(*environment);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(QStringLiteral(TAVELO_BINARY_DIR "/src/cli/tavelo"), args);
    CliRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
