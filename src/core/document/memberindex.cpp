#include "memberindex.h"
#include "ids.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace tavelo {

namespace {
// Slots keep 32 bits of the hash: enough to skip nearly every foreign id on a probe chain and to
// find an id's home slot again (tables stay far below 2^32 slots).
std::uint32_t hashOf(std::string_view id)
{
    return seededHash(id);
}
} // namespace

void MemberIndex::insert(std::uint32_t hash, int pos)
{
    const size_t mask = m_slots.size() - 1;
    const auto id = (*m_members)[size_t(pos)].idView();
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot &slot = m_slots[i];
        if (slot.pos < 0) {
            slot = {hash, pos};
            return;
        }
        // Ids used twice: the first member keeps the entry.
        if (slot.hash == hash && (*m_members)[size_t(slot.pos)].idView() == id) {
            m_duplicateIds = true;
            return;
        }
    }
}

size_t MemberIndex::capacityFor(size_t count)
{
    size_t capacity = 16;
    while (capacity < 2 * (count + 1))
        capacity *= 2;
    return capacity;
}

void MemberIndex::growIfNeeded()
{
    if (m_slots.size() >= 2 * (m_parentPos.size() + 1) && !m_slots.empty())
        return;
    m_slots.assign(capacityFor(m_parentPos.size()), Slot());
    for (size_t i = 0; i < m_parentPos.size(); ++i)
        insert(hashOf((*m_members)[i].idView()), int(i));
}

void MemberIndex::reseat(size_t capacity, const std::vector<int> &newPos)
{
    // The kept ids are unique already, so an empty place on the probe chain is all each needs.
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(capacity, Slot());
    const size_t mask = capacity - 1;
    for (const Slot &slot : old) {
        if (slot.pos < 0 || newPos[size_t(slot.pos)] < 0)
            continue;
        size_t i = slot.hash & mask;
        while (m_slots[i].pos >= 0)
            i = (i + 1) & mask;
        m_slots[i] = {slot.hash, newPos[size_t(slot.pos)]};
    }
}

void MemberIndex::readCard(const OrgMember &m, size_t pos)
{
    m_orders[pos] = m.order();
    m_cardFlags[pos] = cardFlagsOf(m);
}

std::uint8_t MemberIndex::cardFlagsOf(const OrgMember &m)
{
    const std::string_view status = m.textView(field::status);
    const auto tags = m.value(field::teamTags);
    return std::uint8_t(
        (m.isPerson() ? IsPerson : 0) | (m.isDepartment() ? IsDepartment : 0)
        | (m.hasHeadEntries() ? HasHeadEntries : 0) | (m.hasSkillEntries() ? HasSkillEntries : 0)
        | (m.textView(field::title).empty() ? 0 : HasTitle)
        | (status == "planned" || status == "leave_of_absence" ? HasStatusPill : 0)
        | (tags && tags->is_array() && !tags->get_array().empty() ? HasTeamTagEntries : 0)
        | (m.isAssistant() ? IsAssistant : 0));
}

int MemberIndex::positionOf(std::string_view id) const
{
    if (m_slots.empty())
        return -1;
    const std::uint32_t hash = hashOf(id);
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot &slot = m_slots[i];
        if (slot.pos < 0)
            return -1;
        if (slot.hash == hash && (*m_members)[size_t(slot.pos)].idView() == id)
            return slot.pos;
    }
}

void MemberIndex::resolveHeads(int pos)
{
    const OrgMember &m = (*m_members)[size_t(pos)];
    auto it = std::lower_bound(m_heads.begin(), m_heads.end(), pos,
                               [](const HeadList &h, int p) { return h.member < p; });
    const bool present = it != m_heads.end() && it->member == pos;
    if (!m.hasHeadEntries()) {
        if (present)
            m_heads.erase(it);
        return;
    }
    if (!present)
        it = m_heads.insert(it, HeadList{pos, false, {}});
    it->unresolved = false;
    it->positions.clear();
    for (const auto &h : m.value(field::headIds)->get_array()) {
        if (!h.is_string())
            continue;
        const int head = positionOf(h.get_string());
        if (head >= 0)
            it->positions.push_back(head);
        else
            it->unresolved = true;
    }
}

void MemberIndex::headRemoved(int pos)
{
    for (auto &h : m_heads)
        if (std::erase(h.positions, pos) > 0)
            h.unresolved = true;
}

int MemberIndex::resolveParent(const OrgMember &m) const
{
    if (!m.hasParent())
        return kRoot;
    const int pos = positionOf(m.parentIdView());
    return pos < 0 ? kDangling : pos;
}

