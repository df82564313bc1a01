/*
 * A list view whose custom delegate paints each pool member as a rounded card, and which turns
 * pointer positions into hover state, button clicks and drags. The view tracks the hovered row and
 * whether the pointer is on that row's delete button. The delegate reads both back through the
 * view to decide what to paint, and uses the view's editing id to make one row taller. Button
 * rectangles come from static delegate functions, so painting and the hit tests in the mouse
 * handlers share one geometry. Drags go through dragRow, which takes its data from the model's
 * mimeData and emits signals before and after a blocking QDrag::exec.
 */
#include "poollistview.h"
#include "poollistmodel.h"
#include "render/palette.h"
#include "ui/widgets/panelstyle.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavelo {

namespace {
// Side length, in pixels, of the square edit and delete buttons.
constexpr int kButton = 26;
}

PoolRowDelegate::PoolRowDelegate(PoolListView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

QRect PoolRowDelegate::deleteButtonRect(const QRect &cell)
{
    // Example: cell (0,0,200,58) shrinks to row (0,0,200,52), so right() is 199 and the centre y
    // is 25. The delete button is then (167,12,26,26), and the edit button, shifted 28 px left, is
    // (139,12,26,26).
    const QRect row = cell.adjusted(0, 0, 0, -kRowGap);
    return QRect(row.right() - 6 - kButton, row.center().y() - kButton / 2, kButton, kButton);
}

QRect PoolRowDelegate::editButtonRect(const QRect &cell)
{
    return deleteButtonRect(cell).translated(-kButton - 2, 0);
}

QSize PoolRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // Only the row whose id equals the editing id is tall. The emptiness check keeps a row with an
    // empty id from matching the "no edit" state.
    const bool editing = !m_view->editingId().isEmpty()
                         && index.data(PoolListModel::IdRole).toString() == m_view->editingId();
    // The height includes the gap below the card, which paint and deleteButtonRect cut off again.
    // Example: 52 + 6 = 58 for a normal row, 156 + 6 = 162 for the row being edited.
    return QSize(200, (editing ? kEditRowHeight : kRowHeight) + kRowGap);
}

void PoolRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    const Palette &pal = Palette::current();
    // The extra -1 on the right keeps the 1 px outline's right edge inside the cell.
    const QRect row = option.rect.adjusted(0, 0, -1, -kRowGap);
    const bool hovered = index.row() == m_view->hoveredRow();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);

    QPainterPath frame;
    // The half-pixel inset puts the 1 px antialiased stroke on pixel centres, so the border is not
    // smeared over two pixels.
    frame.addRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), Palette::radius,
                         Palette::radius);
    p->fillPath(frame, hovered ? pal.accent : pal.card);
    p->setPen(pal.border);
    p->drawPath(frame);

    // Icons are rendered for the paint device's pixel ratio; with no device the ratio falls back
    // to 1.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    const QRect grip(row.left() + 8, row.center().y() - 8, 16, 16);
    p->drawPixmap(grip,
                  cachedIcon(QStringLiteral("grip-vertical"),
                             pal.isDark ? pal.mutedForeground : QColor(0xc4, 0xc4, 0xc4), 16, dpr));

    const int textLeft = grip.right() + 8;
    // While the row is hovered, the text stops 4 px before the edit button so the buttons never
    // cover it. Otherwise it runs to 10 px from the card edge. qMax keeps at least 10 px for very
    // narrow cells.
    const int textRight = hovered ? editButtonRect(option.rect).left() - 4 : row.right() - 10;
    const int textWidth = qMax(10, textRight - textLeft);
    const QString name = index.data(PoolListModel::NameRole).toString();
    const QString detail = index.data(PoolListModel::DetailRole).toString();

    QFont nameFont = option.font;
    nameFont.setPixelSize(14);
    nameFont.setWeight(QFont::Medium);
    QFont detailFont = option.font;
    detailFont.setPixelSize(12);
    const QFontMetrics nfm(nameFont), dfm(detailFont);
    // Name and detail are stacked as one block centred vertically; without a detail line the name
    // alone is centred. Example: with a 17 px name line and a 15 px detail line, the block is 33
    // px and starts 16 px above the centre.
    const int block = nfm.height() + (detail.isEmpty() ? 0 : dfm.height() + 1);
    int y = row.center().y() - block / 2;
    p->setFont(nameFont);
    p->setPen(pal.foreground);
    p->drawText(QRect(textLeft, y, textWidth, nfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                nfm.elidedText(name, Qt::ElideRight, textWidth));
    if (!detail.isEmpty()) {
        y += nfm.height() + 1;
        p->setFont(detailFont);
        p->setPen(pal.mutedForeground);
        p->drawText(QRect(textLeft, y, textWidth, dfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    dfm.elidedText(detail, Qt::ElideRight, textWidth));
    }

    if (hovered) {
        const QRect edit = editButtonRect(option.rect);
        const QRect del = deleteButtonRect(option.rect);
        const bool delHot = m_view->isDeleteHovered();
        // Only the delete button gets a highlighted background. The edit button is marked only by
        // the cursor change in mouseMoveEvent.
        if (delHot) {
            QPainterPath hot;
            hot.addRoundedRect(QRectF(del), 6, 6);
            p->fillPath(hot, withAlpha(pal.destructive, 0.12));
        }
        // A 5 px inset on each side fits the 16 px icon centred in the 26 px button.
        p->drawPixmap(edit.adjusted(5, 5, -5, -5),
                      cachedIcon(QStringLiteral("pencil"), pal.mutedForeground, 16, dpr));
        p->drawPixmap(del.adjusted(5, 5, -5, -5),
                      cachedIcon(QStringLiteral("trash-2"),
                                 delHot ? pal.destructive : pal.mutedForeground, 16, dpr));
    }
    // Restores the painter's pen, font and hints, so the next row's paint starts from the original
    // state.
    p->restore();
}

PoolListView::PoolListView(QWidget *parent)
    : QListView(parent)
{
    // The delegate is parented to the view, so it lives exactly as long as the view.
    setItemDelegate(new PoolRowDelegate(this));
    // Mouse tracking makes mouseMoveEvent fire without a pressed button, which the hover highlight
    // depends on.
    setMouseTracking(true);
    // A pressed row must count as selected for the view to start its drag; selection is
    // never drawn.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::MoveAction);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The open hand over rows signals that they can be dragged; mouseMoveEvent switches to an
    // arrow over the buttons.
    viewport()->setCursor(Qt::OpenHandCursor);
    viewport()->setAutoFillBackground(false);
    // The translucent attribute together with the transparent style sheet lets the parent's
    // background show between the cards.
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

void PoolListView::setEditingId(const QString &id)
{
    if (id == m_editingId)
        return;
    m_editingId = id;
    // Only the edited row is taller; without one every row has the same height, which keeps
    // the layout of a long pool cheap.
    setUniformItemSizes(id.isEmpty());
    // Relaying out asks the delegate for sizes again, so the edited row's new height takes effect.
    doItemsLayout();
    viewport()->update();
}

void PoolListView::setHover(int row, bool onDelete)
{
    // Repaints only when the hover state actually changes, since every mouse move calls this.
    if (row == m_hoveredRow && onDelete == m_deleteHovered)
        return;
    m_hoveredRow = row;
    m_deleteHovered = onDelete;
    viewport()->update();
}

void PoolListView::mouseMoveEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        const QRect cell = visualRect(index);
        const QPoint pos = event->position().toPoint();
        // Delete hover is tracked separately because paint highlights only that button.
        setHover(index.row(), PoolRowDelegate::deleteButtonRect(cell).contains(pos));
        const bool onButton = PoolRowDelegate::deleteButtonRect(cell).contains(pos)
                              || PoolRowDelegate::editButtonRect(cell).contains(pos);
        viewport()->setCursor(onButton ? Qt::ArrowCursor : Qt::OpenHandCursor);
    } else {
        setHover(-1, false);
    }
    // The base handler still runs, so QAbstractItemView's press-and-move drag detection keeps
    // working.
    QListView::mouseMoveEvent(event);
}

