#include "leveltable.h"
#include "memberforest.h"
#include "viewtexts.h"

#include <algorithm>

namespace tavelo {

QString defaultLevelName(int depth)
{
    constexpr int named = int(std::size(viewtext::kLevelNames));
    if (depth >= 0 && depth < named)
        return QString::fromUtf8(viewtext::kLevelNames[depth]);
    return QString::fromUtf8(viewtext::kLevelPrefix) + QString::number(depth + 1);
}

QString levelLabel(const OrgData &data, int depth)
{
    if (auto name = data.levelName(depth))
        return *name;
    return defaultLevelName(depth);
}

LevelTable buildLevelTable(const MemberList &members)
{
    MemberIndex index;
    index.rebuild(members);
    return buildLevelTable(members, index);
}

LevelTable buildLevelTable(const MemberList &members, const MemberIndex &index)
{
    LevelTable table;
    if (members.empty())
        return table;
    MemberForest forest;
    forest.rebuild(index.orders(), index.parentPositions());
    const size_t n = members.size();

    // Top-level members only: a parentId naming no member keeps its member out of the table.
    std::vector<int> tops;
    for (int r : forest.roots())
        if (index.parentPositionOf(r) == MemberIndex::kRoot)
            tops.push_back(r);

    // Depths and leaf counts over what the top-level members reach.
    std::vector<int> walk(tops);
    std::vector<int> depth(n, 0);
    int deepest = 0;
    for (size_t head = 0; head < walk.size(); ++head)
        for (int c : forest.children(walk[head])) {
            depth[size_t(c)] = depth[size_t(walk[head])] + 1;
            deepest = std::max(deepest, depth[size_t(c)]);
            walk.push_back(c);
        }
    if (walk.empty())
        return table;
    std::vector<int> leafCount(n, 0);
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
        const int v = *it;
        if (!forest.hasChildren(v))
            leafCount[size_t(v)] = 1;
        if (const int p = forest.parentOf(v); p >= 0)
            leafCount[size_t(p)] += leafCount[size_t(v)];
    }
    table.maxDepth = deepest + 1;

    // Depth-first, emitting one row per leaf; the path from the top is kept as a stack.
    const size_t columns = size_t(table.maxDepth);
    size_t rowTotal = 0;
    for (int t : tops)
        rowTotal += size_t(leafCount[size_t(t)]);
    table.leaves.reserve(rowTotal);
    table.cells.assign(rowTotal * columns, LevelTableCell());
    std::vector<int> path(columns, -1);
    std::vector<int> stack(tops.rbegin(), tops.rend());
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        const int d = depth[size_t(v)];
        path[size_t(d)] = v;
        const auto kids = forest.children(v);
        if (!kids.empty()) {
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                stack.push_back(*it);
            continue;
        }
        const size_t row = table.leaves.size() * columns;
        table.leaves.push_back(v);
        for (int c = 0; c <= d; ++c)
            table.cells[row + size_t(c)] = {path[size_t(c)], 1, true};
    }

    // Merge down each column: a repeat of the member above is covered by its first cell.
    const int rows = table.rowCount();
    for (size_t c = 0; c < columns; ++c) {
        int last = -1;
        for (int r = 0; r < rows; ++r) {
            LevelTableCell &cell = table.cells[size_t(r) * columns + c];
            if (cell.isEmpty()) {
                last = -1;
            } else if (cell.member == last) {
                cell.isFirst = false;
                cell.rowSpan = 0;
            } else {
                cell.rowSpan = leafCount[size_t(cell.member)];
                last = cell.member;
            }
        }
    }
    return table;
}

} // namespace tavelo
