#include "orggraph.h"
#include "memberforest.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cstdint>

namespace tavelo {

namespace {

// Horizontal tree: levels are columns.
constexpr double kColumnStep = 284; // card width 220 + gap 64
constexpr double kSiblingGapLR = 16;
constexpr double kRootGapLR = 64;
// Vertical tree: levels are rows.
constexpr double kSiblingGapTB = 24;
constexpr double kRootGapTB = 96;
constexpr double kRowGap = 48;

std::string_view utf8View(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

} // namespace

LayoutDirection layoutDirectionFromString(const QString &direction)
{
    return direction == QLatin1String("TB") ? LayoutDirection::TB : LayoutDirection::LR;
}

namespace {
int cardHeight(bool isDepartment, bool hasHeads, bool hasSkills)
{
    if (isDepartment)
        return hasHeads ? 84 : 56;
    return hasSkills ? 104 : 72;
}
} // namespace

int estimateNodeHeight(const OrgMember &member)
{
    return cardHeight(member.isDepartment(), member.hasHeadEntries(), member.hasSkillEntries());
}

QString OrgGraph::edgeId(const OrgGraphEdge &edge) const
{
    return toQString(sourceId(edge)) + QLatin1Char('-') + toQString(targetId(edge));
}

OrgGraph buildOrgGraph(const MemberList &members, const QSet<QString> &collapsed,
                       LayoutDirection direction)
{
    MemberIndex index;
    index.rebuild(members);
    return buildOrgGraph(members, index, collapsed, direction);
}

namespace {

// Working values per member.
struct Slot
{
    double extent; // LR: band height; TB: band width
    double bandStart;
    int depth;
    int personsBelow;
    std::uint8_t height; // 56 to 104
    bool collapsed : 1;
    bool hidden : 1;
    bool isHead : 1;
    bool reached : 1;
    bool isPerson : 1;
    bool isDepartment : 1;
    bool hasHeads : 1;
};

} // namespace

struct LayoutWorkspace::Buffers
{
    MemberForest forest;
    std::vector<Slot> slots;
    std::vector<int> roots;
    std::vector<int> walk;
    std::vector<int> rowHeight;
};

LayoutWorkspace::LayoutWorkspace() : m_buffers(std::make_unique<Buffers>()) {}
LayoutWorkspace::~LayoutWorkspace() = default;
LayoutWorkspace::LayoutWorkspace(LayoutWorkspace &&) noexcept = default;
LayoutWorkspace &LayoutWorkspace::operator=(LayoutWorkspace &&) noexcept = default;

OrgGraph buildOrgGraph(const MemberList &members, const MemberIndex &index,
                       const QSet<QString> &collapsed, LayoutDirection direction)
{
    OrgGraph graph;
    LayoutWorkspace workspace;
    relayoutOrgGraph(graph, workspace, members, index, collapsed, direction);
    return graph;
}

void relayoutOrgGraph(OrgGraph &graph, LayoutWorkspace &workspace, const MemberList &members,
                      const MemberIndex &index, const QSet<QString> &collapsedIds,
                      LayoutDirection direction)
{
    graph.edges.clear();
    graph.nodeOfMember.clear();
    const size_t n = members.size();
    if (n == 0) {
        graph.nodes.clear();
        graph.heads.clear();
        graph.records.reset();
        return;
    }
    // The graph's share of the records: a copy of the list's handles in one pass, or, for a
    // graph laid out again that no copy shares, the handles that changed (a record already held
    // is not touched, so a relayout after an edit reads only the records that changed).
    if (!graph.records || graph.records.use_count() > 1) {
        graph.records = std::make_shared<MemberList>(members);
    } else {
        MemberList &held = *graph.records;
        const size_t common = std::min(held.size(), n);
        for (size_t i = 0; i < common; ++i)
            if (!held[i].sameRecord(members[i]))
                held[i] = members[i];
        if (held.size() > n)
            held.resize(n);
        else
            held.insert(held.end(), members.begin() + std::ptrdiff_t(common), members.end());
    }
    const MemberList &records = *graph.records;
    LayoutWorkspace::Buffers &scratch = workspace.buffers();
    std::vector<Slot> &slot = scratch.slots;
    slot.assign(n, Slot{});

    // Kinds and orders come from the index, so a relayout reads no record: on large charts
    // each record would be a cache miss.
    const auto &flags = index.cardFlags();
    const auto &orders = index.orders();
    for (size_t i = 0; i < n; ++i) {
        Slot &s = slot[i];
        const unsigned f = flags[i];
        s.isPerson = f & MemberIndex::IsPerson;
        s.isDepartment = f & MemberIndex::IsDepartment;
        s.hasHeads = f & MemberIndex::HasHeadEntries;
        s.height = std::uint8_t(
            cardHeight(s.isDepartment, s.hasHeads, f & MemberIndex::HasSkillEntries));
    }
    MemberForest &forest = scratch.forest;
    forest.rebuild(orders, index.parentPositions());

    for (const QString &id : collapsedIds) {
        const int pos = index.positionOf(utf8View(id.toUtf8()));
        if (pos >= 0)
            slot[size_t(pos)].collapsed = true;
    }

    // Hidden: some ancestor is collapsed. In a cycle every other cycle member is an ancestor.
    // Each member is decided once: cycle members here, the others below as a child.
    size_t hiddenCount = 0;
    for (int c = 0; c < forest.cycleCount(); ++c) {
        const auto &cycle = forest.cycleMembers(c);
        int folded = 0;
        for (int m : cycle)
            folded += slot[size_t(m)].collapsed;
        for (int m : cycle) {
            slot[size_t(m)].hidden = folded - slot[size_t(m)].collapsed > 0;
            hiddenCount += slot[size_t(m)].hidden;
        }
    }
    const auto &order = forest.order();
    for (int v : order) {
        const bool hideBelow = slot[size_t(v)].hidden || slot[size_t(v)].collapsed;
        for (int c : forest.children(v))
            if (forest.cycleOf(c) < 0) {
                slot[size_t(c)].hidden = hideBelow;
                hiddenCount += hideBelow;
            }
    }

    // Decorations over the whole list, hidden members included.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int v = *it;
        if (forest.cycleOf(v) >= 0)
            continue;
        const int p = forest.parentOf(v);
        if (p >= 0)
            slot[size_t(p)].personsBelow += slot[size_t(v)].personsBelow + slot[size_t(v)].isPerson;
    }
    for (int c = 0; c < forest.cycleCount(); ++c) {
        // Each cycle member has the whole cycle, and all that hangs from it, below itself.
        const auto &cycle = forest.cycleMembers(c);
        int total = 0;
        for (int m : cycle) {
            total += slot[size_t(m)].isPerson;
            for (int child : forest.children(m))
                if (forest.cycleOf(child) < 0)
                    total += slot[size_t(child)].personsBelow + slot[size_t(child)].isPerson;
        }
        for (int m : cycle)
            slot[size_t(m)].personsBelow = total - slot[size_t(m)].isPerson;
    }
    const auto &headLists = index.heads();
    for (const auto &h : headLists)
        for (int pos : h.positions)
            slot[size_t(pos)].isHead = true;

