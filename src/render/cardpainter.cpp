/*
 * Paints organisation-chart cards for persons and departments with QPainter, and answers the
 * geometry questions about them: height, paint bounds, fold and add-button rectangles, connector
 * anchors and group-pill hit areas. Every size follows from a card's shape, the MemberIndex card
 * flags packed in one byte, so layout (through the cardHeights table indexed by shape) and
 * painting agree without measuring text. cardDataFromNode copies what a graph node shows into a
 * CardData, and cardShowsNode tells whether such a copy still matches its node. paintCard draws
 * the full card in layers (shadow, rings, body, text, pills, anchors, add button), while
 * paintCardSimplified draws only a framed rectangle with a bar, for far zoom levels.
 */
#include "cardpainter.h"
#include "icons.h"
#include "palette.h"
#include "rendertexts.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <boost/json.hpp>

#include <cmath>

namespace tavelo::render {

namespace {

// Person cards: 16 across, 12 down; departments: 16 across, 8 down.
constexpr qreal kPadX = 16;
// Vertical padding above and below the content; cardHeight adds it twice, so a person card with
// only a name is 2 × 12 + 32 = 56 high.
constexpr qreal kPersonPadY = 12;
constexpr qreal kDeptPadY = 8;
// Avatar diameter, and also the least header height of a person card, so a short text block still
// leaves room for the avatar.
constexpr qreal kAvatar = 32;
constexpr qreal kAvatarGap = 12;
constexpr qreal kNameLine = 22;
constexpr qreal kTitleLine = 18;
constexpr qreal kDeptRow = 24;
constexpr qreal kHeadLine = 18;
constexpr qreal kPillHeight = 18;
constexpr qreal kPillPadX = 6;
constexpr qreal kPillGap = 4;
// A pill is never wider than this; drawPill elides text that does not fit.
constexpr qreal kPillMaxWidth = 84;
constexpr qreal kStatusGap = 4;
constexpr qreal kRowGap = 8;
// Size of the fold chevron; paintPerson and paintDepartment keep this plus 4 free at the right of
// the first row when the card has children.
constexpr qreal kFold = 16;
// Skills shown as pills before the rest fold into a "+N" pill; group tags show two.
constexpr int kShownSkills = 3;
constexpr int kShownGroups = 2;

// Colours used whatever the palette: the head star, the skill-match and pool-target rings, the
// drop-target fill for light and dark palettes, and the placeholder border.
const QColor kAmber(0xf9, 0x9c, 0x00);
const QColor kSkillRing(0x54, 0xa2, 0xff);
const QColor kPoolRing(0x05, 0xdf, 0x72);
const QColor kDropFillLight(0xf1, 0xfd, 0xf3);
const QColor kDropFillDark(0x12, 0x2d, 0x19);
const QColor kPlaceholderBorder(0x90, 0xc5, 0xff);

// Sizes are set in pixels, the same units as the fixed card geometry, so text heights stay matched
// to the row heights above.
QFont pixelFont(int px, QFont::Weight weight = QFont::Normal)
{
    QFont f;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

// Cached: created once, the painter only switches between them.
const QFont &nameFont()
{
    static const QFont f = pixelFont(14, QFont::DemiBold);
    return f;
}
const QFont &titleFont()
{
    static const QFont f = pixelFont(12);
    return f;
}
const QFont &smallFont()
{
    static const QFont f = pixelFont(11);
    return f;
}
const QFont &countFont()
{
    // The system fonts used here draw digits of equal width already.
    static const QFont f = pixelFont(11);
    return f;
}
const QFont &pillFont()
{
    static const QFont f = pixelFont(10, QFont::Medium);
    return f;
}

// True only when the field exists, holds a JSON array and that array has at least one element; a
// string value or an empty list gives false.
bool hasListEntries(const OrgMember &member, std::string_view key)
{
    const auto v = member.value(key);
    return v && v->is_array() && !v->get_array().empty();
}

// Only the statuses that change a card's look; statusOf maps everything else to None.
enum class Status { None, Planned, Leave };

// Departments always give None. Of the stored values only "planned" and "leave_of_absence" change
// anything; "active", "leave" and an absent field all give None.
Status statusOf(const OrgMember &member)
{
    if (!member.isPerson())
        return Status::None;
    const std::string_view s = member.textView(field::status);
    if (s == "planned")
        return Status::Planned;
    if (s == "leave_of_absence")
        return Status::Leave;
    return Status::None;
}

// A card's rows follow from its shape (MemberIndex card flags): sizes and row positions are
// worked out from it alone, by the layout as by the painter.
using Shape = std::uint8_t;

bool isDepartmentShape(Shape s)
{
    return s & MemberIndex::IsDepartment;
}

qreal padY(Shape s)
{
    return isDepartmentShape(s) ? kDeptPadY : kPersonPadY;
}

// Height of the block above the skill and group rows.
qreal headerHeight(Shape s)
{
    // Departments: a 24-high name row plus an 18-high head line when heads exist, so 42 with
    // heads. Persons: name line, optional title line and status pill with its gap, never less than
    // the avatar; with all three 22 + 18 + 4 + 18 = 62, with the name alone max(32, 22) = 32.
    if (isDepartmentShape(s))
        return kDeptRow + (s & MemberIndex::HasHeadEntries ? kHeadLine : 0);
    qreal text = kNameLine;
    if (s & MemberIndex::HasTitle)
        text += kTitleLine;
    if (s & MemberIndex::IsPerson && s & MemberIndex::HasStatusPill)
        text += kStatusGap + kPillHeight;
    return std::max(kAvatar, text);
}

// Top of the skills row: padding, header, then an 8 gap; 12 + 32 + 8 = 52 for a person card with
// only a name.
qreal skillsRowTop(Shape s)
{
    return padY(s) + headerHeight(s) + kRowGap;
}

// Without skills the groups row takes the skills row's place; with them it sits one pill plus a
// gap, 26, lower.
qreal groupsRowTop(Shape s)
{
    qreal y = skillsRowTop(s);
    if (s & MemberIndex::HasSkillEntries)
        y += kPillHeight + kRowGap;
    return y;
}

// Text advance plus 6 padding on each side, capped at 84; a text 50 wide gives a 62-wide pill.
qreal pillWidth(const QFontMetricsF &fm, const QString &text)
{
    return std::min(kPillMaxWidth, fm.horizontalAdvance(text) + 2 * kPillPadX);
}

struct PillLook
{
    QColor fill, text, border;
};

// Lays out pills left to right from `x`, the "+N" pill after the first `shown` entries.
struct PillRow
{
    std::vector<std::pair<QRectF, QString>> pills; // the entries shown
    QRectF moreRect;                               // the "+N" pill, empty when none
    QString moreText;
};

// x starts at the left padding and each pill moves it on by its width plus a 4 gap. A pill that
// would pass the right padding is shrunk to the space left, and once that space is no more than
// both paddings (12) the loop stops, so fewer than `shown` pills may appear. The "+N" count is
// entries.size() minus `shown`, placed at the x reached; five skills with three shown give "+2".
PillRow layoutPills(const QStringList &entries, int shown, qreal top)
{
    PillRow row;
    const QFontMetricsF fm(pillFont());
    qreal x = kPadX;
    const qreal right = kCardWidth - kPadX;
    const int count = std::min<int>(shown, int(entries.size()));
    for (int i = 0; i < count; ++i) {
        qreal w = pillWidth(fm, entries[i]);
        if (x + w > right)
            w = std::max<qreal>(0, right - x);
        if (w <= 2 * kPillPadX)
            break;
        row.pills.emplace_back(QRectF(x, top, w, kPillHeight), entries[i]);
        x += w + kPillGap;
    }
    if (entries.size() > shown) {
        row.moreText = QStringLiteral("+%1").arg(entries.size() - shown);
        row.moreRect = QRectF(x, top, pillWidth(fm, row.moreText), kPillHeight);
    }
    return row;
}

void drawPill(QPainter &p, const QRectF &rect, const QString &text, const PillLook &look)
{
    // An invalid border colour (a default QColor) means no outline; the "+N" look and the grey
    // look use that.
    p.setPen(look.border.isValid() ? QPen(look.border, 1) : Qt::NoPen);
    p.setBrush(look.fill);
    // A corner radius of half the height makes both ends fully round: 9 for an 18-high pill.
    const qreal r = rect.height() / 2;
    // Inset by half a unit so a 1-wide outline is drawn on whole pixels and stays inside rect.
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    p.setPen(look.text);
    p.setFont(pillFont());
    const QFontMetricsF fm(pillFont());
    p.drawText(rect.adjusted(kPillPadX, 0, -kPillPadX + 1, 0), Qt::AlignCenter,
               fm.elidedText(text, Qt::ElideRight, rect.width() - 2 * kPillPadX + 1));
}

// hypot of m11 and m12 is the length of the transformed x unit, the zoom even under rotation. It
// is multiplied by the device pixel ratio, rounded up and clamped to 1..4: zoom 1.3 on a ratio-2
// screen gives ceil(2.6) = 3.
qreal iconRatio(const QPainter &p)
{
    // Icons are rasterised at the scale they end up on screen or in the image, in whole steps
    // so the cache stays small.
    const qreal scale = std::hypot(p.worldTransform().m11(), p.worldTransform().m12());
    // Without a device the ratio counts as 1.
    const qreal device = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    return std::clamp(std::ceil(scale * device), 1.0, 4.0);
}

void drawIcon(QPainter &p, const QString &name, const QColor &color, qreal size, QPointF topLeft,
              bool filled = false)
{
    // The cached pixmap has `size` times the ratio in pixels; drawing it into a size × size
    // rectangle scales it back, so the icon stays sharp at the current zoom.
    const QPixmap pm = icons::cachedPixmap(name, color, int(size), iconRatio(p), filled);
    p.drawPixmap(QRectF(topLeft, QSizeF(size, size)), pm, QRectF(QPointF(0, 0), pm.size()));
}

// The width is clamped at 0 because the arithmetic of callers can go below zero when the fold
// button and count take the room.
QString elided(const QFont &font, const QString &text, qreal width)
{
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max<qreal>(0, width));
}

// Mixes each channel linearly with `alpha` as the weight of `top`; the result is opaque, so alpha
// 0.05 keeps 95 % of `bottom`.
QColor blend(const QColor &top, qreal alpha, const QColor &bottom)
{
    return QColor::fromRgbF(top.redF() * alpha + bottom.redF() * (1 - alpha),
                            top.greenF() * alpha + bottom.greenF() * (1 - alpha),
                            top.blueF() * alpha + bottom.blueF() * (1 - alpha));
}

} // namespace

// Builds the first head's name, then the separator and title when that head has a title, then the
// number of further heads between two fixed texts when there is more than one; with three heads
// the number shown is 2. Returns an empty string when there is no head or the first head is null,
// and paintDepartment then draws no head line.
QString departmentHeadLine(const CardData &card)
{
    if (card.headCount <= 0 || card.firstHead.isNull())
        return QString();
    QString line = card.firstHead.name();
    const QString title = card.firstHead.title();
    if (!title.isEmpty())
        line += rendertexts::HeadTitleSeparator + title;
    if (card.headCount > 1)
        line += rendertexts::FurtherHeadsBefore + QString::number(card.headCount - 1)
                + rendertexts::FurtherHeadsAfter;
    return line;
}

namespace {

// The ring colour of the states that draw one; selection wins over the pool target, which
// wins over the skill match.
std::optional<QColor> ringColor(const CardData &card, const CardState &state,
                                const Palette &palette)
{
    // An accent colour wins over every other state; the skill-match ring applies to persons only.
    if (state.accent.isValid())
        return state.accent;
    if (state.selected)
        return palette.nodeSelected;
    if (state.poolTarget)
        return kPoolRing;
    if (state.skillMatch && card.member.isPerson())
        return kSkillRing;
    return std::nullopt;
}

qreal cardOpacity(const CardData &card, const CardState &state)
{
    // A person on leave of absence is drawn at 0.5 whether dimmed or not; dimming touches persons
    // only. The value is multiplied into the painter's current opacity.
    if (statusOf(card.member) == Status::Leave)
        return 0.5; // also when dimmed
    if (state.dimmed && card.member.isPerson())
        return 0.3;
    return 1.0;
}

void drawAddButton(QPainter &p, const CardData &card, const CardState &state,
                   const Palette &palette)
{
    // A fully transparent button is skipped; otherwise its opacity multiplies the card's.
    if (state.addButtonOpacity <= 0)
        return;
    const QRectF r = addButtonRect(card, state.direction);
    p.save();
    p.setOpacity(p.opacity() * state.addButtonOpacity);
    p.setPen(Qt::NoPen);
    // A soft shadow under the circle.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 12));
        p.drawEllipse(r.translated(0, 1).adjusted(-i, -i, i, i));
    }
    p.setBrush(palette.primary);
    p.drawEllipse(r);
    // The 14-wide icon is centred by placing its corner 7 up and left of the button's centre.
    drawIcon(p, QStringLiteral("plus"), palette.primaryForeground, 14, r.center() - QPointF(7, 7));
    p.restore();
}

void drawAnchors(QPainter &p, const CardData &card, const CardState &state, const Palette &palette,
                 const QColor &border)
{
    Q_UNUSED(palette);
    p.setPen(Qt::NoPen);
    p.setBrush(border);
    // Dots of radius 4 at the incoming and outgoing anchors, the points the anchor functions below
    // compute for the same card and direction.
    for (const QPointF &c :
         {incomingAnchor(card, state.direction), outgoingAnchor(card, state.direction)})
        p.drawEllipse(c, 4, 4);
}

void drawFold(QPainter &p, const CardData &card, const CardState &state, const Palette &palette,
              const QColor &color)
{
    // Only cards with children get a chevron, matching foldButtonRect, which is empty otherwise.
    if (!card.hasChildren)
        return;
    const QRectF r = foldButtonRect(card);
    if (state.foldHovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(card.isDepartment() ? withAlpha(palette.dept, 0.15) : palette.muted);
        p.drawRoundedRect(r.adjusted(-2, -2, 2, 2), 4, 4);
    }
    drawIcon(p, card.isCollapsed ? QStringLiteral("chevron-right") : QStringLiteral("chevron-down"),
             color, kFold, r.topLeft());
}

void drawTagRows(QPainter &p, const CardData &card, const CardState &state, const Palette &palette,
                 bool greys)
{
    // The "+N" pills use this muted look without outline; on greyed cards every pill that is not
    // active uses it too.
    const PillLook more{palette.muted, palette.mutedForeground, QColor()};
    if (card.member.hasSkillEntries()) {
        const PillRow row
            = layoutPills(card.member.skills(), kShownSkills, skillsRowTop(cardShape(card)));
        for (const auto &[rect, text] : row.pills) {
            // A pill is active only when its text equals the filter exactly; an empty filter marks
            // none active.
            const bool active = !state.skillFilter.isEmpty() && text == state.skillFilter;
            PillLook look = active
                                ? PillLook{palette.skillActive, Qt::white, palette.skillActive}
                                : PillLook{palette.skillBg, palette.skillText, palette.skillBorder};
            if (greys && !active)
                look = more;
            drawPill(p, rect, text, look);
        }
        if (!row.moreRect.isEmpty())
            drawPill(p, row.moreRect, row.moreText, more);
    }
    // Laid out with the same call as groupPillRects, so the hit areas given out for group pills
    // match the pills drawn here.
    if (hasListEntries(card.member, field::teamTags)) {
        const PillRow row
            = layoutPills(card.member.teamTags(), kShownGroups, groupsRowTop(cardShape(card)));
        for (const auto &[rect, text] : row.pills) {
            const bool active = !state.teamTagFilter.isEmpty() && text == state.teamTagFilter;
            PillLook look = active
                                ? PillLook{palette.groupActive, Qt::white, palette.groupActive}
                                : PillLook{palette.groupBg, palette.groupText, palette.groupBorder};
            if (greys && !active)
                look = more;
            drawPill(p, rect, text, look);
        }
        if (!row.moreRect.isEmpty())
            drawPill(p, row.moreRect, row.moreText, more);
    }
}

void paintPerson(QPainter &p, const CardData &card, const CardState &state, const Palette &pal,
                 bool greys)
{
    // greys is set for a person on leave of absence: name and star switch to the muted colour.
    const QColor fg = greys ? pal.mutedForeground : pal.foreground;
    const qreal top = kPersonPadY;
    // Leading icon: a muted circle with a person, a star on it for heads.
    p.setPen(Qt::NoPen);
    p.setBrush(pal.muted);
    p.drawEllipse(QRectF(kPadX, top, kAvatar, kAvatar));
    drawIcon(p, QStringLiteral("user"), pal.mutedForeground, 16, QPointF(kPadX + 8, top + 8));
    // The filled star sits on the avatar's top-right edge, marking a department head.
    if (card.isHead)
        drawIcon(p, QStringLiteral("star"), greys ? pal.mutedForeground : kAmber, 12,
                 QPointF(kPadX + kAvatar - 9, top - 3), true);

    const qreal textX = kPadX + kAvatar + kAvatarGap;
    // Room for the chevron is kept only on the name row, where foldButtonRect centres it; the
    // title line uses the full width.
    const qreal foldSpace = card.hasChildren ? kFold + 4 : 0;
    const qreal textW = kCardWidth - kPadX - textX;
    qreal y = top;
    p.setFont(nameFont());
    p.setPen(fg);
    p.drawText(QRectF(textX, y, textW - foldSpace, kNameLine), Qt::AlignLeft | Qt::AlignVCenter,
               elided(nameFont(), card.member.name(), textW - foldSpace));
    drawFold(p, card, state, pal, pal.mutedForeground);
    y += kNameLine;
    const QString title = card.member.title();
    if (!title.isEmpty()) {
        p.setFont(titleFont());
        p.setPen(pal.mutedForeground);
        p.drawText(QRectF(textX, y, textW, kTitleLine), Qt::AlignLeft | Qt::AlignVCenter,
                   elided(titleFont(), title, textW));
        y += kTitleLine;
    }
    const Status status = statusOf(card.member);
    // A planned person gets a pill tinted with the primary colour; leave of absence gets a muted
    // pill without outline.
    if (status != Status::None) {
        y += kStatusGap;
        const QString text
            = status == Status::Planned ? rendertexts::StatusPlanned : rendertexts::StatusLeave;
        const QRectF r(textX, y, pillWidth(QFontMetricsF(pillFont()), text), kPillHeight);
        if (status == Status::Planned)
            drawPill(p, r, text,
                     {withAlpha(pal.primary, 0.10), pal.primary, withAlpha(pal.primary, 0.20)});
        else
            drawPill(p, r, text, {pal.muted, pal.mutedForeground, QColor()});
    }
}

void paintDepartment(QPainter &p, const CardData &card, const CardState &state, const Palette &pal,
                     bool greys)
{
    const QColor accent = greys ? pal.mutedForeground : pal.dept;
    const qreal top = kDeptPadY;
    drawIcon(p, QStringLiteral("building-2"), accent, 16, QPointF(kPadX, top + 4));
    // The right edge moves left by each item placed: 20 for the chevron, then the count's width
    // plus 6; the name gets what is left.
    qreal right = kCardWidth - kPadX;
    if (card.hasChildren) {
        drawFold(p, card, state, pal, withAlpha(accent, 0.8));
        right -= kFold + 4;
    }
    if (card.memberCount) {
        const QString count = QString::number(*card.memberCount) + rendertexts::CountSuffix;
        const qreal w = QFontMetricsF(countFont()).horizontalAdvance(count) + 1;
        p.setFont(countFont());
        p.setPen(withAlpha(accent, 0.6));
        p.drawText(QRectF(right - w, top, w, kDeptRow), Qt::AlignRight | Qt::AlignVCenter, count);
        right -= w + 6;
    }
    // The name starts after the 16-wide building icon and an 8 gap.
    const qreal textX = kPadX + 16 + 8;
    p.setFont(nameFont());
    p.setPen(greys ? pal.mutedForeground : pal.deptText);
    p.drawText(QRectF(textX, top, right - textX, kDeptRow), Qt::AlignLeft | Qt::AlignVCenter,
               elided(nameFont(), card.member.name(), right - textX));
    const QString heads = departmentHeadLine(card);
    // The head line sits under the name row at top + 24 and runs the full width from textX, not
    // shortened by the chevron or count.
    if (!heads.isEmpty()) {
        p.setFont(smallFont());
        p.setPen(withAlpha(accent, 0.7));
        const qreal w = kCardWidth - kPadX - textX;
        p.drawText(QRectF(textX, top + kDeptRow, w, kHeadLine), Qt::AlignLeft | Qt::AlignVCenter,
                   elided(smallFont(), heads, w));
    }
}

} // namespace

