#pragma once

#include "core/document/memberindex.h"
#include "core/document/memberref.h"
#include "core/document/orgmember.h"

#include <QLineF>
#include <QPointF>
#include <QSet>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tavelo {

enum class LayoutDirection {
    LR, // roots on the left, levels as columns
    TB, // roots at the top, levels as rows
};
// "TB" gives TB; anything else the default, LR.
LayoutDirection layoutDirectionFromString(const QString &direction);

// Whether a parent whose children are all persons without children of their own lays them out
// as a compact block (a grid of lanes and tiers under or beside it, reached by a connector down
// the block's side) instead of one long row or column.
enum class CompactLayout {
    Auto,   // blocks for more than kCompactThreshold such children
    Always, // blocks for two or more such children
    Never,  // the plain tidy tree
};
inline constexpr int kCompactThreshold = 6;
// "always" and "never" give those; anything else the default, Auto.
CompactLayout compactLayoutFromString(std::string_view mode);
CompactLayout compactLayoutFromString(const QString &mode);
std::string_view compactLayoutName(CompactLayout mode); // "auto", "always", "never"

// Card geometry shared by the layout and the chart.
inline constexpr double kCardWidth = 220;
// How far a compact block starts after its parent's leading edge; the spine runs halfway.
inline constexpr double kBlockIndent = 40;
// The room between an assistant's card and its parent's connector.
inline constexpr double kAssistantGap = 20;

// A rough height of a member's card, from its kind, heads and skills only.
int estimateNodeHeight(const OrgMember &member);

// Card heights by MemberIndex card flags, where HasHeadEntries stands for "shows a head line"
// (some headIds entry names a member). The chart lays its cards out at the heights it draws them
// with (render::cardHeights()); a layout given no table spaces cards by estimateNodeHeight.
using CardHeightTable = std::array<float, MemberIndex::kCardShapes>;

struct OrgGraphNodeData
{
    // Every field of the member: the record in the graph's own share of the records
    // (OrgGraph::records), valid and unchanged whatever the store does afterwards, for as long
    // as the graph or a copy of it lives.
    MemberRef member;
    // Departments only: persons among all descendants, shown or not.
    std::optional<int> memberCount;
    bool hasChildren = false; // any member, shown or not, names it as parent
    bool isCollapsed = false;
    bool isHead = false; // named in any member's headIds, shown or not
};

struct OrgGraphNode
{
    static constexpr std::string_view type = "orgNode";

    QPointF position; // top-left corner in chart units
    // The member's record points into OrgGraph::records at the member's position in the list
    // the graph was built from (the store's list may have changed since; the id and the record
    // identify the member).
    OrgGraphNodeData data;
    // This node's entries of OrgGraph::heads (read them through OrgGraph::headMembers).
    int headStart = -1; // -1: not a department with a non-empty headIds
    int headCount = 0;

    std::string_view id() const { return data.member->idView(); }
};

struct OrgGraphEdge
{
    static constexpr std::string_view type = "orgEdge";

    // Indices into OrgGraph::nodes.
    int sourceNode = -1;
    int targetNode = -1;
    // The child sits in its parent's compact block: the connector is drawn from
    // OrgGraph::sideLines, not from the parent's card to the child's.
    bool side = false;
};

// The laid-out chart. It holds its own share of the records it shows, so a graph kept on screen
// (the chart keeps its old layout during a drag) stays valid and unchanged through any edit,
// delete or undo until it is laid out again.
struct OrgGraph
{
    // The records of the member list the graph was built from, in its order: one share of the
    // whole list rather than one per node, which a layout of a large chart would pay for with a
    // cache miss and an atomic count per record, twice. Nodes and heads point into it. Copies of
    // the graph share it; a relayout changes it in place only while no copy does.
    std::shared_ptr<MemberList> records;
    std::vector<OrgGraphNode> nodes; // visible members in list order
    std::vector<OrgGraphEdge> edges; // in list order of the child
    // Member position (in the list the graph was built from) -> index in nodes, or -1 for a
    // member hidden under a collapsed branch.
    std::vector<int> nodeOfMember;
    // The head records of all departments, grouped by node.
    std::vector<MemberRef> heads;
    // The connectors of compact blocks, as straight segments in chart units: per block the
    // spine from the parent's card down (TB) or along (LR) the block's side, one bus per tier
    // of the block, and one stub from the bus to each card's incoming side.
    std::vector<QLineF> sideLines;
    // Dotted-line (secondary) reporting between shown cards: source is the secondary manager,
    // target the member. Filled by collectDottedLines, never by the layout, and moving nothing.
    std::vector<OrgGraphEdge> dottedEdges;