    // Roots of the layout: visible members without a visible parent, in sibling order.
    std::vector<int> &roots = scratch.roots;
    roots.clear();
    for (int r : forest.roots())
        if (!slot[size_t(r)].hidden)
            roots.push_back(r);
    bool extraRoots = false;
    for (int c = 0; c < forest.cycleCount(); ++c)
        for (int m : forest.cycleMembers(c))
            if (!slot[size_t(m)].hidden && slot[size_t(forest.parentOf(m))].hidden) {
                roots.push_back(m);
                extraRoots = true;
            }
    if (extraRoots)
        MemberForest::sortSiblings(orders, roots.begin(), roots.end());

    // Breadth-first over visible children; a collapsed member is a leaf.
    auto visibleChildren = [&](int v) {
        return slot[size_t(v)].collapsed ? std::span<const int>() : forest.children(v);
    };
    std::vector<int> &walk = scratch.walk;
    walk.clear();
    walk.reserve(n);
    for (int r : roots) {
        walk.push_back(r);
        slot[size_t(r)].reached = true;
    }
    // The tallest card of each level, for the rows of a vertical tree.
    std::vector<int> &rowHeight = scratch.rowHeight;
    rowHeight.assign(1, 0);
    for (int r : roots)
        rowHeight[0] = std::max(rowHeight[0], int(slot[size_t(r)].height));
    for (size_t head = 0; head < walk.size(); ++head) {
        const int v = walk[head];
        const Slot &s = slot[size_t(v)];
        for (int c : visibleChildren(v)) {
            Slot &cs = slot[size_t(c)];
            if (cs.reached)
                continue;
            cs.reached = true;
            cs.depth = s.depth + 1;
            if (size_t(cs.depth) == rowHeight.size())
                rowHeight.push_back(0);
            rowHeight[size_t(cs.depth)] = std::max(rowHeight[size_t(cs.depth)], int(cs.height));
            walk.push_back(c);
        }
    }

