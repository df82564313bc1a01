#pragma once

#include <boost/json/object.hpp>
#include <boost/smart_ptr/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>

#include <QString>
#include <QStringList>

#include <optional>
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

// One member of the tree or the pool: an immutable, shared JSON object. Copying an OrgMember
// copies a pointer, so undo snapshots of large charts stay cheap. Fields the program does not
// know, and the order of all fields, survive every edit because edits copy the whole object.
class OrgMember
{
public:
    OrgMember() = default;
    explicit OrgMember(boost::json::object object);

    bool isNull() const { return !m_data; }
    const boost::json::object &json() const;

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
    enum class Kind : unsigned char { Other, Person, Department };
    struct Data : boost::intrusive_ref_counter<Data, boost::thread_safe_counter>
    {
        // Move-constructed so that a record keeps the storage it was parsed into.
        explicit Data(boost::json::object &&o) : object(std::move(o)) {}
        // The flags first, in the padding after the reference count (16 bytes less a record).
        // Read by every layout; cached so a relayout touches no JSON.
        Kind kind = Kind::Other;
        bool hasParent = false;
        bool hasSkills = false;
        bool hasHeads = false;
        boost::json::object object;
        // Cached views into object, which never changes after construction.
        std::string_view id;
        std::string_view parentId;
        double order = 0;
    };
    boost::intrusive_ptr<const Data> m_data;
};

using MemberList = std::vector<OrgMember>;

// Conversions between Qt texts and JSON values.
QString toQString(std::string_view text);
boost::json::value toJson(const QString &text);
boost::json::value toJson(const QStringList &texts);
boost::json::value toJson(const std::optional<QString> &textOrNull);

} // namespace tavelo
