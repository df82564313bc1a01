#include "memberforest.h"

#include <algorithm>

namespace tavelo {

void MemberForest::sortSiblings(const std::vector<double> &orders, std::vector<int>::iterator begin,
                                std::vector<int>::iterator end)
{
    auto less = [&](int a, int b) {
        const double oa = orders[size_t(a)];
        const double ob = orders[size_t(b)];
        return oa < ob || (oa == ob && a < b);
    };
    // Siblings usually arrive in order already; checking is cheaper than sorting.
    if (!std::is_sorted(begin, end, less))
        std::sort(begin, end, less);
}

void MemberForest::rebuild(const MemberList &members, const std::vector<int> &parentPositions)
{
    m_orders.resize(members.size());
    for (size_t i = 0; i < members.size(); ++i)
        m_orders[i] = members[i].order();
    rebuild(m_orders, parentPositions);
}

void MemberForest::rebuild(const std::vector<double> &orders,
                           const std::vector<int> &parentPositions)
{
    m_parent = &parentPositions;
    const auto &parent = parentPositions;
    const size_t n = orders.size();
    m_order.clear();
    m_order.reserve(n);
    m_cycles.clear();
    // Children in one flat array, grouped by parent. Each parent's count first, then the end
    // of its group; filling from the last member down moves each end back to its group's
    // start and keeps list order within the group, with no cursor array of its own.
    m_childStart.assign(n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        if (parent[i] >= 0)
            ++m_childStart[size_t(parent[i])];
        else
            m_order.push_back(int(i));
    }
    for (size_t i = 1; i < n; ++i)
        m_childStart[i] += m_childStart[i - 1];
    if (n > 0)
        m_childStart[n] = m_childStart[n - 1];
    m_children.resize(size_t(m_childStart[n]));
    for (size_t i = n; i-- > 0;)
        if (parent[i] >= 0)
            m_children[size_t(--m_childStart[size_t(parent[i])])] = int(i);
    for (size_t p = 0; p < n; ++p)
        if (m_childStart[p + 1] - m_childStart[p] > 1)
            sortSiblings(orders, m_children.begin() + m_childStart[p],
                         m_children.begin() + m_childStart[p + 1]);
    m_rootCount = int(m_order.size());
    sortSiblings(orders, m_order.begin(), m_order.end());

    // Breadth-first from the roots; each member has one parent, so nothing is met twice.
    for (size_t head = 0; head < m_order.size(); ++head)
        for (int c : children(m_order[head]))
            m_order.push_back(c);
    m_reached = int(m_order.size());
    if (m_order.size() == n)
        return;
    m_cycleOf.assign(n, -1);
    std::vector<char> seen(n, 0);
    for (int v : m_order)
        seen[size_t(v)] = 1;

    // The rest hangs from cycles: every unreached member's parent chain ends in one.
    std::vector<char> state(n, 0); // 0 new, 1 on the current path, 2 done
    std::vector<int> path;
    for (size_t start = 0; start < n; ++start) {
        if (seen[start] || state[start])
            continue;
        path.clear();
        int v = int(start);
        while (state[size_t(v)] == 0) {
            state[size_t(v)] = 1;
            path.push_back(v);
            v = parent[size_t(v)];
        }
        if (state[size_t(v)] == 1) {
            const int cycle = int(m_cycles.size());
            m_cycles.emplace_back();
            auto it = std::find(path.begin(), path.end(), v);
            for (; it != path.end(); ++it) {
                m_cycleOf[size_t(*it)] = cycle;
                m_cycles.back().push_back(*it);
            }
        }
        for (int p : path)
            state[size_t(p)] = 2;
    }
    for (const auto &cycle : m_cycles) {
        const size_t first = m_order.size();
        for (int m : cycle)
            m_order.push_back(m);
        for (size_t head = first; head < m_order.size(); ++head)
            for (int c : children(m_order[head]))
                if (m_cycleOf[size_t(c)] < 0)
                    m_order.push_back(c);
    }
}

} // namespace tavelo