void MemberIndex::rebuild(const MemberList &members)
{
    m_members = &members;
    m_parentPos.assign(members.size(), kRoot);
    m_orders.resize(members.size());
    m_cardFlags.resize(members.size());
    m_slots.clear();
    m_duplicateIds = false;
    growIfNeeded();
    m_danglingCount = 0;
    m_heads.clear();
    for (size_t i = 0; i < members.size(); ++i) {
        m_parentPos[i] = resolveParent(members[i]);
        m_danglingCount += m_parentPos[i] == kDangling;
        readCard(members[i], i);
        if (m_cardFlags[i] & HasHeadEntries)
            resolveHeads(int(i));
    }
}

void MemberIndex::appended(const MemberList &members)
{
    m_members = &members;
    const int pos = int(members.size()) - 1;
    const auto &m = members.back();
    const bool isNew = positionOf(m.idView()) < 0;
    m_duplicateIds = m_duplicateIds || !isNew;
    m_parentPos.push_back(kRoot);
    m_orders.push_back(0);
    m_cardFlags.push_back(0);
    readCard(m, size_t(pos));
    growIfNeeded();
    if (isNew)
        insert(hashOf(m.idView()), pos);
    m_parentPos.back() = resolveParent(m);
    m_danglingCount += m_parentPos.back() == kDangling;
    if (isNew && m_danglingCount > 0) {
        // Rare: members that named this id before it existed now have a parent.
        for (size_t i = 0; i + 1 < members.size(); ++i)
            if (m_parentPos[i] == kDangling && members[i].parentIdView() == m.idView()) {
                m_parentPos[i] = pos;
                --m_danglingCount;
            }
    }
    resolveHeads(pos);
    // Lists that named this id before it existed gain it (updated in place: each still has heads).
    if (isNew)
        for (auto &h : m_heads)
            if (h.unresolved && h.member != pos)
                resolveHeads(h.member);
}

void MemberIndex::replaced(const MemberList &members, int pos)
{
    // Slots hold positions, not texts, so a record with the same id needs no new slot.
    m_members = &members;
    const int before = m_parentPos[size_t(pos)];
    m_parentPos[size_t(pos)] = resolveParent(members[size_t(pos)]);
    readCard(members[size_t(pos)], size_t(pos));
    m_danglingCount += (m_parentPos[size_t(pos)] == kDangling) - (before == kDangling);
    resolveHeads(pos);
}

void MemberIndex::removedLast(const MemberList &members, const OrgMember &removed)
{
    const int pos = int(m_parentPos.size()) - 1;
    m_danglingCount -= m_parentPos.back() == kDangling;
    m_parentPos.pop_back();
    m_orders.pop_back();
    m_cardFlags.pop_back();
    if (!m_heads.empty() && m_heads.back().member == pos)
        m_heads.pop_back();
    headRemoved(pos);
    // The slot pointing at the removed position lies on the probe chain of the removed id.
    const size_t mask = m_slots.size() - 1;
    size_t hole = m_slots.size();
    for (size_t i = hashOf(removed.idView()) & mask; m_slots[i].pos >= 0; i = (i + 1) & mask)
        if (m_slots[i].pos == pos) {
            hole = i;
            break;
        }
    m_members = &members;
    if (hole == m_slots.size())
        return; // a second use of an id has no slot of its own
    // Backward-shift deletion keeps every other probe chain intact.
    m_slots[hole] = Slot();
    for (size_t i = (hole + 1) & mask; m_slots[i].pos >= 0; i = (i + 1) & mask) {
        const size_t home = m_slots[i].hash & mask;
        const bool movable = (i > hole) ? (home <= hole || home > i) : (home <= hole && home > i);
        if (movable) {
            m_slots[hole] = m_slots[i];
            m_slots[i] = Slot();
            hole = i;
        }
    }
    // A member that named the removed one as parent has a missing parent now.
    for (size_t i = 0; i < m_parentPos.size(); ++i)
        if (m_parentPos[i] == pos) {
            m_parentPos[i] = kDangling;
            ++m_danglingCount;
        }
}

void MemberIndex::removedPositions(const MemberList &members, const std::vector<char> &removedAt)
{
    if (removedAt.size() != m_parentPos.size()) {
        rebuild(members);
        return;
    }
    std::vector<int> newPos(removedAt.size(), -1);
    int next = 0;
    for (size_t i = 0; i < removedAt.size(); ++i)
        if (!removedAt[i])
            newPos[i] = next++;
    if (size_t(next) != members.size()) {
        rebuild(members);
        return;
    }
    remapped(members, newPos, {});
}

