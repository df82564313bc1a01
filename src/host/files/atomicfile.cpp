#include "atomicfile.h"
#include "filecommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelo {

namespace {

// The file a write must replace: a symbolic link is followed to its final target, even when
// that target does not exist yet, so the link itself survives the rename.
QString resolveWriteTarget(const QString &path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        current = info.symLinkTarget(); // absolute
    }
    return current; // a loop: the write below reports the OS error for it
}

Result<Ok> osFailure(int error)
{
    return Result<Ok>::failure(FileCommands::osErrorText(error));
}

} // namespace

AtomicFile::~AtomicFile()
{
    cancel();
}

void AtomicFile::cancel()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.isEmpty()) {
        ::unlink(m_tempPath.constData());
        m_tempPath.clear();
    }
}

Result<Ok> AtomicFile::fail(int error)
{
    cancel();
    return osFailure(error);
}

Result<Ok> AtomicFile::open(const QString &path, Existing existing)
{
    cancel();
    m_existing = existing;
    // A refused name is never followed: a planted symbolic link must not redirect the write.
    const QString target = existing == Existing::Refuse ? QFileInfo(path).absoluteFilePath()
                                                        : resolveWriteTarget(path);
    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    m_targetPath = QFile::encodeName(target);
    m_folderPath = QFile::encodeName(folder);
    if (!QDir().mkpath(folder)) {
        // mkpath hides errno; ask the system once more for the reason.
        const int rc = ::mkdir(m_folderPath.constData(), 0777);
        return osFailure(rc == 0 ? EIO : errno);
    }

    struct stat old;
    const bool exists = ::lstat(m_targetPath.constData(), &old) == 0;
    if (exists && existing == Existing::Refuse)
        return osFailure(EEXIST);
    if (exists && S_ISDIR(old.st_mode))
        return osFailure(EISDIR);

    // A new file gets the usual 0666 less the umask, applied by open() itself; an existing one
    // keeps its mode, set explicitly below.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QString name = QStringLiteral(".%1.%2.tmp")
                                 .arg(targetInfo.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16,
                                      QLatin1Char('0'));
        m_tempPath = QFile::encodeName(folder + QLatin1Char('/') + name);
        m_fd = ::open(m_tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      exists ? 0600 : 0666);
        if (m_fd < 0 && errno != EEXIST) {
            const int error = errno;
            m_tempPath.clear();
            return osFailure(error);
        }
    }
    if (m_fd < 0) {
        m_tempPath.clear();
        return osFailure(EEXIST);
    }

    if (exists) {
        if (::fchmod(m_fd, old.st_mode & 07777) != 0)
            return fail(errno);
        // The owner only for a privileged process, the group whenever we belong to it;
        // otherwise the new file is ours, as with any program that saves by renaming.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(m_fd, old.st_uid, old.st_gid) != 0)
                (void)!::fchown(m_fd, uid_t(-1), old.st_gid);
            // A change of owner or group may clear the set-id bits; put back what is allowed.
            (void)::fchmod(m_fd, old.st_mode & 07777);
        }
    }
    return Ok{};
}

Result<Ok> AtomicFile::write(QByteArrayView bytes)
{
    if (m_fd < 0)
        return osFailure(EBADF);
    const char *data = bytes.data();
    qsizetype remaining = bytes.size();
    while (remaining > 0) {
        const ssize_t n = ::write(m_fd, data, size_t(remaining));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0)
            return fail(ENOSPC);
        data += n;
        remaining -= n;
    }
    return Ok{};
}

Result<Ok> AtomicFile::commit()
{
    if (m_fd < 0)
        return osFailure(EBADF);
    if (::fsync(m_fd) != 0)
        return fail(errno);
    // close can be where a deferred write error shows.
    const int rc = ::close(m_fd);
    m_fd = -1;
    if (rc != 0)
        return fail(errno);

    if (m_existing == Existing::Refuse) {
        // link() fails when anything has appeared under the name meanwhile.
        if (::link(m_tempPath.constData(), m_targetPath.constData()) != 0)
            return fail(errno);
        ::unlink(m_tempPath.constData());
    } else if (::rename(m_tempPath.constData(), m_targetPath.constData()) != 0) {
        return fail(errno);
    }
    m_tempPath.clear();

    // Make the rename itself durable.
    const int dirFd = ::open(m_folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return Ok{};
}

} // namespace tavelo
