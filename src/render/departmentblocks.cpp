/*
 * Finds the department cards that have children and gives each a block: the rectangle around its
 * whole subtree, its name and its depth. Blocks come in top-down order, so outer blocks come
 * before the blocks nested in them. `paintDepartmentBlocks` draws them in device pixels as
 * translucent rectangles and then places name labels greedily, so earlier, outer blocks claim
 * label space first.
 */
#include "departmentblocks.h"
#include "cardpainter.h"
#include "palette.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

namespace tavelo::render {

std::vector<DepartmentBlock> departmentBlocks(const OrgGraph &graph)
{
    const size_t n = graph.nodes.size();
    // Children of each node gathered in one array, then a walk from the top cards down, so a
    // chain of any length takes no recursion.
    std::vector<int> parent(n, -1);
    std::vector<int> childStart(n + 1, 0);
    // Unlike the scene's child lists, side edges count here too, so compact blocks fall inside
    // their department's rectangle.
    for (const OrgGraphEdge &edge : graph.edges) {
        parent[size_t(edge.targetNode)] = edge.sourceNode;
        ++childStart[size_t(edge.sourceNode) + 1];
    }
    for (size_t i = 0; i < n; ++i)
        childStart[i + 1] += childStart[i];
    std::vector<int> children(graph.edges.size());
    {
        std::vector<int> fill(childStart.begin(), childStart.end() - 1);
        for (const OrgGraphEdge &edge : graph.edges)
            children[size_t(fill[size_t(edge.sourceNode)]++)] = edge.targetNode;
    }
    std::vector<int> order;
    order.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (parent[i] < 0)
            order.push_back(int(i));
    std::vector<int> depth(n, 0);
    // `order` grows while it is read, giving a breadth-first walk in which every parent comes
    // before its children.
    for (size_t k = 0; k < order.size(); ++k) {
        const int v = order[k];
        for (int c = childStart[size_t(v)]; c < childStart[size_t(v) + 1]; ++c) {
            depth[size_t(children[size_t(c)])] = depth[size_t(v)] + 1;
            order.push_back(children[size_t(c)]);
        }
    }
    std::vector<QRectF> bounds(n);
    for (size_t i = 0; i < n; ++i) {
        const OrgGraphNode &node = graph.nodes[i];
        bounds[i]
            = QRectF(node.position, QSizeF(kCardWidth, cardHeight(cardDataFromNode(graph, node))));
    }
    // Walking the order backwards folds each subtree into its parent only after the subtree itself
    // is complete.
    for (size_t k = order.size(); k-- > 0;) {
        const int v = order[k];
        if (parent[size_t(v)] >= 0)
            bounds[size_t(parent[size_t(v)])] |= bounds[size_t(v)];
    }
    std::vector<DepartmentBlock> blocks;
    for (int v : order) {
        const OrgGraphNode &node = graph.nodes[size_t(v)];
        if (childStart[size_t(v)] == childStart[size_t(v) + 1] || !node.data.member->isDepartment())
            continue;
        blocks.push_back({bounds[size_t(v)], node.data.member->name(), depth[size_t(v)]});
    }
    return blocks;
}

void paintDepartmentBlocks(QPainter &p, const std::vector<DepartmentBlock> &blocks,
                           const QTransform &toDevice, const QRectF &area, const Palette &pal)
{
    constexpr qreal kLeastBlock = 6;   // pixels: smaller blocks are left out
    constexpr qreal kLabelHeight = 18; // pixels
    constexpr qreal kLabelPad = 4;
    constexpr int kMostLabels = 600;
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    const QFontMetricsF fm(font);
    p.save();
    // Drawing happens in device pixels with an identity transform, so `area` and the minimum sizes
    // are in pixels, whatever the zoom.
    p.setWorldTransform(QTransform());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(font);
    // The blocks first, then the names over all of them.
    std::vector<std::pair<QRectF, const DepartmentBlock *>> shown;
    p.setPen(QPen(withAlpha(pal.deptBorder, 0.9), 1));
    p.setBrush(withAlpha(pal.deptBg, 0.35));
    for (const DepartmentBlock &block : blocks) {
        const QRectF r = toDevice.mapRect(block.rect);
        // Blocks under 6 pixels on either side, or wholly outside `area`, are neither drawn nor
        // labelled.
        if (r.width() < kLeastBlock || r.height() < kLeastBlock || !r.intersects(area))
            continue;
        p.drawRect(r);
        shown.emplace_back(r, &block);
    }
    std::vector<QRectF> labels;
    for (const auto &[r, block] : shown) {
        // A label needs 18 pixels plus a 2-pixel top gap inside its block, and at most 600 labels
        // are placed.
        if (int(labels.size()) >= kMostLabels || r.height() < kLabelHeight + 2)
            continue;
        // The room is measured from where the label will start to the nearer of the block's right
        // edge and the view's right edge. Example: block −50..250 in a view 0..200 gives min(300,
        // 200) − 8 = 192 pixels.
        const qreal room
            = std::min(r.width(), area.right() - std::max(r.left(), area.left())) - 2 * kLabelPad;
        if (room < 40)
            continue;
        const QString text = fm.elidedText(block->name, Qt::ElideRight, room);
        // The name at the block's top left, kept within the view when the block starts above
        // or left of it.
        QRectF label(std::max(r.left(), area.left()) + kLabelPad, std::max(r.top(), area.top()) + 2,
                     fm.horizontalAdvance(text) + 2 * kLabelPad, kLabelHeight);
        if (label.bottom() > r.bottom())
            continue;
        // A label overlapping any earlier one is dropped; earlier (outer) blocks keep their names.
        bool free = true;
        for (const QRectF &other : labels)
            if (other.intersects(label)) {
                free = false;
                break;
            }
        if (!free)
            continue;
        labels.push_back(label);
        p.setPen(Qt::NoPen);
        // A nearly opaque backdrop keeps the name readable over cards and inner blocks.
        p.setBrush(withAlpha(pal.background, 0.85));
        p.drawRect(label);
        p.setPen(pal.deptText);
        p.drawText(label, Qt::AlignCenter, text);
    }
    p.restore();
}

} // namespace tavelo::render
