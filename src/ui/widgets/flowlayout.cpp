/*
 * A wrapping layout. place() walks the visible items left to right, starts a new line when the
 * next item would pass the right edge, and returns the height used. heightForWidth calls it as a
 * dry run; setGeometry calls it with apply set so each item receives its rectangle. The final item
 * in the list is treated as an entry that keeps its minimum width and stretches to the end of its
 * line.
 */
#include "flowlayout.h"

#include <QWidget>

namespace tavelo {

FlowLayout::FlowLayout(QWidget *parent, int spacing)
    : QLayout(parent)
    , m_gap(spacing)
{
}

FlowLayout::~FlowLayout()
{
    // The layout owns its items and deletes each one; the widgets inside them are left alone.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

void FlowLayout::insertWidget(int index, QWidget *widget)
{
    addChildWidget(widget);
    // The index is clamped, so an out-of-range insert lands at the start or the end; invalidate
    // makes the layout run again.
    m_items.insert(qBound(0, index, int(m_items.size())), new QWidgetItem(widget));
    invalidate();
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // The minimum is the largest single item, since wrapping can put every item on a line of its
    // own.
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        // Hidden widgets take no room and do not start a line.
        if (item->widget() && item->widget()->isHidden())
            continue;
        // The last item (the text entry) wraps only when less than its minimum fits.
        const bool last = item == m_items.last();
        QSize hint = item->sizeHint();
        if (last)
            hint.setWidth(item->minimumSize().width());
        // The x > area.x() test keeps an item wider than the line on the current line, instead of
        // leaving an empty line. Example: with area 0..199, x at 150 and a hint of 60, 150 + 60 >
        // 200, so the item wraps.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + m_gap;
            lineHeight = 0;
        }
        // The last item takes the rest of its line.
        QSize size = hint;
        if (last)
            size.setWidth(qMax(hint.width(), area.right() + 1 - x));
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + m_gap;
        lineHeight = qMax(lineHeight, size.height());
    }
    const QMargins m = contentsMargins();
    // The height is measured from the rect's top; the top margin is already in y and the bottom
    // margin is added here.
    return y + lineHeight - rect.y() + m.bottom();
}

} // namespace tavelo