CardData cardDataFromNode(const OrgGraph &graph, const OrgGraphNode &node)
{
    // Copies the member record and node flags; the first head and the head count are set only when
    // the graph gives at least one head, and stay at their defaults otherwise.
    CardData card;
    card.member = *node.data.member;
    card.memberCount = node.data.memberCount;
    card.hasChildren = node.data.hasChildren;
    card.isCollapsed = node.data.isCollapsed;
    card.isHead = node.data.isHead;
    if (const auto heads = graph.headMembers(node); heads && !heads->empty()) {
        card.firstHead = *heads->front();
        card.headCount = int(heads->size());
    }
    return card;
}

bool cardShowsNode(const CardData &card, const OrgGraph &graph, const OrgGraphNode &node)
{
    // True only when each value cardDataFromNode would copy still matches, records compared with
    // sameRecord, so a CardData built earlier can be checked against the node it came from.
    if (!card.member.sameRecord(*node.data.member) || card.memberCount != node.data.memberCount
        || card.hasChildren != node.data.hasChildren || card.isCollapsed != node.data.isCollapsed
        || card.isHead != node.data.isHead)
        return false;
    const auto heads = graph.headMembers(node);
    // A node without heads matches only a card that has no head count and a null first head.
    if (!heads || heads->empty())
        return card.headCount == 0 && card.firstHead.isNull();
    return card.headCount == int(heads->size()) && card.firstHead.sameRecord(*heads->front());
}

