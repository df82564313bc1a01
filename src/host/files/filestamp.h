#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavelo {

// What a document file was when it was read, so a later save can tell whether something else
// (another window, the assistant's server, a sync tool) changed it in between. Identity, size
// and modification time decide quickly; when they differ the content is compared, so a file
// that was rewritten with the same bytes does not count as changed.
class FileStamp
{
public:
    // The stamp of `path` holding `content`, as just read from it; nothing when the file
    // cannot be examined.
    static std::optional<FileStamp> of(const QString &path, const QByteArray &content);

    // True when the file at `path` no longer holds what was read: its content differs, or it
    // has been removed or replaced by something unreadable.
    bool changedOnDisk(const QString &path) const;

private:
    struct Status
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        bool operator==(const Status &) const = default;
    };
    static std::optional<Status> status(const QString &path);

    Status m_status;
    QByteArray m_hash;
};

} // namespace tavelo
