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
    // Entry i of levelNames, or nothing when it is missing, null, empty or not a text.
    std::optional<QString> levelName(int depth) const;
    int levelNameCount() const;
};

// A named snapshot of the document kept inside the file. Stored as the JSON object it was read
// as, so fields and their order survive; versions are not validated when read.
class OrgVersion
{
public:
    OrgVersion() = default;
    explicit OrgVersion(boost::json::object object);

    bool isNull() const { return !m_object; }
    const boost::json::object &json() const;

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

    OrgVersion with(const MemberFields &changes) const;

private:
    QString text(std::string_view key) const;
    std::shared_ptr<const boost::json::object> m_object;
};

using VersionList = std::vector<OrgVersion>;

} // namespace tavelo