std::uint8_t cardShape(const CardData &card)
{
    // The stored head-entry flag is replaced by one taken from headCount, so the head line row is
    // reserved only when the graph resolved at least one head.
    std::uint8_t shape = MemberIndex::cardFlagsOf(card.member) & ~MemberIndex::HasHeadEntries;
    if (card.headCount > 0)
        shape |= MemberIndex::HasHeadEntries;
    return shape;
}

qreal cardHeight(std::uint8_t shape)
{
    // Padding on both sides plus the header, then 26 for each pill row; a person with a title and
    // skills is 24 + max(32, 40) + 26 = 90.
    qreal h = 2 * padY(shape) + headerHeight(shape);
    if (shape & MemberIndex::HasSkillEntries)
        h += kRowGap + kPillHeight;
    if (shape & MemberIndex::HasTeamTagEntries)
        h += kRowGap + kPillHeight;
    return h;
}

qreal cardHeight(const CardData &card)
{
    return cardHeight(cardShape(card));
}

const CardHeightTable &cardHeights()
{
    // Filled once, on first use, for every index of the table, each one read as a shape byte, so
    // layout can look up a height without building a CardData; heights are stored as float.
    static const CardHeightTable table = [] {
        CardHeightTable t{};
        for (size_t shape = 0; shape < t.size(); ++shape)
            t[shape] = float(cardHeight(std::uint8_t(shape)));
        return t;
    }();
    return table;
}

