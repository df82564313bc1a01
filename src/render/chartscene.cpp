/*
 * Indexes a laid-out chart so drawing can visit only what lies in view. `SpatialGrid::build` sorts
 * rectangles into uniform cells with a counting pass, a prefix sum and a fill pass, and `query`
 * gathers the entries of the covered cells. `ChartScene::build` copies positions and measured
 * heights from the graph, derives each node's parent and its children through the same
 * counting-sort layout, and indexes card rectangles and connector rectangles together. Cards later
 * moved by glides or drags are only flagged loose through `setLoose`; the index keeps their
 * laid-out rectangles.
 */
#include "chartscene.h"
#include "cardpainter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tavelo::render {

void SpatialGrid::build(std::span<const QRectF> rects, qreal cellSize)
{
    // The union skips empty rectangles, so an entry of zero width or height never widens the grid.
    m_bounds = QRectF();
    for (const QRectF &r : rects)
        if (!r.isEmpty())
            m_bounds |= r;
    m_entries.clear();
    m_cellStart.assign(1, 0);
    m_columns = m_rows = 0;
    // One stamp slot per entry, empty ones included, so `query` can index `m_seen` by any entry
    // number.
    m_seen.assign(rects.size(), 0);
    m_stamp = 0;
    if (m_bounds.isEmpty())
        return;
    m_cell = cellSize;
    // Keep the grid within a few million cells however far apart the cards are.
    while ((m_bounds.width() / m_cell) * (m_bounds.height() / m_cell) > 4e6)
        m_cell *= 2;
    m_columns = std::max(1, int(std::ceil(m_bounds.width() / m_cell)));
    m_rows = std::max(1, int(std::ceil(m_bounds.height() / m_cell)));
    const auto span = [&](const QRectF &r, int &c0, int &c1, int &r0, int &r1) {
        // The clamps keep edges on the grid's far border in range: with a width of 512 and cell
        // 256 there are 2 columns, and a right edge at 512 maps to 2, clamped to 1.
        c0 = std::clamp(int((r.left() - m_bounds.left()) / m_cell), 0, m_columns - 1);
        c1 = std::clamp(int((r.right() - m_bounds.left()) / m_cell), 0, m_columns - 1);
        r0 = std::clamp(int((r.top() - m_bounds.top()) / m_cell), 0, m_rows - 1);
        r1 = std::clamp(int((r.bottom() - m_bounds.top()) / m_cell), 0, m_rows - 1);
    };
    // Laid out as compressed rows: the entries of cell k lie at m_entries[m_cellStart[k] ..
    // m_cellStart[k+1]). Counts go one slot ahead so the prefix sum turns them into starts.
    m_cellStart.assign(size_t(m_columns) * size_t(m_rows) + 1, 0);
    int c0, c1, r0, r1;
    for (const QRectF &r : rects) {
        if (r.isEmpty())
            continue;
        span(r, c0, c1, r0, r1);
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x)
                ++m_cellStart[size_t(y) * size_t(m_columns) + size_t(x) + 1];
    }
    // Example: two rectangles over columns 0–1 and 1–2 of a one-row grid count [1, 2, 1]. The
    // prefix sum gives starts [0, 1, 3, 4], and the fill pass gives entries [0, 0, 1, 1].
    for (size_t i = 1; i < m_cellStart.size(); ++i)
        m_cellStart[i] += m_cellStart[i - 1];
    m_entries.resize(size_t(m_cellStart.back()));
    // Each cell's next free slot; it begins at the cell's start and advances as entries are
    // written.
    std::vector<int> fill(m_cellStart.begin(), m_cellStart.end() - 1);
    for (size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].isEmpty())
            continue;
        span(rects[i], c0, c1, r0, r1);
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x)
                m_entries[size_t(fill[size_t(y) * size_t(m_columns) + size_t(x)]++)] = int(i);
    }
}

void SpatialGrid::query(const QRectF &area, std::vector<int> &out) const
{
    out.clear();
    // The one-unit margin lets an area that only touches the bounds go on to the cell scan.
    if (m_columns == 0 || !area.intersects(m_bounds.adjusted(-1, -1, 1, 1)))
        return;
    if (area.contains(m_bounds)) {
        // Everything: no cells to visit and nothing to sort out.
        out.resize(m_seen.size());
        std::iota(out.begin(), out.end(), 0);
        return;
    }
    const int c0 = std::clamp(int((area.left() - m_bounds.left()) / m_cell), 0, m_columns - 1);
    const int c1 = std::clamp(int((area.right() - m_bounds.left()) / m_cell), 0, m_columns - 1);
    const int r0 = std::clamp(int((area.top() - m_bounds.top()) / m_cell), 0, m_rows - 1);
    const int r1 = std::clamp(int((area.bottom() - m_bounds.top()) / m_cell), 0, m_rows - 1);
    // A new stamp per query marks entries already taken without clearing `m_seen` each time. When
    // the counter wraps to zero, every mark is reset once.
    if (++m_stamp == 0) {
        std::fill(m_seen.begin(), m_seen.end(), 0);
        m_stamp = 1;
    }
    for (int y = r0; y <= r1; ++y) {
        const size_t row = size_t(y) * size_t(m_columns);
        // The cells c0..c1 of one row are adjacent in the compressed layout, so their entries form
        // one contiguous run of m_entries.
        for (size_t k = size_t(m_cellStart[row + size_t(c0)]);
             k < size_t(m_cellStart[row + size_t(c1) + 1]); ++k) {
            const int e = m_entries[k];
            if (m_seen[size_t(e)] != m_stamp) {
                m_seen[size_t(e)] = m_stamp;
                out.push_back(e);
            }
        }
    }
    // Results are whole cells, so entries near but outside `area` can appear. Sorting puts cards
    // (below n) before connectors, in node order.
    std::sort(out.begin(), out.end());
}

