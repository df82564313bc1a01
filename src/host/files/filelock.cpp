/*
 * Takes an exclusive flock on a document's file and keeps it for as long as the FileLock owns the
 * open descriptor; a move passes the descriptor on and leaves -1 behind, and release or
 * destruction closes it. exclusive opens the path, polls the lock without blocking until the wait
 * runs out, then checks by device and inode that the path still names the locked file. When it no
 * longer does, it starts over on whatever the path names now.
 */
#include "filelock.h"
#include "filecommands.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelo {

FileLock::FileLock(FileLock &&other) noexcept
    : m_fd(other.m_fd)
{
    // The moved-from object holds -1, so its destructor closes nothing.
    other.m_fd = -1;
}

FileLock &FileLock::operator=(FileLock &&other) noexcept
{
    if (this != &other) {
        // The lock this object already holds is dropped before it takes the other's.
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

QString FileLock::inUseMessage()
{
    return QStringLiteral("The file is in use by another program");
}

Result<FileLock> FileLock::exclusive(const QString &path, int waitMs)
{
    const QByteArray name = QFile::encodeName(path);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return Result<FileLock>::failure(FileCommands::osErrorText(errno));
        // From here the lock owns the descriptor, so every return below, failures included, closes
        // it.
        FileLock lock(fd);
        // Asked without blocking, again every few milliseconds until the time is up.
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                return Result<FileLock>::failure(FileCommands::osErrorText(errno));
            const qint64 left = waitMs - waited.elapsed();
            if (left <= 0)
                return Result<FileLock>::failure(inUseMessage());
            // Sleeps at most 20 ms, and less when less time is left: with waitMs 50 and 45 ms
            // gone, 5 ms. With waitMs 0 the first busy answer fails at once.
            QThread::msleep(unsigned(std::min<qint64>(left, 20)));
        }
        // The lock only counts when the path still names the file it was taken on.
        struct stat held;
        struct stat current;
        if (::fstat(fd, &held) != 0)
            return Result<FileLock>::failure(FileCommands::osErrorText(errno));
        if (::stat(name.constData(), &current) != 0)
            return Result<FileLock>::failure(FileCommands::osErrorText(errno));
        // On a mismatch `lock` goes out of scope, which closes the stale descriptor; the retry
        // shares the same timer, so it waits only for the time that remains.
        if (held.st_dev == current.st_dev && held.st_ino == current.st_ino)
            return Result<FileLock>(std::move(lock));
    }
}

} // namespace tavelo
