#include "filelock.h"
#include "filecommands.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelo {

FileLock::FileLock(FileLock &&other) noexcept : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

FileLock &FileLock::operator=(FileLock &&other) noexcept
{
    if (this != &other) {
        release();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

FileLock::~FileLock()
{
    release();
}

void FileLock::release()
{
    if (m_fd >= 0) {
        // Closing the descriptor drops the lock.
        ::close(m_fd);
        m_fd = -1;
    }
}

Result<FileLock> FileLock::exclusive(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    for (;;) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return Result<FileLock>::failure(FileCommands::osErrorText(errno));
        FileLock lock(fd);
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0)
            return Result<FileLock>::failure(FileCommands::osErrorText(errno));
        // The lock only counts when the path still names the file it was taken on.
        struct stat held;
        struct stat current;
        if (::fstat(fd, &held) != 0)
            return Result<FileLock>::failure(FileCommands::osErrorText(errno));
        if (::stat(name.constData(), &current) != 0)
            return Result<FileLock>::failure(FileCommands::osErrorText(errno));
        if (held.st_dev == current.st_dev && held.st_ino == current.st_ino)
            return Result<FileLock>(std::move(lock));
    }
}

} // namespace tavelo
