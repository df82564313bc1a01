#include "core/memory/documentarena.h"
#include "core/text/utf8.h"
#include "ids.h"
#include "orgformat.h"

#include <boost/json.hpp>
#include <boost/json/basic_parser_impl.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <utility>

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
    return key == "version" || key == "organizationName" || key == "members" || key == "poolMembers"
           || key == "levelNames" || key == "layoutDirection";
}

// The records of a list; entries that are not objects go to `kept` with their positions.
MemberList takeMembers(boost::json::value *list, KeptEntries *kept)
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
            out.push_back(builder.build(std::move(entry.get_object()), entry.storage()));
        else if (kept)
            kept->emplace_back(i, std::move(entry));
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

// The member lists of a document as they were read: the records, and the entries that are not
// objects with their positions in the list.
struct ReadMemberList
{
    MemberList records;
    KeptEntries others;
    size_t entries = 0;
};

// A body's two member lists: [0] is members, [1] poolMembers.
using ReadMemberPair = std::array<std::optional<ReadMemberList>, 2>;

// Where a member list stands in the text: the body's own lists at the top (the bare form), under
// "data" (the wrapped form), or under "data" of a version (one pair for each entry of "versions"
// that is an object, in order).
struct ReadMemberLists
{
    ReadMemberPair bare;
    ReadMemberPair wrapped;
    std::vector<ReadMemberPair> versions;
};

// Ids hashed for the table of records already read.
struct SeededIdHash
{
    size_t operator()(std::string_view id) const { return seededHash(id); }
};

// Two records with the same fields, names and values in the same order.
bool sameFields(const OrgMember &a, const OrgMember &b)
{
    const size_t n = a.fieldCount();
    if (n != b.fieldCount())
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (a.fieldName(i) != b.fieldName(i))
            return false;
        const FieldValue x = a.fieldValue(i);
        const FieldValue y = b.fieldValue(i);
        if (x.kind() != y.kind() || !(x == y))
            return false;
    }
    return true;
}

// Builds the document like boost::json::parse, except that every floating-point number is read
// again from its text with a correctly rounded conversion: the library's own fast conversion can
// be off by one unit in the last place, which would change a number at every save.
//
// When reading a document, the entries of the body's member lists, and of the bodies of its
// versions, become records as they are read, without a JSON object each: the list itself is left
// empty in the tree and its records are handed over separately (takeMemberLists). A record's
// texts go straight into the record; its other values (and a list entry that is not an object)
// are built on a stack of their own. A version's record that equals one read before under the
// same id (in the document or an earlier version) is that record, shared.
class PreciseHandler
{
public:
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    PreciseHandler(boost::json::storage_ptr sp, bool readMemberLists)
        : m_storage(sp)
        , m_readMemberLists(readMemberLists)
    {
        m_stack.reset(std::move(sp));
    }
    boost::json::value release() { return m_stack.release(); }
    ReadMemberLists takeMemberLists() { return std::move(m_lists); }

