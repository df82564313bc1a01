#include "orgformat.h"
#include "ids.h"
#include "core/json/jsonwriter.h"
#include "core/memory/documentarena.h"
#include "core/memory/hugepages.h"

#include <boost/json.hpp>
#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavelo {

namespace {

// Deeper nesting than any document needs is refused by the parser instead of exhausting the
// stack of the recursive writer.
constexpr std::size_t kMaxJsonDepth = 512;

bool isNumberOne(const boost::json::value *v)
{
    return v && v->is_number() && v->to_number<double>() == 1.0;
}

bool isBodyField(std::string_view key)
{
    return key == "version" || key == "organizationName" || key == "members"
           || key == "poolMembers" || key == "levelNames" || key == "layoutDirection";
}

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
template <typename AppendKnown>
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
        json::appendPretty(out, member.fieldValue(i), depth + 1);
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

// The records of a list; entries that are not objects go to `kept` with their positions.
// The records of a member list, their values placed in `storage`; entries that are not objects
// go to `kept` with their positions when it is given.
MemberList takeMembers(boost::json::value *list, KeptEntries *kept,
                       const boost::json::storage_ptr &storage)
{
    MemberList out;
    if (!list || !list->is_array())
        return out;
    auto &arr = list->get_array();
    out.reserve(arr.size());
    MemberRecordBuilder builder;
    for (size_t i = 0; i < arr.size(); ++i) {
        auto &entry = arr[i];
        if (entry.is_object())
            out.push_back(builder.build(std::move(entry.get_object()), storage));
        else if (kept)
            kept->emplace_back(i, boost::json::value(std::move(entry), storage));
    }
    return out;
}

bool isEnvelopeField(std::string_view key)
{
    return key == "version" || key == "appVersion" || key == "meta" || key == "data"
           || key == "versions";
}

} // namespace

namespace {

// Builds the document like boost::json::parse, except that every floating-point number is read
// again from its text with a correctly rounded conversion: the library's own fast conversion can
// be off by one unit in the last place, which would change a number at every save.
class PreciseHandler
{
public:
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    explicit PreciseHandler(boost::json::storage_ptr sp) { m_stack.reset(std::move(sp)); }
    boost::json::value release() { return m_stack.release(); }

    bool on_document_begin(boost::system::error_code &) { return true; }
    bool on_document_end(boost::system::error_code &) { return true; }
    bool on_array_begin(boost::system::error_code &) { return true; }
    bool on_array_end(std::size_t n, boost::system::error_code &)
    {
        m_stack.push_array(n);
        return true;
    }
    bool on_object_begin(boost::system::error_code &) { return true; }
    bool on_object_end(std::size_t n, boost::system::error_code &)
    {
        m_stack.push_object(n);
        return true;
    }
    bool on_string_part(std::string_view s, std::size_t, boost::system::error_code &)
    {
        m_stack.push_chars(s);
        return true;
    }
    bool on_string(std::string_view s, std::size_t, boost::system::error_code &)
    {
        m_stack.push_string(s);
        return true;
    }
    bool on_key_part(std::string_view s, std::size_t, boost::system::error_code &)
    {
        m_stack.push_chars(s);
        return true;
    }
    bool on_key(std::string_view s, std::size_t, boost::system::error_code &)
    {
        m_stack.push_key(s);
        return true;
    }
    bool on_number_part(std::string_view s, boost::system::error_code &)
    {
        m_number.append(s);
        return true;
    }
    bool on_int64(std::int64_t i, std::string_view, boost::system::error_code &)
    {
        m_number.clear();
        m_stack.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, std::string_view, boost::system::error_code &)
    {
        m_number.clear();
        m_stack.push_uint64(u);
        return true;
    }
    bool on_double(double d, std::string_view s, boost::system::error_code &ec)
    {
        m_number.append(s);
        double precise = 0;
        const auto res =
            std::from_chars(m_number.data(), m_number.data() + m_number.size(), precise);
        if (res.ec == std::errc() && res.ptr == m_number.data() + m_number.size())
            d = precise;
        m_number.clear();
        // A number beyond the range of doubles could only be written back as null, and a member
        // whose order became null would make the saved file unreadable.
        if (!std::isfinite(d)) {
            ec = boost::json::error::exponent_overflow;
            return false;
        }
        m_stack.push_double(d);
        return true;
    }
    bool on_bool(bool b, boost::system::error_code &)
    {
        m_stack.push_bool(b);
        return true;
    }
    bool on_null(boost::system::error_code &)
    {
        m_stack.push_null();
        return true;
    }
    bool on_comment_part(std::string_view, boost::system::error_code &) { return true; }
    bool on_comment(std::string_view, boost::system::error_code &) { return true; }

private:
    boost::json::value_stack m_stack;
    std::string m_number;
};

} // namespace

