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
                       LayoutDirection direction, const CardHeightTable *heights)
{
    MemberIndex index;
    index.rebuild(members);
    return buildOrgGraph(members, index, collapsed, direction, heights);
}

namespace {

// What a layout notes per member besides the index's card flags.
enum MemberState : std::uint8_t {
    Collapsed = 1,
    Hidden = 2,  // below a collapsed member
    IsHead = 4,  // named in some headIds
    NoHeads = 8, // a department whose headIds name no member: it shows no head line
};

// Estimated card heights by the index's card flags.
constexpr auto kEstimatedHeights = [] {
    CardHeightTable heights{};
    for (unsigned f = 0; f < heights.size(); ++f)
        heights[f]
            = float(cardHeight(f & MemberIndex::IsDepartment, f & MemberIndex::HasHeadEntries,
                               f & MemberIndex::HasSkillEntries));
    return heights;
}();

// A subtree's outline across the levels: per level below the subtree's root, the first and the
// last unit its cards cover along the breadth axis (y in LR, x in TB). Levels are kept deepest
// first, so a parent adds its own level at the back; values are kept minus `shift`, so moving a
// whole outline costs one addition.
struct Contour
{
    std::vector<std::pair<double, double>> levels;
    double shift = 0;
};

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
    // Per member: its outline (an index into contours, -1 for a card alone) until its parent
    // takes it in, and its leading edge along the breadth axis, relative to its parent's until
    // the parent is placed.
    std::vector<int> contourOf;
    std::vector<double> lead;
    // Outlines in use and free ones, kept with their storage from one layout to the next.
    std::vector<Contour> contours;
    std::vector<int> freeContours;
};

LayoutWorkspace::LayoutWorkspace()
    : m_buffers(std::make_unique<Buffers>())
{
}
LayoutWorkspace::~LayoutWorkspace() = default;
LayoutWorkspace::LayoutWorkspace(LayoutWorkspace &&) noexcept = default;
LayoutWorkspace &LayoutWorkspace::operator=(LayoutWorkspace &&) noexcept = default;

OrgGraph buildOrgGraph(const MemberList &members, const MemberIndex &index,
                       const QSet<QString> &collapsed, LayoutDirection direction,
                       const CardHeightTable *heights)
{
    OrgGraph graph;
    LayoutWorkspace workspace;
    relayoutOrgGraph(graph, workspace, members, index, collapsed, direction, heights);
    return graph;
}

