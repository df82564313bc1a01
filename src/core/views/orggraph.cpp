#include "orggraph.h"
#include "memberforest.h"

#include <boost/json.hpp>

#include "core/memory/hugepages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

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
constexpr int cardHeight(bool isDepartment, bool hasHeads, bool hasSkills)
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

// What a layout notes per member besides the index's card flags.
enum MemberState : std::uint8_t {
    Collapsed = 1,
    Hidden = 2, // below a collapsed member
    IsHead = 4, // named in some headIds
};

// Card heights by the index's card flags.
constexpr auto kHeightOfFlags = [] {
    std::array<std::uint8_t, 16> heights{};
    for (unsigned f = 0; f < heights.size(); ++f)
        heights[f] = std::uint8_t(cardHeight(f & MemberIndex::IsDepartment,
                                             f & MemberIndex::HasHeadEntries,
                                             f & MemberIndex::HasSkillEntries));
    return heights;
}();

// Reserves room for `count` elements; a fresh buffer large enough asks for huge pages before
// it is first written (each 4 KB page faulted in costs dearly on virtual machines).
template<typename T>
void reserveFresh(std::vector<T> &vector, size_t count)
{
    if (vector.capacity() >= count)
        return;
    vector.reserve(count);
    adviseHugePages(vector.data(), vector.capacity() * sizeof(T));
}

} // namespace

// Only what is per member and lives through several passes. The layout's own per-member values
// live in the graph's output while it is built: a department's persons below in nodeOfMember
// until that is filled, a node's band (start, extent) in its position until that is known.
struct LayoutWorkspace::Buffers
{
    MemberForest forest;
    std::vector<std::uint8_t> state; // MemberState bits per member
    std::vector<int> roots;          // of the layout, when some cycle member is one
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
    const size_t n = members.size();
    if (n == 0) {
        graph.nodes.clear();
        graph.heads.clear();
        graph.nodeOfMember.clear();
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

    // Kinds and orders come from the index, so a layout reads no record: on large charts each
    // record would be a cache miss.
    const auto &flags = index.cardFlags();
    auto isPerson = [&](int m) { return (flags[size_t(m)] & MemberIndex::IsPerson) != 0; };
    auto heightOf = [&](int m) { return int(kHeightOfFlags[flags[size_t(m)] & 15u]); };
    const auto &orders = index.orders();
    MemberForest &forest = scratch.forest;
    forest.rebuild(orders, index.parentPositions());
    std::vector<std::uint8_t> &state = scratch.state;
    reserveFresh(state, n);
    state.assign(n, 0);
    for (const QString &id : collapsedIds) {
        const int pos = index.positionOf(utf8View(id.toUtf8()));
        if (pos >= 0)
            state[size_t(pos)] |= Collapsed;
    }
    auto is = [&](int m, MemberState bit) { return (state[size_t(m)] & bit) != 0; };

    // Hidden: some ancestor is collapsed. In a cycle every other cycle member is an ancestor.
    // Each member is decided once: cycle members here, the others below as a child.
    size_t hiddenCount = 0;
    for (int c = 0; c < forest.cycleCount(); ++c) {
        const auto &cycle = forest.cycleMembers(c);
        int folded = 0;
        for (int m : cycle)
            folded += is(m, Collapsed);
        for (int m : cycle)
            if (folded - is(m, Collapsed) > 0) {
                state[size_t(m)] |= Hidden;
                ++hiddenCount;
            }
    }
    const auto &order = forest.order();
    for (int v : order) {
        if (!(state[size_t(v)] & (Hidden | Collapsed)))
            continue;
        for (int c : forest.children(v))
            if (forest.cycleOf(c) < 0) {
                state[size_t(c)] |= Hidden;
                ++hiddenCount;
            }
    }
    const auto &headLists = index.heads();
    for (const auto &h : headLists)
        for (int pos : h.positions)
            state[size_t(pos)] |= IsHead;

    // Persons among all descendants, hidden ones included, noted in nodeOfMember until the
    // nodes are made.
    std::vector<int> &personsBelow = graph.nodeOfMember;
    reserveFresh(personsBelow, n);
    personsBelow.assign(n, 0);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int v = *it;
        if (forest.cycleOf(v) >= 0)
            continue;
        const int p = forest.parentOf(v);
        if (p >= 0)
            personsBelow[size_t(p)] += personsBelow[size_t(v)] + isPerson(v);
    }
    for (int c = 0; c < forest.cycleCount(); ++c) {
        // Each cycle member has the whole cycle, and all that hangs from it, below itself.
        const auto &cycle = forest.cycleMembers(c);
        int total = 0;
        for (int m : cycle) {
            total += isPerson(m);
            for (int child : forest.children(m))
                if (forest.cycleOf(child) < 0)
                    total += personsBelow[size_t(child)] + isPerson(child);
        }
        for (int m : cycle)
            personsBelow[size_t(m)] = total - isPerson(m);
    }

