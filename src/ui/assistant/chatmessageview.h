#pragma once

#include <QListView>
#include <QStyledItemDelegate>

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
    void rowsInserted(int first, int count);
    void rowsRemoved(int first, int count);
    // Lays a row out now (the newest rows when a chat opens).
    void prepare(const QModelIndex &index) const;
    bool isPrepared(int row) const;

    // The bubble of a row inside its rectangle, and its text document (null for the working
    // bubble); the text starts at textOrigin.
    struct Bubble
    {
        QRect rect;
        QTextDocument *document = nullptr;
        QPoint textOrigin;
    };
    Bubble bubble(const QModelIndex &index, const QRect &rowRect) const;

    void setSpinnerAngle(int degrees) { m_spinnerAngle = degrees; }

Q_SIGNALS:
    // A row's laid-out height differs from its estimate; the view lays the rows out again.
    void rowHeightChanged(const QModelIndex &index) const;

private:
    struct Layout;
    Layout &layoutFor(const QModelIndex &index) const;
    int estimateHeight(const QString &text) const;
    int maxTextWidth() const;

    mutable std::vector<std::unique_ptr<Layout>> m_layouts;
    QFont m_font;
    int m_width = 400;
    int m_spinnerAngle = 0;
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
    // The height of the newest rows, up to `limit`.
    int contentHeight(int limit) const;
    // The link under a point of the viewport, if any.
    QString linkAt(const QPoint &viewportPos) const;

Q_SIGNALS:
    // Rows were laid out again with their real heights.
    void rowsRelaidOut();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onRowHeightChanged();
    void updateSpinner();

    ChatMessageDelegate *m_delegate;
    QPropertyAnimation *m_scroll;
    QTimer *m_spinner;
    QString m_pressedLink;
    bool m_pinned = true;
    bool m_relayoutQueued = false;
};

} // namespace tavelo