QRectF cardRect(const CardData &card)
{
    return QRectF(0, 0, kCardWidth, cardHeight(card));
}

QRectF cardPaintBounds(const CardData &card, LayoutDirection direction)
{
    const QRectF r = cardRect(card);
    // Rings, the 105 % pool-target size and the shadow stay within 8 units of the card.
    const qreal grow = std::max<qreal>(8, r.height() * 0.025 + 4);
    // United with the add button grown enough to cover its shadow, which reaches 3 beyond the
    // button and 1 lower.
    return r.adjusted(-grow, -grow, grow, grow)
        .united(addButtonRect(card, direction).adjusted(-4, -4, 4, 5));
}

QRectF foldButtonRect(const CardData &card)
{
    if (!card.hasChildren)
        return QRectF();
    // The chevron is centred vertically in the first row: a person gives 12 + (22 − 16) / 2 = 15,
    // a department 8 + (24 − 16) / 2 = 12.
    const qreal rowTop = padY(cardShape(card));
    const qreal rowH = card.isDepartment() ? kDeptRow : kNameLine;
    return QRectF(kCardWidth - kPadX - kFold, rowTop + (rowH - kFold) / 2, kFold, kFold);
}

QRectF addButtonRect(const CardData &card, LayoutDirection direction)
{
    const qreal h = cardHeight(card);
    // Its right (bottom) side 16 beyond the card, straddling the middle of that edge.
    const QPointF centre = direction == LayoutDirection::TB
                               ? QPointF(kCardWidth / 2, h + 16 - kAddButtonSize / 2)
                               : QPointF(kCardWidth + 16 - kAddButtonSize / 2, h / 2);
    return QRectF(centre - QPointF(kAddButtonSize / 2, kAddButtonSize / 2),
                  QSizeF(kAddButtonSize, kAddButtonSize));
}

