/*
 * Declares the chat history list: a model of thread summaries with custom roles, a delegate that
 * paints fixed-height rows, and a view that reports by id which chat was chosen or should be
 * deleted.
 */
#pragma once

#include "core/chat/chatrecords.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <vector>

namespace tavelo {

class IconButton;

// The chats of one document, newest first.
class ChatHistoryModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // Custom roles start at Qt::UserRole + 1. IdRole gives the thread id, MetaRole the formatted
    // count-and-time line, and IsCurrentRole a bool.
    enum Role { IdRole = Qt::UserRole + 1, MetaRole, IsCurrentRole };

    using Clock = std::function<QDateTime()>;
    explicit ChatHistoryModel(QObject *parent = nullptr);

    void setSessions(std::vector<ChatThreadSummary> sessions);
    void setCurrentId(const std::optional<QString> &id);
    // Emits no change; shown rows pick up the new clock when they are next painted.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // No bounds check: row must be in [0, rowCount()).
    const ChatThreadSummary &session(int row) const { return m_sessions[size_t(row)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<ChatThreadSummary> m_sessions;
    std::optional<QString> m_currentId;
    Clock m_clock;
};

class ChatHistoryDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Height in pixels shared by every row.
    static constexpr int kRowHeight = 44;
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

// The history rows; choosing one opens that chat. The delete button appears on the row under
// the pointer and deletes it without opening it.
class ChatHistoryView : public QListView
{
    Q_OBJECT

public:
    explicit ChatHistoryView(QWidget *parent = nullptr);
    IconButton *deleteButton() const { return m_delete; }
    // The row whose delete button is shown, if any.
    QModelIndex hoveredIndex() const { return m_hovered; }
    void retranslate();

Q_SIGNALS:
    void chatChosen(const QString &id);
    void deleteRequested(const QString &id);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void reset() override;

private:
    void hover(const QModelIndex &index);

    // Parented to the viewport, which owns it.
    IconButton *m_delete;
    // Persistent, so it follows its row when rows are inserted and becomes invalid when the row
    // goes.
    QPersistentModelIndex m_hovered;
};

} // namespace tavelo
