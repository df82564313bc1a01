#pragma once

#include "core/document/memberindex.h"
#include "core/document/orgmember.h"

#include <QPointF>
#include <QSet>
#include <QString>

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

// Card geometry shared by the layout and the chart.
inline constexpr double kCardWidth = 220;

// The height a member's card is given by the layout (its drawn height may differ).
int estimateNodeHeight(const OrgMember &member);

struct OrgGraphNodeData
{
    // Every field of the member: its record in the list the graph was built from.
    const OrgMember *member = nullptr;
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
    OrgGraphNodeData data;
    int memberIndex = -1; // position in the member list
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
};

// The laid-out chart. Nodes point into the member list the graph was built from: the graph is
// valid until that list changes, and a chart relays it out after every change anyway. Keeping
// pointers rather than shared records makes a layout of a large chart touch each record once.
struct OrgGraph
{
    std::vector<OrgGraphNode> nodes; // visible members in list order
    std::vector<OrgGraphEdge> edges; // in list order of the child
    // Member position -> index in nodes, or -1 for a member hidden under a collapsed branch.
    std::vector<int> nodeOfMember;
    // The head records of all departments, grouped by node.
    std::vector<const OrgMember *> heads;

    // Departments with a non-empty headIds only: the members named there, in that order, ids
    // that match no member left out.
    std::optional<std::span<const OrgMember *const>> headMembers(const OrgGraphNode &node) const
    {
        if (node.headStart < 0)
            return std::nullopt;
        return std::span<const OrgMember *const>(heads.data() + node.headStart,
                                                 size_t(node.headCount));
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

// Lays the visible members out as a tidy tree. Members hidden below a collapsed member get no
// node; members whose parent names no member are roots; members caught in a parentId cycle
// (and what hangs below them) sit at (0, 0). Linear in the number of members.
//
// This overload reuses the parent positions the store keeps up to date (OrgStore::index()),
// which is what a relayout after an edit should call.
OrgGraph buildOrgGraph(const MemberList &members, const MemberIndex &index,
                       const QSet<QString> &collapsed,
                       LayoutDirection direction = LayoutDirection::LR);
// The same into an existing graph, reusing its storage: a chart that keeps its graph relays a
// large chart out without allocating and faulting in fresh memory each time.
void relayoutOrgGraph(OrgGraph &graph, const MemberList &members, const MemberIndex &index,
                      const QSet<QString> &collapsed,
                      LayoutDirection direction = LayoutDirection::LR);
// For a member list without an index (a version snapshot, a freshly read file).
OrgGraph buildOrgGraph(const MemberList &members, const QSet<QString> &collapsed = {},
                       LayoutDirection direction = LayoutDirection::LR);

} // namespace tavelo
