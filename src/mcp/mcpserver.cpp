/*
 * Turns each received line into at most one reply line. handleLine parses the JSON text and splits
 * batches; handleMessage checks the JSON-RPC envelope, works out the protocol era of the request,
 * and dispatches on the method name. A legacy client fixes a version once through initialize,
 * which is kept in m_negotiated and used by later requests whose _meta names none, while modern
 * requests name their version every time. Tool calls go to OrgTools, and each outcome is wrapped
 * as a single text content item.
 */
#include "mcpserver.h"
#include "core/appversion.h"

#include "core/document/orgformat.h"
#include "core/json/jsonwriter.h"

#include <boost/json.hpp>

#include <algorithm>
#include <array>
#include <cstdio>

namespace tavelo::mcp {

namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

constexpr char kServerName[] = "tavelo";

// Newest first. Versions before 2026-07-28 use the initialize handshake.
constexpr std::array<std::string_view, 4> kLegacyVersions
    = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};
// A request whose _meta names one of these is treated as modern: its results carry resultType.
constexpr std::array<std::string_view, 1> kModernVersions = {"2026-07-28"};

// The _meta key under which a request names its protocol version.
constexpr char kVersionKey[] = "io.modelcontextprotocol/protocolVersion";

// Standard JSON-RPC error codes, plus one for a protocol version the server does not speak; that
// last one is sent with the supported list in its data.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kUnsupportedProtocolVersion = -32022;

// The tool list never changes while the server runs.
constexpr std::int64_t kListTtlMs = 3600000;

constexpr char kInstructions[]
    = "Tools to read and edit one organisation chart (.org file) of a Japanese team. Start with "
      "org_get_tree to see the current chart and the members' ids, address members by id, and "
      "report changes to the user in Japanese. Every edit is saved to the file at once.";

template<size_t N>
bool contains(const std::array<std::string_view, N> &set, std::string_view v)
{
    return std::find(set.begin(), set.end(), v) != set.end();
}

// Modern revisions come first, then the legacy ones newest first, so the whole list reads from
// newest to oldest.
array allVersions()
{
    array out;
    for (auto v : kModernVersions)
        out.emplace_back(boost::json::string(v));
    for (auto v : kLegacyVersions)
        out.emplace_back(boost::json::string(v));
    return out;
}

// data is left out of the error entirely when it is null, so callers without details pass nothing.
object errorObject(int code, std::string_view message, value data = nullptr)
{
    object error;
    error["code"] = code;
    error["message"] = message;
    if (!data.is_null())
        error["data"] = std::move(data);
    return error;
}

// id is null for errors raised before a usable id was read, as JSON-RPC asks for parse errors and
// invalid requests.
value errorResponse(const value &id, int code, std::string_view message, value data = nullptr)
{
    object out;
    out["jsonrpc"] = "2.0";
    out["id"] = id;
    out["error"] = errorObject(code, message, std::move(data));
    return out;
}

value resultResponse(const value &id, object result)
{
    object out;
    out["jsonrpc"] = "2.0";
    out["id"] = id;
    out["result"] = std::move(result);
    return out;
}

// Tools are the only capability declared, and listChanged is false because the list is fixed.
object capabilities()
{
    object tools;
    tools["listChanged"] = false;
    object caps;
    caps["tools"] = std::move(tools);
    return caps;
}

object serverInfo()
{
    object info;
    info["name"] = kServerName;
    info["version"] = kAppVersion;
    return info;
}

// What the protocol version of one request allows in the shapes we send.
struct Era
{
    // Set only when the request's own _meta names a modern revision.
    bool modern = false;
    std::string version; // the request's or the negotiated version; empty before initialize
    // Tool titles and annotations arrived in later revisions; older clients get neither.
    bool hasAnnotations() const { return modern || version.empty() || version >= "2025-03-26"; }
    // Versions are dates written YYYY-MM-DD, so comparing them as text orders them by date. An
    // empty version (no _meta and no initialize) counts as newest here.
    bool hasTitles() const { return modern || version.empty() || version >= "2025-06-18"; }
};