void MemberIndex::remapped(const MemberList &members, const std::vector<int> &newPos,
                           const std::vector<int> &changed)
{
    const size_t oldSize = m_parentPos.size();
    const size_t n = members.size();
    if (newPos.size() != oldSize || m_duplicateIds) {
        rebuild(members);
        return;
    }
    std::vector<char> taken(n, 0);
    size_t kept = 0;
    for (int to : newPos)
        if (to >= 0) {
            taken[size_t(to)] = 1;
            ++kept;
        }
    const bool anyDropped = kept < oldSize;

    // Survivors carry their entries to their new places; a parent that was dropped is missing
    // now. Without insertions every survivor moves towards the front, so the lists compact in
    // place; otherwise they are laid out afresh.
    m_danglingCount = 0;
    auto carry = [&](std::vector<int> &parentPos, std::vector<double> &orders,
                     std::vector<std::uint8_t> &flags) {
        for (size_t i = 0; i < oldSize; ++i) {
            const int to = newPos[i];
            if (to < 0)
                continue;
            int p = m_parentPos[i];
            if (p >= 0 && newPos[size_t(p)] < 0)
                p = kDangling;
            else if (p >= 0)
                p = newPos[size_t(p)];
            m_danglingCount += p == kDangling;
            parentPos[size_t(to)] = p;
            orders[size_t(to)] = m_orders[i];
            flags[size_t(to)] = m_cardFlags[i];
        }
    };
    if (kept == n) {
        carry(m_parentPos, m_orders, m_cardFlags);
        m_parentPos.resize(n);
        m_orders.resize(n);
        m_cardFlags.resize(n);
    } else {
        std::vector<int> parentPos(n, kRoot);
        std::vector<double> orders(n, 0);
        std::vector<std::uint8_t> flags(n, 0);
        carry(parentPos, orders, flags);
        m_parentPos = std::move(parentPos);
        m_orders = std::move(orders);
        m_cardFlags = std::move(flags);
    }

    // The id table: positions change, hashes do not.
    const size_t capacity = std::max(m_slots.size(), capacityFor(n));
    if (anyDropped || capacity != m_slots.size() || m_slots.empty()) {
        reseat(capacity, newPos);
    } else {
        for (Slot &slot : m_slots)
            if (slot.pos >= 0)
                slot.pos = newPos[size_t(slot.pos)];
    }
    m_members = &members;

    std::erase_if(m_heads, [&](const HeadList &h) { return newPos[size_t(h.member)] < 0; });
    for (auto &h : m_heads) {
        h.member = newPos[size_t(h.member)];
        const size_t before = h.positions.size();
        std::erase_if(h.positions, [&](int p) { return newPos[size_t(p)] < 0; });
        h.unresolved = h.unresolved || h.positions.size() != before;
        for (int &p : h.positions)
            p = newPos[size_t(p)];
    }

    // Inserted records: all ids first, since they may name each other.
    std::vector<int> inserted;
    inserted.reserve(n - kept);
    for (size_t j = 0; j < n; ++j)
        if (!taken[j]) {
            inserted.push_back(int(j));
            readCard(members[j], j);
            insert(hashOf(members[j].idView()), int(j));
        }
    if (m_duplicateIds) {
        // An inserted id was in use already: which member is first needs the whole list.
        rebuild(members);
        return;
    }
    for (int pos : inserted) {
        m_parentPos[size_t(pos)] = resolveParent(members[size_t(pos)]);
        m_danglingCount += m_parentPos[size_t(pos)] == kDangling;
    }
    for (int pos : changed)
        replaced(members, pos);
    for (int pos : inserted)
        resolveHeads(pos);
    if (!inserted.empty()) {
        // Members and head lists that named an inserted id before it existed now find it.
        if (m_danglingCount > 0)
            for (size_t i = 0; i < n; ++i)
                if (m_parentPos[i] == kDangling) {
                    m_parentPos[i] = resolveParent(members[i]);
                    m_danglingCount -= m_parentPos[i] != kDangling;
                }
        for (auto &h : m_heads)
            if (h.unresolved)
                resolveHeads(h.member);
    }
}

