#include "clauderunner.h"

#include "assistanttexts.h"
#include "runfiles.h"

#include "core/document/orgmember.h"
#include "core/json/jsonwriter.h"

#include <boost/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <csignal>

#include <sys/types.h>
#include <unistd.h>

namespace tavelo {

using namespace assistant;

namespace claude {

QString shellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QStringList fixedArguments()
{
    // Flags of Claude Code 2.1 (`claude --help`). The run may use our eight tools and nothing
    // else: whatever the user's or a folder's configuration says, no built-in tool reads or
    // writes files, runs commands or reaches the network, and no hook, instruction file or
    // other MCP server is loaded.
    return {QStringLiteral("--print"), QStringLiteral("--output-format"), QStringLiteral("json"),
            QStringLiteral("--model"), QStringLiteral("sonnet"),
            // Refuses every tool that is not allowed below, without asking anybody.
            QStringLiteral("--permission-mode"), QStringLiteral("dontAsk"),
            // No built-in tools are offered at all ("" is none).
            QStringLiteral("--tools"), QString(), QStringLiteral("--allowedTools"),
            QString::fromUtf8(kAllowedTools),
            // And should a version offer one anyway, it is denied by name.
            QStringLiteral("--disallowedTools"), QString::fromUtf8(kDisallowedTools),
            // Only the servers of --mcp-config: not ~/.claude.json's, not a folder's .mcp.json.
            QStringLiteral("--strict-mcp-config"),
            // No user, project or local settings: their hooks, permission rules, plugins and
            // CLAUDE.md instructions stay out of the run.
            QStringLiteral("--setting-sources"), QString(),
            // No skills or custom commands from the user's folders.
            QStringLiteral("--disable-slash-commands"), QStringLiteral("--append-system-prompt"),
            QString::fromUtf8(kSystemPrompt)};
}

QString findExecutable(const QString &home)
{
    const QString candidates[]
        = {home + QStringLiteral("/.local/bin/claude"),
           home + QStringLiteral("/.claude/local/claude"), QStringLiteral("/usr/local/bin/claude")};
    for (const auto &candidate : candidates) {
        const QFileInfo info(candidate);
        if (!info.exists())
            continue;
        const QString real = info.canonicalFilePath();
        return real.isEmpty() ? QStringLiteral("claude") : real;
    }
    return QStringLiteral("claude");
}

QStringList nodeVersionBins(const QString &home)
{
    QStringList bins;
    const QDir versions(home + QStringLiteral("/.nvm/versions/node"));
    for (const auto &entry : versions.entryList(
             QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted)) {
        const QString bin = versions.filePath(entry) + QStringLiteral("/bin");
        if (QFileInfo(bin).exists())
            bins << bin;
    }
    return bins;
}

QString searchPath(const QString &home, const QStringList &nodeBins, const QString &inherited)
{
    QStringList parts;
    const QString usual[]
        = {home + QStringLiteral("/.local/bin"), QStringLiteral("/opt/homebrew/bin"),
           QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin")};
    for (const auto &dir : usual)
        if (QFileInfo(dir).exists())
            parts << dir;
    parts << nodeBins;
    // An empty entry would make the shell search the current folder.
    if (!inherited.isEmpty())
        parts << inherited;
    return parts.join(QLatin1Char(':'));
}

QByteArray mcpConfig(const QString &command, const QStringList &args, const QString &orgFile,
                     const QString &searchPath)
{
    boost::json::object env;
    env["ORG_FILE_PATH"] = toJson(orgFile);
    env["PATH"] = toJson(searchPath);
    boost::json::object server;
    server["args"] = toJson(args);
    server["command"] = toJson(command);
    server["env"] = std::move(env);
    boost::json::object servers;
    servers[kServerName] = std::move(server);
    boost::json::object root;
    root["mcpServers"] = std::move(servers);
    return QByteArray::fromStdString(json::compact(root, true));
}

} // namespace claude

ClaudeRunner::ClaudeRunner(ClaudeEnvironment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
{
    qRegisterMetaType<ClaudeResult>();
}

ClaudeRunner::~ClaudeRunner()
{
    if (isRunning()) {
        m_process->disconnect(this);
        signalGroup(SIGKILL);
        m_process->waitForFinished(2000);
    }
    removeConfig();
}

namespace {

bool groupExists(pid_t group)
{
    return group > 0 && ::kill(-group, 0) == 0;
}

} // namespace

bool ClaudeRunner::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

void ClaudeRunner::start(const ClaudeRequest &request)
{
    if (m_started) {
        qWarning("ClaudeRunner: a runner makes one run");
        return;
    }
    m_started = true;

    if (!m_env.home) {
        const auto result = ClaudeResult::failure(QString::fromUtf8(kNoHome));
        QTimer::singleShot(0, this, [this, result] { finish(result); });
        return;
    }
    const QString home = *m_env.home;
    const QString executable = claude::findExecutable(home);
    const QString path
        = claude::searchPath(home, claude::nodeVersionBins(home), m_env.inheritedPath);
    QStringList args = claude::fixedArguments();

    // The run starts in a folder only this user can write, so that no instructions, hooks or
    // servers planted in the application's current folder (or near it) reach the assistant.
    const runfiles::Folder folder = runfiles::folder(m_env.tempFolder);
    if (!folder.usable()) {
        const auto result
            = ClaudeResult::failure(QString::fromUtf8(kStartFailedPrefix) + folder.error);
        QTimer::singleShot(0, this, [this, result] { finish(result); });
        return;
    }
    QString document;
    if (request.filePath) {
        document = *request.filePath;
    } else {
        document = folder.path + QLatin1Char('/') + QString::fromUtf8(kScratchName);
        m_scratchPath = document;
        // Kept between runs: an existing scratch document holds the assistant's earlier work.
        if (!QFileInfo::exists(document))
            runfiles::createExclusive(document, QByteArray(kScratchBody));
    }

    if (m_env.mcpServer) {
        const QString config = folder.path + QLatin1Char('/') + QString::fromUtf8(kConfigName);
        // A file left by an earlier run that did not end cleanly is replaced.
        QFile::remove(config);
        const auto written = runfiles::createExclusive(
            config, claude::mcpConfig(*m_env.mcpServer, {}, document, path));
        if (written) {
            m_configPath = config;
            args << QStringLiteral("--mcp-config") << config;
        } else {
            qWarning("ClaudeRunner: cannot write %s: %s", qPrintable(config),
                     qPrintable(written.error()));
        }
    }
    if (request.sessionId && !request.sessionId->isEmpty())
        args << QStringLiteral("--resume") << *request.sessionId;

    QString commandLine = claude::shellQuote(executable);
    for (const auto &arg : args)
        commandLine += QLatin1Char(' ') + claude::shellQuote(arg);

    QProcessEnvironment env = m_env.processEnvironment;
    env.insert(QStringLiteral("PATH"), path);

    m_process = new QProcess(this);
    m_process->setProgram(m_env.shell);
    m_process->setArguments({QStringLiteral("-c"), commandLine});
    m_process->setProcessEnvironment(env);
    m_process->setWorkingDirectory(folder.path);
    // Its own process group, so that stopping reaches the assistant and all it started.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(m_process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus) { onProcessFinished(exitCode); });
    connect(m_process, &QProcess::errorOccurred, this, &ClaudeRunner::onProcessError);
    m_process->start();
    m_group = pid_t(m_process->processId());
    // The message goes in on standard input: a command line has a length limit that a long
    // message with attachments passes.
    m_process->write(request.message.toUtf8());
    m_process->closeWriteChannel();
}

void ClaudeRunner::stop()
{
    if (!groupExists(m_group))
        return;
    signalGroup(SIGTERM);
    // Whatever ignores the polite request is ended for good shortly after. The group outlives
    // its first process when that one goes and its children stay, and the runner is often
    // deleted as soon as that first process has gone: the group itself is checked, on a timer
    // owned by the application.
    const pid_t group = m_group;
    QTimer::singleShot(kStopGraceMs, QCoreApplication::instance(), [group] {
        if (groupExists(group))
            ::kill(-group, SIGKILL);
    });
}

void ClaudeRunner::signalGroup(int signal)
{
    if (m_group > 0)
        ::kill(-m_group, signal);
}

void ClaudeRunner::onProcessError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return;
    const QFileInfo shell(m_env.shell);
    const QString why = m_process->errorString();
    QString message;
    if (!shell.exists() || why.contains(QLatin1String("No such file")))
        message = QString::fromUtf8(kNotInstalled);
    else if (!shell.isExecutable() || why.contains(QLatin1String("Permission denied")))
        message = QString::fromUtf8(kRefused);
    else
        message = QString::fromUtf8(kStartFailedPrefix) + why;
    finish(ClaudeResult::failure(message));
}

void ClaudeRunner::onProcessFinished(int exitCode)
{
    const QByteArray out = m_process->readAllStandardOutput();
    const QByteArray err = m_process->readAllStandardError();
    if (auto parsed = ClaudeResult::fromAssistantOutput(out)) {
        parsed->tempFilePath = m_scratchPath;
        finish(*parsed);
        return;
    }
    const QString errText = QString::fromUtf8(err).trimmed();
    QString message;
    if (errText.contains(QLatin1String("not found")))
        message = QString::fromUtf8(kNotInstalled);
    else if (errText.contains(QLatin1String("Permission denied")))
        message = QString::fromUtf8(kNoPermission);
    else if (!errText.isEmpty())
        message = errText;
    else
        message = QString::fromUtf8(kExitedPrefix) + QString::number(exitCode) + QLatin1Char(')');
    finish(ClaudeResult::failure(message));
}

void ClaudeRunner::finish(ClaudeResult result)
{
    if (m_finished)
        return;
    m_finished = true;
    removeConfig();
    Q_EMIT finished(result);
}

void ClaudeRunner::removeConfig()
{
    if (m_configPath) {
        QFile::remove(*m_configPath);
        m_configPath.reset();
    }
}

} // namespace tavelo
