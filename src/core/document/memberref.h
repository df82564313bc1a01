#pragma once

#include "orgmember.h"

namespace tavelo {

// A member record as something derived from the document shows it (a node of a laid-out graph,
// a department's head). It points into a list of records that its holder keeps alive, its own
// share of the records and not the store's list, so it stays valid and unchanged whatever the
// store does afterwards (an edit replaces records, a delete shifts the list, an undo swaps it).
// Reads like a pointer: `ref->name()`, `if (ref)`.
class MemberRef
{
public:
    MemberRef() = default;
    explicit MemberRef(const OrgMember *member)
        : m_member(member)
    {
    }

    const OrgMember *operator->() const { return m_member; }
    const OrgMember &operator*() const { return *m_member; }
    // Null for an empty reference.
    operator const OrgMember *() const { return m_member; }
    const OrgMember &record() const { return *m_member; }

private:
    const OrgMember *m_member = nullptr;
};

} // namespace tavelo
