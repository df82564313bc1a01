#pragma once

#include <boost/json/object.hpp>
#include <boost/smart_ptr/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavelo {

// Field names of a member record as they stand in .org files.
namespace field {
inline constexpr std::string_view id = "id";
inline constexpr std::string_view parentId = "parentId";
inline constexpr std::string_view order = "order";
inline constexpr std::string_view type = "type";
inline constexpr std::string_view name = "name";
inline constexpr std::string_view title = "title";
inline constexpr std::string_view email = "email";
inline constexpr std::string_view phone = "phone";
inline constexpr std::string_view department = "department";
inline constexpr std::string_view notes = "notes";
inline constexpr std::string_view note = "note";
inline constexpr std::string_view skills = "skills";
inline constexpr std::string_view teamTags = "teamTags";
inline constexpr std::string_view status = "status";
inline constexpr std::string_view employmentType = "employmentType";
inline constexpr std::string_view joinedAt = "joinedAt";
inline constexpr std::string_view headIds = "headIds";
inline constexpr std::string_view assistant = "assistant";
inline constexpr std::string_view dottedLineIds = "dottedLineIds";
inline constexpr std::string_view createdAt = "createdAt";
inline constexpr std::string_view updatedAt = "updatedAt";
} // namespace field

// Changes to apply to a record: a field with a value is set (appended when new, replaced in place
// otherwise); a field without a value is removed.
using MemberFields = std::vector<std::pair<std::string, std::optional<boost::json::value>>>;

// The names of a record's fields in their order, shared by every record that has the same ones.
class FieldNames : public boost::intrusive_ref_counter<FieldNames, boost::thread_safe_counter>
{
public:
    explicit FieldNames(const std::vector<std::string_view> &names);

    size_t size() const { return m_ends.size(); }
    std::string_view at(size_t i) const
    {
        const uint32_t begin = i == 0 ? 0 : m_ends[i - 1];
        return std::string_view(m_chars).substr(begin, m_ends[i] - begin);
    }
    // The position of `key`, or -1.
    int indexOf(std::string_view key) const;
    bool equals(const std::vector<std::string_view> &names) const;

    // Positions of the fields every record is read for, or -1; found once for all records
    // that share these names.
    struct Known
    {
        int id = -1;
        int parentId = -1;
        int order = -1;
        int type = -1;
        int skills = -1;
        int headIds = -1;
        int assistant = -1;
    };
    const Known &known() const { return m_known; }

private:
    std::string m_chars;
    std::vector<uint32_t> m_ends;
    Known m_known;
};

// How a field's value is kept in a record. SharedText is a record's own business: read, it is a
// Text like any other.
enum class FieldKind : unsigned char {
    Null,
    False,
    True,
    Int64,
    Uint64,
    Double,
    Text,
    Json,
    SharedText
};

// A text kept once for many records, such as the time stamp of every member of an import.
class SharedText : public boost::intrusive_ref_counter<SharedText, boost::thread_safe_counter>
{
public:
    explicit SharedText(std::string_view text)
        : m_text(text)
    {
    }
    std::string_view view() const { return m_text; }

private:
    std::string m_text;
};

// A field's value as a record holds it, read the way a boost::json::value is read. Texts and
// numbers live in the record's own block; lists and objects are JSON values inside it. A
// FieldValue is a view: it stays valid while the record (or the JSON value) it was taken from
// lives.
class FieldValue
{
public:
    // A view of a JSON value, which must outlive it.
    explicit FieldValue(const boost::json::value &value);

    FieldKind kind() const { return m_kind; }
    bool is_null() const { return m_kind == FieldKind::Null; }
    bool is_bool() const { return m_kind == FieldKind::False || m_kind == FieldKind::True; }
    bool get_bool() const { return m_kind == FieldKind::True; }
    bool is_int64() const { return m_kind == FieldKind::Int64; }
    bool is_uint64() const { return m_kind == FieldKind::Uint64; }
    bool is_double() const { return m_kind == FieldKind::Double; }
    bool is_number() const { return is_int64() || is_uint64() || is_double(); }
    std::int64_t get_int64() const { return m_int; }
    std::uint64_t get_uint64() const { return m_uint; }
    double get_double() const { return m_double; }
    // The number as a double; 0 for anything else.
    double number() const;
    bool is_string() const { return m_kind == FieldKind::Text; }
    std::string_view get_string() const { return {m_text, m_size}; }
    bool is_array() const { return m_kind == FieldKind::Json && m_json->is_array(); }
    bool is_object() const { return m_kind == FieldKind::Json && m_json->is_object(); }
    const boost::json::array &get_array() const { return m_json->get_array(); }
    const boost::json::object &get_object() const { return m_json->get_object(); }

