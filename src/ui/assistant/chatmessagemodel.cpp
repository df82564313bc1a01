/*
 * Holds the open chat's messages plus an optional trailing row for a run in progress, and tells
 * views as little as needed: appended messages become inserted rows, and any other change is a
 * reset.
 */
#include "chatmessagemodel.h"

#include <algorithm>

namespace tavelo {

void ChatMessageModel::setMessages(const std::vector<ChatMessage> &messages)
{
    const size_t old = m_messages.size();
    // Appended means the new list is longer and begins with every message held now. An empty model
    // qualifies, so a first load is an insert.
    const bool appended = messages.size() > old
                          && std::equal(m_messages.begin(), m_messages.end(), messages.begin());
    // An identical list emits nothing.
    if (messages.size() == old && messages == m_messages)
        return;
    if (!appended) {
        beginResetModel();
        m_messages = messages;
        endResetModel();
        return;
    }
    // For example, with 3 held and 5 given, rows 3 and 4 are inserted. A running row sits at row
    // old, so the new rows go before it and push it down.
    beginInsertRows({}, int(old), int(messages.size()) - 1);
    m_messages.insert(m_messages.end(), messages.begin() + qsizetype(old), messages.end());
    endInsertRows();
}

void ChatMessageModel::setRunning(bool running)
{
    if (running == m_running)
        return;
    // The running row is always the row just past the last message.
    const int row = int(m_messages.size());
    if (running) {
        beginInsertRows({}, row, row);
        m_running = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        m_running = false;
        endRemoveRows();
    }
}

int ChatMessageModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_messages.size()) + (m_running ? 1 : 0);
}

QVariant ChatMessageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Rows at or past the message count are the running row, which answers only IsRunningRowRole.
    const bool runningRow = index.row() >= int(m_messages.size());
    if (role == IsRunningRowRole)
        return runningRow;
    if (runningRow)
        return {};
    const ChatMessage &m = m_messages[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case MessageRole:
        return m.content;
    case IsUserRole:
        return m.isUser();
    case IsErrorRole:
        return m.isErrorReply();
    default:
        return {};
    }
}

} // namespace tavelo