// Example: for 2025-11-25 a tool gets a top-level title and annotations; for 2025-03-26 the title
// moves into the annotations; for 2024-11-05 it gets neither. openWorldHint is always false.
object toolList(const Era &era)
{
    array tools;
    for (const auto &t : toolDefinitions()) {
        object tool;
        tool["name"] = t.name;
        if (era.hasTitles())
            tool["title"] = t.title;
        tool["description"] = t.description;
        tool["inputSchema"] = t.inputSchema;
        if (era.hasAnnotations()) {
            object hints;
            // Only the middle era, annotations without titles, carries the title as a hint.
            if (!era.hasTitles())
                hints["title"] = t.title;
            hints["readOnlyHint"] = t.readOnly;
            hints["destructiveHint"] = t.destructive;
            hints["idempotentHint"] = t.idempotent;
            hints["openWorldHint"] = false;
            tool["annotations"] = std::move(hints);
        }
        tools.push_back(std::move(tool));
    }
    object result;
    result["tools"] = std::move(tools);
    return result;
}

} // namespace

std::optional<std::string> McpServer::handleLine(std::string_view line)
{
    // A line of whitespace only, such as a bare \r left over from CRLF input, produces no reply
    // rather than a parse error.
    const auto first = line.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return std::nullopt;
    auto parsed = parseJsonText(line);
    value reply;
    if (!parsed) {
        // Unparseable text has no readable id, so this error carries null.
        reply = errorResponse(nullptr, kParseError, "Parse error");
    } else if (parsed->is_array()) {
        // A batch (2025-03-26): one reply array holding the replies to its requests.
        const auto &batch = parsed->get_array();
        // An empty array counts as one invalid request, answered with a single error object rather
        // than with an array.
        if (batch.empty()) {
            reply = errorResponse(nullptr, kInvalidRequest, "Invalid Request: empty batch");
        } else {
            array replies;
            for (const auto &message : batch) {
                // Notifications and client replies come back null and are left out; a batch
                // holding only those produces no line at all.
                value r = handleMessage(message);
                if (!r.is_null())
                    replies.push_back(std::move(r));
            }
            if (replies.empty())
                return std::nullopt;
            reply = std::move(replies);
        }
    } else {
        reply = handleMessage(parsed.value());
    }
    if (reply.is_null())
        return std::nullopt;
    // Serialized compactly, so the reply stays on one line.
    return json::compact(reply);
}

