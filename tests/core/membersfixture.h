#pragma once

// Small member lists written as JSON, for table tests.

#include "core/document/orgmember.h"

#include <boost/json.hpp>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace tavelo::test {

// `json` is an array of member objects; fields left out stay absent.
inline MemberList members(const char *json)
{
    MemberList out;
    const auto value = boost::json::parse(json);
    for (const auto &entry : value.as_array())
        out.emplace_back(entry.as_object());
    return out;
}

// One member record: its id, parent (nullptr for a top-level member), order and type, named
// "N-<id>".
inline boost::json::object rec(const char *id, const char *parent, std::int64_t order,
                               const char *type = "person")
{
    boost::json::object o;
    o["id"] = id;
    o["parentId"] = parent ? boost::json::value(parent) : boost::json::value(nullptr);
    o["order"] = order;
    o["type"] = type;
    o["name"] = std::string("N-") + id;
    return o;
}

// A document's text with these members and pool members.
inline QByteArray doc(const std::vector<boost::json::object> &members,
                      const std::vector<boost::json::object> &pool = {})
{
    boost::json::object body;
    body["version"] = 1;
    body["organizationName"] = "Org";
    body["members"] = boost::json::array(members.begin(), members.end());
    body["poolMembers"] = boost::json::array(pool.begin(), pool.end());
    return QByteArray::fromStdString(boost::json::serialize(body));
}

inline QString qs(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace tavelo::test
