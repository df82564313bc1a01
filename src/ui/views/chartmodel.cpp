#include "chartmodel.h"
#include "core/document/orgstore.h"
#include "render/cardpainter.h"

#include <unordered_map>

namespace tavelo {

ChartModel::ChartModel(const OrgStore &store)
    : m_store(store)
{
}

void ChartModel::relayout(LayoutDirection direction, bool trackMoves, int maxMoves)
{
    // What was drawn before, to find the cards that move: the members (their records stay
    // alive with these handles whatever the layout does to its own) and their places.
    std::vector<OrgMember> before;
    std::vector<QPointF> shown;
    if (trackMoves && direction == m_scene.direction) {
        before.reserve(m_graph.nodes.size());
        for (const OrgGraphNode &node : m_graph.nodes)
            before.push_back(*node.data.member);
        shown = m_scene.position;
    }
    relayoutOrgGraph(m_graph, m_workspace, m_store.members(), m_store.index(),
                     m_store.collapsedNodeIds(), direction, &render::cardHeights(),
                     compactLayoutFromString(m_store.compactLayout()));
    collectDottedLines(m_graph, m_store.index());
    ++m_stamp;
    m_scene.build(m_graph, direction);
    const size_t n = m_graph.nodes.size();
    m_boxes.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_boxes[i] = {m_graph.nodes[i].position, m_graph.nodes[i].data.member->isDepartment()};
    m_bounds = m_scene.bounds();

    m_moves.clear();
    if (before.empty())
        return;
    // Most nodes keep their order from one layout to the next: each is first looked for where
    // the previous match left off, and by id only when that fails.
    std::unordered_map<std::string_view, int> byId;
    size_t cursor = 0;
    for (size_t i = 0; i < n; ++i) {
        const OrgMember &member = *m_graph.nodes[i].data.member;
        int old = -1;
        if (cursor < before.size()
            && (before[cursor].sameRecord(member) || before[cursor].idView() == member.idView())) {
            old = int(cursor++);
        } else {
            if (byId.empty()) {
                byId.reserve(before.size());
                for (size_t k = 0; k < before.size(); ++k)
                    byId.emplace(before[k].idView(), int(k));
            }
            const auto it = byId.find(member.idView());
            if (it != byId.end()) {
                old = it->second;
                cursor = size_t(old) + 1;
            }
        }
        if (old < 0 || shown[size_t(old)] == m_graph.nodes[i].position)
            continue;
        if (int(m_moves.size()) >= maxMoves) {
            m_moves.clear();
            return;
        }
        m_moves.push_back({int(i), shown[size_t(old)], m_graph.nodes[i].position});
    }
}

int ChartModel::nodeOf(const QString &id) const
{
    if (id.isEmpty() || m_graph.nodes.empty())
        return -1;
    const std::string key = id.toStdString();
    // The store's index gives the member's place in its list, which is the list the layout was
    // made from unless the store changed since (during a drag the layout waits).
    const int pos = m_store.index().positionOf(key);
    if (pos >= 0 && size_t(pos) < m_graph.nodeOfMember.size()) {
        const int node = m_graph.nodeOfMember[size_t(pos)];
        if (node >= 0 && m_graph.nodes[size_t(node)].id() == key)
            return node;
        if (node < 0 && size_t(pos) < m_graph.records->size()
            && (*m_graph.records)[size_t(pos)].idView() == key)
            return -1;
    }
    for (size_t i = 0; i < m_graph.nodes.size(); ++i)
        if (m_graph.nodes[i].id() == key)
            return int(i);
    return -1;
}

QString ChartModel::idOf(int node) const
{
    if (node < 0 || size_t(node) >= m_graph.nodes.size())
        return QString();
    return m_graph.nodes[size_t(node)].data.member->id();
}

int ChartModel::cardAt(QPointF point, int skip) const
{
    const QRectF probe(point - QPointF(0.5, 0.5), QSizeF(1, 1));
    m_scene.index.query(probe, m_found);
    const int n = size();
    // Cards off their laid-out place are drawn on top: they count first.
    for (auto it = m_scene.looseNodes.rbegin(); it != m_scene.looseNodes.rend(); ++it)
        if (*it != skip && m_scene.cardRect(*it).contains(point))
            return *it;
    for (auto it = m_found.rbegin(); it != m_found.rend(); ++it) {
        const int e = *it;
        if (e < n && e != skip && !m_scene.loose[size_t(e)] && m_scene.cardRect(e).contains(point))
            return e;
    }
    return -1;
}

const std::vector<render::DepartmentBlock> &ChartModel::departmentBlocks()
{
    if (m_blocksStamp != m_stamp) {
        m_blocks = render::departmentBlocks(m_graph);
        m_blocksStamp = m_stamp;
    }
    return m_blocks;
}

} // namespace tavelo