    bool on_document_begin(boost::system::error_code &) { return true; }
    bool on_document_end(boost::system::error_code &) { return true; }
    bool on_array_begin(boost::system::error_code &)
    {
        startValue();
        open(false);
        if (m_readMemberLists && !m_inValue && !m_listDepth) {
            if (m_depth == 2 && m_isObject[0] && m_pathKeys[0] == "versions") {
                m_lists.versions.clear();
            } else if (auto *list = memberListHere()) {
                *list = ReadMemberList();
                m_list = &**list;
                m_listDepth = m_depth;
                m_listOfVersion = m_depth > 3;
            }
        }
        return true;
    }
    bool on_array_end(std::size_t n, boost::system::error_code &)
    {
        --m_depth;
        if (m_listDepth && !m_inValue && m_depth + 1 == m_listDepth) {
            // The list stays in the tree, empty; its entries were taken as they came.
            m_listDepth = 0;
            m_list = nullptr;
            m_stack.push_array(0);
            return true;
        }
        stack().push_array(n);
        endValue();
        return true;
    }
    bool on_object_begin(boost::system::error_code &)
    {
        if (m_listDepth && !m_inValue && m_depth == m_listDepth) {
            open(true);
            m_inRecord = true;
            return true;
        }
        if (m_readMemberLists && !m_inValue && !m_listDepth && inVersionList())
            m_lists.versions.emplace_back();
        startValue();
        open(true);
        if (m_readMemberLists && !m_inValue && !m_listDepth)
            forgetListsOfEarlierBody();
        return true;
    }
    bool on_object_end(std::size_t n, boost::system::error_code &)
    {
        --m_depth;
        if (m_inRecord && !m_inValue && m_depth == m_listDepth) {
            m_inRecord = false;
            m_list->records.push_back(m_listOfVersion ? shareKnown(m_builder.build())
                                                      : m_builder.build());
            ++m_list->entries;
            return true;
        }
        stack().push_object(n);
        endValue();
        return true;
    }
    bool on_string_part(std::string_view s, std::size_t, boost::system::error_code &)
    {
        // A record's texts go straight into the record, without a JSON string of their own.
        if (atRecordLevel()) {
            m_text.append(s);
            return true;
        }
        startValue();
        stack().push_chars(s);
        return true;
    }
    bool on_string(std::string_view s, std::size_t, boost::system::error_code &)
    {
        if (atRecordLevel()) {
            if (m_text.empty()) {
                m_builder.setText(m_fieldKey, s);
            } else {
                m_text.append(s);
                m_builder.setText(m_fieldKey, m_text);
                m_text.clear();
            }
            return true;
        }
        startValue();
        stack().push_string(s);
        endValue();
        return true;
    }
    bool on_key_part(std::string_view s, std::size_t, boost::system::error_code &)
    {
        if (atRecordLevel() || m_depth <= kPathDepth)
            m_key.append(s);
        if (!atRecordLevel())
            stack().push_chars(s);
        return true;
    }
    bool on_key(std::string_view s, std::size_t, boost::system::error_code &)
    {
        if (atRecordLevel()) {
            m_fieldKey.assign(m_key).append(s);
            m_key.clear();
            return true;
        }
        if (m_depth <= kPathDepth) {
            m_pathKeys[m_depth - 1].assign(m_key).append(s);
            m_key.clear();
        }
        stack().push_key(s);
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
        startValue();
        stack().push_int64(i);
        endValue();
        return true;
    }
    bool on_uint64(std::uint64_t u, std::string_view, boost::system::error_code &)
    {
        m_number.clear();
        startValue();
        stack().push_uint64(u);
        endValue();
        return true;
    }
    bool on_double(double d, std::string_view s, boost::system::error_code &ec)
    {
        m_number.append(s);
        double precise = 0;
        const auto res
            = std::from_chars(m_number.data(), m_number.data() + m_number.size(), precise);
        if (res.ec == std::errc() && res.ptr == m_number.data() + m_number.size())
            d = precise;
        m_number.clear();
        // A number beyond the range of doubles could only be written back as null, and a member
        // whose order became null would make the saved file unreadable.
        if (!std::isfinite(d)) {
            ec = boost::json::error::exponent_overflow;
            return false;
        }
        startValue();
        stack().push_double(d);
        endValue();
        return true;
    }
    bool on_bool(bool b, boost::system::error_code &)
    {
        startValue();
        stack().push_bool(b);
        endValue();
        return true;
    }
    bool on_null(boost::system::error_code &)
    {
        startValue();
        stack().push_null();
        endValue();
        return true;
    }
    bool on_comment_part(std::string_view, boost::system::error_code &) { return true; }
    bool on_comment(std::string_view, boost::system::error_code &) { return true; }

private:
    // Keys are remembered down to the body's fields in a version.
    static constexpr int kPathDepth = 4;

    boost::json::value_stack &stack() { return m_inValue ? m_valueStack : m_stack; }

