/*
 * Records a file's device, inode, size and modification time together with a SHA-256 of the
 * content that was read, and later decides whether the file changed by taking a fresh stat first
 * and, only when that differs, rereading and hashing the file.
 */
#include "filestamp.h"
#include "filecommands.h"

#include <QCryptographicHash>
#include <QFile>

#include <sys/stat.h>

namespace tavelo {

namespace {

QByteArray hashOf(const QByteArray &content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256);
}

} // namespace

std::optional<FileStamp::Status> FileStamp::status(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    Status s;
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    s.size = qint64(st.st_size);
#ifdef __APPLE__
    // Nanoseconds since the epoch; macOS names the field st_mtimespec.
    s.modifiedNs = qint64(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
#else
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
    return s;
}

std::optional<FileStamp> FileStamp::of(const QString &path, const QByteArray &content)
{
    const auto s = status(path);
    if (!s)
        return std::nullopt;
    FileStamp stamp;
    stamp.m_status = *s;
    stamp.m_hash = hashOf(content);
    return stamp;
}

bool FileStamp::changedOnDisk(const QString &path) const
{
    const auto now = status(path);
    // A file that is gone or cannot be examined counts as changed.
    if (!now)
        return true;
    if (*now == m_status)
        return false;
    const auto bytes = FileCommands::readFileUtf8(path);
    // A reread that fails, including content that is no longer valid UTF-8, counts as changed.
    return !bytes || hashOf(bytes.value()) != m_hash;
}

} // namespace tavelo
