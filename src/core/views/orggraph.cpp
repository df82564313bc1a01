#include "orggraph.h"
#include "memberforest.h"

#include <boost/json.hpp>

#include "core/memory/hugepages.h"

#include <algorithm>
#include <array>
#include <cmath>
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

CompactLayout compactLayoutFromString(std::string_view mode)
{
    if (mode == "always")
        return CompactLayout::Always;
    if (mode == "never")
        return CompactLayout::Never;
    return CompactLayout::Auto;
}

CompactLayout compactLayoutFromString(const QString &mode)
{
    return compactLayoutFromString(std::string_view(mode.toLatin1().constData()));
}

std::string_view compactLayoutName(CompactLayout mode)
{
    switch (mode) {
    case CompactLayout::Always:
        return "always";
    case CompactLayout::Never:
        return "never";
    case CompactLayout::Auto:
        break;
    }
    return "auto";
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
                       LayoutDirection direction, const CardHeightTable *heights,
                       CompactLayout compact)
{
    MemberIndex index;
    index.rebuild(members);
    return buildOrgGraph(members, index, collapsed, direction, heights, compact);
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
    // Compact blocks: the parent and its number of lanes, in the order they were laid out.
    std::vector<std::pair<int, int>> blocks;
    // Parents with assistants, and whether their other children fill a block.
    std::vector<std::pair<int, bool>> assistantParents;
    std::vector<int> regular; // one parent's children other than its assistants
    std::vector<std::pair<double, double>> assistantExtents; // per assistant level
    std::vector<double> rowHeights; // TB: per depth, the tallest card there
};

LayoutWorkspace::LayoutWorkspace()
    : m_buffers(std::make_unique<Buffers>())
{
}
LayoutWorkspace::~LayoutWorkspace() = default;
LayoutWorkspace::LayoutWorkspace(LayoutWorkspace &&) noexcept = default;
LayoutWorkspace &LayoutWorkspace::operator=(LayoutWorkspace &&) noexcept = default;

void collectDottedLines(OrgGraph &graph, const MemberIndex &index)
{
    graph.dottedEdges.clear();
    if (!graph.records)
        return;
    const MemberList &records = *graph.records;
    for (size_t i = 0; i < records.size() && i < graph.nodeOfMember.size(); ++i) {
        const int node = graph.nodeOfMember[i];
        if (node < 0)
            continue;
        const auto ids = records[i].value(field::dottedLineIds);
        if (!ids || !ids->is_array())
            continue;
        for (const auto &id : ids->get_array()) {
            if (!id.is_string())
                continue;
            const int pos = index.positionOf(id.get_string());
            if (pos < 0 || size_t(pos) == i || size_t(pos) >= graph.nodeOfMember.size())
                continue;
            if (const int manager = graph.nodeOfMember[size_t(pos)]; manager >= 0)
                graph.dottedEdges.push_back({manager, node, false});
        }
    }
}

void collectDottedLines(OrgGraph &graph)
{
    if (!graph.records) {
        graph.dottedEdges.clear();
        return;
    }
    MemberIndex index;
    index.rebuild(*graph.records);
    collectDottedLines(graph, index);
}

OrgGraph buildOrgGraph(const MemberList &members, const MemberIndex &index,
                       const QSet<QString> &collapsed, LayoutDirection direction,
                       const CardHeightTable *heights, CompactLayout compact)
{
    OrgGraph graph;
    LayoutWorkspace workspace;
    relayoutOrgGraph(graph, workspace, members, index, collapsed, direction, heights, compact);
    return graph;
}

