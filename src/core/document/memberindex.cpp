#include "memberindex.h"

#include <algorithm>
#include <functional>

namespace tavelo {

namespace {
// Slots keep 32 bits of the hash: enough to skip nearly every foreign id on a probe chain and to
// find an id's home slot again (tables stay far below 2^32 slots).
std::uint32_t hashOf(std::string_view id)
{
    return std::uint32_t(std::hash<std::string_view>{}(id));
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

void MemberIndex::growIfNeeded()
{
    if (m_slots.size() >= 2 * (m_parentPos.size() + 1) && !m_slots.empty())
        return;
    size_t capacity = 16;
    while (capacity < 2 * (m_parentPos.size() + 1))
        capacity *= 2;
    m_slots.assign(capacity, Slot());
    for (size_t i = 0; i < m_parentPos.size(); ++i)
        insert(hashOf((*m_members)[i].idView()), int(i));
}

void MemberIndex::readCard(const OrgMember &m, size_t pos)
{
    m_orders[pos] = m.order();
    m_cardFlags[pos] = std::uint8_t((m.isPerson() ? IsPerson : 0)
                                    | (m.isDepartment() ? IsDepartment : 0)
                                    | (m.hasHeadEntries() ? HasHeadEntries : 0)
                                    | (m.hasSkillEntries() ? HasSkillEntries : 0));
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
    // Re-seat the surviving slots in a fresh table; their ids are unique already, so an empty
    // place on the probe chain is all that is needed.
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(old.size(), Slot());
    const size_t mask = m_slots.size() - 1;
    for (const Slot &slot : old) {
        if (slot.pos < 0 || newPos[size_t(slot.pos)] < 0)
            continue;
        size_t i = slot.hash & mask;
        while (m_slots[i].pos >= 0)
            i = (i + 1) & mask;
        m_slots[i] = {slot.hash, newPos[size_t(slot.pos)]};
    }
    m_danglingCount = 0;
    for (size_t i = 0; i < removedAt.size(); ++i) {
        if (removedAt[i])
            continue;
        const int p = m_parentPos[i];
        const int mapped = p >= 0 ? (newPos[size_t(p)] >= 0 ? newPos[size_t(p)] : kDangling) : p;
        m_danglingCount += mapped == kDangling;
        // Survivors only move towards the front, so the lists compact in place.
        const auto to = size_t(newPos[i]);
        m_parentPos[to] = mapped;
        m_orders[to] = m_orders[i];
        m_cardFlags[to] = m_cardFlags[i];
    }
    m_parentPos.resize(members.size());
    m_orders.resize(members.size());
    m_cardFlags.resize(members.size());
    std::erase_if(m_heads, [&](const HeadList &h) { return newPos[size_t(h.member)] < 0; });
    for (auto &h : m_heads) {
        h.member = newPos[size_t(h.member)];
        const size_t before = h.positions.size();
        std::erase_if(h.positions, [&](int p) { return newPos[size_t(p)] < 0; });
        h.unresolved = h.unresolved || h.positions.size() != before;
        for (int &p : h.positions)
            p = newPos[size_t(p)];
    }
    m_members = &members;
}

void MemberIndex::follow(const MemberList &before, const MemberList &after)
{
    const size_t common = std::min(before.size(), after.size());
    const bool sizeOk = after.size() + 1 >= before.size() && after.size() <= before.size() + 1;
    if (!sizeOk || m_parentPos.size() != before.size()) {
        rebuild(after);
        return;
    }
    std::vector<int> changed;
    for (size_t i = 0; i < common; ++i) {
        if (after[i].sameRecord(before[i]))
            continue;
        if (after[i].idView() != before[i].idView()) {
            rebuild(after);
            return;
        }
        changed.push_back(int(i));
    }
    if (after.size() < before.size())
        removedLast(after, before.back());
    m_members = &after;
    for (int pos : changed)
        replaced(after, pos);
    if (after.size() > before.size())
        appended(after);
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
