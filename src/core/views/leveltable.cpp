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

struct LevelTableWorkspace::Buffers
{
    MemberForest forest;
    std::vector<int> tops;
    std::vector<int> walk;
    std::vector<int> depth;
    std::vector<int> leafCount;
    std::vector<int> assistantRows; // below a member's block, in its column
    std::vector<size_t> next;
    std::vector<int> stack;
};

LevelTableWorkspace::LevelTableWorkspace()
    : m_buffers(std::make_unique<Buffers>())
{
}
LevelTableWorkspace::~LevelTableWorkspace() = default;
LevelTableWorkspace::LevelTableWorkspace(LevelTableWorkspace &&) noexcept = default;
LevelTableWorkspace &LevelTableWorkspace::operator=(LevelTableWorkspace &&) noexcept = default;

LevelTable buildLevelTable(const MemberList &members, const MemberIndex &index)
{
    LevelTable table;
    LevelTableWorkspace workspace;
    rebuildLevelTable(table, workspace, members, index);
    return table;
}

void rebuildLevelTable(LevelTable &table, LevelTableWorkspace &workspace, const MemberList &members,
                       const MemberIndex &index, const std::vector<double> *siblingKeys)
{
    table.maxDepth = 0;
    table.leaves.clear();
    table.blocks.clear();
    table.columnStart.clear();
    if (members.empty())
        return;
    LevelTableWorkspace::Buffers &scratch = workspace.buffers();
    MemberForest &forest = scratch.forest;
    const bool keyed = siblingKeys && siblingKeys->size() == members.size();
    forest.rebuild(keyed ? *siblingKeys : index.orders(), index.parentPositions());
    const size_t n = members.size();

    // Top-level members only: a parentId naming no member keeps its member out of the table.
    std::vector<int> &tops = scratch.tops;
    tops.clear();
    for (int r : forest.roots())
        if (index.parentPositionOf(r) == MemberIndex::kRoot)
            tops.push_back(r);

    // An assistant (a person so marked, with no one below) is written in its parent's column,
    // in a row of its own right after the parent's block.
    const auto &flags = index.cardFlags();
    constexpr std::uint8_t kAssistant = MemberIndex::IsAssistant | MemberIndex::IsPerson;
    auto isAssistant = [&](int c) {
        return (flags[size_t(c)] & kAssistant) == kAssistant && !forest.hasChildren(c);
    };

    // Depths and leaf counts over what the top-level members reach.
    std::vector<int> &walk = scratch.walk;
    walk.assign(tops.begin(), tops.end());
    std::vector<int> &depth = scratch.depth;
    depth.assign(n, 0);
    int deepest = 0;
    for (size_t head = 0; head < walk.size(); ++head)
        for (int c : forest.children(walk[head])) {
            depth[size_t(c)] = depth[size_t(walk[head])] + (isAssistant(c) ? 0 : 1);
            deepest = std::max(deepest, depth[size_t(c)]);
            walk.push_back(c);
        }
    if (walk.empty())
        return;
    // leafCount: the rows of a member's own block (its leaves; 1 when it has none but
    // assistants); assistantRows: those of its assistants, after the block.
    std::vector<int> &leafCount = scratch.leafCount;
    std::vector<int> &assistantRows = scratch.assistantRows;
    leafCount.assign(n, 0);
    assistantRows.assign(n, 0);
    auto rowsOf = [&](int v) {
        return leafCount[size_t(v)] + assistantRows[size_t(v)];
    };
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
        const int v = *it;
        if (leafCount[size_t(v)] == 0)
            leafCount[size_t(v)] = 1;
        if (const int p = forest.parentOf(v); p >= 0)
            (isAssistant(v) ? assistantRows : leafCount)[size_t(p)] += rowsOf(v);
    }
    table.maxDepth = deepest + 1;
    // One array for all blocks, each column at its own offset (counted first).
    table.columnStart.assign(size_t(table.maxDepth) + 1, 0);
    for (int v : walk)
        ++table.columnStart[size_t(depth[size_t(v)]) + 1];
    for (size_t c = 1; c < table.columnStart.size(); ++c)
        table.columnStart[c] += table.columnStart[c - 1];
    table.blocks.resize(walk.size());
    std::vector<size_t> &next = scratch.next;
    next.assign(table.columnStart.begin(), table.columnStart.end() - 1);

    // Depth-first, top-level members and children in order: a member's block starts at the
    // row of the first leaf below it and covers all its leaves, which are consecutive.
    size_t rowTotal = 0;
    for (int t : tops)
        rowTotal += size_t(rowsOf(t));
    table.leaves.reserve(rowTotal);
    std::vector<int> &stack = scratch.stack;
    stack.assign(tops.rbegin(), tops.rend());
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        table.blocks[next[size_t(depth[size_t(v)])]++]
            = {table.rowCount(), leafCount[size_t(v)], v};
        const auto kids = forest.children(v);
        // Assistants go on the stack first, so they come after the other children's rows.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if (isAssistant(*it))
                stack.push_back(*it);
        const size_t before = stack.size();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            if (!isAssistant(*it))
                stack.push_back(*it);
        if (stack.size() == before) // no children but assistants: a row of its own
            table.leaves.push_back(v);
    }
}

const LevelTableSpan *LevelTable::spanAt(int row, int column) const
{
    if (column < 0 || column >= maxDepth || row < 0)
        return nullptr;
    const auto blocksOfColumn = this->column(column);
    // The last block starting at or above the row.
    auto it = std::upper_bound(blocksOfColumn.begin(), blocksOfColumn.end(), row,
                               [](int r, const LevelTableSpan &b) { return r < b.row; });
    if (it == blocksOfColumn.begin())
        return nullptr;
    --it;
    return row < it->row + it->rowSpan ? &*it : nullptr;
}

LevelTableCell LevelTable::cell(int row, int column) const
{
    const LevelTableSpan *span = spanAt(row, column);
    if (!span)
        return {};
    if (span->row == row)
        return {span->member, span->rowSpan, true};
    return {span->member, 0, false};
}

} // namespace tavelo
