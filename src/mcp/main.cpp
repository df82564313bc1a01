// tavelo-mcp: the MCP server the assistant starts over stdio. Standard output carries nothing
// but protocol messages, one per line; diagnostics go to standard error. The document is the
// file named by ORG_FILE_PATH.
#include "mcpserver.h"
#include "shutdown.h"

#include <QCoreApplication>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

bool writeAll(const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// One message may not exceed this; a longer line is answered as a parse error and skipped.
constexpr size_t kMaxLine = 64 * 1024 * 1024;

} // namespace

int main(int argc, char **argv)
{
    // Qt's own messages (and ours) go to standard error.
    QCoreApplication app(argc, argv);
    tavelo::mcp::shutdown::installHandlers();

    const QString path = qEnvironmentVariable("ORG_FILE_PATH");
    if (path.isEmpty())
        std::fprintf(stderr, "tavelo-mcp: ORG_FILE_PATH is not set; every tool will fail\n");
    tavelo::mcp::McpServer server{tavelo::mcp::OrgTools(tavelo::mcp::DocumentFile(path))};

    std::string buffer;
    bool discarding = false;
    char chunk[65536];
    while (!tavelo::mcp::shutdown::requested()) {
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // end of input: the client has gone
        buffer.append(chunk, size_t(n));
        size_t start = 0;
        for (;;) {
            const size_t end = buffer.find('\n', start);
            if (end == std::string::npos)
                break;
            const std::string_view line(buffer.data() + start, end - start);
            start = end + 1;
            if (discarding) {
                discarding = false;
                continue;
            }
            std::optional<std::string> reply;
            {
                const tavelo::mcp::shutdown::BusyScope busy;
                reply = server.handleLine(line);
            }
            if (reply) {
                if (!writeAll(*reply + '\n'))
                    return 0;
            }
        }
        buffer.erase(0, start);
        if (buffer.size() > kMaxLine) {
            buffer.clear();
            discarding = true;
            writeAll(
                std::string(
                    R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: message too long"}})")
                + '\n');
        }
    }
    // A last message without a line break still counts.
    if (!tavelo::mcp::shutdown::requested() && !discarding && !buffer.empty()) {
        if (const auto reply = server.handleLine(buffer))
            writeAll(*reply + '\n');
    }
    return 0;
}
