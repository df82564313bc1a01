#pragma once

#include "chartdroptarget.h"
#include "core/views/orggraph.h"
#include "render/chartscene.h"
#include "render/departmentblocks.h"

#include <QString>

#include <vector>

namespace tavelo {

class OrgStore;

// The chart as the canvas holds it: the layout of the store's visible members, where each
// card is drawn now (glides and drags move cards for a while), a spatial index over the laid-out
// cards and connectors for painting and hit-testing, and what the last layout moved. It holds
// no object per card: everything is an array in the layout's node order.
class ChartModel
{
public:
    // A card the last layout moved, by node index: from where it was drawn to its new place.
    struct Move
    {
        int node;
        QPointF from;
        QPointF to;
    };

    explicit ChartModel(const OrgStore &store);

    // Lays the store's members out anew. With `trackMoves`, the cards that keep their member
    // but not their place are listed in moves(), unless more than `maxMoves` moved (then the
    // list is empty: the cards jump).
    void relayout(LayoutDirection direction, bool trackMoves, int maxMoves);
    const std::vector<Move> &moves() const { return m_moves; }

    const OrgGraph &graph() const { return m_graph; }
    render::ChartScene &scene() { return m_scene; }
    const render::ChartScene &scene() const { return m_scene; }
    LayoutDirection direction() const { return m_scene.direction; }
    int size() const { return m_scene.size(); }
    // Bumped by every layout.
    quint32 stamp() const { return m_stamp; }

    // The node showing member `id`, -1 when it has no card.
    int nodeOf(const QString &id) const;
    QString idOf(int node) const;
    QPointF layoutPos(int node) const { return m_graph.nodes[size_t(node)].position; }
    // The cards as the drop rules read them, in node order.
    const std::vector<ChartCardBox> &boxes() const { return m_boxes; }
    // The laid-out cards' rectangle (empty without cards).
    QRectF bounds() const { return m_bounds; }
    // The card on top at `point` (chart units), leaving out `skip`; -1 for none.
    int cardAt(QPointF point, int skip = -1) const;
    // Departments as blocks, for zoom levels where names on cards cannot be read.
    const std::vector<render::DepartmentBlock> &departmentBlocks();

private:
    const OrgStore &m_store;
    OrgGraph m_graph;
    // Scratch space of the layout, kept so a relayout allocates little.
    LayoutWorkspace m_workspace;
    render::ChartScene m_scene;
    std::vector<ChartCardBox> m_boxes;
    std::vector<Move> m_moves;
    QRectF m_bounds;
    quint32 m_stamp = 0;
    std::vector<render::DepartmentBlock> m_blocks;
    quint32 m_blocksStamp = 0;
    mutable std::vector<int> m_found;
};

} // namespace tavelo