QPointF ChartScene::incomingPoint(int node) const
{
    return position[size_t(node)] + incomingAnchor(height[size_t(node)], direction);
}

QPointF ChartScene::outgoingPoint(int node) const
{
    return position[size_t(node)] + outgoingAnchor(height[size_t(node)], direction);
}

QRectF ChartScene::connectorRect(int node) const
{
    const int begin = childStart[size_t(node)], end = childStart[size_t(node) + 1];
    if (begin == end)
        return QRectF();
    const QPointF s = outgoingPoint(node);
    qreal left = s.x(), right = s.x(), top = s.y(), bottom = s.y();
    for (int k = begin; k < end; ++k) {
        const QPointF t = incomingPoint(children[size_t(k)]);
        left = std::min(left, t.x());
        right = std::max(right, t.x());
        top = std::min(top, t.y());
        bottom = std::max(bottom, t.y());
    }
    // The one-unit margin keeps a straight connector (all points on one line) from having zero
    // width or height. Such a rectangle would be empty and left out of the index.
    return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-1, -1, 1, 1);
}

QRectF ChartScene::bounds() const
{
    if (position.empty())
        return QRectF();
    qreal left = position[0].x(), top = position[0].y(), right = left, bottom = top;
    for (size_t i = 0; i < position.size(); ++i) {
        left = std::min(left, position[i].x());
        top = std::min(top, position[i].y());
        right = std::max(right, position[i].x() + kCardWidth);
        bottom = std::max(bottom, position[i].y() + qreal(height[i]));
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Overwrites every array from the graph, so any earlier loose marks are dropped along with the old
// index.
void ChartScene::build(const OrgGraph &g, LayoutDirection dir)
{
    graph = &g;
    direction = dir;
    const size_t n = g.nodes.size();
    position.resize(n);
    height.resize(n);
    for (size_t i = 0; i < n; ++i) {
        position[i] = g.nodes[i].position;
        height[i] = float(cardHeight(cardDataFromNode(g, g.nodes[i])));
    }
    parent.assign(n, -1);
    childStart.assign(n + 1, 0);
    // Children in a compact block hang from the layout's side lines (OrgGraph::sideLines), not
    // from connectors of their own; they keep their parent.
    for (const OrgGraphEdge &edge : g.edges) {
        // Side edges still record the parent but add no child, so `children` lists only cards
        // joined by connectors.
        parent[size_t(edge.targetNode)] = edge.sourceNode;
        if (!edge.side)
            ++childStart[size_t(edge.sourceNode) + 1];
    }
    for (size_t i = 0; i < n; ++i)
        childStart[i + 1] += childStart[i];
    children.resize(size_t(childStart[n]));
    {
        // Children of one parent are written in the order their edges appear in the graph.
        std::vector<int> fill(childStart.begin(), childStart.end() - 1);
        for (const OrgGraphEdge &edge : g.edges)
            if (!edge.side)
                children[size_t(fill[size_t(edge.sourceNode)]++)] = edge.targetNode;
    }
    loose.assign(n, 0);
    looseNodes.clear();
    // Entry i is card i's rectangle and entry n + i is the box of card i's connectors; a card
    // without children gives an empty box that is left out.
    std::vector<QRectF> rects(2 * n);
    for (size_t i = 0; i < n; ++i) {
        rects[i] = cardRect(int(i));
        rects[n + i] = connectorRect(int(i));
    }
    // About a card with its gaps per cell.
    index.build(rects, 256);
}

void ChartScene::setLoose(int node, bool isLoose)
{
    char &flag = loose[size_t(node)];
    // Unchanged flags return early, so `looseNodes` never holds a node twice. Removal scans the
    // list, so its cost follows the number of loose cards.
    if (bool(flag) == isLoose)
        return;
    flag = isLoose;
    if (isLoose)
        looseNodes.push_back(node);
    else
        looseNodes.erase(std::remove(looseNodes.begin(), looseNodes.end(), node), looseNodes.end());
}

void ChartScene::clearLoose()
{
    // Only the listed nodes are reset, so clearing costs the number of loose cards, not the chart
    // size.
    for (int node : looseNodes)
        loose[size_t(node)] = 0;
    looseNodes.clear();
}

} // namespace tavelo::render
