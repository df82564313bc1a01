#pragma once

#include "orgmember.h"

#include <QMetaType>
#include <QStringList>

namespace tavelo {

// Which records of one member list (the tree or the pool) an action touched, named by id.
// Views that mirror the list (chart cards, table rows, pool rows) update only these records;
// every other record is the very same shared object as before the action.
//
// `reset` means the list was replaced as a whole (a file opened, a version loaded, an import):
// read it afresh; the id lists are then empty.
struct MemberDelta
{
    bool reset = false;
    QStringList added;   // ids in the list now that were not before, in list order
    QStringList removed; // ids no longer in the list, in their former list order
    QStringList updated; // ids whose record was replaced: any field, parentId and order included

    bool isEmpty() const
    {
        return !reset && added.isEmpty() && removed.isEmpty() && updated.isEmpty();
    }
    bool operator==(const MemberDelta &) const = default;

    static MemberDelta replaced()
    {
        MemberDelta d;
        d.reset = true;
        return d;
    }
};

// The member-level part of one store notice.
struct StoreDelta
{
    MemberDelta members;
    MemberDelta pool;

    bool operator==(const StoreDelta &) const = default;
};

// How far two member lists hold the very same records from either end: before[0, head) is
// after[0, head), and before[tailBefore, end) is after[tailAfter, end). Edits never reorder the
// survivors, so all that an edit touched lies between; an undo finds that stretch once and both
// its delta and the index's update read only the stretch.
struct SharedEnds
{
    size_t head = 0;
    size_t tailBefore = 0;
    size_t tailAfter = 0;
};
SharedEnds sharedEnds(const MemberList &before, const MemberList &after);

// The delta that turns `before` into `after`, worked out record by record. Records present in
// both lists as the same shared object are unchanged, so the work is one pointer comparison per
// record of the common head and tail plus a hash lookup per record in between: an undo of a
// single edit at 100,000 members costs well under a millisecond.
MemberDelta diffMembers(const MemberList &before, const MemberList &after);
MemberDelta diffMembers(const MemberList &before, const MemberList &after, const SharedEnds &ends);

} // namespace tavelo

Q_DECLARE_METATYPE(tavelo::StoreDelta)
