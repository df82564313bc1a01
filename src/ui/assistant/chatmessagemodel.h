#pragma once

#include "core/chat/chatrecords.h"

#include <QAbstractListModel>

#include <vector>

namespace tavelo {

// The messages of the open chat, oldest first, and while a run is in progress one more row
// for the "working" bubble.
class ChatMessageModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { MessageRole = Qt::UserRole + 1, IsUserRole, IsErrorRole, IsRunningRowRole };

    using QAbstractListModel::QAbstractListModel;

    // Appended messages become inserted rows; anything else resets the list.
    void setMessages(const std::vector<ChatMessage> &messages);
    void setRunning(bool running);
    bool isRunning() const { return m_running; }
    int messageCount() const { return int(m_messages.size()); }
    const ChatMessage &message(int row) const { return m_messages[size_t(row)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<ChatMessage> m_messages;
    bool m_running = false;
};

} // namespace tavelo
