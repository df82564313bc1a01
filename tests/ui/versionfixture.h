/*
 * Builds the JSON text of .org files that carry versions, for tests of the version panel and diff
 * view. Member objects go into a document body. A body plus a name and state forms a version. A
 * current body and its versions are wrapped in file metadata and serialized to bytes. writeText
 * stores those bytes, and versionsOnDisk reads back a file's versions array so tests can check
 * what was saved.
 */
#pragma once

// Documents with versions, written as .org texts for the version panel and diff view tests.

#include <boost/json.hpp>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <vector>

namespace tavelo::test {

inline boost::json::object member(const char *id, const char *parent, const char *name,
                                  const char *type = "person")
{
    boost::json::object o;
    o["id"] = id;
    // A null parent pointer becomes JSON null, giving a member with no parent.
    o["parentId"] = parent ? boost::json::value(parent) : boost::json::value(nullptr);
    o["order"] = 0;
    o["type"] = type;
    o["name"] = name;
    return o;
}

inline boost::json::object body(std::vector<boost::json::object> members)
{
    boost::json::object b;
    b["version"] = 1;
    b["organizationName"] = "Org";
    b["members"] = boost::json::array(members.begin(), members.end());
    b["poolMembers"] = boost::json::array();
    return b;
}

inline boost::json::object version(const char *id, const char *name, const char *state,
                                   boost::json::object data)
{
    boost::json::object v;
    v["id"] = id;
    v["name"] = name;
    v["state"] = state;
    v["data"] = std::move(data);
    // Fixed timestamps keep the generated text the same on every run.
    v["createdAt"] = "2026-03-01T09:05:00.000Z";
    v["updatedAt"] = "2026-03-01T09:05:00.000Z";
    return v;
}

inline QByteArray orgFile(boost::json::object data, std::vector<boost::json::object> versions)
{
    boost::json::object file;
    file["version"] = 1;
    file["appVersion"] = "1.0.0";
    file["meta"] = boost::json::object{{"createdAt", "2026-03-01T09:00:00.000Z"},
                                       {"updatedAt", "2026-03-01T09:00:00.000Z"}};
    file["data"] = std::move(data);
    file["versions"] = boost::json::array(versions.begin(), versions.end());
    return QByteArray::fromStdString(boost::json::serialize(file));
}

inline bool writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    // True only if the file opens and every byte is written.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The versions array of the file on disk.
inline boost::json::array versionsOnDisk(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // boost::json::parse throws on malformed text, and as_object throws if the top level is not an
    // object.
    const auto doc = boost::json::parse(f.readAll().toStdString());
    const auto *versions = doc.as_object().if_contains("versions");
    // A missing or non-array versions entry yields an empty array, as does an unreadable file.
    return versions && versions->is_array() ? versions->as_array() : boost::json::array();
}

} // namespace tavelo::test