namespace {

// One JSON text, handed over whole or in pieces.
class JsonPieceParser
{
public:
    JsonPieceParser()
        // One arena for the whole text: parsing allocates nothing per node, and the values
        // taken from it keep the arena alive for as long as any of them is in use.
        : JsonPieceParser(boost::json::make_shared_resource<DocumentArena>())
    {
    }
    explicit JsonPieceParser(boost::json::storage_ptr storage)
        : m_parser(options(), std::move(storage))
    {
    }

    bool write(std::string_view piece)
    {
        if (m_ec)
            return false;
        const std::size_t used = m_parser.write_some(true, piece.data(), piece.size(), m_ec);
        // The parser stops early only when the document ended before something that is not
        // white space.
        if (!m_ec && used != piece.size())
            m_ec = boost::json::error::extra_data;
        return !m_ec;
    }

    Result<boost::json::value> finish()
    {
        if (!m_ec)
            m_parser.write_some(false, "", 0, m_ec);
        if (m_ec)
            return Result<boost::json::value>::failure(QString::fromStdString(m_ec.message()));
        return m_parser.handler().release();
    }

private:
    static boost::json::parse_options options()
    {
        boost::json::parse_options options;
        options.max_depth = kMaxJsonDepth;
        return options;
    }

    boost::json::basic_parser<PreciseHandler> m_parser;
    boost::system::error_code m_ec;
};

} // namespace

Result<boost::json::value> parseJsonText(std::string_view text)
{
    JsonPieceParser parser;
    parser.write(text);
    return parser.finish();
}

bool isValidOrgMember(const boost::json::value &value)
{
    const auto *obj = value.if_object();
    if (!obj)
        return false;
    const auto *id = obj->if_contains("id");
    const auto *parentId = obj->if_contains("parentId");
    const auto *order = obj->if_contains("order");
    const auto *type = obj->if_contains("type");
    const auto *name = obj->if_contains("name");
    return id && id->is_string() && parentId && (parentId->is_null() || parentId->is_string())
           && order && order->is_number() && type && type->is_string()
           && (type->get_string() == "person" || type->get_string() == "department") && name
           && name->is_string();
}

bool isValidOrgData(const boost::json::value &value)
{
    const auto *obj = value.if_object();
    if (!obj || !isNumberOne(obj->if_contains("version")))
        return false;
    const auto *name = obj->if_contains("organizationName");
    const auto *members = obj->if_contains("members");
    if (!name || !name->is_string() || !members || !members->is_array())
        return false;
    for (const auto &m : members->get_array())
        if (!isValidOrgMember(m))
            return false;
    return true;
}

OrgData orgDataFromJson(boost::json::object body)
{
    const boost::json::storage_ptr storage = body.storage();
    return orgDataFromJson(std::move(body), storage);
}

OrgData orgDataFromJson(boost::json::object body, const boost::json::storage_ptr &storage)
{
    OrgData data;
    if (const auto *name = body.if_contains("organizationName"); name && name->is_string())
        data.organizationName = toQString(name->get_string());
    data.members = takeMembers(body.if_contains("members"), nullptr, storage);
    auto *pool = body.if_contains("poolMembers");
    data.poolMembers = takeMembers(pool, &data.otherPoolEntries, storage);
    if (pool && !pool->is_array())
        data.poolMembersNotList = boost::json::value(std::move(*pool), storage);
    if (auto *levels = body.if_contains("levelNames"))
        data.levelNames = std::move(*levels);
    if (auto *direction = body.if_contains("layoutDirection"))
        data.layoutDirection = std::move(*direction);
    for (auto &f : body)
        if (!isBodyField(f.key()))
            data.otherFields.emplace(f.key(), std::move(f.value()));
    return data;
}

