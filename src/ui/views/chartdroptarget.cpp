/*
 * Chooses the card a dragged card or pool member is dropped under, from plain top-left corners and
 * kinds. The move target uses a hit box around each candidate and takes the nearest hit centre.
 * The nearest-card search has no range limit.
 */
#include "chartdroptarget.h"

#include <limits>

namespace tavelo {

namespace {
constexpr qreal kHalfWidth = 110;
constexpr qreal kHalfPersonHeight = 36;
constexpr qreal kReach = 30;
} // namespace

int findMoveTarget(std::span<const ChartCardBox> cards, std::span<const char> excluded,
                   QPointF draggedTopLeft)
{
    // The reference point is the centre of a person-sized card placed at the dragged corner.
    // Example: a corner at (0, 0) gives (110, 36).
    const QPointF ref = draggedTopLeft + QPointF(kHalfWidth, kHalfPersonHeight);
    int best = -1;
    qreal bestDistance = std::numeric_limits<qreal>::max();
    for (size_t i = 0; i < cards.size(); ++i) {
        if (i < excluded.size() && excluded[i])
            continue;
        const QPointF c = cards[i].topLeft;
        // A department is 56 high, anything else 72. Example: with the reference at (110, 36), a
        // person card at (200, 0) reaches left only to x = 170, so it is skipped.
        const qreal h = cards[i].isDepartment ? 56 : 72;
        if (ref.x() < c.x() - kReach || ref.x() > c.x() + 2 * kHalfWidth + kReach
            || ref.y() < c.y() - kReach || ref.y() > c.y() + h + kReach)
            continue;
        const QPointF d = ref - (c + QPointF(kHalfWidth, h / 2));
        // Squared distances are compared, which gives the same order as the real distances without
        // a square root.
        const qreal distance = d.x() * d.x() + d.y() * d.y();
        // The strict comparison keeps the earlier card when two distances are equal.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int(i);
        }
    }
    return best;
}

int findNearestCard(std::span<const ChartCardBox> cards, QPointF point)
{
    int best = -1;
    qreal bestDistance = std::numeric_limits<qreal>::max();
    for (size_t i = 0; i < cards.size(); ++i) {
        // Every card is measured to its person-height centre, whatever its kind; the empty span is
        // the only case that returns -1.
        const QPointF d = point - (cards[i].topLeft + QPointF(kHalfWidth, kHalfPersonHeight));
        const qreal distance = d.x() * d.x() + d.y() * d.y();
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int(i);
        }
    }
    return best;
}

} // namespace tavelo
