#pragma once

#include "core/document/orgmember.h"

#include <span>
#include <vector>

namespace tavelo {

// The parent/child structure of a member list by position, built in linear time from the
// parent positions of a MemberIndex. Children are in sibling order (ascending `order`, equal
// values in list order). Files from elsewhere may hold parentId cycles: members that no walk
// from a root reaches are grouped by the cycle they hang from.
class MemberForest
{
public:
    MemberForest() = default;
    // parentPositions[i] is the position of member i's parent, MemberIndex::kRoot or kDangling.
    // The forest keeps a pointer to it: it must outlive the forest's use.
    MemberForest(const MemberList &members, const std::vector<int> &parentPositions)
    {
        rebuild(members, parentPositions);
    }
    // Reuses the storage of the previous build (relayouts of large charts allocate nothing).
    void rebuild(const MemberList &members, const std::vector<int> &parentPositions);
    // The same with each member's `order` gathered beforehand (orders[i] of member i).
    void rebuild(const std::vector<double> &orders, const std::vector<int> &parentPositions);

    int size() const { return int(m_parent->size()); }
    int parentOf(int pos) const { return (*m_parent)[size_t(pos)]; }
    std::span<const int> children(int pos) const
    {
        return {m_children.data() + m_childStart[size_t(pos)],
                size_t(m_childStart[size_t(pos) + 1] - m_childStart[size_t(pos)])};
    }
    bool hasChildren(int pos) const
    {
        return m_childStart[size_t(pos) + 1] > m_childStart[size_t(pos)];
    }
    // Members whose parent is null or names no member, in sibling order.
    std::span<const int> roots() const { return {m_order.data(), size_t(m_rootCount)}; }

    // Every member once: first breadth-first from the roots, then for each cycle its members
    // followed breadth-first by what hangs below them. Parents of tree members come before
    // their children, and the members of one depth below the roots are consecutive.
    const std::vector<int> &order() const { return m_order; }
    // order()[0, reachedCount()) are the members reachable from the roots.
    int reachedCount() const { return m_reached; }
    // The cycle a member belongs to, or -1 (also for members merely hanging below a cycle).
    int cycleOf(int pos) const { return m_cycles.empty() ? -1 : m_cycleOf[size_t(pos)]; }
    int cycleCount() const { return int(m_cycles.size()); }
    const std::vector<int> &cycleMembers(int cycle) const { return m_cycles[size_t(cycle)]; }

    // Sorts positions by `order`, equal values by position (list order).
    static void sortSiblings(const std::vector<double> &orders, std::vector<int>::iterator begin,
                             std::vector<int>::iterator end);

private:
    const std::vector<int> *m_parent = nullptr;
    std::vector<int> m_childStart;
    std::vector<int> m_children;
    std::vector<int> m_order; // begins with the roots
    int m_rootCount = 0;
    int m_reached = 0;
    std::vector<int> m_cycleOf;
    std::vector<std::vector<int>> m_cycles;
    std::vector<double> m_orders;
};

} // namespace tavelo