std::vector<PillHit> groupPillRects(const CardData &card)
{
    std::vector<PillHit> hits;
    if (!hasListEntries(card.member, field::teamTags))
        return hits;
    // Only the pills shown are returned, not the "+N" pill; a card without group tags gives an
    // empty vector.
    const PillRow row
        = layoutPills(card.member.teamTags(), kShownGroups, groupsRowTop(cardShape(card)));
    for (const auto &[rect, text] : row.pills)
        hits.push_back({rect, text});
    return hits;
}

QPointF incomingAnchor(const CardData &card, LayoutDirection direction)
{
    return incomingAnchor(cardHeight(card), direction);
}

QPointF outgoingAnchor(const CardData &card, LayoutDirection direction)
{
    return outgoingAnchor(cardHeight(card), direction);
}

QPointF incomingAnchor(qreal h, LayoutDirection direction)
{
    // Top to bottom: enter at the top centre, leave at the bottom centre; the other direction uses
    // the middles of the left and right edges. Only the height varies, as every card has the same
    // width.
    return direction == LayoutDirection::TB ? QPointF(kCardWidth / 2, 0) : QPointF(0, h / 2);
}

QPointF outgoingAnchor(qreal h, LayoutDirection direction)
{
    return direction == LayoutDirection::TB ? QPointF(kCardWidth / 2, h)
                                            : QPointF(kCardWidth, h / 2);
}