void relayoutOrgGraph(OrgGraph &graph, LayoutWorkspace &workspace, const MemberList &members,
                      const MemberIndex &index, const QSet<QString> &collapsedIds,
                      LayoutDirection direction, const CardHeightTable *heights,
                      CompactLayout compact)
{
    graph.edges.clear();
    graph.sideLines.clear();
    graph.dottedEdges.clear();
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
    // Whether v's children fill a compact block: all persons without children of their own.
    const size_t fewestInBlock = compact == CompactLayout::Always ? 2 : kCompactThreshold + 1;
    auto isBlock = [&](std::span<const int> children) {
        if (compact == CompactLayout::Never || children.size() < fewestInBlock)
            return false;
        for (int c : children)
            if (!isPerson(c) || forest.hasChildren(c))
                return false;
        return true;
    };
    scratch.blocks.clear();
    // Assistants: persons marked so, with no cards below them, beside their parent's connector.
    auto isAssistant = [&](int c) {
        return (flags[size_t(c)] & (MemberIndex::IsAssistant | MemberIndex::IsPerson))
                   == (MemberIndex::IsAssistant | MemberIndex::IsPerson)
               && placedChildren(c).empty();
    };
    scratch.assistantParents.clear();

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
        const auto all = placedChildren(v);
        if (all.empty())
            continue;
        // Assistants take the levels right below the parent, two to a level (one each side of
        // the parent's connector, or all on the far side of a block's spine); the other
        // children start below them.
        int assistants = 0;
        for (int c : all)
            assistants += isAssistant(c);
        std::span<const int> children = all;
        if (assistants > 0) {
            std::vector<int> &regular = scratch.regular;
            regular.clear();
            for (int c : all)
                if (!isAssistant(c))
                    regular.push_back(c);
            children = regular;
        }
        const bool block = isBlock(children);
        const int levels = assistants == 0 ? 0 : block ? assistants : (assistants + 1) / 2;
        if (assistants > 0)
            scratch.assistantParents.emplace_back(v, block);
        // Places the assistants in the parent's frame and adds their levels to its outline,
        // which ends below them; the parent's own level goes on top after.
        auto addAssistants = [&](Contour &mine) {
            if (assistants == 0)
                return;
            const double centre = breadthOf(v) / 2;
            auto &extents = scratch.assistantExtents;
            // The connector runs through every level, and a block's spine too.
            extents.assign(size_t(levels), {block ? 0.0 : centre, centre});
            int i = 0;
            for (int c : all) {
                if (!isAssistant(c)) {
                    if (!block) // pushed below the assistants
                        contourOf[size_t(c)] = -2 - levels;
                    continue;
                }
                const int level = block ? i : i / 2;
                const bool before = !block && i % 2 == 0;
                const double size = breadthOf(c);
                const double at = before ? centre - kAssistantGap - size : centre + kAssistantGap;
                lead[size_t(c)] = at;
                contourOf[size_t(c)] = -2 - level;
                auto &[lo, hi] = extents[size_t(level)];
                lo = std::min(lo, at);
                hi = std::max(hi, at + size);
                ++i;
            }
            for (int l = levels; l-- > 0;)
                mine.levels.emplace_back(extents[size_t(l)].first - mine.shift,
                                         extents[size_t(l)].second - mine.shift);
        };
        if (children.empty()) {
            const int id = acquire();
            addAssistants(contours[size_t(id)]);
            contours[size_t(id)].levels.emplace_back(0, breadthOf(v));
            contourOf[size_t(v)] = id;
            continue;
        }
        if (block) {
            // Lanes across, tiers down: as many lanes as make the block about as broad as deep.
            double laneBreadth = 0;
            double tallest = 0;
            for (int c : children) {
                laneBreadth = std::max(laneBreadth, breadthOf(c));
                tallest = std::max(tallest, heightOf(c));
            }
            const double laneStep = laneBreadth + gap;
            const double tierStep = lr ? kColumnStep : tallest + kRowGap;
            const int count = int(children.size());
            const int lanes
                = std::clamp(int(std::lround(std::sqrt(count * tierStep / laneStep))), 1, count);
            const int tiers = (count + lanes - 1) / lanes;
            for (int i = 0; i < count; ++i) {
                const int c = children[size_t(i)];
                lead[size_t(c)] = kBlockIndent + (i % lanes) * laneStep;
                contourOf[size_t(c)] = -2 - levels - i / lanes; // the depth below, less one
            }
            // The outline covers the spine too: from the parent's leading edge on.
            const int id = acquire();
            auto &outline = contours[size_t(id)].levels;
            const int lastTier = count - (tiers - 1) * lanes;
            outline.emplace_back(0, kBlockIndent + lastTier * laneStep - gap);
            for (int t = 1; t < tiers; ++t)
                outline.emplace_back(0, kBlockIndent + lanes * laneStep - gap);
            addAssistants(contours[size_t(id)]);
            outline.emplace_back(0, breadthOf(v));
            contourOf[size_t(v)] = id;
            scratch.blocks.emplace_back(v, lanes);
            continue;
        }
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
        addAssistants(mine);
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

    // Places from the leading edges, parents first. A card's depth is its parent's plus one, plus
    // its tier in a compact block; a vertical tree keeps the depth in y until the rows are known
    // (a row is as high as its tallest card), a horizontal one finds it again from x.
    std::vector<double> &rowHeights = scratch.rowHeights;
    rowHeights.assign(1, firstRowHeight);
    auto depthOf = [&](int v) {
        const QPointF &at = nodeOf(v);
        return lr ? int(std::lround(at.x() / kColumnStep)) : int(at.y());
    };
    auto place = [&](int v, int depth) {
        const double at = lead[size_t(v)];
        nodeOf(v) = lr ? QPointF(kColumnStep * depth, at) : QPointF(at, depth);
    };
    for (int r : roots)
        place(r, 0);
    for (size_t k = 0; k < reached; ++k) {
        const int v = order[k];
        if (is(v, Hidden))
            continue;
        const auto children = placedChildren(v);
        if (children.empty())
            continue;
        const double at = lead[size_t(v)];
        const int depth = depthOf(v) + 1;
        for (int c : children) {
            lead[size_t(c)] += at;
            const int tier = contourOf[size_t(c)] <= -2 ? -2 - contourOf[size_t(c)] : 0;
            const int d = depth + tier;
            if (!lr) {
                if (size_t(d) >= rowHeights.size())
                    rowHeights.resize(size_t(d) + 1, 0);
                rowHeights[size_t(d)] = std::max(rowHeights[size_t(d)], heightOf(c));
            }
            place(c, d);
        }
    }
    if (!lr) {
        // Row tops in place of the heights, then each card from its depth to its row's top.
        double top = 0;
        for (double &height : rowHeights)
            top += std::exchange(height, top) + kRowGap;
        for (OrgGraphNode &node : graph.nodes)
            node.position.setY(rowHeights[size_t(node.position.y())]);
    }

    // The compact blocks' connectors, from the cards' final places.
    const double busGap = (lr ? kColumnStep - kCardWidth : kRowGap) / 2;
    for (const auto &[v, lanes] : scratch.blocks) {
        const QPointF parent = nodeOf(v);
        std::span<const int> children = placedChildren(v);
        if (std::any_of(children.begin(), children.end(), isAssistant)) {
            std::vector<int> &regular = scratch.regular;
            regular.clear();
            for (int c : children)
                if (!isAssistant(c))
                    regular.push_back(c);
            children = regular;
        }
        const size_t count = children.size();
        QPointF spineEnd;
        for (size_t first = 0; first < count; first += size_t(lanes)) {
            const size_t last = std::min(count, first + size_t(lanes)) - 1;
            const QPointF a = nodeOf(children[first]);
            const QPointF b = nodeOf(children[last]);
            if (lr) {
                const double busX = a.x() - busGap;
                const double spineY = parent.y() + kBlockIndent / 2;
                spineEnd = QPointF(busX, spineY);
                graph.sideLines.emplace_back(spineEnd,
                                             QPointF(busX, b.y() + heightOf(children[last]) / 2));
                for (size_t i = first; i <= last; ++i) {
                    const QPointF at = nodeOf(children[i]);
                    const double y = at.y() + heightOf(children[i]) / 2;
                    graph.sideLines.emplace_back(QPointF(busX, y), QPointF(at.x(), y));
                }
            } else {
                const double busY = a.y() - busGap;
                const double spineX = parent.x() + kBlockIndent / 2;
                spineEnd = QPointF(spineX, busY);
                graph.sideLines.emplace_back(spineEnd, QPointF(b.x() + kCardWidth / 2, busY));
                for (size_t i = first; i <= last; ++i) {
                    const double x = nodeOf(children[i]).x() + kCardWidth / 2;
                    graph.sideLines.emplace_back(QPointF(x, busY), QPointF(x, a.y()));
                }
            }
        }
        const QPointF spineStart
            = lr ? QPointF(parent.x() + kCardWidth, parent.y() + kBlockIndent / 2)
                 : QPointF(parent.x() + kBlockIndent / 2, parent.y() + heightOf(v));
        graph.sideLines.emplace_back(spineStart, spineEnd);
    }
    // Parents with assistants: a trunk from the parent's outgoing side past its assistants, a
    // short line to each, and (unless they fill a block, which has its own spine) a bus along
    // the other children with one line down to each.
    for (const auto &[v, block] : scratch.assistantParents) {
        const QPointF parent = nodeOf(v);
        const double h = heightOf(v);
        const QPointF out = lr ? QPointF(parent.x() + kCardWidth, parent.y() + h / 2)
                               : QPointF(parent.x() + kCardWidth / 2, parent.y() + h);
        double trunkEnd = lr ? out.x() : out.y();
        double busAt = 0;
        double busLo = lr ? out.y() : out.x();
        double busHi = busLo;
        bool bus = false;
        for (int c : placedChildren(v)) {
            const QPointF at = nodeOf(c);
            const double hc = heightOf(c);
            if (isAssistant(c)) {
                if (lr) {
                    const double x = at.x() + kCardWidth / 2;
                    const double y = at.y() + hc <= out.y() ? at.y() + hc : at.y();
                    graph.sideLines.emplace_back(QPointF(x, out.y()), QPointF(x, y));
                    trunkEnd = std::max(trunkEnd, x);
                } else {
                    const double y = at.y() + hc / 2;
                    const double x = at.x() + kCardWidth <= out.x() ? at.x() + kCardWidth : at.x();
                    graph.sideLines.emplace_back(QPointF(out.x(), y), QPointF(x, y));
                    trunkEnd = std::max(trunkEnd, y);
                }
                continue;
            }
            if (block)
                continue;
            bus = true;
            if (lr) {
                const double y = at.y() + hc / 2;
                busAt = at.x() - busGap;
                graph.sideLines.emplace_back(QPointF(busAt, y), QPointF(at.x(), y));
                busLo = std::min(busLo, y);
                busHi = std::max(busHi, y);
            } else {
                const double x = at.x() + kCardWidth / 2;
                busAt = at.y() - busGap;
                graph.sideLines.emplace_back(QPointF(x, busAt), QPointF(x, at.y()));
                busLo = std::min(busLo, x);
                busHi = std::max(busHi, x);
            }
        }
        if (bus) {
            trunkEnd = std::max(trunkEnd, busAt);
            graph.sideLines.emplace_back(lr ? QLineF(busAt, busLo, busAt, busHi)
                                            : QLineF(busLo, busAt, busHi, busAt));
        }
        graph.sideLines.emplace_back(out,
                                     lr ? QPointF(trunkEnd, out.y()) : QPointF(out.x(), trunkEnd));
    }

    reserveFresh(graph.edges, visible);
    for (size_t i = 0; i < n; ++i) {
        const int p = forest.parentOf(int(i));
        if (state[i] & Hidden || p < 0 || is(p, Hidden))
            continue;
        graph.edges.push_back(
            {graph.nodeOfMember[size_t(p)], graph.nodeOfMember[i], contourOf[i] <= -2});
    }
}

} // namespace tavelo
