#pragma once

#include "orgformat.h"

#include <QString>

#include <optional>
#include <vector>

namespace tavelo {

// Something both sides of a merge changed in ways that do not combine. The merge settles each
// one for our side and keeps their side's data (see mergeOrgFiles).
struct MergeConflict
{
    enum Kind {
        BothChanged,       // the same field of one member changed differently on both sides
        DeletedAndChanged, // a member deleted on one side and changed on the other
        ParentDeleted,     // a member added or moved under a member the other side deleted
        BothMoved,         // a member moved to different places on both sides
        MoveCycle,         // two moves that together would make a member its own ancestor
        BothReordered,     // a member moved among its siblings differently on both sides
        OrganizationField, // the name, level names, direction or another body field
        VersionChanged,    // the same field of one version changed differently
        VersionDeletedAndChanged,
        TwoPublished, // each side published a different version
    };
    Kind kind;
    QString id;    // the member's or version's id; empty for the organisation's own fields
    QString name;  // its name, for people to read
    QString field; // the field concerned, where there is one
    QString ours;  // what our side has (a value, or what it did)
    QString theirs;
};

struct MergeResult
{
    // Both sides' changes combined; every conflict settled for our side.
    OrgFile merged;
    // The same merge with every conflict settled for their side; only when there are
    // conflicts. Kept as a draft version, so nothing of theirs is lost.
    std::optional<OrgData> theirsResolution;
    std::vector<MergeConflict> conflicts;
};

// Three-way merge of .org documents member by member, matched by id across the tree and the
// pool. Changes to different members, or to different fields of one member, combine; members
// added on one side are kept; deletes, moves between parents and the pool, and reorders among
// siblings combine where they do not collide. Lists of texts (skills, groups, heads) merge as
// sets. The organisation's own fields and the versions merge the same way. A member's
// `updatedAt` takes the later time, and `order` values are renumbered only in a sibling group
// whose merged order they would not give.
MergeResult mergeOrgFiles(const OrgFile &base, const OrgFile &ours, const OrgFile &theirs);

// One line for people: what collided and how it was settled.
QString describeConflict(const MergeConflict &conflict);

} // namespace tavelo
