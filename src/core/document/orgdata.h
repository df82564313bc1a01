#pragma once

#include "orgenums.h"
#include "orgmember.h"

#include <boost/json/value.hpp>

#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tavelo {

inline constexpr char kLayoutLR[] = "LR";
inline constexpr char kLayoutTB[] = "TB";
// The body field holding the document's choice of compact blocks for wide spans: "auto",
// "always" or "never". It lives among the body's other fields, so files without it read as
// "auto" and earlier versions of the program keep it untouched.
inline constexpr char kCompactLayoutKey[] = "compactLayout";

// Entries of a list that the program cannot use (not objects), with their positions in it,
// written back where they were.
using KeptEntries = std::vector<std::pair<size_t, boost::json::value>>;

// The parts of a wrapped file around the body that the program does not understand: fields of
// the envelope beside version, appVersion, meta, data and versions, and entries of versions
// that are not objects. They belong to the file, not to one version of the body.
struct EnvelopeExtras
{
    boost::json::object fields;
    KeptEntries versionEntries;
};

// The document body. levelNames and layoutDirection keep whatever the file held (files from
// elsewhere may carry other types there); the accessors give the usable reading.
struct OrgData
{
    QString organizationName;
    MemberList members;
    MemberList poolMembers;
    boost::json::value levelNames = boost::json::array();
    boost::json::value layoutDirection = boost::json::string(kLayoutLR);
    // Body fields the program does not know, in file order; written back after the known ones.
    boost::json::object otherFields;
    // Entries of poolMembers that are not records, and poolMembers itself when it is not a
    // list (written back while the pool stays empty).
    KeptEntries otherPoolEntries;
    std::optional<boost::json::value> poolMembersNotList;
    // Carried with the body so that every save of the document writes them back.
    EnvelopeExtras envelope;

    // "LR" unless the document says "TB".
    QString direction() const;
    // "always" or "never" when the document says so, otherwise "auto".
    QString compactLayout() const;
    // Entry i of levelNames, or nothing when it is missing, null, empty or not a text.
    std::optional<QString> levelName(int depth) const;
    int levelNameCount() const;
};

// A version's snapshot of the body. Its member lists are shared records, like the document's
// and the undo history's: a draft made from the document or from another version holds the
// same records, and a version read from a file shares every record that it has in common with
// the document or an earlier version.
struct VersionSnapshot
{
    // The body's fields in their order, as the file had them. "members", and "poolMembers" when
    // it is a list, stand here as empty lists; their entries are the lists below.
    boost::json::object fields;
    MemberList members;
    MemberList poolMembers;
    // Entries of poolMembers that are not records, with their positions in it.
    KeptEntries otherPoolEntries;
};

// A named snapshot of the document kept inside the file. Its fields are kept as the JSON object
// it was read as, so fields and their order survive; a valid body under "data" is kept as a
// shared snapshot of records, anything else under "data" as the JSON it was.
class OrgVersion
{
public:
    OrgVersion() = default;
    // A version from its JSON object; a valid body under "data" becomes a snapshot of records.
    explicit OrgVersion(boost::json::object object);
    // A version whose body is the given snapshot: "data" must stand in `fields` (its value is
    // not used).
    OrgVersion(boost::json::object fields, std::shared_ptr<const VersionSnapshot> snapshot);

    bool isNull() const { return !m_shared; }
    // The version's fields in their order. When the version holds a snapshot, "data" stands
    // here as null and its body is snapshot().
    const boost::json::object &fields() const;
    // The body as records, or nullptr when "data" is missing or not a valid body.
    const std::shared_ptr<const VersionSnapshot> &snapshot() const;
    bool hasData() const { return fields().contains("data"); }

    QString id() const;
    QString name() const;
    QString description() const;
    bool hasDescription() const;
    QString state() const; // as written: "draft", "scheduled", "published" or "archived"
    std::optional<VersionState> stateValue() const; // nothing for a state the program does not know
    std::optional<QString> basedOnId() const;
    QString createdAt() const;
    QString updatedAt() const;
    std::optional<QString> publishedAt() const;
    // The snapshot's body, when it holds a valid one.
    std::optional<OrgData> data() const;
    // The snapshot's members; empty without a snapshot.
    const MemberList &members() const;

    // The same version with some of its fields changed (never "data"); the snapshot is shared.
    OrgVersion with(const MemberFields &changes) const;

private:
    struct Shared
    {
        boost::json::object fields;
        std::shared_ptr<const VersionSnapshot> snapshot;
    };
    QString text(std::string_view key) const;
    std::shared_ptr<const Shared> m_shared;
};

using VersionList = std::vector<OrgVersion>;

} // namespace tavelo
