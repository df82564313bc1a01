/*
 * Lists a document's chat threads and lets the user open or delete one. The model holds thread
 * summaries and answers roles for the id, a meta line and whether the row is the open chat. The
 * delegate paints each row at one fixed height. The view emits a chat's id when its row is
 * clicked, and floats a single delete button over the hovered row. The hovered row is kept in a
 * persistent index, and the button is hidden whenever that row can move or vanish: on scroll, row
 * removal, reset, or the pointer leaving.
 */
#include "chathistoryview.h"

#include "core/i18n/catalog.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/widgets/iconbutton.h"

#include <QMouseEvent>
#include <QPainter>

namespace tavelo {

// Rows cannot be selected and take no focus, scroll by pixels, and let the parent's background
// show, since neither the view nor its viewport fills itself. Mouse tracking makes move events
// arrive with no button held, which the hover button depends on.
void setUpChatList(QListView *view)
{
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFocusPolicy(Qt::NoFocus);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
    view->setMouseTracking(true);
    view->setAutoFillBackground(false);
    view->viewport()->setAutoFillBackground(false);
}

ChatHistoryModel::ChatHistoryModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

void ChatHistoryModel::setSessions(std::vector<ChatThreadSummary> sessions)
{
    // A full reset, so views drop every index they hold, including a persistent hovered one.
    beginResetModel();
    m_sessions = std::move(sessions);
    endResetModel();
}

void ChatHistoryModel::setCurrentId(const std::optional<QString> &id)
{
    // The same id, or both empty, does nothing. Otherwise every row is told its IsCurrentRole
    // changed, since the old and new current rows can be anywhere. With no sessions index(0) would
    // be invalid, so nothing is emitted.
    if (id == m_currentId)
        return;
    m_currentId = id;
    if (!m_sessions.empty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {IsCurrentRole});
}

int ChatHistoryModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root has rows.
    return parent.isValid() ? 0 : int(m_sessions.size());
}

QVariant ChatHistoryModel::data(const QModelIndex &index, int role) const
{
    // Out-of-range rows get an empty variant instead of reading past the vector.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ChatThreadSummary &s = m_sessions[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return s.title;
    case Qt::ToolTipRole:
        return s.title;
    case IdRole:
        return s.id;
    case MetaRole:
        // Fills the catalog's chat.historyMeta text with the message count and a time relative to
        // m_clock(), computed on each call, so a repaint refreshes it.
        return text("chat.historyMeta",
                    {{QStringLiteral("count"), QString::number(s.messageCount)},
                     {QStringLiteral("time"), chats::relativeTime(s.updatedAt, m_clock())}});
    case IsCurrentRole:
        // False while no chat is current.
        return m_currentId && *m_currentId == s.id;
    default:
        return {};
    }
}

QSize ChatHistoryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every row gets the same height, which is what setUniformItemSizes in the view relies on.
    return QSize(option.rect.width(), kRowHeight);
}

void ChatHistoryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    const Palette &pal = Palette::current();
    // Inset 4 px on each side and 2 px top and bottom, so the highlights of neighbouring rows do
    // not touch.
    const QRect row = option.rect.adjusted(4, 2, -4, -2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool current = index.data(ChatHistoryModel::IsCurrentRole).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;
    // The current row takes the accent fill and a hovered row the muted fill; when a row is both,
    // the accent wins.
    if (current || hovered) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(current ? pal.accent : pal.muted);
        painter->drawRoundedRect(row, 6, 6);
    }
    // Shared by all rows and rebuilt only when the colour needed differs from the cached one, so
    // painting alternating current and plain rows rebuilds it at each switch.
    static QPixmap bubble;
    static QColor bubbleColor;
    const QColor iconColor = current ? pal.accentForeground : pal.mutedForeground;
    if (bubble.isNull() || bubbleColor != iconColor) {
        bubbleColor = iconColor;
        bubble = icons::pixmap(QStringLiteral("message-square"), iconColor, 16,
                               painter->device()->devicePixelRatioF());
    }
    // The 16 px icon sits 8 px in from the row's left edge and is centred vertically (centre minus
    // 8).
    painter->drawPixmap(row.left() + 8, row.center().y() - 8, bubble);

    // The delete button covers the right end of the row the pointer is on.
    const QRect textRect = row.adjusted(32, 4, -36, -4);
    QFont titleFont = option.font;
    titleFont.setWeight(QFont::Medium);
    painter->setFont(titleFont);
    painter->setPen(current ? pal.accentForeground : pal.foreground);
    const QFontMetrics titleMetrics(titleFont);
    // Elided to the text rect, which starts 32 px in, past the icon, and ends 36 px short of the
    // right edge, where the delete button sits.
    const QString title = titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                  Qt::ElideRight, textRect.width());
    painter->drawText(
        QRect(textRect.left(), textRect.top(), textRect.width(), titleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, title);
    QFont metaFont = option.font;
    // The meta line uses 85% of the font size and is bottom-aligned: its top is bottom − height +
    // 1 because QRect::bottom() is inclusive.
    metaFont.setPointSizeF(metaFont.pointSizeF() * 0.85);
    painter->setFont(metaFont);
    painter->setPen(pal.mutedForeground);
    const QFontMetrics metaMetrics(metaFont);
    painter->drawText(QRect(textRect.left(), textRect.bottom() - metaMetrics.height() + 1,
                            textRect.width(), metaMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      metaMetrics.elidedText(index.data(ChatHistoryModel::MetaRole).toString(),
                                             Qt::ElideRight, textRect.width()));
    painter->restore();
}

// The delete button is a child of the viewport, so its geometry shares the coordinates that
// visualRect returns.
ChatHistoryView::ChatHistoryView(QWidget *parent)
    : QListView(parent)
    , m_delete(new IconButton(QStringLiteral("trash-2"), 26, viewport()))
{
    setObjectName(QStringLiteral("chat-history-list"));
    setItemDelegate(new ChatHistoryDelegate(this));
    setUniformItemSizes(true);
    setUpChatList(this);
    // Makes the viewport produce hover state, which the delegate reads as State_MouseOver.
    viewport()->setAttribute(Qt::WA_Hover);
    m_delete->setObjectName(QStringLiteral("chat-history-delete"));
    // Hidden until a row is hovered.
    m_delete->hide();
    retranslate();

    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        Q_EMIT chatChosen(index.data(ChatHistoryModel::IdRole).toString());
    });
    connect(m_delete, &IconButton::clicked, this, [this] {
        // The id is read before hover({}) clears m_hovered. The button is hidden before the signal
        // goes out, so a handler that removes the row finds no hover left.
        if (!m_hovered.isValid())
            return;
        const QString id = m_hovered.data(ChatHistoryModel::IdRole).toString();
        hover({});
        Q_EMIT deleteRequested(id);
    });
}

void ChatHistoryView::retranslate()
{
    m_delete->setTip(text("chat.delete"));
}

// For a valid index, places the button 8 px from the row's right edge and centres it vertically.
// For example, a sizeHint 26 px wide on a row whose right() is 299 puts it at x = 299 − 8 − 26 =
// 265. An invalid index hides the button.
void ChatHistoryView::hover(const QModelIndex &index)
{
    m_hovered = index;
    if (!index.isValid()) {
        m_delete->hide();
        return;
    }
    const QRect rect = visualRect(index);
    const QSize size = m_delete->sizeHint();
    m_delete->setGeometry(rect.right() - 8 - size.width(), rect.center().y() - size.height() / 2,
                          size.width(), size.height());
    m_delete->show();
    // Keeps the button above the viewport's other children.
    m_delete->raise();
}

void ChatHistoryView::mouseMoveEvent(QMouseEvent *event)
{
    // Every move retargets the button. indexAt is invalid below the last row, which hides it.
    hover(indexAt(event->position().toPoint()));
    QListView::mouseMoveEvent(event);
}

void ChatHistoryView::leaveEvent(QEvent *event)
{
    // Moving onto the delete button leaves the view's viewport but not the row.
    if (!m_delete->underMouse())
        hover({});
    QListView::leaveEvent(event);
}

void ChatHistoryView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // The rows have moved under the button, so it is hidden until the next mouse move places it
    // again.
    hover({});
}

void ChatHistoryView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // Cleared before the base class handles the removal, while the hovered index still points at
    // its row.
    hover({});
    QListView::rowsAboutToBeRemoved(parent, start, end);
}

void ChatHistoryView::reset()
{
    // Cleared first, because a reset invalidates every index.
    hover({});
    QListView::reset();
}

} // namespace tavelo
