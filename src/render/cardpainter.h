#pragma once

#include "core/document/orgmember.h"
#include "core/views/orggraph.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace tavelo {

struct Palette;

namespace render {

// What one member card shows, taken from a laid-out graph node. It holds the member's shared
// record (not a pointer into a list), so a card stays valid after the store moves on.
struct CardData
{
    OrgMember member;
    OrgMember firstHead; // departments: the first of headMembers, if any
    int headCount = 0;   // number of headMembers
    std::optional<int> memberCount;
    bool hasChildren = false;
    bool isCollapsed = false;
    bool isHead = false;

    bool isDepartment() const { return member.isDepartment(); }
};

CardData cardDataFromNode(const OrgGraph &graph, const OrgGraphNode &node);
// Whether `card` already shows what cardDataFromNode would give for `node` (checked without
// making the card data).
bool cardShowsNode(const CardData &card, const OrgGraph &graph, const OrgGraphNode &node);

// The view state a card is drawn in.
struct CardState
{
    bool selected = false;
    bool skillMatch = false; // a person whose skills hold the skill filter
    bool poolTarget = false; // would receive the pool member being dragged
    bool dropTarget = false; // would receive the card being dragged
    bool dimmed = false;     // a person failing an active filter
    bool foldHovered = false;
    qreal addButtonOpacity = 0; // 0 hidden, 1 shown (hover fades it in; selected shows it)
    LayoutDirection direction = LayoutDirection::LR;
    // A mark colour (the version comparison's statuses): the fill takes a tint of it and the
    // card a 2-unit ring in it. Invalid for none.
    QColor accent;
    QString skillFilter;
    QString teamTagFilter;
};

inline constexpr qreal kCardRadius = 8;
inline constexpr qreal kAddButtonSize = 28;

// The height a card is drawn with: it follows the rows the card shows, which its shape (the
// MemberIndex card flags of its record, HasHeadEntries meaning it shows a head line) tells.
// The chart lays cards out at these heights (cardHeights()), so the layout and the drawing agree.
std::uint8_t cardShape(const CardData &card);
qreal cardHeight(std::uint8_t shape);
qreal cardHeight(const CardData &card);
// cardHeight for every shape, for the layout.
const CardHeightTable &cardHeights();
// The card's rectangle in its own coordinates: (0, 0, 220, cardHeight).
QRectF cardRect(const CardData &card);
// What a card draws outside its rectangle (rings, the enlarged pool-target state, shadow and
// the add-child button), in card coordinates.
QRectF cardPaintBounds(const CardData &card, LayoutDirection direction);

// Places a pointer can hit, in card coordinates.
QRectF foldButtonRect(const CardData &card); // empty when the card has no children
QRectF addButtonRect(const CardData &card, LayoutDirection direction);
// The group pills drawn on the card (the "+N" pill excluded), with their group names.
struct PillHit
{
    QRectF rect;
    QString text;
};
std::vector<PillHit> groupPillRects(const CardData &card);

// Connection points, in card coordinates: incoming on the leading side, outgoing on the
// trailing side.
QPointF incomingAnchor(const CardData &card, LayoutDirection direction);
QPointF outgoingAnchor(const CardData &card, LayoutDirection direction);
// The same for a card whose height (cardHeight) is known already.
QPointF incomingAnchor(qreal cardHeight, LayoutDirection direction);
QPointF outgoingAnchor(qreal cardHeight, LayoutDirection direction);

// Draws the whole card with its top-left corner at the painter's origin.
void paintCard(QPainter &painter, const CardData &card, const CardState &state,
               const Palette &palette);
// The same card reduced to its shape and colours, for zoom levels where text cannot be read.
void paintCardSimplified(QPainter &painter, const CardData &card, const CardState &state,
                         const Palette &palette);
// The drag placeholder for a member of the given kind, at the painter's origin.
void paintPlaceholder(QPainter &painter, bool isDepartment);
QRectF placeholderRect(bool isDepartment);

// A department's head line: the first head's name, " / " and that head's title if it has one,
// then " 他", the number of further heads and "名" when there are more; empty without heads.
QString departmentHeadLine(const CardData &card);

// Whether a person is dimmed, matches the skill filter: the card states filters give.
bool matchesSkillFilter(const OrgMember &member, const QString &skillFilter);
bool dimmedByFilters(const OrgMember &member, const QString &skillFilter,
                     const QString &teamTagFilter);

} // namespace render
} // namespace tavelo
