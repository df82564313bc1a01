#pragma once

#include "core/document/memberindex.h"
#include "core/document/orgdata.h"

#include <QString>

#include <memory>
#include <span>
#include <vector>

namespace tavelo {

// One cell of the level table. `member` is a position in the member list the table was built
// from; -1 for an empty cell.
struct LevelTableCell
{
    int member = -1;
    int rowSpan = 0; // first row of a member: the leaves at or below it; covered rows: 0
    bool isFirst = false;

    bool isEmpty() const { return member < 0; }
};

// A member's block in its level's column: it starts at `row` and covers `rowSpan` rows.
struct LevelTableSpan
{
    int row = 0;
    int rowSpan = 0;
    int member = -1; // position in the member list
};

// The tree as a table: one column per level, one row per leaf, each member written once in its
// level's column and spanning the rows of the leaves below it. Only members reachable from a
// top-level member (parentId null) appear.
//
// Only the members' blocks are kept, column by column, so the table costs one entry per member
// however deep or wide the tree is; cell() works out any grid cell from them.
struct LevelTable
{
    int maxDepth = 0;        // number of columns
    std::vector<int> leaves; // the leaf (member position) of each row, in display order
    // Every block, column after column, each column's by ascending row; column c holds
    // blocks[columnStart[c]] up to blocks[columnStart[c + 1]].
    std::vector<LevelTableSpan> blocks;
    std::vector<size_t> columnStart;

    int rowCount() const { return int(leaves.size()); }
    std::span<const LevelTableSpan> column(int c) const
    {
        return {blocks.data() + columnStart[size_t(c)],
                columnStart[size_t(c) + 1] - columnStart[size_t(c)]};
    }
    // The block covering a cell; null for an empty cell.
    const LevelTableSpan *spanAt(int row, int column) const;
    // The grid cell: the member's first row holds its span, the rows it covers rowSpan 0.
    LevelTableCell cell(int row, int column) const;
};

LevelTable buildLevelTable(const MemberList &members, const MemberIndex &index);
LevelTable buildLevelTable(const MemberList &members);

// The working memory of a level table build. A view that keeps one (with its table) rebuilds a
// large table without allocating, and paging in, fresh memory after every edit.
class LevelTableWorkspace
{
public:
    LevelTableWorkspace();
    ~LevelTableWorkspace();
    LevelTableWorkspace(LevelTableWorkspace &&) noexcept;
    LevelTableWorkspace &operator=(LevelTableWorkspace &&) noexcept;

    struct Buffers;
    Buffers &buffers() { return *m_buffers; }

private:
    std::unique_ptr<Buffers> m_buffers;
};

// The same into an existing table, reusing its storage and the workspace's. With `siblingKeys`
// (one per member, such as readingRanks) siblings are listed by those instead of `order`.
void rebuildLevelTable(LevelTable &table, LevelTableWorkspace &workspace, const MemberList &members,
                       const MemberIndex &index, const std::vector<double> *siblingKeys = nullptr);

// The header of a level: the document's name for that depth when set, else the default
// ("トップ", "部署", "部門", "チーム", "グループ", then "レベル6", "レベル7", ...).
QString defaultLevelName(int depth);
QString levelLabel(const OrgData &data, int depth);

} // namespace tavelo
