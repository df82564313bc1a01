#pragma once

#include <QPointF>

#include <span>

namespace tavelo {

// A laid-out card as the drop rules see it: its top-left corner and its kind.
struct ChartCardBox
{
    QPointF topLeft;
    bool isDepartment = false;
};

// The card a dragged card would move under. The reference point is the centre of a 220 x 72
// card at the dragged card's top-left corner, whatever the dragged member's type; a candidate
// (every card not flagged in `excluded`) is hit when that point lies within the card grown by
// 30 on every side, a department counted 56 high and anything else 72. Of the hit cards the one
// whose centre is nearest wins, the earlier one on a tie. -1 when nothing is hit.
int findMoveTarget(std::span<const ChartCardBox> cards, std::span<const char> excluded,
                   QPointF draggedTopLeft);

// The card whose point (x + 110, y + 36) is nearest to `point`, however far away; -1 only
// when there are no cards. Pool members dropped on the chart go under it.
int findNearestCard(std::span<const ChartCardBox> cards, QPointF point);

} // namespace tavelo