    // Extents, children before their parents.
    const bool lr = direction == LayoutDirection::LR;
    const double gap = lr ? kSiblingGapLR : kSiblingGapTB;
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
        Slot &s = slot[size_t(*it)];
        double sum = 0;
        int count = 0;
        for (int c : visibleChildren(*it)) {
            sum += slot[size_t(c)].extent;
            ++count;
        }
        if (count == 0)
            s.extent = lr ? double(s.height) : kCardWidth;
        else
            s.extent = sum + gap * (count - 1);
    }

    std::vector<double> rowTop(rowHeight.size(), 0);
    for (size_t d = 1; d < rowTop.size(); ++d)
        rowTop[d] = rowTop[d - 1] + rowHeight[d - 1] + kRowGap;

    // Bands: each root after the previous one, children inside their parent's band.
    double cursor = 0;
    for (int r : roots) {
        slot[size_t(r)].bandStart = cursor;
        cursor += slot[size_t(r)].extent + (lr ? kRootGapLR : kRootGapTB);
    }
    for (int v : walk) {
        double next = slot[size_t(v)].bandStart;
        for (int c : visibleChildren(v)) {
            slot[size_t(c)].bandStart = next;
            next += slot[size_t(c)].extent + gap;
        }
    }

    // Output in list order; members the walk never reached stay at (0, 0).
    const size_t visible = n - hiddenCount;
    graph.nodes.resize(visible);
    size_t nodeCount = 0;
    size_t headCount = 0;
    size_t nextHeads = 0;
    graph.nodeOfMember.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Slot &s = slot[i];
        if (s.hidden) {
            graph.nodeOfMember[i] = -1;
            continue;
        }
        graph.nodeOfMember[i] = int(nodeCount);
        OrgGraphNode &node = graph.nodes[nodeCount++];
        node.memberIndex = int(i);
        node.data.member = MemberRef(&records[i]);
        node.position = QPointF();
        node.data.memberCount.reset();
        node.headStart = -1;
        node.headCount = 0;
        if (s.reached) {
            if (lr)
                node.position = QPointF(kColumnStep * s.depth,
                                        s.bandStart + s.extent / 2 - s.height / 2.0);
            else
                node.position = QPointF(s.bandStart + s.extent / 2 - kCardWidth / 2,
                                        rowTop[size_t(s.depth)]);
        }
        node.data.hasChildren = forest.hasChildren(int(i));
        node.data.isCollapsed = s.collapsed;
        node.data.isHead = s.isHead;
        if (s.isDepartment) {
            node.data.memberCount = s.personsBelow;
            if (s.hasHeads) {
                while (headLists[nextHeads].member < int(i))
                    ++nextHeads;
                const auto &positions = headLists[nextHeads].positions;
                node.headStart = int(headCount);
                node.headCount = int(positions.size());
                for (int pos : positions) {
                    if (headCount == graph.heads.size())
                        graph.heads.emplace_back();
                    graph.heads[headCount++] = MemberRef(&records[size_t(pos)]);
                }
            }
        }
    }
    graph.heads.resize(headCount);
    graph.edges.reserve(visible);
    for (size_t i = 0; i < n; ++i) {
        const int p = forest.parentOf(int(i));
        if (slot[i].hidden || p < 0 || slot[size_t(p)].hidden)
            continue;
        graph.edges.push_back({graph.nodeOfMember[size_t(p)], graph.nodeOfMember[i]});
    }
}

} // namespace tavelo
