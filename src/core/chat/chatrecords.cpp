/*
 * Builds, serialises and reads back chat threads and the index of thread summaries, as
 * pretty-printed JSON through boost::json. ChatThread::create stamps a new thread with a
 * time-based id. add appends messages and renames a thread still carrying the default title after
 * its first user message. summary condenses a thread for the index. The readers are lenient: only
 * a non-empty string id, plus a messages array for a thread or a sessions array for the index, is
 * required. Other fields fall back to empty or default values, and malformed entries are skipped
 * instead of failing the whole file.
 */
#include "chatrecords.h"

#include "core/document/ids.h"
#include "core/document/orgformat.h"
#include "core/document/orgmember.h"
#include "core/i18n/catalog.h"
#include "core/json/jsonwriter.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <QRandomGenerator>

#include <algorithm>
#include <climits>

namespace tavelo {

namespace {

QString now()
{
    return nowTimestamp();
}

// An absent value is written as JSON null, so the key is always present and reads back as nullopt.
boost::json::value optionalText(const std::optional<QString> &text)
{
    if (!text)
        return nullptr;
    return boost::json::value(text->toStdString());
}

// A missing key, or a value of another type, gives the fallback instead of an error.
QString textField(const boost::json::object &object, std::string_view key,
                  const QString &fallback = {})
{
    const auto *value = object.if_contains(key);
    return value && value->is_string() ? toQString(value->get_string()) : fallback;
}

std::optional<QString> optionalTextField(const boost::json::object &object, std::string_view key)
{
    const auto *value = object.if_contains(key);
    if (value && value->is_string())
        return toQString(value->get_string());
    return std::nullopt;
}

// The parsed value is kept in holder because the returned pointer points into it; the pointer is
// valid only while holder lives. Text that is not JSON, or not a JSON object, gives null.
const boost::json::object *parseObject(const QByteArray &text,
                                       std::optional<boost::json::value> &holder)
{
    auto parsed = parseJsonText(std::string_view(text.constData(), size_t(text.size())));
    if (!parsed)
        return nullptr;
    holder = std::move(parsed).value();
    return holder->if_object();
}

std::optional<ChatThreadSummary> summaryFromJson(const boost::json::value &value)
{
    const auto *object = value.if_object();
    if (!object)
        return std::nullopt;
    const auto *id = object->if_contains("id");
    if (!id || !id->is_string() || id->get_string().empty())
        return std::nullopt;
    ChatThreadSummary summary;
    summary.id = toQString(id->get_string());
    summary.title = textField(*object, "title");
    summary.orgFilePath = optionalTextField(*object, "orgFilePath");
    summary.createdAt = textField(*object, "createdAt");
    summary.updatedAt = textField(*object, "updatedAt");
    // A count from a file is held to what a count can be: 0 to INT_MAX, whole.
    if (const auto *count = object->if_contains("messageCount")) {
        if (count->is_int64())
            summary.messageCount = int(std::clamp<std::int64_t>(count->get_int64(), 0, INT_MAX));
        else if (count->is_uint64())
            summary.messageCount = int(std::min<std::uint64_t>(INT_MAX, count->get_uint64()));
        else if (count->is_double())
            summary.messageCount = int(std::clamp(count->get_double(), 0.0, double(INT_MAX)));
    }
    return summary;
}

} // namespace

ChatMessage ChatMessage::user(const QString &content)
{
    return {QStringLiteral("user"), content, now()};
}

ChatMessage ChatMessage::assistant(const QString &content)
{
    return {QStringLiteral("assistant"), content, now()};
}

bool ChatMessage::isErrorReply() const
{
    // Only non-user messages can count as error replies, and only when the content starts with one
    // of two fixed prefixes.
    return !isUser()
           && (content.startsWith(QStringView(u"エラー:"))
               || content.startsWith(QLatin1String("Claude Code")));
}

ChatThread ChatThread::create(const std::optional<QString> &orgFilePath)
{
    ChatThread thread;
    // The time is taken once from the shared timestamp text, so the id, createdAt and updatedAt
    // agree. If that text does not parse, the clock is read directly instead.
    const QDateTime stamp = QDateTime::fromString(now(), Qt::ISODateWithMs);
    thread.id = chats::newChatId(stamp.isValid() ? stamp.toMSecsSinceEpoch()
                                                 : QDateTime::currentMSecsSinceEpoch());
    thread.title = QString::fromUtf8(chattext::kNewChatTitle);
    thread.orgFilePath = orgFilePath;
    thread.createdAt = thread.updatedAt
        = formatTimestamp(stamp.isValid() ? stamp : QDateTime::currentDateTimeUtc());
    return thread;
}

void ChatThread::add(const ChatMessage &message)
{
    messages.push_back(message);
    updatedAt = now();
    // The title changes only while it is still the default, so the first user message names the
    // thread and later ones leave the name alone.
    if (message.isUser() && title == QString::fromUtf8(chattext::kNewChatTitle))
        title = chats::titleFromMessage(message.content);
}

ChatThreadSummary ChatThread::summary() const
{
    // The message count is narrowed to int for the summary.
    return {id, title, orgFilePath, createdAt, updatedAt, int(messages.size())};
}

QByteArray ChatThread::toJson() const
{
    boost::json::array list;
    list.reserve(messages.size());
    for (const auto &message : messages) {
        boost::json::object entry;
        entry["role"] = message.role.toStdString();
        entry["content"] = message.content.toStdString();
        entry["timestamp"] = message.timestamp.toStdString();
        list.push_back(std::move(entry));
    }
    boost::json::object object;
    object["id"] = id.toStdString();
    object["title"] = title.toStdString();
    object["messages"] = std::move(list);
    // Either optional missing is written as null, not left out.
    object["claudeSessionId"] = optionalText(claudeSessionId);
    object["orgFilePath"] = optionalText(orgFilePath);
    object["createdAt"] = createdAt.toStdString();
    object["updatedAt"] = updatedAt.toStdString();
    return QByteArray::fromStdString(json::pretty(object));
}

std::optional<ChatThread> ChatThread::fromJson(const QByteArray &text)
{
    std::optional<boost::json::value> holder;
    const auto *object = parseObject(text, holder);
    if (!object)
        return std::nullopt;
    const auto *id = object->if_contains("id");
    const auto *list = object->if_contains("messages");
    if (!id || !id->is_string() || id->get_string().empty() || !list || !list->is_array())
        return std::nullopt;
    ChatThread thread;
    thread.id = toQString(id->get_string());
    // A missing title falls back to the default, so a loaded thread without one is still renamed
    // by its next user message.
    thread.title = textField(*object, "title", QString::fromUtf8(chattext::kNewChatTitle));
    for (const auto &entry : list->get_array()) {
        const auto *message = entry.if_object();
        if (!message)
            continue;
        // Entries that are not objects, or whose role is neither user nor assistant, are dropped.
        // Missing content or timestamp become empty strings.
        ChatMessage m{textField(*message, "role"), textField(*message, "content"),
                      textField(*message, "timestamp")};
        if (m.role != QLatin1String("user") && m.role != QLatin1String("assistant"))
            continue;
        thread.messages.push_back(std::move(m));
    }
    thread.claudeSessionId = optionalTextField(*object, "claudeSessionId");
    thread.orgFilePath = optionalTextField(*object, "orgFilePath");
    thread.createdAt = textField(*object, "createdAt");
    thread.updatedAt = textField(*object, "updatedAt");
    return thread;
}

namespace chats {

QString newChatId(qint64 msecsSinceEpoch)
{
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // The time in base 36, with negative times held at 0, followed by six random base-36
    // characters. For example 36 ms gives "10" and then six random characters.
    QString id = QString::number(std::max<qint64>(0, msecsSinceEpoch), 36);
    for (int i = 0; i < 6; ++i)
        id.append(QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]));
    return id;
}

