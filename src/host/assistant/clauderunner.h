#pragma once

#include "claudeenvironment.h"
#include "clauderesult.h"

#include <QObject>
#include <QProcess>
#include <QStringList>

#include <optional>

#include <sys/types.h>

namespace tavelo {

struct ClaudeRequest
{
    QString message;
    std::optional<QString> sessionId; // continue this conversation
    std::optional<QString> filePath;  // the document; none: the scratch document
};

namespace claude {
// Wraps a text in single quotes for /bin/sh; a quote inside becomes '\''.
QString shellQuote(const QString &text);
// The arguments every run starts with.
QStringList fixedArguments();
// The Claude Code executable: the first installed copy in the usual places, resolved through
// links, or the bare name for the shell to find.
QString findExecutable(const QString &home);
// "bin" folders of the Node versions installed with nvm, in the order the system lists them.
QStringList nodeVersionBins(const QString &home);
// The search path for the run: the usual tool folders that exist, the Node folders, then the
// application's own search path.
QString searchPath(const QString &home, const QStringList &nodeBins, const QString &inherited);
// The MCP configuration: one compact JSON object, keys in code-point order.
QByteArray mcpConfig(const QString &command, const QStringList &args, const QString &orgFile,
                     const QString &searchPath);
} // namespace claude

// Runs Claude Code once, non-interactively, with our MCP server on one document. The run is a
// child process watched by the event loop, so the caller's thread is never blocked.
class ClaudeRunner : public QObject
{
    Q_OBJECT

public:
    explicit ClaudeRunner(ClaudeEnvironment environment, QObject *parent = nullptr);
    // Ends a run still in progress, with everything it started.
    ~ClaudeRunner() override;

    // Starts the run; `finished` follows exactly once, also when it cannot start. A runner
    // makes one run.
    void start(const ClaudeRequest &request);
    // Ends the assistant and every process it started (its process group): politely first,
    // and for good after `kStopGraceMs` whatever is left of the group, also once the runner
    // itself is gone. `finished` still follows, once the process has gone.
    void stop();
    static constexpr int kStopGraceMs = 3000;
    bool isRunning() const;

Q_SIGNALS:
    void finished(const tavelo::ClaudeResult &result);

private:
    void onProcessFinished(int exitCode);
    void onProcessError(QProcess::ProcessError error);
    void finish(ClaudeResult result);
    void removeConfig();
    void signalGroup(int signal);

    ClaudeEnvironment m_env;
    QProcess *m_process = nullptr;
    std::optional<QString> m_configPath;
    std::optional<QString> m_scratchPath;
    pid_t m_group = 0; // the run's process group, once started
    bool m_started = false;
    bool m_finished = false;
};

} // namespace tavelo

Q_DECLARE_METATYPE(tavelo::ClaudeResult)