    void open(bool object)
    {
        ++m_depth;
        if (m_depth <= kPathDepth + 1)
            m_isObject[m_depth - 1] = object;
    }
    // At the record's own level: reading one of its keys or a field's own value, as opposed to
    // something inside a field's value.
    bool atRecordLevel() const { return m_inRecord && !m_inValue && m_depth == m_listDepth + 1; }

    // A value is starting: a field of a record, or an entry of a member list that is not an
    // object, is built on the value stack.
    void startValue()
    {
        if (m_inValue || !m_listDepth)
            return;
        if ((m_inRecord && m_depth == m_listDepth + 1) || (!m_inRecord && m_depth == m_listDepth)) {
            // A version's values live on the ordinary heap, so that deleting the version gives
            // them back; the document's share the arena of the whole text.
            m_valueStack.reset(m_listOfVersion ? boost::json::storage_ptr() : m_storage);
            m_inValue = true;
            m_valueDepth = m_depth;
        }
    }
    // A value has ended; when it is the whole field or list entry, it is taken.
    void endValue()
    {
        if (!m_inValue || m_depth != m_valueDepth)
            return;
        m_inValue = false;
        if (m_inRecord) {
            m_builder.set(m_fieldKey, m_valueStack.release());
        } else {
            m_list->others.emplace_back(m_list->entries++, m_valueStack.release());
        }
    }
    // The slot for a member list opened at the current depth, when it is one.
    std::optional<ReadMemberList> *memberListHere()
    {
        auto listIndex = [](std::string_view key) {
            return key == "members" ? 0 : key == "poolMembers" ? 1 : -1;
        };
        if (m_depth == 2 && m_isObject[0])
            if (const int i = listIndex(m_pathKeys[0]); i >= 0)
                return &m_lists.bare[i];
        if (m_depth == 3 && m_isObject[0] && m_isObject[1] && m_pathKeys[0] == "data")
            if (const int i = listIndex(m_pathKeys[1]); i >= 0)
                return &m_lists.wrapped[i];
        if (m_depth == 5 && m_isObject[0] && !m_isObject[1] && m_isObject[2] && m_isObject[3]
            && m_pathKeys[0] == "versions" && m_pathKeys[2] == "data" && !m_lists.versions.empty())
            if (const int i = listIndex(m_pathKeys[3]); i >= 0)
                return &m_lists.versions.back()[i];
        return nullptr;
    }
    // About to open an entry of the file's list of versions.
    bool inVersionList() const
    {
        return m_depth == 2 && m_isObject[0] && !m_isObject[1] && m_pathKeys[0] == "versions";
    }
    // A body has just opened: lists read for an earlier body under the same key (a key given
    // twice, of which the last counts) are not its lists.
    void forgetListsOfEarlierBody()
    {
        if (m_depth == 2 && m_isObject[0] && m_pathKeys[0] == "data")
            m_lists.wrapped = {};
        else if (m_depth == 4 && m_isObject[0] && !m_isObject[1] && m_isObject[2]
                 && m_pathKeys[0] == "versions" && m_pathKeys[2] == "data"
                 && !m_lists.versions.empty())
            m_lists.versions.back() = {};
    }
    // A version's record, or the record read before under its id when that has the same fields.
    OrgMember shareKnown(OrgMember record)
    {
        if (!m_knownFilled) {
            m_knownFilled = true;
            for (const auto &list : m_lists.wrapped)
                if (list)
                    for (const OrgMember &m : list->records)
                        m_known.emplace(m.idView(), m);
        }
        const std::string_view id = record.idView();
        if (id.empty())
            return record;
        if (auto it = m_known.find(id); it != m_known.end()) {
            if (sameFields(it->second, record))
                return it->second;
            m_known.erase(it);
        }
        m_known.emplace(id, record);
        return record;
    }

    boost::json::storage_ptr m_storage;
    bool m_readMemberLists = false;
    boost::json::value_stack m_stack;
    std::string m_number;

    int m_depth = 0;
    bool m_isObject[kPathDepth + 1] = {};
    std::string m_pathKeys[kPathDepth];
    std::string m_key;

