#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace tavelo {

// Texts that become part of a stored conversation. They stay as written whatever the
// interface language, because a chat is read back later, possibly in the other language.
namespace chattext {
inline constexpr char kNewChatTitle[] = "新しいチャット";
inline constexpr char kAttachmentOnly[] = "(ファイル添付)";
inline constexpr char kAttachmentMark[] = "📎";
inline constexpr char kStopped[] = "（停止しました）";
inline constexpr char kUnreadableReply[]
    = "Claude Code の応答を解析できませんでした。再試行してください。";
inline constexpr char kBinaryRefused[]
    = "バイナリファイルは添付できません。テキスト形式（CSV など）に変換してからお試しください。";
inline constexpr char kErrorPrefix[] = "エラー: ";
} // namespace chattext

struct ChatMessage
{
    QString role; // "user" or "assistant"
    QString content;
    QString timestamp;

    static ChatMessage user(const QString &content);
    static ChatMessage assistant(const QString &content);
    bool isUser() const { return role == QLatin1String("user"); }
    // Assistant texts that report a failure are drawn in red.
    bool isErrorReply() const;
    bool operator==(const ChatMessage &) const = default;
};

struct ChatThreadSummary
{
    QString id;
    QString title;
    std::optional<QString> orgFilePath;
    QString createdAt;
    QString updatedAt;
    int messageCount = 0;
    bool operator==(const ChatThreadSummary &) const = default;
};

struct ChatThread
{
    QString id;
    QString title;
    std::vector<ChatMessage> messages;
    std::optional<QString> claudeSessionId;
    std::optional<QString> orgFilePath;
    QString createdAt;
    QString updatedAt;

    // A new, empty chat for a document path (none: a document without a file), stamped now.
    static ChatThread create(const std::optional<QString> &orgFilePath);
    // Appends, restamps and names the chat after its first user message.
    void add(const ChatMessage &message);
    ChatThreadSummary summary() const;

    // The chat's file: the whole record, two-space indented.
    QByteArray toJson() const;
    // Nothing when the text is not a chat (empty, not JSON, no id or no message list).
    static std::optional<ChatThread> fromJson(const QByteArray &text);
    bool operator==(const ChatThread &) const = default;
};

namespace chats {

inline constexpr int kIndexLimit = 50;
inline constexpr int kTitleLength = 30;

// "<milliseconds in base 36><six random base-36 characters>".
QString newChatId(qint64 msecsSinceEpoch);
// The title a chat takes from its first user message.
QString titleFromMessage(const QString &content);

// "index.json": {"sessions": [...]}, two-space indented.
QByteArray indexToJson(const std::vector<ChatThreadSummary> &sessions);
// The sessions of an index text; nothing when the text is not an index at all. Entries that
// are not summaries are left out.
std::optional<std::vector<ChatThreadSummary>> indexFromJson(const QByteArray &text);

// How long ago a chat was last changed, as the history list shows it.
QString relativeTime(const QString &updatedAt, const QDateTime &now);

} // namespace chats

} // namespace tavelo