value McpServer::handleMessage(const value &message)
{
    // Also reached for a non-object element inside a batch.
    if (!message.is_object())
        return errorResponse(nullptr, kInvalidRequest, "Invalid Request: not an object");
    const auto &msg = message.get_object();
    const auto *idValue = msg.if_contains("id");
    // Only string and number ids are echoed. A present id of any other type, null included, makes
    // the request invalid, and that error goes out with id null.
    const bool idUsable = idValue && (idValue->is_string() || idValue->is_number());
    const value id = idUsable ? *idValue : value(nullptr);
    const auto *method = msg.if_contains("method");

    // Replies of the client to requests we never send.
    if (!method && (msg.contains("result") || msg.contains("error")))
        return nullptr;
    const auto *version = msg.if_contains("jsonrpc");
    if (!version || !version->is_string() || version->get_string() != "2.0" || !method
        || !method->is_string() || (idValue && !idUsable))
        return errorResponse(id, kInvalidRequest, "Invalid Request");

    const std::string_view name = method->get_string();
    const auto *paramsValue = msg.if_contains("params");
    // A notification is decided by the absence of the id key alone; a present but unusable id was
    // already rejected above.
    const bool isNotification = !idValue;
    // Malformed params in a notification are dropped without a word, since a notification can
    // never be answered.
    if (paramsValue && !paramsValue->is_object()) {
        if (isNotification)
            return nullptr;
        return errorResponse(id, kInvalidParams, "Invalid params: params must be an object");
    }
    // A static empty object gives `params` something to refer to when the request has none.
    static const object noParams;
    const object &params = paramsValue ? paramsValue->get_object() : noParams;

    if (isNotification) {
        // notifications/initialized, notifications/cancelled and the rest need no reply: every
        // request is answered before the next line is read.
        return nullptr;
    }

    Era era;
    // The _meta version is checked before any method is dispatched, so an unknown version fails
    // every method, initialize included.
    if (const auto *meta = params.if_contains("_meta"); meta && meta->is_object()) {
        if (const auto *v = meta->get_object().if_contains(kVersionKey)) {
            const bool known = v->is_string()
                               && (contains(kModernVersions, v->get_string())
                                   || contains(kLegacyVersions, v->get_string()));
            if (!known) {
                object data;
                data["supported"] = allVersions();
                // The requested value is echoed as it was sent, even when it is not a text.
                data["requested"] = *v;
                return errorResponse(id, kUnsupportedProtocolVersion,
                                     "Unsupported protocol version", std::move(data));
            }
            // A known legacy version in _meta sets the version but not `modern`, so the request is
            // shaped by that revision's features.
            era.modern = contains(kModernVersions, v->get_string());
            era.version = std::string(v->get_string());
        }
    }
    // Without a version in _meta, the one agreed by initialize applies; before any initialize both
    // stay empty and the era counts as newest.
    if (!era.modern && era.version.empty() && m_negotiated)
        era.version = *m_negotiated;

    // resultType, and for cacheable results ttlMs and cacheScope, are added only for modern
    // requests and for server/discover, whatever its _meta says.
    auto complete = [&](object result, bool cacheable = false) {
        if (era.modern || name == "server/discover") {
            result["resultType"] = "complete";
            if (cacheable) {
                result["ttlMs"] = kListTtlMs;
                result["cacheScope"] = "public";
            }
        }
        return resultResponse(id, std::move(result));
    };

    if (name == "initialize") {
        const auto *requested = params.if_contains("protocolVersion");
        if (!requested || !requested->is_string())
            return errorResponse(id, kInvalidParams,
                                 "Invalid params: protocolVersion must be a text");
        // The handshake always agrees on a revision that has one; a newer or unknown request
        // gets our newest.
        const std::string_view wanted = requested->get_string();
        // Example: a request for 2025-06-18 is agreed as it is, while 2026-07-28 or any unknown
        // text falls back to 2025-11-25. Unlike the _meta check, an unknown version here is never
        // refused.
        m_negotiated
            = std::string(contains(kLegacyVersions, wanted) ? wanted : kLegacyVersions.front());
        object result;
        result["protocolVersion"] = *m_negotiated;
        result["capabilities"] = capabilities();
        result["serverInfo"] = serverInfo();
        // Instructions exist from 2025-03-26 on; a client agreed on 2024-11-05 gets none.
        if (*m_negotiated >= "2025-03-26")
            result["instructions"] = kInstructions;
        return resultResponse(id, std::move(result));
    }
    if (name == "server/discover") {
        object result;
        result["supportedVersions"] = allVersions();
        result["capabilities"] = capabilities();
        result["serverInfo"] = serverInfo();
        result["instructions"] = kInstructions;
        // Always marked cacheable, because the versions, capabilities and server info never change
        // while the process runs.
        return complete(std::move(result), true);
    }
    // An empty result, with resultType added for modern requests.
    if (name == "ping")
        return complete(object());
    if (name == "tools/list")
        return complete(toolList(era), era.modern);
    if (name == "tools/call") {
        const auto *tool = params.if_contains("name");
        if (!tool || !tool->is_string())
            return errorResponse(id, kInvalidParams, "Invalid params: name must be a text");
        // An unknown tool name is a protocol error here, not a tool result with isError set.
        if (!m_tools.has(tool->get_string()))
            return errorResponse(id, kInvalidParams,
                                 std::string("Unknown tool: ") + std::string(tool->get_string()));
        const auto *args = params.if_contains("arguments");
        // Absent and null arguments both become an empty object; any other value that is not an
        // object is rejected.
        if (args && !args->is_object() && !args->is_null())
            return errorResponse(id, kInvalidParams, "Invalid params: arguments must be an object");
        static const object noArguments;
        const object &arguments = args && args->is_object() ? args->get_object() : noArguments;
        const ToolOutcome outcome = m_tools.call(tool->get_string(), arguments);
        // Refusals are also logged to standard error, which stays apart from the protocol output.
        if (outcome.isError)
            std::fprintf(stderr, "tavelo-mcp: %s refused: %s\n",
                         std::string(tool->get_string()).c_str(), qPrintable(outcome.text));
        object content;
        content["type"] = "text";
        content["text"] = outcome.text.toStdString();
        object result;
        // Every outcome, success or refusal, becomes exactly one text item; isError tells the
        // client which it is.
        result["content"] = array{std::move(content)};
        result["isError"] = outcome.isError;
        return complete(std::move(result));
    }
    // Any other method name, including ones from later revisions, ends here.
    return errorResponse(id, kMethodNotFound,
                         std::string("Method not found: ") + std::string(name));
}

} // namespace tavelo::mcp