boost::json::object orgDataToJson(const OrgData &data)
{
    boost::json::object body;
    body["version"] = 1;
    body["organizationName"] = toJson(data.organizationName);
    auto toArray = [](const MemberList &list, const KeptEntries &kept) {
        boost::json::array arr;
        arr.reserve(list.size() + kept.size());
        for (const auto &m : list)
            arr.push_back(m.json());
        for (const auto &[at, entry] : kept)
            arr.insert(arr.begin() + std::ptrdiff_t(std::min(size_t(at), arr.size())), entry);
        return arr;
    };
    body["members"] = toArray(data.members, {});
    if (data.poolMembersNotList && data.poolMembers.empty() && data.otherPoolEntries.empty())
        body["poolMembers"] = *data.poolMembersNotList;
    else
        body["poolMembers"] = toArray(data.poolMembers, data.otherPoolEntries);
    body["levelNames"] = data.levelNames;
    body["layoutDirection"] = data.layoutDirection;
    for (const auto &f : data.otherFields)
        body[f.key()] = f.value();
    return body;
}

Result<OrgFile> parseOrgFile(std::string_view text)
{
    return parseOrgFile([text](const TextSink &sink) { return sink(text); });
}

Result<OrgFile> parseOrgFile(const TextSource &read)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // The parsed tree is scratch: the document is copied out of it into an arena of its own,
    // which then holds only what the document uses. Nothing read refers to the scratch arena
    // once this function returns, so the tree is dropped whole, without walking it.
    DocumentArena scratch;
    JsonPieceParser parser{boost::json::storage_ptr(&scratch)};
    // The first bytes are held back until it is known whether they are a byte-order mark.
    std::string start;
    bool started = false;
    auto begin = [&](std::string_view first) {
        started = true;
        if (first.starts_with(kByteOrderMark))
            first.remove_prefix(kByteOrderMark.size());
        return parser.write(first);
    };
    const bool complete = read([&](std::string_view piece) {
        if (started)
            return parser.write(piece);
        if (start.empty() && piece.size() >= kByteOrderMark.size())
            return begin(piece);
        start.append(piece);
        return start.size() < kByteOrderMark.size() || begin(start);
    });
    if (!started)
        begin(start);
    auto parsed = parser.finish();
    if (!complete && parsed)
        return Result<OrgFile>::failure(QStringLiteral("the file could not be read"));
    if (!parsed)
        return Result<OrgFile>::failure(parsed.error());
    auto &value = parsed.value();
    if (!value.is_object())
        return Result<OrgFile>::failure(QString::fromUtf8(kInvalidFileFormat));
    auto &obj = value.get_object();

    const boost::json::storage_ptr kept = boost::json::make_shared_resource<DocumentArena>();
    OrgFile file;
    if (isNumberOne(obj.if_contains("version")) && obj.contains("data") && obj.contains("meta")) {
        auto &data = obj["data"];
        if (!isValidOrgData(data))
            return Result<OrgFile>::failure(QString::fromUtf8(kInvalidFileData));
        EnvelopeExtras envelope;
        if (auto *versions = obj.if_contains("versions"); versions && versions->is_array()) {
            auto &list = versions->get_array();
            for (size_t i = 0; i < list.size(); ++i) {
                // Entries that are not objects cannot be shown or chosen; they are kept as
                // they are and written back in their places.
                if (list[i].is_object())
                    file.versions.emplace_back(
                        boost::json::object(std::move(list[i].get_object()), kept));
                else
                    envelope.versionEntries.emplace_back(
                        i, boost::json::value(std::move(list[i]), kept));
            }
        }
        for (auto &f : obj)
            if (!isEnvelopeField(f.key()))
                envelope.fields.emplace(f.key(), std::move(f.value()));
        file.data = orgDataFromJson(std::move(data.get_object()), kept);
        file.data.envelope = std::move(envelope);
        return file;
    }
    if (isValidOrgData(value)) {
        file.data = orgDataFromJson(std::move(obj), kept);
        return file;
    }
    return Result<OrgFile>::failure(QString::fromUtf8(kUnsupportedFileFormat));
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
        appendMergedList(writer, versions.size(), keptVersions, 1,
                         [&](std::string &o, size_t i, int d) {
                             json::appendPretty(o, versions[i].json(), d);
                         });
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
