#pragma once

#include "documentfile.h"

#include <boost/json/object.hpp>

#include <QString>

namespace tavelo::mcp {

// One call of a tool: the document file and the arguments the model gave. Each tool is one
// member function, named with the tool's other parts in the table of tools
// (tooldefinitions.cpp). A tool refuses by throwing from inside; OrgTools::call turns that into
// an error outcome.
class ToolCall
{
public:
    ToolCall(const DocumentFile &file, const boost::json::object &args);

    QString getTree();
    QString getMembers();
    QString addMember();
    QString updateMember();
    QString deleteMember();
    QString moveMember();
    QString rename();
    QString search();

private:
    OrgFile load();
    void save(const OrgFile &doc);

    const DocumentFile &m_file;
    const boost::json::object &m_args;
};

} // namespace tavelo::mcp
