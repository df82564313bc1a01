#pragma once

#include "core/views/orggraph.h"

#include <QPointF>
#include <QRectF>

#include <span>
#include <vector>

namespace tavelo::render {

// A uniform grid over rectangles in chart units: each cell lists the entries whose rectangle
// touches it. Built in one pass once per layout; a query costs the cells it covers.
class SpatialGrid
{
public:
    // Indexes `rects` (entry i is rects[i]); empty rectangles are left out.
    void build(std::span<const QRectF> rects, qreal cellSize);
    // Every entry whose cell touches `area`, each once, in ascending order (every entry, empty
    // ones too, when `area` holds them all).
    void query(const QRectF &area, std::vector<int> &out) const;
    bool isEmpty() const { return m_entries.empty(); }
    // The rectangle around every indexed entry.
    QRectF bounds() const { return m_bounds; }

private:
    QRectF m_bounds;
    qreal m_cell = 1;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<int> m_cellStart; // m_columns * m_rows + 1
    std::vector<int> m_entries;
    mutable std::vector<quint32> m_seen;
    mutable quint32 m_stamp = 0;
};

// A laid-out chart as drawn: per node of the graph where its card is now, its height, its
// parent and children, and a spatial index over the laid-out cards and connectors. The canvas
// and every export draw from it; glides and drags move cards away from their laid-out place
// for a while (they are then "loose": drawn from their own position, outside the index).
struct ChartScene
{
    const OrgGraph *graph = nullptr;
    LayoutDirection direction = LayoutDirection::LR;
    std::vector<QPointF> position;
    std::vector<float> height;
    std::vector<int> parent;     // node index, -1 for a top card
    std::vector<int> childStart; // children of node i: children[childStart[i] .. childStart[i+1])
    std::vector<int> children;
    // Index entries: i < n is card i, n + i the connectors from card i to its children.
    SpatialGrid index;
    std::vector<char> loose;
    std::vector<int> looseNodes;

    int size() const { return int(position.size()); }
    QRectF cardRect(int node) const
    {
        return QRectF(position[size_t(node)], QSizeF(kCardWidth, height[size_t(node)]));
    }
    QPointF incomingPoint(int node) const;
    QPointF outgoingPoint(int node) const;
    // The rectangle the connectors from `node` to its children span (empty without children).
    QRectF connectorRect(int node) const;
    // The rectangle of every card (empty without cards).
    QRectF bounds() const;

    // Takes the graph's positions, heights (`heights` per node; measured when empty) and tree,
    // and indexes them. The graph must outlive the scene's use.
    void build(const OrgGraph &graph, LayoutDirection direction);
    // Marks a card as drawn away from its laid-out place, or back in it.
    void setLoose(int node, bool isLoose);
    void clearLoose();
};

} // namespace tavelo::render
