#include "chatstore.h"

#include "host/files/filecommands.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tavelo {

namespace {
const QString kIndexName = QStringLiteral("index.json");
} // namespace

ChatStore::ChatStore(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
}

QString ChatStore::chatFilePath(const QString &id) const
{
    return m_folder + QLatin1Char('/') + id + QStringLiteral(".json");
}

QString ChatStore::indexFilePath() const
{
    return m_folder + QLatin1Char('/') + kIndexName;
}

// Chat ids come from files written elsewhere too; one that could leave the folder or name the
// index is never used as a file name.
bool ChatStore::isChatId(const QString &id) const
{
    return !id.isEmpty() && id != QLatin1String("index") && !id.contains(QLatin1Char('/'))
           && !id.contains(QLatin1Char('\\')) && id != QLatin1String(".")
           && id != QLatin1String("..") && !id.contains(QChar(0));
}

std::vector<ChatThreadSummary>
ChatStore::sessionsFor(const std::optional<QString> &orgFilePath) const
{
    std::vector<ChatThreadSummary> out;
    for (const auto &entry : m_index)
        if (entry.orgFilePath == orgFilePath)
            out.push_back(entry);
    return out;
}

std::optional<std::vector<ChatThreadSummary>> ChatStore::readIndex() const
{
    const auto text = FileCommands::readPrivateFile(indexFilePath());
    if (!text)
        return std::nullopt;
    return chats::indexFromJson(text.value());
}

std::vector<ChatThreadSummary> ChatStore::rebuildIndex(const QString &folder)
{
    std::vector<ChatThreadSummary> sessions;
    const QDir dir(folder);
    const auto files = dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::NoSort);
    for (const QFileInfo &file : files) {
        if (file.fileName() == kIndexName)
            continue;
        const auto text = FileCommands::readPrivateFile(file.filePath(), kMaxChatFileBytes);
        if (!text)
            continue;
        auto chat = ChatThread::fromJson(text.value());
        // A deleted chat leaves an empty file; a chat is only listed once it has messages.
        if (!chat || chat->messages.empty() || file.completeBaseName() != chat->id)
            continue;
        sessions.push_back(chat->summary());
    }
    std::sort(sessions.begin(), sessions.end(),
              [](const auto &a, const auto &b) { return a.updatedAt > b.updatedAt; });
    if (sessions.size() > size_t(chats::kIndexLimit))
        sessions.resize(chats::kIndexLimit);
    return sessions;
}

Result<Ok> ChatStore::writeIndex(const std::vector<ChatThreadSummary> &sessions)
{
    return FileCommands::writePrivateFile(indexFilePath(), chats::indexToJson(sessions));
}

void ChatStore::init()
{
    if (m_indexLoaded || m_rebuilding)
        return;
    if (auto sessions = readIndex()) {
        m_index = std::move(*sessions);
        m_indexLoaded = true;
        Q_EMIT indexChanged();
        return;
    }
    m_rebuilding = true;
    auto *watcher = new QFutureWatcher<std::vector<ChatThreadSummary>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        finishRebuild(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([folder = m_folder] { return rebuildIndex(folder); }));
}

void ChatStore::finishRebuild(std::vector<ChatThreadSummary> rebuilt)
{
    m_rebuilding = false;
    // Chats saved while the files were read are newer than any of them.
    std::vector<ChatThreadSummary> sessions = m_index;
    for (auto &entry : rebuilt)
        if (std::none_of(sessions.begin(), sessions.end(),
                         [&](const ChatThreadSummary &s) { return s.id == entry.id; }))
            sessions.push_back(std::move(entry));
    if (sessions.size() > size_t(chats::kIndexLimit))
        sessions.resize(chats::kIndexLimit);
    m_index = std::move(sessions);
    // Only an index that exists is replaced: a missing one with no chats stays missing.
    if (!m_index.empty() || QFileInfo::exists(indexFilePath())) {
        if (const auto written = writeIndex(m_index); !written)
            qWarning().noquote() << QStringLiteral("Failed to rebuild chat index:")
                                 << written.error();
    }
    m_indexLoaded = true;
    Q_EMIT indexChanged();
}

void ChatStore::createSession(const std::optional<QString> &orgFilePath)
{
    m_current = ChatThread::create(orgFilePath);
    Q_EMIT currentChanged();
}

bool ChatStore::switchSession(const QString &id)
{
    if (!isChatId(id))
        return false;
    const auto text = FileCommands::readPrivateFile(chatFilePath(id), kMaxChatFileBytes);
    if (!text)
        return false;
    auto chat = ChatThread::fromJson(text.value());
    if (!chat)
        return false;
    m_current = std::move(chat);
    Q_EMIT currentChanged();
    return true;
}

void ChatStore::addMessage(const ChatMessage &message)
{
    if (!m_current)
        return;
    m_current->add(message);
    Q_EMIT messagesChanged();
}

void ChatStore::updateClaudeSessionId(const std::optional<QString> &id)
{
    if (!m_current)
        return;
    m_current->claudeSessionId = id;
    Q_EMIT messagesChanged();
}

Result<Ok> ChatStore::save()
{
    if (!m_current || m_current->messages.empty())
        return Ok{};
    if (!isChatId(m_current->id))
        return Result<Ok>::failure(QStringLiteral("invalid chat id"));
    if (auto written
        = FileCommands::writePrivateFile(chatFilePath(m_current->id), m_current->toJson());
        !written)
        return written;
    std::vector<ChatThreadSummary> sessions;
    sessions.reserve(m_index.size() + 1);
    sessions.push_back(m_current->summary());
    for (const auto &entry : m_index)
        if (entry.id != m_current->id)
            sessions.push_back(entry);
    if (sessions.size() > size_t(chats::kIndexLimit))
        sessions.resize(chats::kIndexLimit);
    if (auto written = writeIndex(sessions); !written)
        return written;
    m_index = std::move(sessions);
    Q_EMIT indexChanged();
    return Ok{};
}

void ChatStore::deleteSession(const QString &id)
{
    if (isChatId(id))
        (void)FileCommands::writePrivateFile(chatFilePath(id), QByteArray());
    std::vector<ChatThreadSummary> sessions;
    for (const auto &entry : m_index)
        if (entry.id != id)
            sessions.push_back(entry);
    if (const auto written = writeIndex(sessions); !written)
        qWarning().noquote() << QStringLiteral("Failed to write chat index:") << written.error();
    m_index = std::move(sessions);
    Q_EMIT indexChanged();
    if (m_current && m_current->id == id) {
        m_current.reset();
        Q_EMIT currentChanged();
    }
}

void ChatStore::clearCurrent()
{
    if (!m_current)
        return;
    m_current.reset();
    Q_EMIT currentChanged();
}

} // namespace tavelo