QString titleFromMessage(const QString &content)
{
    QString title = content;
    // CRLF is replaced first so each such line end becomes one space, not two.
    title.replace(QLatin1String("\r\n"), QLatin1String(" "));
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    title.replace(QLatin1Char('\r'), QLatin1Char(' '));
    title = title.trimmed();
    // kTitleLength counts UTF-16 units; a title of at most that length is kept whole without
    // "...".
    if (title.size() <= kTitleLength)
        return title;
    // Never cut a character written as two UTF-16 units in half: the half would not survive
    // being written to the chat file.
    qsizetype cut = kTitleLength;
    // If the last unit kept would be the first half of a pair, the cut moves back one so the pair
    // is dropped whole, and "..." follows.
    if (title.at(cut - 1).isHighSurrogate())
        --cut;
    return title.left(cut) + QLatin1String("...");
}

QByteArray indexToJson(const std::vector<ChatThreadSummary> &sessions)
{
    boost::json::array list;
    list.reserve(sessions.size());
    for (const auto &s : sessions) {
        boost::json::object entry;
        entry["id"] = s.id.toStdString();
        entry["title"] = s.title.toStdString();
        entry["orgFilePath"] = optionalText(s.orgFilePath);
        entry["createdAt"] = s.createdAt.toStdString();
        entry["updatedAt"] = s.updatedAt.toStdString();
        entry["messageCount"] = s.messageCount;
        list.push_back(std::move(entry));
    }
    boost::json::object object;
    object["sessions"] = std::move(list);
    return QByteArray::fromStdString(json::pretty(object));
}

std::optional<std::vector<ChatThreadSummary>> indexFromJson(const QByteArray &text)
{
    std::optional<boost::json::value> holder;
    const auto *object = parseObject(text, holder);
    if (!object)
        return std::nullopt;
    const auto *list = object->if_contains("sessions");
    if (!list || !list->is_array())
        return std::nullopt;
    std::vector<ChatThreadSummary> sessions;
    sessions.reserve(list->get_array().size());
    // Bad entries are skipped, so a damaged index still yields its valid summaries; only a missing
    // or non-array sessions value fails the whole read.
    for (const auto &entry : list->get_array())
        if (auto summary = summaryFromJson(entry))
            sessions.push_back(std::move(*summary));
    return sessions;
}

QString relativeTime(const QString &updatedAt, const QDateTime &now)
{
    const QDateTime then = QDateTime::fromString(updatedAt, Qt::ISODateWithMs);
    // A timestamp that does not parse shows as an empty string.
    if (!then.isValid())
        return {};
    // Times in the future count as 0 minutes, which is just now. The steps use whole-number
    // division: 150 minutes gives 2 hours ago, and 30 hours gives 1 day ago.
    const qint64 minutes = std::max<qint64>(0, then.msecsTo(now)) / 60000;
    const auto count = [](qint64 n) {
        return QHash<QString, QString>{{QStringLiteral("count"), QString::number(n)}};
    };
    if (minutes < 1)
        return text("chat.time.justNow");
    if (minutes < 60)
        return text("chat.time.minutesAgo", count(minutes));
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return text("chat.time.hoursAgo", count(hours));
    const qint64 days = hours / 24;
    if (days < 7)
        return text("chat.time.daysAgo", count(days));
    // From seven days on, only the local month and day are shown, without the year.
    const QDate date = then.toLocalTime().date();
    return text("chat.time.date", {{QStringLiteral("month"), QString::number(date.month())},
                                   {QStringLiteral("day"), QString::number(date.day())}});
}

} // namespace chats

} // namespace tavelo