void relayoutOrgGraph(OrgGraph &graph, LayoutWorkspace &workspace, const MemberList &members,
                      const MemberIndex &index, const QSet<QString> &collapsedIds,
                      LayoutDirection direction, const CardHeightTable *heights)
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
    auto isPerson = [&](int m) {
        return (flags[size_t(m)] & MemberIndex::IsPerson) != 0;
    };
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
    auto is = [&](int m, MemberState bit) {
        return (state[size_t(m)] & bit) != 0;
    };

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
    for (const auto &h : headLists) {
        for (int pos : h.positions)
            state[size_t(pos)] |= IsHead;
        if (h.positions.empty())
            state[size_t(h.member)] |= NoHeads;
    }
    // Drawn heights leave out a head line that names no member; the estimate counts headIds.
    const CardHeightTable &heightTable = heights ? *heights : kEstimatedHeights;
    const std::uint8_t headMask = heights ? std::uint8_t(~MemberIndex::HasHeadEntries) : 0xff;
    auto heightOf = [&](int m) {
        std::uint8_t f = flags[size_t(m)] & std::uint8_t(MemberIndex::kCardShapes - 1);
        if (state[size_t(m)] & NoHeads)
            f &= headMask;
        return double(heightTable[f]);
    };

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
    // A card's size along the breadth axis.
    auto breadthOf = [&](int m) {
        return lr ? heightOf(m) : kCardWidth;
    };
    auto placedChildren = [&](int v) {
        return is(v, Collapsed) ? std::span<const int>() : forest.children(v);
    };

    std::vector<int> &contourOf = scratch.contourOf;
    std::vector<double> &lead = scratch.lead;
    reserveFresh(contourOf, n);
    reserveFresh(lead, n);
    contourOf.assign(n, -1);
    lead.assign(n, 0);
    std::vector<Contour> &contours = scratch.contours;
    std::vector<int> &freeContours = scratch.freeContours;
    freeContours.clear();
    for (int i = int(contours.size()); i-- > 0;)
        freeContours.push_back(i);
    auto acquire = [&] {
        if (freeContours.empty()) {
            contours.emplace_back();
            return int(contours.size() - 1);
        }
        const int id = freeContours.back();
        freeContours.pop_back();
        contours[size_t(id)].levels.clear();
        contours[size_t(id)].shift = 0;
        return id;
    };
    auto release = [&](int id) {
        freeContours.push_back(id);
    };

    // Outlines, children before their parents. A card alone (a leaf) has no stored outline: its
    // one level is (0, its breadth). The children of a parent are laid side by side in the
    // frame of the first child's leading edge, each as close after the ones before it as the
    // deepest level they share allows; their outlines merge into the parent's, the shorter one
    // into the longer, so the work per parent is the depth its children share.
    for (size_t k = reached; k-- > 0;) {
        const int v = order[k];
        if (is(v, Hidden))
            continue;
        const auto children = placedChildren(v);
        if (children.empty())
            continue;
        int acc = -1; // the merged outline, or -1 while it is one level (accLo, accHi)
        double accLo = 0;
        double accHi = breadthOf(children.front());
        {
            const int first = children.front();
            if (contourOf[size_t(first)] >= 0)
                acc = contourOf[size_t(first)];
        }
        lead[size_t(children.front())] = 0;
        for (size_t i = 1; i < children.size(); ++i) {
            const int c = children[i];
            const int cc = contourOf[size_t(c)];
            const double size = breadthOf(c);
            // The closest place after the outline so far, level by level.
            double offset;
            if (acc < 0 || cc < 0) {
                // They share the top level only.
                const double hi = acc < 0 ? accHi
                                          : contours[size_t(acc)].levels.back().second
                                                + contours[size_t(acc)].shift;
                const double lo = cc < 0 ? 0
                                         : contours[size_t(cc)].levels.back().first
                                               + contours[size_t(cc)].shift;
                offset = hi - lo + gap;
            } else {
                const Contour &a = contours[size_t(acc)];
                const Contour &b = contours[size_t(cc)];
                const size_t shared = std::min(a.levels.size(), b.levels.size());
                double most = a.levels.back().second + a.shift - b.levels.back().first - b.shift;
                for (size_t j = 1; j < shared; ++j)
                    most = std::max(most, a.levels[a.levels.size() - 1 - j].second + a.shift
                                              - b.levels[b.levels.size() - 1 - j].first - b.shift);
                offset = most + gap;
            }
            lead[size_t(c)] = offset;
            // Merge the child's outline, placed at `offset`, into the one so far.
            if (cc < 0) {
                if (acc < 0) {
                    accLo = std::min(accLo, offset);
                    accHi = std::max(accHi, offset + size);
                } else {
                    Contour &a = contours[size_t(acc)];
                    auto &top = a.levels.back();
                    top.first = std::min(top.first, offset - a.shift);
                    top.second = std::max(top.second, offset + size - a.shift);
                }
                continue;
            }
            contours[size_t(cc)].shift += offset;
            if (acc < 0) {
                Contour &b = contours[size_t(cc)];
                auto &top = b.levels.back();
                top.first = std::min(top.first, accLo - b.shift);
                top.second = std::max(top.second, accHi - b.shift);
                acc = cc;
                continue;
            }
            int into = acc;
            int from = cc;
            if (contours[size_t(cc)].levels.size() > contours[size_t(acc)].levels.size())
                std::swap(into, from);
            Contour &a = contours[size_t(into)];
            const Contour &b = contours[size_t(from)];
            const double delta = b.shift - a.shift;
            const size_t an = a.levels.size();
            const size_t bn = b.levels.size();
            for (size_t j = 0; j < bn; ++j) {
                auto &dst = a.levels[an - 1 - j];
                const auto &src = b.levels[bn - 1 - j];
                dst.first = std::min(dst.first, src.first + delta);
                dst.second = std::max(dst.second, src.second + delta);
            }
            release(from);
            acc = into;
        }
        // The parent centred on its first and last child, its own level on top of theirs.
        const double firstMid = breadthOf(children.front()) / 2;
        const double lastMid = lead[size_t(children.back())] + breadthOf(children.back()) / 2;
        const double own = breadthOf(v);
        const double at = (firstMid + lastMid) / 2 - own / 2;
        for (int c : children)
            lead[size_t(c)] -= at;
        if (acc < 0) {
            acc = acquire();
            contours[size_t(acc)].levels.emplace_back(accLo, accHi);
        }
        Contour &mine = contours[size_t(acc)];
        mine.shift -= at;
        mine.levels.emplace_back(-mine.shift, own - mine.shift);
        contourOf[size_t(v)] = acc;
    }

    // Each root's tree after the previous one, a root gap between the two trees' extents.
    double cursor = 0;
    double firstRowHeight = 0;
    for (int r : roots) {
        double lo = 0;
        double hi = breadthOf(r);
        if (const int id = forest.cycleOf(r) >= 0 ? -1 : contourOf[size_t(r)]; id >= 0) {
            const Contour &c = contours[size_t(id)];
            for (const auto &level : c.levels) {
                lo = std::min(lo, level.first + c.shift);
                hi = std::max(hi, level.second + c.shift);
            }
            release(id);
        }
        lead[size_t(r)] = cursor - lo;
        cursor += hi - lo + (lr ? kRootGapLR : kRootGapTB);
        firstRowHeight = std::max(firstRowHeight, heightOf(r));
    }

    // Places from the leading edges, parents first; in a vertical tree a row is as high as its
    // tallest card, known once the walk has passed that row.
    auto place = [&](int v, int depth, double rowTop) {
        const double at = lead[size_t(v)];
        nodeOf(v) = lr ? QPointF(kColumnStep * depth, at) : QPointF(at, rowTop);
    };
    for (int r : roots)
        if (forest.cycleOf(r) >= 0)
            place(r, 0, 0);
    int depth = 0;
    double rowTop = 0;
    double rowHeight = firstRowHeight; // of this depth
    double nextRowHeight = 0;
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
        const double at = lead[size_t(v)];
        for (int c : placedChildren(v)) {
            lead[size_t(c)] += at;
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