namespace {

// How far two member lists hold the very same records from either end: before[0, head) is
// after[0, head), and before[tailBefore, end) is after[tailAfter, end).
struct SharedEnds
{
    size_t head = 0;
    size_t tailBefore = 0;
    size_t tailAfter = 0;
};

SharedEnds sharedEnds(const MemberList &before, const MemberList &after)
{
    size_t head = 0;
    const size_t common = std::min(before.size(), after.size());
    while (head < common && before[head].sameRecord(after[head]))
        ++head;
    size_t tailBefore = before.size();
    size_t tailAfter = after.size();
    while (tailBefore > head && tailAfter > head
           && before[tailBefore - 1].sameRecord(after[tailAfter - 1])) {
        --tailBefore;
        --tailAfter;
    }
    return {head, tailBefore, tailAfter};
}

} // namespace

void MemberIndex::follow(const MemberList &before, const MemberList &after)
{
    const SharedEnds ends = sharedEnds(before, after);
    if (m_parentPos.size() != before.size()) {
        rebuild(after);
        return;
    }
    // Edits replace, insert or drop records but keep the survivors in order, so the lists agree
    // id for id at both ends. The shared records at the ends keep their entries; with the
    // lengths equal, the shared tail is in place and needs no look either.
    const size_t common = std::min(before.size(), after.size());
    const size_t scanEnd = before.size() == after.size() ? ends.tailBefore : common;
    std::vector<int> changed;
    size_t head = ends.head;
    for (; head < scanEnd; ++head) {
        if (before[head].sameRecord(after[head]))
            continue;
        if (before[head].idView() != after[head].idView())
            break;
        changed.push_back(int(head));
    }
    if (head == scanEnd)
        head = common;
    if (head == common && after.size() + 1 >= before.size() && after.size() <= before.size() + 1) {
        // Replaced in place, plus at most one record added or taken at the end.
        if (after.size() < before.size())
            removedLast(after, before.back());
        m_members = &after;
        for (int pos : changed)
            replaced(after, pos);
        if (after.size() > before.size())
            appended(after);
        return;
    }
    if (m_duplicateIds) {
        rebuild(after);
        return;
    }
    auto sameId = [](const OrgMember &a, const OrgMember &b) {
        return a.sameRecord(b) || a.idView() == b.idView();
    };
    // The shared tails, moved up where they reach below the head found by id.
    size_t tailBefore = ends.tailBefore;
    size_t tailAfter = ends.tailAfter;
    if (const size_t low = std::min(tailBefore, tailAfter); low < head) {
        tailBefore += head - low;
        tailAfter += head - low;
    }
    while (tailBefore > head && tailAfter > head
           && sameId(before[tailBefore - 1], after[tailAfter - 1])) {
        --tailBefore;
        --tailAfter;
    }

    // Matching by id costs a hash-map entry per record between the ends; past a quarter of the
    // list a rebuild is faster (measured at 100,000 members: a branch of 1,000 brought back,
    // whose members lie all over a breadth-first list, took 1.6x a rebuild this way, while one
    // leaf brought back took a seventeenth of it).
    if (std::max(tailBefore, tailAfter) - head > std::max(before.size(), after.size()) / 4) {
        rebuild(after);
        return;
    }
    std::vector<int> newPos(before.size(), -1);
    for (size_t i = 0; i < head; ++i)
        newPos[i] = int(i);
    // Between the ends, survivors are found by id and must keep their order.
    std::unordered_map<std::string_view, size_t> old;
    old.reserve(tailBefore - head);
    for (size_t i = head; i < tailBefore; ++i)
        old.emplace(before[i].idView(), i);
    size_t lastMatched = head;
    bool anyMatched = false;
    for (size_t j = head; j < tailAfter; ++j) {
        const auto it = old.find(after[j].idView());
        if (it == old.end())
            continue; // inserted
        if (anyMatched && it->second <= lastMatched) {
            rebuild(after); // reordered
            return;
        }
        anyMatched = true;
        lastMatched = it->second;
        newPos[it->second] = int(j);
        if (!before[it->second].sameRecord(after[j]))
            changed.push_back(int(j));
    }
    for (size_t i = tailBefore, j = tailAfter; i < before.size(); ++i, ++j) {
        newPos[i] = int(j);
        if (!before[i].sameRecord(after[j]))
            changed.push_back(int(j));
    }
    remapped(after, newPos, changed);
}

bool MemberIndex::isBelow(int candidate, int ancestor) const
{
    // At most size() steps up: a longer walk has met a cycle.
    int pos = candidate;
    for (int steps = 0; steps <= size() && pos >= 0; ++steps) {
        pos = m_parentPos[size_t(pos)];
        if (pos == ancestor)
            return true;
    }
    return false;
}

} // namespace tavelo
