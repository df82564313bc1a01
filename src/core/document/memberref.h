#pragma once

#include "orgmember.h"

#include <utility>

namespace tavelo {

// A member record held by something derived from the document (a laid-out graph, a list):
// a share of the record itself, not a pointer into the store's list, so it stays valid and
// unchanged whatever the store does afterwards (an edit replaces records, a delete shifts the
// list, an undo swaps it). Reads like a pointer: `ref->name()`, `if (ref)`.
class MemberRef
{
public:
    MemberRef() = default;
    explicit MemberRef(OrgMember member) : m_member(std::move(member)) {}

    const OrgMember *operator->() const { return &m_member; }
    const OrgMember &operator*() const { return m_member; }
    // Valid for as long as this reference lives; null for an empty reference.
    operator const OrgMember *() const { return m_member.isNull() ? nullptr : &m_member; }
    const OrgMember &record() const { return m_member; }
    // Points this reference at `member`; a reference already sharing that record is left
    // alone, so re-laying out a large chart touches only the records that changed.
    void assign(const OrgMember &member)
    {
        if (!m_member.sameRecord(member))
            m_member = member;
    }

private:
    OrgMember m_member;
};

} // namespace tavelo
