#pragma once

#include <boost/json/object.hpp>
#include <boost/smart_ptr/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <span>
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
    };
    const Known &known() const { return m_known; }

private:
    std::string m_chars;
    std::vector<uint32_t> m_ends;
    Known m_known;
};

// One member of the tree or the pool: an immutable, shared JSON record. Copying an OrgMember
// copies a pointer, so undo snapshots of large charts stay cheap. Fields the program does not
// know, and the order of all fields, survive every edit because edits copy the whole record.
//
// A record holds its values in one block; the field names live in a list shared by every record
// with the same names in the same order, so a chart of many alike members stores each name once.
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
    const boost::json::value &fieldValue(size_t i) const { return m_data->values()[i]; }

    std::string_view idView() const { return m_data ? m_data->id : std::string_view(); }
    QString id() const;
    // False for a root: parentId null, absent, not a text, or "".
    bool hasParent() const { return m_data && m_data->hasParent; }
    // The parent's id; empty for a root. Only meaningful when hasParent().
    std::string_view parentIdView() const { return m_data ? m_data->parentId : std::string_view(); }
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
    const boost::json::value *value(std::string_view key) const;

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
    explicit OrgMember(boost::intrusive_ptr<const Data> data) : m_data(std::move(data)) {}

    struct Data : boost::intrusive_ref_counter<Data, boost::thread_safe_counter>
    {
        // Made only by MemberRecordBuilder, with the values (moved from `from`) placed right
        // after the header.
        Data(boost::intrusive_ptr<const FieldNames> names, boost::json::value *from);
        ~Data();
        Data(const Data &) = delete;
        Data &operator=(const Data &) = delete;
        // The block holds the header and the values; it was allocated as raw memory.
        static void operator delete(void *block) { ::operator delete(block); }

        const boost::json::value *values() const
        {
            return reinterpret_cast<const boost::json::value *>(this + 1);
        }
        boost::json::value *values() { return reinterpret_cast<boost::json::value *>(this + 1); }
        size_t count() const { return names->size(); }

        // The flags first, in the padding after the reference count.
        // Read by every layout; cached so a relayout touches no JSON.
        Kind kind = Kind::Other;
        bool hasParent = false;
        bool hasSkills = false;
        bool hasHeads = false;
        boost::intrusive_ptr<const FieldNames> names;
        // Cached views into the values, which never change after construction.
        std::string_view id;
        std::string_view parentId;
        double order = 0;
    };
    static_assert(sizeof(Data) % alignof(boost::json::value) == 0);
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

    // Puts `value` under `key`: appended when the key is new, replacing the earlier value in its
    // place otherwise. The value keeps the storage it was made with. The key's characters must
    // stay valid until build().
    void set(std::string_view key, boost::json::value value);
    // Records whose names are those of `record` share its list of names.
    void shareNamesWith(const OrgMember &record);
    // The record of the fields set since the last build; the builder starts empty again.
    OrgMember build();
    // A record holding the fields of `object` in their order; its values are moved when they
    // already use `storage`, copied into it otherwise.
    OrgMember build(boost::json::object &&object, const boost::json::storage_ptr &storage);
    // A record of `keys` with the values moved from `values` (as many), the keys' characters
    // valid until it is made. Repeated keys are handled as set() handles them.
    OrgMember build(std::span<const std::string_view> keys, boost::json::value *values);

private:
    std::vector<std::string_view> m_keys;
    std::vector<boost::json::value> m_values;
    // The list of names equal to m_keys, made when none of the recent ones is. Repeated keys
    // are first collapsed, moving their values within `values` (which has m_keys' length).
    const boost::intrusive_ptr<const FieldNames> &namesOfKeys(boost::json::value *values);
    // The record of m_keys with its values moved from `values`; m_keys is emptied.
    OrgMember make(boost::json::value *values);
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
