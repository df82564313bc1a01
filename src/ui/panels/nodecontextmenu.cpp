/*
 * Builds the right-click menu of one member from the store's current data and draws its items
 * itself. build finds the member by id; if it is gone the menu stays empty and m_valid stays
 * false, so showAtPoint refuses to open it. Each item goes through addItem, which stores its icon
 * name, hint and destructive flag as dynamic properties on the action, and paintEvent reads them
 * back to draw icon, label and right-aligned hint. Add, edit and delete only emit signals; moving
 * and returning to the pool call the store directly.
 */
#include "nodecontextmenu.h"

#include "core/document/orgstore.h"
#include "core/document/treeops.h"
#include "editingtexts.h"
#include "render/icons.h"
#include "render/palette.h"

#include <QPaintEvent>
#include <QPainter>

namespace tavelo {

namespace {

// Used both as the pixmap size and to centre the icon vertically in its row.
constexpr int kIconSize = 16;
// Dynamic property names under which addItem stores an item's drawing data for paintEvent.
const char *const kIconProperty = "tavelo-icon";
const char *const kHintProperty = "tavelo-hint";
const char *const kDestructiveProperty = "tavelo-destructive";

// Two top-level members count as siblings; a top-level member and one with a parent never do;
// otherwise the parent ids must match.
bool sameParent(const OrgMember &a, const OrgMember &b)
{
    if (a.hasParent() != b.hasParent())
        return false;
    return !a.hasParent() || a.parentIdView() == b.parentIdView();
}

} // namespace

NodeContextMenu::NodeContextMenu(OrgStore &store, const QString &memberId, const QPoint &windowPos,
                                 QWidget *window)
    : QMenu(window)
    , m_store(store)
    , m_memberId(memberId)
    , m_windowPos(windowPos)
    , m_window(window)
{
    setObjectName(QStringLiteral("NodeContextMenu"));
    // The menu deletes itself once closed, and build closes it after any item is chosen.
    setAttribute(Qt::WA_DeleteOnClose);
    const Palette &pal = Palette::current();
    // Only sizes come from the style sheet; the items are drawn by paintEvent.
    setStyleSheet(QStringLiteral("QMenu { background: %1; border: 1px solid %2; padding: 4px; }"
                                 "QMenu::item { padding: 7px 12px 7px 32px; font-size: 13px; }"
                                 "QMenu::separator { height: 9px; }")
                      .arg(pal.popover.name(QColor::HexArgb), pal.border.name(QColor::HexArgb)));
    // The widget font matches the style sheet's item size, since paintEvent draws labels with
    // font().
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    build();
}

QAction *NodeContextMenu::addItem(const char *objectName, const QString &icon, const QString &label,
                                  const QString &hint, bool destructive)
{
    // The tab gives the menu room for the hint at the right.
    QAction *action = addAction(hint.isEmpty() ? label : label + u'\t' + hint);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setProperty(kIconProperty, icon);
    action->setProperty(kHintProperty, hint);
    action->setProperty(kDestructiveProperty, destructive);
    return action;
}

void NodeContextMenu::build()
{
    const MemberList &members = m_store.members();
    // key holds the UTF-8 bytes that the view passed to positionOf refers to, so it stays alive
    // across the lookup.
    const QByteArray key = m_memberId.toUtf8();
    const int pos = m_store.index().positionOf(toView(key));
    // A member that no longer exists leaves the menu empty and invalid.
    if (pos < 0)
        return;
    m_valid = true;
    const OrgMember member = members[size_t(pos)];
    const std::optional<QString> parent = member.parentId();
    const double order = member.order();
    bool hasEarlier = false;
    bool hasLater = false;
    // Example: siblings with orders 1, 2 and 3; for the member at 2 both flags turn true, for the
    // one at 1 only hasLater. The member itself is skipped by sameRecord.
    for (const OrgMember &other : members) {
        if (other.sameRecord(member) || !sameParent(other, member))
            continue;
        hasEarlier = hasEarlier || other.order() < order;
        hasLater = hasLater || other.order() > order;
    }
    // Copies so the lambdas capture values rather than members.
    const QString id = m_memberId;
    const QPoint at = m_windowPos;

    connect(addItem("context-add-above", QStringLiteral("chevrons-up"), editingtext::addAbove),
            &QAction::triggered, this,
            [this, parent, order, at] { Q_EMIT addRequested(parent, order, at); });
    connect(addItem("context-add-below", QStringLiteral("chevrons-down"), editingtext::addBelow),
            &QAction::triggered, this,
            [this, parent, order, at] { Q_EMIT addRequested(parent, order + 1, at); });
    connect(addItem("context-add-child", QStringLiteral("plus"), editingtext::addChild),
            &QAction::triggered, this,
            [this, id, at] { Q_EMIT addRequested(id, std::nullopt, at); });
    addSeparator();
    connect(
        addItem("context-edit", QStringLiteral("pencil"), editingtext::edit, editingtext::editHint),
        &QAction::triggered, this, [this, id, at] { Q_EMIT editRequested(id, at); });
    // Move up and move down appear only when a sibling lies on that side.
    if (hasEarlier)
        connect(addItem("context-move-up", QStringLiteral("arrow-up"), editingtext::moveUp,
                        editingtext::moveUpHint),
                &QAction::triggered, this,
                [this, id] { m_store.reorderMember(id, treeops::Direction::Up); });
    if (hasLater)
        connect(addItem("context-move-down", QStringLiteral("arrow-down"), editingtext::moveDown,
                        editingtext::moveDownHint),
                &QAction::triggered, this,
                [this, id] { m_store.reorderMember(id, treeops::Direction::Down); });
    // Only persons can return to the pool.
    if (member.isPerson())
        connect(
            addItem("context-return-to-pool", QStringLiteral("undo-2"), editingtext::returnToPool),
            &QAction::triggered, this, [this, id] { m_store.returnToPool(id); });
    addSeparator();
    connect(addItem("context-delete", QStringLiteral("trash-2"), editingtext::remove,
                    editingtext::removeHint, true),
            &QAction::triggered, this, [this, id] { Q_EMIT deleteRequested(id); });
    // Choosing an item closes the menu, however it was chosen.
    connect(this, &QMenu::triggered, this, [this] { close(); });
}

bool NodeContextMenu::showAtPoint()
{
    if (!m_valid)
        return false;
    // The stored point is in window coordinates; popup needs global ones.
    popup(m_window->mapToGlobal(m_windowPos));
    return true;
}

void NodeContextMenu::paintEvent(QPaintEvent *event)
{
    const Palette &pal = Palette::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Background and border are painted here over the whole menu.
    p.fillRect(rect(), pal.popover);
    p.setPen(pal.border);
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    QFont hintFont = font();
    hintFont.setPixelSize(11);
    const qreal dpr = devicePixelRatioF();
    for (QAction *action : actions()) {
        const QRect r = actionGeometry(action);
        // Items outside the repainted area are skipped.
        if (!r.isValid() || !event->rect().intersects(r))
            continue;
        if (action->isSeparator()) {
            p.setPen(pal.border);
            const int y = r.center().y();
            // The line reaches 4 pixels past the item on each side, into the menu's 4-pixel
            // padding.
            p.drawLine(r.left() - 4, y, r.right() + 4, y);
            continue;
        }
        const bool destructive = action->property(kDestructiveProperty).toBool();
        const QColor textColor = destructive ? pal.destructive : pal.popoverForeground;
        // The active item, hovered or keyboard-selected, gets a rounded highlight; a destructive
        // one gets its colour at 10% opacity.
        if (action == activeAction()) {
            p.setPen(Qt::NoPen);
            p.setBrush(destructive ? withAlpha(pal.destructive, 0.1) : pal.accent);
            p.drawRoundedRect(QRectF(r), 4, 4);
        }
        const QString icon = action->property(kIconProperty).toString();
        const QColor iconColor = destructive ? pal.destructive : pal.mutedForeground;
        // The icon sits 8 pixels in and is centred vertically: a 30-pixel row puts it 7 pixels
        // below the top.
        p.drawPixmap(QPoint(r.left() + 8, r.top() + (r.height() - kIconSize) / 2),
                     icons::pixmap(icon, iconColor, kIconSize, dpr));
        // Only the text before the tab is the label; addItem appended the hint after it.
        const QString label = action->text().section(u'\t', 0, 0);
        p.setFont(font());
        p.setPen(textColor);
        // The label starts 32 pixels in, matching the item's 32-pixel left padding in the style
        // sheet.
        p.drawText(r.adjusted(32, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
        const QString hint = action->property(kHintProperty).toString();
        if (!hint.isEmpty()) {
            p.setFont(hintFont);
            p.setPen(pal.mutedForeground);
            p.drawText(r.adjusted(32, 0, -10, 0), Qt::AlignVCenter | Qt::AlignRight, hint);
        }
    }
}

} // namespace tavelo
