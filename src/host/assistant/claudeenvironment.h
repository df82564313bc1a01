#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace tavelo {

// Everything a run takes from the machine. Tests fill it with temporary folders.
struct ClaudeEnvironment
{
    // The user's home folder; none when it cannot be determined.
    std::optional<QString> home;
    // The system's temporary folder, where the scratch document and the configuration live.
    QString tempFolder;
    // The MCP server executable, when it ships beside the application.
    std::optional<QString> mcpServer;
    // The application's own search path, appended to the one built for the run.
    QString inheritedPath;
    // The environment the assistant starts with (PATH is replaced for the run).
    QProcessEnvironment processEnvironment;
    QString shell = QStringLiteral("/bin/sh");

    static ClaudeEnvironment system();
    // `tavelo-mcp` beside the executable, or in the bundle's resources on macOS.
    static std::optional<QString> findMcpServer(const QString &applicationDir);
};

} // namespace tavelo