void PoolListView::leaveEvent(QEvent *event)
{
    setHover(-1, false);
    QListView::leaveEvent(event);
}

void PoolListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Clicks on either button are consumed here and return before the base release handling runs.
    if (index.isValid() && event->button() == Qt::LeftButton) {
        const QRect cell = visualRect(index);
        const QString id = index.data(PoolListModel::IdRole).toString();
        const QPoint pos = event->position().toPoint();
        if (PoolRowDelegate::deleteButtonRect(cell).contains(pos)) {
            Q_EMIT deleteRequested(id);
            event->accept();
            return;
        }
        if (PoolRowDelegate::editButtonRect(cell).contains(pos)) {
            Q_EMIT editRequested(id);
            event->accept();
            return;
        }
    }
    // Everything else, including other mouse buttons and clicks outside the buttons, gets the base
    // handling.
    QListView::mouseReleaseEvent(event);
}

void PoolListView::startDrag(Qt::DropActions)
{
    // currentIndex is the pressed row under single selection. The row under the cursor is the
    // fallback when there is no current row.
    const QModelIndex index
        = currentIndex().isValid() ? currentIndex() : indexAt(mapFromGlobal(QCursor::pos()));
    if (index.isValid())
        dragRow(index.row());
}

void PoolListView::dragRow(int row)
{
    // With no model or an out-of-range row, nothing happens and no signal is sent.
    const QModelIndex index = model() ? model()->index(row, 0) : QModelIndex();
    if (!index.isValid())
        return;
    const QString id = index.data(PoolListModel::IdRole).toString();
    auto *drag = new QDrag(this);
    // The drag takes the mime data, which holds only the member id encoded by the model.
    drag->setMimeData(model()->mimeData({index}));
    // The drag image shows the card alone, without the gap below it.
    const QRect cell = visualRect(index).adjusted(0, 0, 0, -PoolRowDelegate::kRowGap);
    if (cell.isValid()) {
        // The pixmap is sized in device pixels with a matching ratio, so the image stays sharp on
        // high-density screens.
        QPixmap image(cell.size() * devicePixelRatioF());
        image.setDevicePixelRatio(devicePixelRatioF());
        image.fill(Qt::transparent);
        viewport()->render(&image, QPoint(), QRegion(cell));
        drag->setPixmap(image);
        // The hot spot is the pointer's offset from the card's corner, so the card stays where it
        // was grabbed while it moves.
        drag->setHotSpot(mapFromGlobal(QCursor::pos()) - cell.topLeft());
    }
    Q_EMIT dragStarted(id);
    // The row is not removed here: the chart places the member, and the pool list follows.
    const Qt::DropAction action = drag->exec(Qt::MoveAction);
    Q_EMIT dragFinished(id, action);
}

} // namespace tavelo
