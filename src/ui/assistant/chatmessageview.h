#pragma once

#include "ui/widgets/panelstyle.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

#include <compare>
#include <memory>
#include <vector>

class QPropertyAnimation;
class QTextDocument;
class QTimer;

namespace tavelo {

class ChatMessageModel;

// Draws the chat bubbles: the user's on the right in the accent colour as plain text, the
// assistant's on the left as Markdown (red tones for failures), and the "working" bubble with
// its spinner. A bubble's text is laid out the first time it is drawn; until then its height
// is estimated from its length, so that opening a long conversation costs only the bubbles
// on screen.
class ChatMessageDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowGap = 4;
    static constexpr int kSideMargin = 10;
    static constexpr int kPadH = 12;
    static constexpr int kPadV = 8;
    // Replies longer than this are laid out in parts of about this many characters.
    static constexpr int kPartChars = 3000;

    explicit ChatMessageDelegate(QObject *parent = nullptr);
    ~ChatMessageDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // The row width every bubble is laid out for; changing it drops the layouts.
    void setWidth(int width);
    void setFont(const QFont &font);
    // Layouts follow the rows of the model.
    void reset(int rows);
    // Every row is laid out again when next drawn (the theme changed).
    void dropLayouts();
    void rowsInserted(int first, int count);
    void rowsRemoved(int first, int count);
    // Lays a row out now (the newest rows when a chat opens).
    void prepare(const QModelIndex &index) const;
    bool isPrepared(int row) const;

    // The bubble of a row inside its rectangle, and its text document (null for the working
    // bubble and for a reply laid out in parts); the text starts at textOrigin.
    struct Bubble
    {
        QRect rect;
        QTextDocument *document = nullptr;
        QPoint textOrigin;
    };
    Bubble bubble(const QModelIndex &index, const QRect &rowRect) const;

    // The laid-out part of a row at `y` below the text's start, and where it starts.
    QTextDocument *partAt(const QModelIndex &index, int y, int *top) const;
    // The whole text of a row as shown.
    QString plainText(const QModelIndex &index) const;

    // A place in a row's shown text: the part and the position inside it.
    struct TextPos
    {
        int part = 0;
        int offset = 0;
        auto operator<=>(const TextPos &) const = default;
    };
    // The place in a row's text nearest to `point` (relative to the text's start); above the
    // text is its start, below it its end.
    TextPos positionAt(const QModelIndex &index, QPointF point) const;
    // The shown text between two places of a row, in either order.
    QString textBetween(const QModelIndex &index, TextPos a, TextPos b) const;
    // The text selected with the mouse, drawn highlighted; one row at a time.
    void setSelection(const QPersistentModelIndex &row, TextPos anchor, TextPos cursor);
    void clearSelection() { setSelection({}, {}, {}); }
    bool hasSelection() const { return m_selectedRow.isValid() && m_anchor != m_cursor; }
    QPersistentModelIndex selectedRow() const { return m_selectedRow; }
    TextPos selectionAnchor() const { return m_anchor; }
    QString selectedText() const;

    void setSpinnerAngle(int degrees) { m_spinnerAngle = degrees; }

Q_SIGNALS:
    // A row's laid-out height differs from its estimate; the view lays the rows out again.
    void rowHeightChanged(const QModelIndex &index) const;

private:
    struct Layout;
    Layout &layoutFor(const QModelIndex &index) const;
    std::unique_ptr<QTextDocument> makeDocument(const QString &text, bool user) const;
    // Lays a part out; true when its height differed from the estimate.
    bool layOutPart(Layout &layout, size_t part) const;
    void cutRest(Layout &layout) const;
    int estimateHeight(QStringView text) const;
    int maxTextWidth() const;
    size_t partIndexAt(const Layout &layout, int y) const;

    mutable std::vector<std::unique_ptr<Layout>> m_layouts;
    QFont m_font;
    int m_width = 400;
    int m_spinnerAngle = 0;
    QPersistentModelIndex m_selectedRow;
    TextPos m_anchor;
    TextPos m_cursor;
};

// The scrolling list of bubbles. It keeps to the newest message as messages arrive, and opens
// a reply's link only when it is clicked and is an https address.
class ChatMessageView : public QListView
{
    Q_OBJECT

public:
    explicit ChatMessageView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    ChatMessageDelegate *messageDelegate() const { return m_delegate; }
    // Scrolls to the newest message, gliding there when `smooth`.
    void scrollToNewest(bool smooth = true);
    // Shows a new reply: whole when it fits, else from its start.
    void scrollToReplyStart(const QPersistentModelIndex &reply);
    // The height of the newest rows, up to `limit`.
    int contentHeight(int limit) const;
    // The link under a point of the viewport, if any.
    QString linkAt(const QPoint &viewportPos) const;
    // A message's text as it is shown (a reply without its Markdown marks); copied by Ctrl+C
    // for the message last clicked, or by the context menu for the one under the pointer.
    QString messageText(const QModelIndex &index) const;
    // Copies the text selected in the message, or the whole message when none is.
    void copyMessage(const QModelIndex &index);

Q_SIGNALS:
    // Rows were laid out again with their real heights.
    void rowsRelaidOut();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onRowHeightChanged();
    void keepAnchor();
    void updateSpinner();
    void extendSelection(const QPoint &viewportPos);

    ChatMessageDelegate *m_delegate;
    QPropertyAnimation *m_scroll;
    QTimer *m_spinner;
    QString m_pressedLink;
    bool m_pinned = true;
    bool m_relayoutQueued = false;
    bool m_selecting = false; // the left button is down on a message's text
    ThemeStamp m_themeStamp;
    QPersistentModelIndex m_anchor; // a new long reply whose start stays at the top
};

} // namespace tavelo