    ReadMemberLists m_lists;
    ReadMemberList *m_list = nullptr;
    int m_listDepth = 0;
    bool m_listOfVersion = false;
    // Records read so far by id, for versions to share.
    std::unordered_map<std::string_view, OrgMember, SeededIdHash> m_known;
    bool m_knownFilled = false;
    bool m_inRecord = false;
    // The key of the record's field being read, and its text when it comes in parts.
    std::string m_fieldKey;
    std::string m_text;
    MemberRecordBuilder m_builder;

    boost::json::value_stack m_valueStack;
    bool m_inValue = false;
    int m_valueDepth = 0;
};

} // namespace

namespace {

// One JSON text, handed over whole or in pieces.
class JsonPieceParser
{
public:
    // One arena for the whole text: parsing allocates nothing per node, and the values taken
    // from it keep the arena alive for as long as any of them is in use. With readMemberLists
    // the body's member lists are read as records (see PreciseHandler).
    explicit JsonPieceParser(bool readMemberLists = false)
        : m_parser(options(), boost::json::make_shared_resource<DocumentArena>(), readMemberLists)
    {
    }

    // A piece may end anywhere, even inside a character: the parser is only ever handed whole
    // characters. (Boost.JSON 1.81 resumes a string cut inside a character on a path that
    // reads past its own buffer, so the cut-off bytes wait here for the rest of the character.)
    bool write(std::string_view piece)
    {
        if (m_ec)
            return false;
        if (!m_partial.empty()) {
            // Complete the held-back character from the new piece, byte by byte, until it is
            // whole or a byte shows that it never will be (the parser then refuses it).
            while (!piece.empty()
                   && utf8IncompleteTail(QByteArrayView(m_partial.data(), m_partial.size()))
                          == qsizetype(m_partial.size())) {
                m_partial.push_back(piece.front());
                piece.remove_prefix(1);
            }
            if (utf8IncompleteTail(QByteArrayView(m_partial.data(), m_partial.size()))
                == qsizetype(m_partial.size()))
                return true;
            const std::string whole = std::exchange(m_partial, {});
            if (!writeWhole(whole))
                return false;
        }
        const auto cut = size_t(utf8IncompleteTail(QByteArrayView(piece.data(), piece.size())));
        m_partial.assign(piece.substr(piece.size() - cut));
        return writeWhole(piece.substr(0, piece.size() - cut));
    }

    Result<boost::json::value> finish()
    {
        // A text that ends inside a character: the parser sees the cut-off bytes as the end.
        if (!m_ec)
            m_parser.write_some(false, m_partial.data(), m_partial.size(), m_ec);
        if (m_ec)
            return Result<boost::json::value>::failure(QString::fromStdString(m_ec.message()));
        return m_parser.handler().release();
    }
    ReadMemberLists takeMemberLists() { return m_parser.handler().takeMemberLists(); }

private:
    static boost::json::parse_options options()
    {
        boost::json::parse_options options;
        options.max_depth = kMaxJsonDepth;
        return options;
    }

    bool writeWhole(std::string_view piece)
    {
        const std::size_t used = m_parser.write_some(true, piece.data(), piece.size(), m_ec);
        // The parser stops early only when the document ended before something that is not
        // white space.
        if (!m_ec && used != piece.size())
            m_ec = boost::json::error::extra_data;
        return !m_ec;
    }

    boost::json::basic_parser<PreciseHandler> m_parser;
    boost::system::error_code m_ec;
    std::string m_partial;
};

} // namespace

Result<boost::json::value> parseJsonText(std::string_view text)
{
    JsonPieceParser parser;
    parser.write(text);
    return parser.finish();
}

