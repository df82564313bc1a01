#include "core/json/jsonwriter.h"
#include "core/memory/hugepages.h"
#include "core/text/utf8.h"
#include "ids.h"
#include "orgformat.h"

#include <boost/json.hpp>

#include <utility>

namespace tavelo {

namespace {

void appendIndent(std::string &out, int depth)
{
    out.append(size_t(depth) * 2, ' ');
}

void appendField(std::string &out, int depth, std::string_view key)
{
    appendIndent(out, depth);
    json::appendString(out, key);
    out.append(": ");
}

// The text being written. With a sink it is handed over in pieces of about kPieceSize bytes
// between list entries, so a large document is written through one small buffer that stays in
// the cache instead of one that grows to the size of the file (and is paged in afresh by every
// save). Without a sink the whole text collects in `out`.
struct TextWriter
{
    static constexpr size_t kPieceSize = 1 << 20;

    std::string &out;
    const TextSink *sink = nullptr;
    bool ok = true;

    void entryDone()
    {
        if (sink && out.size() >= kPieceSize)
            flush();
    }
    void flush()
    {
        if (ok && !out.empty())
            ok = (*sink)(out);
        out.clear();
    }
};

// Writes a list of `count` known entries, written by appendKnown(out, i, depth), with the kept
// entries each at its position from the file (or at the end when the list has become shorter).
// An empty list is written as [] on the line of its field.
template<typename AppendKnown>
void appendMergedList(TextWriter &writer, size_t count, const KeptEntries &kept, int depth,
                      AppendKnown appendKnown)
{
    std::string &out = writer.out;
    if (count == 0 && kept.empty()) {
        out.append("[]");
        return;
    }
    out.append("[\n");
    size_t k = 0;
    size_t e = 0;
    for (size_t at = 0; k < count || e < kept.size(); ++at) {
        if (at)
            out.append(",\n");
        appendIndent(out, depth + 1);
        if (e < kept.size() && (kept[e].first <= at || k == count))
            json::appendPretty(out, kept[e++].second, depth + 1);
        else
            appendKnown(out, k++, depth + 1);
        writer.entryDone();
    }
    out.push_back('\n');
    appendIndent(out, depth);
    out.push_back(']');
}

// A record written as its JSON object would be.
void appendMember(std::string &out, const OrgMember &member, int depth)
{
    const size_t n = member.fieldCount();
    if (n == 0) {
        out.append("{}");
        return;
    }
    out.append("{\n");
    for (size_t i = 0; i < n; ++i) {
        if (i)
            out.append(",\n");
        appendField(out, depth + 1, member.fieldName(i));
        const FieldValue value = member.fieldValue(i);
        if (value.is_string())
            json::appendString(out, value.get_string());
        else if (value.is_array())
            json::appendPretty(out, value.get_array(), depth + 1);
        else if (value.is_object())
            json::appendPretty(out, value.get_object(), depth + 1);
        else
            json::appendPretty(out, value.json(), depth + 1);
    }
    out.push_back('\n');
    appendIndent(out, depth);
    out.push_back('}');
}

void appendMemberList(TextWriter &writer, const MemberList &members, const KeptEntries &kept,
                      int depth)
{
    appendMergedList(writer, members.size(), kept, depth,
                     [&](std::string &o, size_t i, int d) { appendMember(o, members[i], d); });
}

void appendBody(TextWriter &writer, const OrgData &data, int depth)
{
    std::string &out = writer.out;
    const QByteArray name = data.organizationName.toUtf8();
    out.append("{\n");
    appendField(out, depth + 1, "version");
    out.append("1,\n");
    appendField(out, depth + 1, "organizationName");
    json::appendString(out, std::string_view(name.constData(), size_t(name.size())));
    out.append(",\n");
    appendField(out, depth + 1, "members");
    appendMemberList(writer, data.members, {}, depth + 1);
    out.append(",\n");
    appendField(out, depth + 1, "poolMembers");
    if (data.poolMembersNotList && data.poolMembers.empty() && data.otherPoolEntries.empty())
        json::appendPretty(out, *data.poolMembersNotList, depth + 1);
    else
        appendMemberList(writer, data.poolMembers, data.otherPoolEntries, depth + 1);
    out.append(",\n");
    appendField(out, depth + 1, "levelNames");
    json::appendPretty(out, data.levelNames, depth + 1);
    out.append(",\n");
    appendField(out, depth + 1, "layoutDirection");
    json::appendPretty(out, data.layoutDirection, depth + 1);
    for (const auto &f : data.otherFields) {
        out.append(",\n");
        appendField(out, depth + 1, f.key());
        json::appendPretty(out, f.value(), depth + 1);
    }
    out.push_back('\n');
    appendIndent(out, depth);
    out.push_back('}');
}

// An object written as appendPretty writes it, each field's value by appendValue(field, depth).
template<typename AppendValue>
void appendObject(std::string &out, const boost::json::object &fields, int depth,
                  AppendValue appendValue)
{
    if (fields.empty()) {
        out.append("{}");
        return;
    }
    out.append("{\n");
    bool first = true;
    for (const auto &f : fields) {
        if (!first)
            out.append(",\n");
        first = false;
        appendField(out, depth + 1, f.key());
        appendValue(f, depth + 1);
    }
    out.push_back('\n');
    appendIndent(out, depth);
    out.push_back('}');
}

// A version's body as the file had it: its fields in their order, its member lists from the
// records.
void appendSnapshot(TextWriter &writer, const VersionSnapshot &snapshot, int depth)
{
    appendObject(
        writer.out, snapshot.fields, depth, [&](const boost::json::key_value_pair &f, int d) {
            if (f.key() == "members")
                appendMemberList(writer, snapshot.members, {}, d);
            else if (f.key() == "poolMembers" && f.value().is_array())
                appendMemberList(writer, snapshot.poolMembers, snapshot.otherPoolEntries, d);
            else
                json::appendPretty(writer.out, f.value(), d);
        });
}

// A version written as its JSON object would be, "data" from its snapshot when it has one.
void appendVersion(TextWriter &writer, const OrgVersion &version, int depth)
{
    const auto &snapshot = version.snapshot();
    appendObject(writer.out, version.fields(), depth,
                 [&](const boost::json::key_value_pair &f, int d) {
                     if (snapshot && f.key() == "data")
                         appendSnapshot(writer, *snapshot, d);
                     else
                         json::appendPretty(writer.out, f.value(), d);
                 });
}

} // namespace

boost::json::array memberListToJson(const MemberList &list, const KeptEntries &kept)
{
    boost::json::array arr;
    arr.reserve(list.size() + kept.size());
    for (const auto &m : list)
        arr.push_back(m.json());
    for (const auto &[at, entry] : kept)
        arr.insert(arr.begin() + std::ptrdiff_t(std::min(size_t(at), arr.size())), entry);
    return arr;
}

namespace {

// The body's fields in the order a save writes them; the member lists (and the pool when it is
// a list) empty.
boost::json::object bodyFields(const OrgData &data)
{
    boost::json::object body;
    body["version"] = 1;
    body["organizationName"] = toJson(data.organizationName);
    body["members"] = boost::json::array();
    if (data.poolMembersNotList && data.poolMembers.empty() && data.otherPoolEntries.empty())
        body["poolMembers"] = *data.poolMembersNotList;
    else
        body["poolMembers"] = boost::json::array();
    body["levelNames"] = data.levelNames;
    body["layoutDirection"] = data.layoutDirection;
    for (const auto &f : data.otherFields)
        body[f.key()] = f.value();
    return body;
}

} // namespace

boost::json::object orgDataToJson(const OrgData &data)
{
    boost::json::object body = bodyFields(data);
    body["members"] = memberListToJson(data.members, {});
    if (auto &pool = body["poolMembers"]; pool.is_array())
        pool = memberListToJson(data.poolMembers, data.otherPoolEntries);
    return body;
}

std::shared_ptr<const VersionSnapshot> snapshotOf(const OrgData &data)
{
    auto snapshot = std::make_shared<VersionSnapshot>();
    snapshot->fields = bodyFields(data);
    snapshot->members = data.members;
    if (snapshot->fields["poolMembers"].is_array()) {
        snapshot->poolMembers = data.poolMembers;
        snapshot->otherPoolEntries = data.otherPoolEntries;
    }
    return snapshot;
}

namespace {

void appendOrgFile(TextWriter &writer, const OrgData &data, const VersionList &versions,
                   const QString &now)
{
    const QByteArray stamp = now.toUtf8();
    const std::string_view nowView(stamp.constData(), size_t(stamp.size()));
    std::string &out = writer.out;
    out.append("{\n");
    appendField(out, 1, "version");
    out.append("1,\n");
    appendField(out, 1, "appVersion");
    out.append("\"1.0.0\",\n");
    appendField(out, 1, "meta");
    out.append("{\n");
    appendField(out, 2, "createdAt");
    json::appendString(out, nowView);
    out.append(",\n");
    appendField(out, 2, "updatedAt");
    json::appendString(out, nowView);
    out.append("\n  },\n");
    appendField(out, 1, "data");
    appendBody(writer, data, 1);
    const KeptEntries &keptVersions = data.envelope.versionEntries;
    if (!versions.empty() || !keptVersions.empty()) {
        out.append(",\n");
        appendField(out, 1, "versions");
        appendMergedList(
            writer, versions.size(), keptVersions, 1,
            [&](std::string &, size_t i, int d) { appendVersion(writer, versions[i], d); });
    }
    for (const auto &f : data.envelope.fields) {
        out.append(",\n");
        appendField(out, 1, f.key());
        json::appendPretty(out, f.value(), 1);
    }
    out.append("\n}");
}

} // namespace

std::string formatOrgFile(const OrgData &data, const VersionList &versions, const QString &now)
{
    std::string out;
    // Members average well under 600 bytes written; one reservation avoids regrowing.
    out.reserve(256 + (data.members.size() + data.poolMembers.size()) * 600);
    adviseHugePages(out.data(), out.capacity());
    TextWriter writer{out};
    appendOrgFile(writer, data, versions, now);
    return out;
}

bool writeOrgFile(const OrgData &data, const VersionList &versions, const QString &now,
                  const TextSink &sink)
{
    std::string out;
    out.reserve(TextWriter::kPieceSize + 64 * 1024);
    TextWriter writer{out, &sink};
    appendOrgFile(writer, data, versions, now);
    writer.flush();
    return writer.ok;
}

bool writeOrgFile(const OrgData &data, const VersionList &versions, const TextSink &sink)
{
    return writeOrgFile(data, versions, nowTimestamp(), sink);
}

std::string formatOrgFile(const OrgData &data, const VersionList &versions)
{
    return formatOrgFile(data, versions, nowTimestamp());
}

} // namespace tavelo
