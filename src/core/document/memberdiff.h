#pragma once

#include "memberreading.h"
#include "orgmember.h"

#include <QHash>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace tavelo {

// The fields whose change makes a member "changed", in the order they are reported. Nothing
// else counts: a reorder among siblings, skills, groups, status or time stamps are no change.
inline constexpr std::string_view kComparedMemberFields[] = {
    field::name, field::title, field::department, field::email,     field::phone,
    field::type, field::notes, field::reading,    field::assistant,
};

struct ChangedMember
{
    OrgMember before;
    OrgMember after;
    std::vector<std::string_view> changedFields; // entries of kComparedMemberFields
};

struct MovedMember
{
    OrgMember member;                    // the record after the move
    std::optional<QString> fromParentId; // nothing for a root
    std::optional<QString> toParentId;
};

struct MemberDiffSummary
{
    int added = 0;
    int removed = 0;
    int changed = 0;
    int moved = 0;

    bool isEmpty() const { return added == 0 && removed == 0 && changed == 0 && moved == 0; }
};

struct MemberDiff
{
    MemberList added;                   // in "after" order
    MemberList removed;                 // in "before" order
    std::vector<ChangedMember> changed; // in "before" order
    std::vector<MovedMember> moved;     // in "before" order
    MemberDiffSummary summary;
};

// Members matched by id (for a duplicated id the last record counts, at the position of the
// first). A member can be both changed and moved.
MemberDiff compareMemberLists(const MemberList &before, const MemberList &after);

enum class DiffStatus { Same, Added, Removed, Changed, Moved };
enum class DiffSide { Before, After };

// The status of each member id on one side of a comparison ("moved" wins over "changed");
// ids not listed are "same".
QHash<QString, DiffStatus> diffStatuses(const MemberDiff &diff, DiffSide side);
// "added", "removed", "changed", "moved" or "same".
QString diffStatusName(DiffStatus status);

} // namespace tavelo