    // The value as a JSON value of its own (a copy, made in `storage`).
    boost::json::value json(boost::json::storage_ptr storage = {}) const;

    // Equal as JSON values are: integers of either sign compare by value, texts by their bytes.
    friend bool operator==(const FieldValue &a, const FieldValue &b);

private:
    friend class OrgMember;
    friend class MemberRecordBuilder;
    FieldValue() = default;

    FieldKind m_kind = FieldKind::Null;
    std::uint32_t m_size = 0;
    union {
        std::int64_t m_int = 0;
        std::uint64_t m_uint;
        double m_double;
        const char *m_text;
        const boost::json::value *m_json;
    };
};

// One member of the tree or the pool: an immutable, shared record of JSON fields. Copying an
// OrgMember copies a pointer, so undo snapshots of large charts stay cheap. Fields the program
// does not know, and the order of all fields, survive every edit because edits copy the whole
// record.
//
// A record is one block: a small header, an 8-byte slot and a kind byte per field, the lists and
// objects among its values, and the characters of its texts. The field names live in a list
// shared by every record with the same names in the same order, so a chart of many alike members
// stores each name once.
class OrgMember
{
public:
    OrgMember() = default;
    explicit OrgMember(boost::json::object object);

    bool isNull() const { return !m_data; }
    // The record as a JSON object of its own (a copy: the record does not hold one).
    boost::json::object json() const;

    // The fields in their order; i must be below fieldCount().
    size_t fieldCount() const { return m_data ? m_data->count() : 0; }
    std::string_view fieldName(size_t i) const { return m_data->names->at(i); }
    FieldValue fieldValue(size_t i) const { return m_data->value(i); }

    std::string_view idView() const
    {
        return m_data ? m_data->text(m_data->idOffset, m_data->idSize) : std::string_view();
    }
    QString id() const;
    // False for a root: parentId null, absent, not a text, or "".
    bool hasParent() const { return m_data && m_data->hasParent; }
    // The parent's id; empty for a root. Only meaningful when hasParent().
    std::string_view parentIdView() const
    {
        return m_data ? m_data->text(m_data->parentOffset, m_data->parentSize) : std::string_view();
    }
    std::optional<QString> parentId() const;
    double order() const { return m_data ? m_data->order : 0; }
    QString type() const;
    bool isPerson() const { return m_data && m_data->kind == Kind::Person; }
    bool isDepartment() const { return m_data && m_data->kind == Kind::Department; }
    // `skills` / `headIds` is a list with at least one entry (of any type).
    bool hasSkillEntries() const { return m_data && m_data->hasSkills; }
    bool hasHeadEntries() const { return m_data && m_data->hasHeads; }
    QString name() const;

    // Any text field; empty when absent or not a text.
    QString text(std::string_view key) const;
    std::string_view textView(std::string_view key) const;
    // Any list-of-texts field; entries that are not texts are skipped.
    QStringList list(std::string_view key) const;
    bool has(std::string_view key) const;
    // The value of `key`, if the record has that field.
    std::optional<FieldValue> value(std::string_view key) const;

    QString title() const { return text(field::title); }
    QString email() const { return text(field::email); }
    QString phone() const { return text(field::phone); }
    QString department() const { return text(field::department); }
    QString notes() const { return text(field::notes); }
    QString note() const { return text(field::note); }
    QStringList skills() const { return list(field::skills); }
    QStringList teamTags() const { return list(field::teamTags); }
    QString status() const { return text(field::status); }
    QString employmentType() const { return text(field::employmentType); }
    QString joinedAt() const { return text(field::joinedAt); }
    QStringList headIds() const { return list(field::headIds); }
    // true only for a person whose "assistant" field is true.
    bool isAssistant() const;
    // Secondary (dotted-line) managers, by id.
    QStringList dottedLineIds() const { return list(field::dottedLineIds); }
    QString createdAt() const { return text(field::createdAt); }
    QString updatedAt() const { return text(field::updatedAt); }

    // A new record with the given changes; this one is left as it is.
    OrgMember with(const MemberFields &changes) const;
    OrgMember withField(std::string_view key, boost::json::value value) const;
    OrgMember withoutField(std::string_view key) const;

    bool sameRecord(const OrgMember &other) const { return m_data == other.m_data; }

private:
    friend class MemberRecordBuilder;
    enum class Kind : unsigned char { Other, Person, Department };
    struct Data;
    explicit OrgMember(boost::intrusive_ptr<const Data> data)
        : m_data(std::move(data))
    {
    }