    // Departments with a non-empty headIds only: the members named there, in that order, ids
    // that match no member left out.
    std::optional<std::span<const MemberRef>> headMembers(const OrgGraphNode &node) const
    {
        if (node.headStart < 0)
            return std::nullopt;
        return std::span<const MemberRef>(heads.data() + node.headStart, size_t(node.headCount));
    }
    std::string_view sourceId(const OrgGraphEdge &edge) const
    {
        return nodes[size_t(edge.sourceNode)].id();
    }
    std::string_view targetId(const OrgGraphEdge &edge) const
    {
        return nodes[size_t(edge.targetNode)].id();
    }
    // "<parent id>-<child id>"
    QString edgeId(const OrgGraphEdge &edge) const;
};

// Lays the visible members out as a tidy tree with cards of different heights: levels are
// columns (LR) or rows (TB); along the other axis each subtree is pushed against the ones before
// it as closely as its outline allows, keeping a gap between any two cards of one level, and a
// parent is centred on its first and last child (so a single child lies in line with it). Each
// root's tree starts a fixed gap after the previous root's. Members hidden below a collapsed
// member get no node; members whose parent names no member are roots; members caught in a
// parentId cycle (and what hangs below them) sit at (0, 0). Linear in the number of members.
//
// With `compact`, a parent's children that are all persons without children may instead fill a
// block of `lanes` cards across the breadth axis, in their order along the lanes and then on to
// the next tier; each tier is one level deeper (a row in TB, a column in LR), so the block
// shares the levels of the rest of the tree and neighbouring subtrees keep clear of it. The
// block starts kBlockIndent after the parent's leading edge, leaving room for the spine.
//
// This overload reuses the parent positions the store keeps up to date (OrgStore::index()),
// which is what a relayout after an edit should call.
OrgGraph buildOrgGraph(const MemberList &members, const MemberIndex &index,
                       const QSet<QString> &collapsed,
                       LayoutDirection direction = LayoutDirection::LR,
                       const CardHeightTable *heights = nullptr,
                       CompactLayout compact = CompactLayout::Never);

// The working memory of a layout. A chart that keeps one (with its graph) relays a large chart
// out without allocating and faulting in fresh memory each time. Owned by the caller, so
// layouts on different threads each use their own.
class LayoutWorkspace
{
public:
    LayoutWorkspace();
    ~LayoutWorkspace();
    LayoutWorkspace(LayoutWorkspace &&) noexcept;
    LayoutWorkspace &operator=(LayoutWorkspace &&) noexcept;

    struct Buffers;
    Buffers &buffers() { return *m_buffers; }

private:
    std::unique_ptr<Buffers> m_buffers;
};

// The same into an existing graph, reusing its storage and the workspace's.
void relayoutOrgGraph(OrgGraph &graph, LayoutWorkspace &workspace, const MemberList &members,
                      const MemberIndex &index, const QSet<QString> &collapsed,
                      LayoutDirection direction = LayoutDirection::LR,
                      const CardHeightTable *heights = nullptr,
                      CompactLayout compact = CompactLayout::Never);
// Fills graph.dottedEdges from the members' dottedLineIds, in list order of the member: ids
// that name no member, the member itself or a member without a card are left out. `index`
// describes the list the graph was laid out from.
void collectDottedLines(OrgGraph &graph, const MemberIndex &index);
void collectDottedLines(OrgGraph &graph); // indexes the graph's records itself

// For a member list without an index (a version snapshot, a freshly read file).
OrgGraph buildOrgGraph(const MemberList &members, const QSet<QString> &collapsed = {},
                       LayoutDirection direction = LayoutDirection::LR,
                       const CardHeightTable *heights = nullptr,
                       CompactLayout compact = CompactLayout::Never);

} // namespace tavelo