void paintCard(QPainter &p, const CardData &card, const CardState &state, const Palette &pal)
{
    // save and restore keep opacity, render hints and the pool-target scaling from reaching the
    // next card.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setOpacity(p.opacity() * cardOpacity(card, state));
    const QRectF rect = cardRect(card);
    // A pool target is scaled 5 % about its centre, so it grows evenly on all sides;
    // cardPaintBounds leaves room for this.
    if (state.poolTarget) {
        const QPointF c = rect.center();
        p.translate(c);
        p.scale(1.05, 1.05);
        p.translate(-c);
    }
    const bool dept = card.isDepartment();
    const Status status = statusOf(card.member);
    const bool greys = status == Status::Leave;

    QColor fill = dept ? pal.deptBg : pal.card;
    QColor border = dept ? pal.deptBorder : pal.border;
    Qt::PenStyle borderStyle = Qt::SolidLine;
    // Planned persons: faint primary tint, half-transparent primary border, dashed.
    if (status == Status::Planned) {
        fill = blend(pal.primary, 0.05, pal.card);
        border = withAlpha(pal.primary, 0.5);
        borderStyle = Qt::DashLine;
    }
    // An accent tints the fill more on dark palettes (18 % against 10 %) and forces a solid
    // border.
    if (state.accent.isValid()) {
        fill = blend(state.accent, pal.isDark ? 0.18 : 0.10, fill);
        borderStyle = Qt::SolidLine;
    }
    const auto ring = ringColor(card, state, pal);
    // A ring recolours the border only when it is solid, so a planned card that is selected keeps
    // its dashed border with the ring drawn around it.
    if (ring && borderStyle == Qt::SolidLine)
        border = *ring;
    // Applied last, so the drop-target look overrides fill and border from every other state.
    if (state.dropTarget) {
        fill = pal.isDark ? kDropFillDark : kDropFillLight;
        border = pal.nodeDrop;
    }

    // Light shadow.
    p.setPen(Qt::NoPen);
    // The shadow is drawn first so the body covers it; shifted 1 down and 1 taller, it shows only
    // along the lower edge.
    p.setBrush(QColor(0, 0, 0, pal.isDark ? 60 : 14));
    p.drawRoundedRect(rect.translated(0, 1).adjusted(-0.5, 0, 0.5, 1), kCardRadius, kCardRadius);

    if (ring) {
        p.setPen(QPen(*ring, 2));
        p.setBrush(Qt::NoBrush);
        // The ring lies 1.5 outside the card, and its radius grows by the same amount so the
        // corners stay concentric.
        p.drawRoundedRect(rect.adjusted(-1.5, -1.5, 1.5, 1.5), kCardRadius + 1.5,
                          kCardRadius + 1.5);
    }
    if (state.dropTarget) {
        p.setPen(QPen(pal.nodeDrop, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect.adjusted(-2, -2, 2, 2), kCardRadius + 2, kCardRadius + 2);
    }
    QPen borderPen(border, 1, borderStyle);
    if (borderStyle == Qt::DashLine)
        borderPen.setDashPattern({4, 3});
    p.setPen(borderPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);

    // Body, then tag rows, anchors and add button in that order, so the add button is drawn over
    // everything else on the card.
    if (dept)
        paintDepartment(p, card, state, pal, greys);
    else
        paintPerson(p, card, state, pal, greys);
    drawTagRows(p, card, state, pal, greys);
    drawAnchors(p, card, state, pal, dept ? pal.deptHandle : pal.handle);
    drawAddButton(p, card, state, pal);
    p.restore();
}

void paintCardSimplified(QPainter &p, const CardData &card, const CardState &state,
                         const Palette &pal)
{
    const bool dept = card.isDepartment();
    const QRectF rect = cardRect(card);
    const qreal opacity = cardOpacity(card, state);
    // The painter is saved and restored only when the opacity must change; the pen and brush set
    // below are left as they are.
    if (opacity < 1) {
        p.save();
        p.setOpacity(p.opacity() * opacity);
    }
    QColor fill = dept ? pal.deptBg : pal.card;
    QColor border = dept ? pal.deptBorder : pal.border;
    // Planned persons keep their border colour here but are drawn without dashes.
    if (statusOf(card.member) == Status::Planned)
        border = withAlpha(pal.primary, 0.5);
    if (const auto ring = ringColor(card, state, pal))
        border = *ring;
    if (state.accent.isValid())
        fill = blend(state.accent, pal.isDark ? 0.18 : 0.10, fill);
    if (state.dropTarget) {
        fill = pal.isDark ? kDropFillDark : kDropFillLight;
        border = pal.nodeDrop;
    }
    // Any border that differs from the default (planned, ring or drop target) is drawn 4 wide
    // instead of 2, so these states stay visible when zoomed far out.
    const bool heavy = border != (dept ? pal.deptBorder : pal.border);
    p.setPen(QPen(border, heavy ? 4 : 2));
    p.setBrush(fill);
    p.drawRect(rect);
    // A bar where the name stands, so the chart keeps its texture when zoomed far out.
    p.setPen(Qt::NoPen);
    p.setBrush(dept ? withAlpha(pal.deptText, 0.5) : withAlpha(pal.foreground, 0.35));
    // The bar starts where the name text starts in the full card: 16 + 16 + 8 = 40 for
    // departments, 16 + 32 + 12 = 60 for persons.
    p.drawRect(QRectF(dept ? 40 : 60, dept ? 14 : 18, 110, 10));
    if (opacity < 1)
        p.restore();
}

QRectF placeholderRect(bool isDepartment)
{
    // Fixed heights of 56 and 72, not derived from cardHeight.
    return QRectF(0, 0, kCardWidth, isDepartment ? 56 : 72);
}

void paintPlaceholder(QPainter &p, bool isDepartment)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(withAlpha(kPlaceholderBorder, 0.7), 2, Qt::DashLine);
    pen.setDashPattern({3, 2});
    p.setPen(pen);
    p.setBrush(withAlpha(kPlaceholderBorder, 0.12));
    // Inset by 1 so the 2-wide dashed outline stays within the placeholder rectangle.
    p.drawRoundedRect(placeholderRect(isDepartment).adjusted(1, 1, -1, -1), kCardRadius,
                      kCardRadius);
    p.restore();
}

bool matchesSkillFilter(const OrgMember &member, const QString &skillFilter)
{
    // Persons only; a skill must equal the filter exactly, and an empty filter never matches.
    return member.isPerson() && !skillFilter.isEmpty() && member.skills().contains(skillFilter);
}

bool dimmedByFilters(const OrgMember &member, const QString &skillFilter,
                     const QString &teamTagFilter)
{
    // Departments are never dimmed. A person is dimmed when it fails any non-empty filter, so with
    // both filters set it must match both to stay undimmed.
    if (!member.isPerson())
        return false;
    if (!skillFilter.isEmpty() && !member.skills().contains(skillFilter))
        return true;
    return !teamTagFilter.isEmpty() && !member.teamTags().contains(teamTagFilter);
}

} // namespace tavelo::render
