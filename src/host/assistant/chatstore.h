#pragma once

#include "core/chat/chatrecords.h"
#include "core/result.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace tavelo {

// The assistant's conversations, kept per document in the chat folder: "index.json" lists the
// newest 50 chats, and each chat is "<id>.json" beside it. Every write replaces its file
// atomically, so a crash never leaves half a chat. An index that cannot be read or parsed is
// rebuilt from the chat files, which are never touched by that.
class ChatStore : public QObject
{
    Q_OBJECT

public:
    explicit ChatStore(QString folder, QObject *parent = nullptr);

    const QString &folder() const { return m_folder; }
    QString chatFilePath(const QString &id) const;
    QString indexFilePath() const;

    const std::optional<ChatThread> &currentSession() const { return m_current; }
    const std::vector<ChatThreadSummary> &sessionIndex() const { return m_index; }
    bool indexLoaded() const { return m_indexLoaded; }
    // The index entries of one document, newest first.
    std::vector<ChatThreadSummary> sessionsFor(const std::optional<QString> &orgFilePath) const;

    // Reads the index once. An index that is missing or damaged is rebuilt from the chat
    // files on a worker thread (there may be thousands of them, some large): indexLoaded()
    // and indexChanged() tell when it is there. Chats saved meanwhile are kept first.
    void init();
    // A chat file larger than this is not read: it neither opens nor enters a rebuilt index.
    static constexpr qint64 kMaxChatFileBytes = 64LL * 1024 * 1024;
    // A new chat for the document becomes the current one; it is stored by its first save.
    void createSession(const std::optional<QString> &orgFilePath);
    // Makes a stored chat the current one; false (and nothing changes) when it cannot be read.
    bool switchSession(const QString &id);
    void addMessage(const ChatMessage &message);
    void updateClaudeSessionId(const std::optional<QString> &id);
    // Writes the current chat (when it has messages) and then the index with it first.
    Result<Ok> save();
    // Empties the chat's file and drops it from the index.
    void deleteSession(const QString &id);
    // Forgets the current chat without touching the files.
    void clearCurrent();

Q_SIGNALS:
    // Another chat became current (or none).
    void currentChanged();
    // The current chat's messages, title or conversation id changed.
    void messagesChanged();
    void indexChanged();

private:
    std::optional<std::vector<ChatThreadSummary>> readIndex() const;
    static std::vector<ChatThreadSummary> rebuildIndex(const QString &folder);
    void finishRebuild(std::vector<ChatThreadSummary> rebuilt);
    Result<Ok> writeIndex(const std::vector<ChatThreadSummary> &sessions);
    bool isChatId(const QString &id) const;

    QString m_folder;
    std::optional<ChatThread> m_current;
    std::vector<ChatThreadSummary> m_index;
    bool m_indexLoaded = false;
    bool m_rebuilding = false;
};

} // namespace tavelo
