/*
 * Compares three versions of an organisation document: the base sent to the assistant, the copy it
 * returned, and the window's current one. It turns their differences into a list of proposed
 * changes the user takes or leaves one by one. buildProposal adds a rename first, then runs
 * compareLists over the tree members and then over the pool members, and applyProposal reads its
 * take vector by those same indexes. applyProposal lays the taken changes onto a copy of current,
 * then drops removed members, moves their children up, and repairs loops, missing parents and
 * sibling order in one final pass.
 */
#include "changeproposal.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <unordered_map>

namespace tavelo {

namespace {

// Keyed by copies of the ids: records in the lists are replaced while an index is in use.
using IdIndex = std::unordered_map<std::string, size_t>;

// A later record with a twin id overwrites the earlier entry, so callers compare lookUp's result
// with the record's own address to skip earlier twins.
IdIndex indexById(const MemberList &members)
{
    IdIndex index;
    index.reserve(members.size());
    for (size_t i = 0; i < members.size(); ++i)
        index[std::string(members[i].idView())] = i; // for a duplicated id the last record counts
    return index;
}

const OrgMember *lookUp(const MemberList &members, const IdIndex &index, std::string_view id)
{
    const auto it = index.find(std::string(id));
    // The pointer is into `members` and stays valid only while that list is not resized or
    // reassigned.
    return it == index.end() ? nullptr : &members[it->second];
}

bool ignoredField(std::string_view key)
{
    // These fields never count as an edit: a parent difference is reported through `moved`, and a
    // reorder alone is not proposed.
    return key == field::id || key == field::parentId || key == field::order
           || key == field::createdAt || key == field::updatedAt;
}

bool sameParent(const OrgMember &a, const OrgMember &b)
{
    // Two top-level members share a parent; a top-level member and one with a parent never do.
    return a.hasParent() == b.hasParent()
           && (!a.hasParent() || a.parentIdView() == b.parentIdView());
}

bool sameValue(const OrgMember &a, const OrgMember &b, std::string_view key)
{
    const auto va = a.value(key);
    const auto vb = b.value(key);
    // A field missing on both sides counts as equal, and a field missing on only one side counts
    // as different.
    if (!va || !vb)
        return !va && !vb;
    return *va == *vb;
}

bool sameOrder(const OrgMember &a, const OrgMember &b)
{
    return sameValue(a, b, field::order);
}

// The user touched what the assistant changed: a field both changed, a parent both changed,
// or the member the assistant worked on is gone from the window.
bool userTouched(const ProposedChange &change)
{
    if (change.current.isNull())
        return true;
    // Needs both sides to have moved it: the assistant (`moved`) and the user, whose current
    // parent no longer matches the one sent.
    if (change.moved && !sameParent(change.before, change.current))
        return true;
    for (const auto &key : change.changedFields)
        if (!sameValue(change.before, change.current, key))
            return true;
    return false;
}

void compareLists(const MemberList &base, const MemberList &returned, const MemberList &current,
                  bool inPool, std::vector<ProposedChange> &out)
{
    const IdIndex baseIndex = indexById(base);
    const IdIndex returnedIndex = indexById(returned);
    const IdIndex currentIndex = indexById(current);

    for (const auto &member : base) {
        // Each id is handled once, at the record the index kept for it.
        if (lookUp(base, baseIndex, member.idView()) != &member)
            continue; // a duplicate id, counted at its last record
        const OrgMember *now = lookUp(current, currentIndex, member.idView());
        const OrgMember *after = lookUp(returned, returnedIndex, member.idView());
        if (!after) {
            // Gone from the window as well: nothing left to decide.
            if (!now)
                continue;
            ProposedChange change;
            change.kind = ProposedChange::Kind::Removed;
            change.inPool = inPool;
            change.memberId = member.id();
            change.before = member;
            change.current = *now;
            // Removing a member the user has edited or moved since sending is a conflict; removing
            // an untouched member is taken by default.
            change.conflict = !differingFields(member, *now).empty() || !sameParent(member, *now);
            out.push_back(std::move(change));
            continue;
        }
        ProposedChange change;
        change.changedFields = differingFields(member, *after);
        // Pool members have no place in the tree, so a parent difference there never counts as a
        // move.
        change.moved = !inPool && !sameParent(member, *after);
        // A member that differs only in parent-free ignored fields, such as order or time stamps,
        // gives no change.
        if (change.changedFields.empty() && !change.moved)
            continue;
        change.kind = ProposedChange::Kind::Changed;
        change.inPool = inPool;
        change.memberId = member.id();
        change.before = member;
        change.after = *after;
        // When the user has deleted it, `current` stays null, and userTouched reports a conflict.
        if (now)
            change.current = *now;
        change.conflict = userTouched(change);
        out.push_back(std::move(change));
    }
    for (const auto &member : returned) {
        // Only ids absent from the base become Added. Added never conflicts, even when the window
        // already has that id; `current` is then filled in for display.
        if (lookUp(returned, returnedIndex, member.idView()) != &member
            || baseIndex.count(std::string(member.idView())))
            continue;
        ProposedChange change;
        change.kind = ProposedChange::Kind::Added;
        change.inPool = inPool;
        change.memberId = member.id();
        change.after = member;
        if (const OrgMember *now = lookUp(current, currentIndex, member.idView()))
            change.current = *now;
        out.push_back(std::move(change));
    }
}

OrgMember withParentAndOrder(const OrgMember &record, const OrgMember &from)
{
    // The parent is cleared when `from` has none. The order is copied only when `from` has one;
    // otherwise `record` keeps its own.
    boost::json::value parent = nullptr;
    if (from.hasParent())
        parent = boost::json::string(from.parentIdView());
    OrgMember result = record.withField(field::parentId, std::move(parent));
    if (const auto order = from.value(field::order))
        result = result.withField(field::order, order->json());
    return result;
}

// Parent ids that lead back to the member itself.
bool inCycle(const MemberList &members, const IdIndex &index, size_t start)
{
    std::unordered_map<std::string, bool> seen;
    const OrgMember *at = &members[start];
    // With A under B and B under A, the walk from A reaches B, then finds that B's parent is A and
    // reports a loop. With A under B, B under C and C under B, B repeats in `seen`, so the walk
    // stops with false.
    while (at->hasParent()) {
        if (at->parentIdView() == members[start].idView())
            return true;
        const std::string parent(at->parentIdView());
        if (seen.count(parent))
            return false; // a loop further up, not through this member
        seen[parent] = true;
        at = lookUp(members, index, at->parentIdView());
        if (!at)
            return false;
    }
    return false;
}

} // namespace

std::vector<std::string> differingFields(const OrgMember &before, const OrgMember &after)
{
    std::vector<std::string> fields;
    // The first pass adds fields that are new or differ in `after`. The second pass adds only
    // fields `after` lacks, so no field is listed twice.
    for (size_t i = 0; i < after.fieldCount(); ++i) {
        const std::string_view key = after.fieldName(i);
        if (!ignoredField(key) && !sameValue(before, after, key))
            fields.emplace_back(key);
    }
    for (size_t i = 0; i < before.fieldCount(); ++i) {
        const std::string_view key = before.fieldName(i);
        if (!ignoredField(key) && !after.has(key))
            fields.emplace_back(key);
    }
    return fields;
}

std::vector<bool> ChangeProposal::defaultChoice() const
{
    std::vector<bool> take;
    take.reserve(changes.size());
    for (const auto &change : changes)
        take.push_back(!change.conflict);
    return take;
}

ChangeProposal buildProposal(const OrgData &base, const OrgData &returned, const OrgData &current)
{
    ChangeProposal proposal;
    proposal.base = base;
    proposal.returned = returned;
    if (base.organizationName != returned.organizationName) {
        ProposedChange change;
        change.kind = ProposedChange::Kind::Renamed;
        change.nameBefore = base.organizationName;
        change.nameAfter = returned.organizationName;
        // A conflict only when the user typed a third name; keeping the sent name or typing the
        // same new one is none.
        change.conflict = current.organizationName != base.organizationName
                          && current.organizationName != returned.organizationName;
        proposal.changes.push_back(std::move(change));
    }
    // Tree changes come before pool changes, and the take indexes depend on that order.
    compareLists(base.members, returned.members, current.members, false, proposal.changes);
    compareLists(base.poolMembers, returned.poolMembers, current.poolMembers, true,
                 proposal.changes);
    return proposal;
}

OrgData applyProposal(const OrgData &current, const ChangeProposal &proposal,
                      const std::vector<bool> &take)
{
    OrgData result = current;
    QSet<QString> removedTree;
    QSet<QString> removedPool;
    QSet<QString> movedIds;

    for (size_t i = 0; i < proposal.changes.size(); ++i) {
        // Changes beyond the end of a shorter `take` are left out.
        if (i >= take.size() || !take[i])
            continue;
        const ProposedChange &change = proposal.changes[i];
        MemberList &list = change.inPool ? result.poolMembers : result.members;
        switch (change.kind) {
        case ProposedChange::Kind::Renamed:
            result.organizationName = change.nameAfter;
            break;
        case ProposedChange::Kind::Removed:
            (change.inPool ? removedPool : removedTree).insert(change.memberId);
            break;
        case ProposedChange::Kind::Added: {
            const auto it = std::find_if(list.begin(), list.end(), [&](const OrgMember &m) {
                return m.idView() == change.after.idView();
            });
            // When the window already has that id, the window's record stays and no twin is added.
            if (it == list.end())
                list.push_back(change.after);
            break;
        }
        case ProposedChange::Kind::Changed: {
            const auto it = std::find_if(list.begin(), list.end(), [&](const OrgMember &m) {
                return m.idView() == change.after.idView();
            });
            if (it == list.end()) {
                // The user removed it meanwhile and chose the assistant's version: it returns.
                list.push_back(change.after);
                break;
            }
            // The assistant's record, whole (a type change takes its fields with it); the
            // place stays the user's unless the assistant moved it.
            *it = change.moved ? change.after : withParentAndOrder(change.after, *it);
            // These members got their parent from the assistant and are checked for loops below.
            if (change.moved)
                movedIds.insert(change.memberId);
            break;
        }
        }
    }

    // Removed members leave; their remaining children move up to the nearest ancestor that
    // stays.
    if (!removedTree.isEmpty()) {
        // Built after the changes above, so orphans climb the parents as they now stand.
        QHash<QString, std::optional<QString>> parentOf;
        for (const auto &m : result.members)
            parentOf.insert(m.id(), m.parentId());
        const auto survivingAncestor = [&](std::optional<QString> parent) {
            QSet<QString> seen;
            // With B removed under a removed C under A, a child of B goes to A. A loop made only
            // of removed members stops the walk on a removed id, and the child goes to the top
            // level.
            while (parent && removedTree.contains(*parent) && !seen.contains(*parent)) {
                seen.insert(*parent);
                parent = parentOf.value(*parent);
            }
            return parent && removedTree.contains(*parent) ? std::nullopt : parent;
        };
        MemberList kept;
        kept.reserve(result.members.size());
        for (const auto &m : result.members) {
            if (removedTree.contains(m.id()))
                continue;
            const auto parent = m.parentId();
            if (parent && removedTree.contains(*parent)) {
                const auto to = survivingAncestor(parent);
                kept.push_back(
                    m.withField(field::parentId, to ? toJson(*to) : boost::json::value(nullptr)));
            } else {
                kept.push_back(m);
            }
        }
        result.members = std::move(kept);
    }
    if (!removedPool.isEmpty()) {
        MemberList kept;
        for (const auto &m : result.poolMembers)
            if (!removedPool.contains(m.id()))
                kept.push_back(m);
        result.poolMembers = std::move(kept);
    }

    // The index holds positions in result.members. Records are replaced in place below but the
    // list is never resized, so the positions stay valid.
    const IdIndex index = indexById(result.members);
    const IdIndex currentIndex = indexById(current.members);
    const IdIndex baseIndex = indexById(proposal.base.members);
    const IdIndex returnedIndex = indexById(proposal.returned.members);
    for (size_t i = 0; i < result.members.size(); ++i) {
        OrgMember &m = result.members[i];
        // A move that closes a loop (the user moved the new parent under this member
        // meanwhile) is left out: the member stays where the user has it.
        if (movedIds.contains(m.id()) && inCycle(result.members, index, i)) {
            // The member goes back to the user's parent and order. If the user has no such member,
            // it goes to the top level.
            const OrgMember *mine = lookUp(current.members, currentIndex, m.idView());
            m = mine ? withParentAndOrder(m, *mine) : m.withField(field::parentId, nullptr);
        }
        // A parent that is not there (the user removed it, or its addition was left out).
        if (m.hasParent() && !index.count(std::string(m.parentIdView())))
            m = m.withField(field::parentId, nullptr);
        // Places among siblings follow the assistant's where the user left them alone, so an
        // insertion before a sibling keeps its place.
        const OrgMember *sent = lookUp(proposal.base.members, baseIndex, m.idView());
        const OrgMember *back = lookUp(proposal.returned.members, returnedIndex, m.idView());
        // Requires that the member was both sent and returned, that the assistant kept its parent,
        // that the window still has the sent parent and order, and that the assistant changed the
        // order. For example, sent 2, returned 3 and window 2 gives 3, while window 5 keeps 5.
        if (sent && back && sameParent(*sent, *back) && sameParent(*sent, m) && sameOrder(*sent, m)
            && !sameOrder(*sent, *back)) {
            if (const auto order = back->value(field::order))
                m = m.withField(field::order, order->json());
        }
    }
    return result;
}

} // namespace tavelo
