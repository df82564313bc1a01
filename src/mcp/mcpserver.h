#pragma once

#include "orgtools.h"

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace tavelo::mcp {

// JSON-RPC 2.0 over one message per line, speaking both protocol eras: the initialize
// handshake (2024-11-05 to 2025-11-25) and the stateless revision where every request carries
// its protocol version in _meta and server/discover replaces the handshake.
class McpServer
{
public:
    explicit McpServer(OrgTools tools)
        : m_tools(std::move(tools))
    {
    }

    // One received line; the reply line without its line break, or nothing for notifications,
    // client responses and blank lines.
    std::optional<std::string> handleLine(std::string_view line);

    // The protocol version agreed by initialize, when a legacy client has sent one.
    const std::optional<std::string> &negotiatedVersion() const { return m_negotiated; }

private:
    boost::json::value handleMessage(const boost::json::value &message);

    OrgTools m_tools;
    std::optional<std::string> m_negotiated;
};

} // namespace tavelo::mcp