namespace {

// The fields every member must have, each looked up with find(key).
template<typename Find>
bool hasMemberFields(Find find)
{
    const auto id = find(field::id);
    const auto parentId = find(field::parentId);
    const auto order = find(field::order);
    const auto type = find(field::type);
    const auto name = find(field::name);
    return id && id->is_string() && parentId && (parentId->is_null() || parentId->is_string())
           && order && order->is_number() && type && type->is_string()
           && (type->get_string() == "person" || type->get_string() == "department") && name
           && name->is_string();
}

} // namespace

bool isValidOrgMember(const boost::json::value &value)
{
    const auto *obj = value.if_object();
    return obj && hasMemberFields([obj](std::string_view key) { return obj->if_contains(key); });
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

namespace {

// The same checks as isValidOrgMember, for a record read straight from the text.
bool isValidRecord(const OrgMember &m)
{
    return hasMemberFields([&m](std::string_view key) { return m.value(key); });
}

// A body's members read as records are valid when every entry is a valid record.
bool areValidRecords(const std::optional<ReadMemberList> &members)
{
    return !members
           || (members->others.empty()
               && std::all_of(members->records.begin(), members->records.end(), isValidRecord));
}

// Lists read as records that belong to a part of the file the program does not read go back
// into it as the JSON they were.
void putBackAsJson(boost::json::object &parent, ReadMemberPair &lists)
{
    constexpr std::string_view kKeys[2] = {"members", "poolMembers"};
    for (int i = 0; i < 2; ++i) {
        if (!lists[i])
            continue;
        if (auto *v = parent.if_contains(kKeys[i]); v && v->is_array())
            *v = memberListToJson(lists[i]->records, lists[i]->others);
        lists[i].reset();
    }
}

// A body whose member lists were read as records: the lists in the tree are empty.
OrgData orgDataFromRead(boost::json::object body, ReadMemberPair &lists)
{
    OrgData data = orgDataFromJson(std::move(body));
    if (lists[0])
        data.members = std::move(lists[0]->records);
    if (lists[1]) {
        data.poolMembers = std::move(lists[1]->records);
        data.otherPoolEntries = std::move(lists[1]->others);
    }
    return data;
}

// A version read from the file, its body's lists read as records. Its fields are copied to the
// ordinary heap, apart from the arena of the whole text, so that deleting it frees them.
OrgVersion versionFromRead(boost::json::object &object, ReadMemberPair *lists)
{
    auto *data = object.if_contains("data");
    if (lists && data && data->is_object()) {
        if ((*lists)[0] && isValidOrgData(*data) && areValidRecords((*lists)[0])) {
            auto snapshot = std::make_shared<VersionSnapshot>();
            snapshot->fields = boost::json::object(data->get_object(), boost::json::storage_ptr());
            snapshot->members = std::move((*lists)[0]->records);
            if ((*lists)[1]) {
                snapshot->poolMembers = std::move((*lists)[1]->records);
                snapshot->otherPoolEntries = std::move((*lists)[1]->others);
            }
            *data = nullptr;
            return OrgVersion(boost::json::object(object, boost::json::storage_ptr()),
                              std::move(snapshot));
        }
        putBackAsJson(data->get_object(), *lists);
    }
    return OrgVersion(boost::json::object(object, boost::json::storage_ptr()));
}

// The versions' lists read as records go back into a "versions" the program does not read.
void putBackVersionLists(boost::json::object &parent, std::vector<ReadMemberPair> &lists)
{
    auto *versions = parent.if_contains("versions");
    if (!versions || !versions->is_array())
        return;
    size_t ordinal = 0;
    for (auto &entry : versions->get_array()) {
        if (!entry.is_object())
            continue;
        if (ordinal >= lists.size())
            break;
        if (auto *data = entry.get_object().if_contains("data"); data && data->is_object())
            putBackAsJson(data->get_object(), lists[ordinal]);
        ++ordinal;
    }
}

} // namespace

OrgData orgDataFromJson(boost::json::object body)
{
    OrgData data;
    if (const auto *name = body.if_contains("organizationName"); name && name->is_string())
        data.organizationName = toQString(name->get_string());
    data.members = takeMembers(body.if_contains("members"), nullptr);
    auto *pool = body.if_contains("poolMembers");
    data.poolMembers = takeMembers(pool, &data.otherPoolEntries);
    if (pool && !pool->is_array())
        data.poolMembersNotList = std::move(*pool);
    if (auto *levels = body.if_contains("levelNames"))
        data.levelNames = std::move(*levels);
    if (auto *direction = body.if_contains("layoutDirection"))
        data.layoutDirection = std::move(*direction);
    for (auto &f : body)
        if (!isBodyField(f.key()))
            data.otherFields.emplace(f.key(), std::move(f.value()));
    return data;
}

std::shared_ptr<const VersionSnapshot> snapshotFromJson(const boost::json::value &body)
{
    if (!isValidOrgData(body))
        return nullptr;
    auto snapshot = std::make_shared<VersionSnapshot>();
    snapshot->fields = boost::json::object(body.get_object(), boost::json::storage_ptr());
    auto &fields = snapshot->fields;
    snapshot->members = takeMembers(fields.if_contains("members"), nullptr);
    fields["members"] = boost::json::array();
    if (auto *pool = fields.if_contains("poolMembers"); pool && pool->is_array()) {
        snapshot->poolMembers = takeMembers(pool, &snapshot->otherPoolEntries);
        *pool = boost::json::array();
    }
    return snapshot;
}

OrgData orgDataFromSnapshot(const VersionSnapshot &snapshot)
{
    OrgData data = orgDataFromJson(boost::json::object(snapshot.fields));
    data.members = snapshot.members;
    data.poolMembers = snapshot.poolMembers;
    data.otherPoolEntries = snapshot.otherPoolEntries;
    return data;
}

Result<OrgFile> parseOrgFile(std::string_view text)
{
    return parseOrgFile([text](const TextSink &sink) { return sink(text); });
}

Result<OrgFile> parseOrgFile(const TextSource &read)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    JsonPieceParser parser(true);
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

    ReadMemberLists lists = parser.takeMemberLists();
    OrgFile file;
    if (isNumberOne(obj.if_contains("version")) && obj.contains("data") && obj.contains("meta")) {
        auto &data = obj["data"];
        if (!isValidOrgData(data) || !areValidRecords(lists.wrapped[0]))
            return Result<OrgFile>::failure(QString::fromUtf8(kInvalidFileData));
        // Lists at the top are fields of the envelope this program does not know.
        putBackAsJson(obj, lists.bare);
        EnvelopeExtras envelope;
        if (auto *versions = obj.if_contains("versions"); versions && versions->is_array()) {
            auto &list = versions->get_array();
            size_t ordinal = 0;
            for (size_t i = 0; i < list.size(); ++i) {
                // Entries that are not objects cannot be shown or chosen; they are kept as
                // they are and written back in their places.
                if (list[i].is_object()) {
                    ReadMemberPair *read
                        = ordinal < lists.versions.size() ? &lists.versions[ordinal] : nullptr;
                    ++ordinal;
                    file.versions.push_back(versionFromRead(list[i].get_object(), read));
                } else {
                    envelope.versionEntries.emplace_back(i, std::move(list[i]));
                }
            }
        }
        for (auto &f : obj)
            if (!isEnvelopeField(f.key()))
                envelope.fields.emplace(f.key(), std::move(f.value()));
        file.data = orgDataFromRead(std::move(data.get_object()), lists.wrapped);
        file.data.envelope = std::move(envelope);
        return file;
    }
    // A bare body: lists under "data" and "versions" belong to fields it does not know.
    if (auto *data = obj.if_contains("data"); data && data->is_object())
        putBackAsJson(data->get_object(), lists.wrapped);
    putBackVersionLists(obj, lists.versions);
    if (isValidOrgData(value) && areValidRecords(lists.bare[0])) {
        file.data = orgDataFromRead(std::move(obj), lists.bare);
        return file;
    }
    return Result<OrgFile>::failure(QString::fromUtf8(kUnsupportedFileFormat));
}

} // namespace tavelo