    // The nodes in list order, each at (0, 0) until placed: members the layout never reaches
    // (cycles and what hangs below them) stay there.
    const size_t visible = n - hiddenCount;
    graph.nodes.clear();
    reserveFresh(graph.nodes, visible);
    size_t headCount = 0;
    size_t nextHeads = 0;
    for (size_t i = 0; i < n; ++i) {
        const std::uint8_t st = state[i];
        if (st & Hidden) {
            graph.nodeOfMember[i] = -1;
            continue;
        }
        const unsigned f = flags[i];
        OrgGraphNode &node = graph.nodes.emplace_back();
        node.data.member = MemberRef(&records[i]);
        node.data.hasChildren = forest.hasChildren(int(i));
        node.data.isCollapsed = st & Collapsed;
        node.data.isHead = st & IsHead;
        if (f & MemberIndex::IsDepartment) {
            node.data.memberCount = personsBelow[i];
            if (f & MemberIndex::HasHeadEntries) {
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
        graph.nodeOfMember[i] = int(graph.nodes.size() - 1);
    }
    graph.heads.resize(headCount);

    // Layout roots: the roots of the forest, and cycle members left visible below a hidden
    // parent (each then a collapsed leaf), in sibling order.
    std::span<const int> roots = forest.roots();
    {
        std::vector<int> &withCycles = scratch.roots;
        withCycles.clear();
        for (int c = 0; c < forest.cycleCount(); ++c)
            for (int m : forest.cycleMembers(c))
                if (!is(m, Hidden) && is(forest.parentOf(m), Hidden))
                    withCycles.push_back(m);
        if (!withCycles.empty()) {
            withCycles.insert(withCycles.end(), roots.begin(), roots.end());
            MemberForest::sortSiblings(orders, withCycles.begin(), withCycles.end());
            roots = withCycles;
        }
    }

    // The members the layout places: every visible member that the forest's roots reach,
    // parents before children, with the members of one depth consecutive (a collapsed member
    // is a leaf, and all below it is hidden); and the cycle members among the roots.
    const size_t reached = size_t(forest.reachedCount());
    const bool lr = direction == LayoutDirection::LR;
    const double gap = lr ? kSiblingGapLR : kSiblingGapTB;
    auto nodeOf = [&](int m) -> QPointF & {
        return graph.nodes[size_t(graph.nodeOfMember[size_t(m)])].position;
    };
    auto ownExtent = [&](int m) { return lr ? double(heightOf(m)) : kCardWidth; };
    auto placedChildren = [&](int v) {
        return is(v, Collapsed) ? std::span<const int>() : forest.children(v);
    };

    // Extents (kept in y), children before their parents.
    for (size_t k = reached; k-- > 0;) {
        const int v = order[k];
        if (is(v, Hidden))
            continue;
        double sum = 0;
        int count = 0;
        for (int c : placedChildren(v)) {
            sum += nodeOf(c).y();
            ++count;
        }
        nodeOf(v).ry() = count == 0 ? ownExtent(v) : sum + gap * (count - 1);
    }
    for (int r : roots)
        if (forest.cycleOf(r) >= 0)
            nodeOf(r).ry() = ownExtent(r);

    // Bands (starts kept in x): each root after the previous one, children inside their
    // parent's band. Then each member's place from its band and its depth; in a vertical tree
    // a row is as high as its tallest card, known once the walk has passed that row.
    double cursor = 0;
    int firstRowHeight = 0;
    for (int r : roots) {
        QPointF &band = nodeOf(r);
        band.rx() = cursor;
        cursor += band.y() + (lr ? kRootGapLR : kRootGapTB);
        firstRowHeight = std::max(firstRowHeight, heightOf(r));
    }
    auto place = [&](int v, int depth, double rowTop) {
        QPointF &p = nodeOf(v);
        const double bandStart = p.x();
        const double extent = p.y();
        if (lr)
            p = QPointF(kColumnStep * depth, bandStart + extent / 2 - heightOf(v) / 2.0);
        else
            p = QPointF(bandStart + extent / 2 - kCardWidth / 2, rowTop);
    };
    for (int r : roots)
        if (forest.cycleOf(r) >= 0)
            place(r, 0, 0);
    int depth = 0;
    double rowTop = 0;
    int rowHeight = firstRowHeight; // of this depth
    int nextRowHeight = 0;
    size_t depthEnd = forest.roots().size(); // order[0, depthEnd) is this depth
    size_t nextDepthEnd = depthEnd;
    for (size_t k = 0; k < reached; ++k) {
        if (k == depthEnd) {
            ++depth;
            rowTop += rowHeight + kRowGap;
            rowHeight = std::exchange(nextRowHeight, 0);
            depthEnd = nextDepthEnd;
        }
        const int v = order[k];
        nextDepthEnd += forest.children(v).size();
        if (is(v, Hidden))
            continue;
        double next = nodeOf(v).x();
        for (int c : placedChildren(v)) {
            QPointF &band = nodeOf(c);
            band.rx() = next;
            next += band.y() + gap;
            nextRowHeight = std::max(nextRowHeight, heightOf(c));
        }
        place(v, depth, rowTop);
    }

    reserveFresh(graph.edges, visible);
    for (size_t i = 0; i < n; ++i) {
        const int p = forest.parentOf(int(i));
        if (state[i] & Hidden || p < 0 || is(p, Hidden))
            continue;
        graph.edges.push_back({graph.nodeOfMember[size_t(p)], graph.nodeOfMember[i]});
    }
}

} // namespace tavelo
