#pragma once

#include <QListView>
#include <QStyledItemDelegate>

namespace tavelo {

class PoolListView;

// Paints a pool row: a grip, the name and the title · department line; the edit and delete
// buttons only while the pointer is over the row.
class PoolRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 52;
    static constexpr int kRowGap = 6;
    static constexpr int kEditRowHeight = 156;

    explicit PoolRowDelegate(PoolListView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The buttons of a row whose cell is `cell` (in viewport coordinates).
    static QRect editButtonRect(const QRect &cell);
    static QRect deleteButtonRect(const QRect &cell);

private:
    PoolListView *m_view;
};

// The pool's list: one painted row per member, so thousands of rows cost no widgets. Rows are
// dragged out with the data type "pool-member-id" (move only); the edit and delete buttons of
// the hovered row are reported as requests.
class PoolListView : public QListView
{
    Q_OBJECT

public:
    explicit PoolListView(QWidget *parent = nullptr);

    // The row shown as an edit form (taller); empty for none.
    void setEditingId(const QString &id);
    const QString &editingId() const { return m_editingId; }
    int hoveredRow() const { return m_hoveredRow; }
    bool isDeleteHovered() const { return m_deleteHovered; }

    // The drag of a row, as a press-and-move would start it; returns when it ends.
    void dragRow(int row);

Q_SIGNALS:
    void editRequested(const QString &id);
    void deleteRequested(const QString &id);
    void dragStarted(const QString &id);
    void dragFinished(const QString &id, Qt::DropAction action);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHover(int row, bool onDelete);

    QString m_editingId;
    int m_hoveredRow = -1;
    bool m_deleteHovered = false;
};

} // namespace tavelo
