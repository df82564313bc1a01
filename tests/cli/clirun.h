#pragma once

#include <QFile>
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

// With `stdoutFile` (such as /dev/full) standard output goes there instead of into `out`;
// `environment` replaces the inherited one when given.
inline CliRun runTavelo(const QStringList &args, const QString &workingDir = QString(),
                        const QString &stdoutFile = QString(),
                        const std::optional<QProcessEnvironment> &environment = std::nullopt)
{
    QProcess process;
    if (environment)
        process.setProcessEnvironment(*environment);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    if (!stdoutFile.isEmpty())
        process.setStandardOutputFile(stdoutFile);
    process.start(QStringLiteral(TAVELO_BINARY_DIR "/src/cli/tavelo"), args);
    CliRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