    // A field's value in the block: a number, or where a text or a JSON value starts in it.
    union Slot {
        std::int64_t i;
        std::uint64_t u;
        double d;
        struct
        {
            std::uint32_t offset;
            std::uint32_t size;
        } text;
        std::uint64_t jsonOffset;
        const SharedText *shared;
    };

    struct Data : boost::intrusive_ref_counter<Data, boost::thread_safe_counter>
    {
        // Made only by MemberRecordBuilder, which fills the block behind the header.
        explicit Data(boost::intrusive_ptr<const FieldNames> fieldNames)
            : names(std::move(fieldNames))
        {
        }
        ~Data();
        Data(const Data &) = delete;
        Data &operator=(const Data &) = delete;
        // The block holds the header and the fields; it was allocated as raw memory.
        static void operator delete(void *block) { ::operator delete(block); }

        size_t count() const { return names->size(); }
        const char *block() const { return reinterpret_cast<const char *>(this); }
        const Slot *slots() const { return reinterpret_cast<const Slot *>(this + 1); }
        const FieldKind *kinds() const
        {
            return reinterpret_cast<const FieldKind *>(slots() + count());
        }
        std::string_view text(std::uint32_t offset, std::uint32_t size) const
        {
            return {block() + offset, size};
        }
        FieldValue value(size_t i) const;

        // The flags first, in the padding after the reference count.
        // Read by every layout; cached so a relayout reads no fields.
        Kind kind = Kind::Other;
        bool hasParent = false;
        bool hasSkills = false;
        bool hasHeads = false;
        boost::intrusive_ptr<const FieldNames> names;
        double order = 0;
        // Where the id and the parent's id lie in the block.
        std::uint32_t idOffset = 0;
        std::uint32_t idSize = 0;
        std::uint32_t parentOffset = 0;
        std::uint32_t parentSize = 0;
    };
    static_assert(sizeof(Data) % alignof(Slot) == 0);
    boost::intrusive_ptr<const Data> m_data;
};

// Makes records field by field. Records made one after another by the same builder share their
// list of field names when the names and their order are the same, which is how a parsed file
// or an imported roster keeps one copy of each name.
class MemberRecordBuilder
{
public:
    MemberRecordBuilder();
    ~MemberRecordBuilder();
    MemberRecordBuilder(const MemberRecordBuilder &) = delete;
    MemberRecordBuilder &operator=(const MemberRecordBuilder &) = delete;

    // Puts a value under `key`: appended when the key is new, replacing the earlier value in its
    // place otherwise. Texts and numbers are copied into the record; a list or an object is kept
    // as the JSON value it is, with the storage it was made with.
    void set(std::string_view key, boost::json::value value);
    void setText(std::string_view key, std::string_view text);
    // A text every record that gets it holds as one copy (the id and parentId excepted, which
    // each record keeps in its own block).
    void setText(std::string_view key, const boost::intrusive_ptr<const SharedText> &text);
    // A copy of another record's value; a list or an object is copied onto the ordinary heap.
    void set(std::string_view key, const FieldValue &value);
    // Records whose names are those of `record` share its list of names.
    void shareNamesWith(const OrgMember &record);
    // The record of the fields set since the last build; the builder starts empty again.
    OrgMember build();
    // A record holding the fields of `object` in their order; its lists and objects are moved
    // when they already use `storage`, copied into it otherwise.
    OrgMember build(boost::json::object &&object, const boost::json::storage_ptr &storage);

private:
    // A value waiting for its record: a number, a text's place in m_texts, or an index into
    // m_json or m_shared.
    struct Pending
    {
        FieldKind kind;
        std::uint64_t bits;
    };
    void setKey(std::string_view key);
    void put(FieldKind kind, std::uint64_t bits);
    // Forgets the fields set so far.
    void clear();
    // The list of names equal to the keys, made when none of the recent ones is. Repeated keys
    // are first collapsed.
    const boost::intrusive_ptr<const FieldNames> &namesOfKeys();

    std::string m_keyChars;
    std::vector<std::uint32_t> m_keyEnds;
    std::vector<std::string_view> m_keys;
    std::vector<Pending> m_fields;
    std::string m_texts;
    std::vector<boost::json::value> m_json;
    std::vector<boost::intrusive_ptr<const SharedText>> m_shared;
    // The lists of names made so far, the most recently used first.
    std::vector<boost::intrusive_ptr<const FieldNames>> m_names;
};

using MemberList = std::vector<OrgMember>;

// Conversions between Qt texts and JSON values.
QString toQString(std::string_view text);
boost::json::value toJson(const QString &text);
boost::json::value toJson(const QStringList &texts);
boost::json::value toJson(const std::optional<QString> &textOrNull);

} // namespace tavelo
