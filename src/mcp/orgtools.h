#pragma once

#include "documentfile.h"

#include <boost/json/object.hpp>

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace tavelo::mcp {

class ToolCall;

// One tool, declared once: what the model is told about it and the function that runs it.
// Tools that are not read-only edit the document under the file's lock.
struct ToolInfo
{
    std::string name;
    std::string title;
    std::string description;
    boost::json::object inputSchema;
    bool readOnly = false;
    bool destructive = false;
    bool idempotent = false;
    QString (ToolCall::*handler)() = nullptr;
};

// What a tool call produced: text for the model, and whether it is a refusal or failure.
struct ToolOutcome
{
    bool isError = false;
    QString text;
};

// The eight tools the assistant may use on the document.
const std::vector<ToolInfo> &toolDefinitions();

class OrgTools
{
public:
    explicit OrgTools(DocumentFile file)
        : m_file(std::move(file))
    {
    }

    bool has(std::string_view name) const;
    // Reads the document, applies the tool and, for edits, has written the file before it
    // returns. Every failure comes back as an outcome with isError set.
    ToolOutcome call(std::string_view name, const boost::json::object &arguments) const;

private:
    DocumentFile m_file;
};

} // namespace tavelo::mcp
