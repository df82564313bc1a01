#include "atomicfile.h"
#include "filecommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelo {

namespace {

Result<Ok> osFailure(int error)
{
    return Result<Ok>::failure(FileCommands::osErrorText(error));
}

// Whether a symbolic link may be followed for a write: the user's own link, or one in a folder
// that nobody but the user (or the system) can write to. Otherwise someone else could have
// planted it to send the user's write onto a file of their choosing.
bool isTrustedLink(const QString &link, const struct stat &linkStat)
{
    if (linkStat.st_uid == ::geteuid())
        return true;
    struct stat folder;
    if (::stat(QFile::encodeName(QFileInfo(link).absolutePath()).constData(), &folder) != 0)
        return false;
    return !(folder.st_mode & (S_IWGRP | S_IWOTH))
           && (folder.st_uid == ::geteuid() || folder.st_uid == 0);
}

// The file a write must replace: a symbolic link is followed to its final target, even when
// that target does not exist yet, so the link itself survives the rename.
Result<QString> resolveWriteTarget(const QString &path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(QFile::encodeName(current).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        if (!isTrustedLink(current, st))
            return Result<QString>::failure(
                QStringLiteral("%1 is a symbolic link that another user made in a folder others "
                               "can write to; it is not followed")
                    .arg(current));
        current = QFileInfo(current).symLinkTarget(); // absolute
    }
    return current; // a loop: the write below reports the OS error for it
}

// ".NAME.xxxxxxxx.tmp": hidden, beside the file it will replace.
QString temporaryName(const QString &targetName)
{
    return QStringLiteral(".%1.%2.tmp")
        .arg(targetName)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Left-over temporary files of ours for `targetName`: ".NAME.xxxxxxxx.tmp", this user's, over a
// minute old (a younger one may belong to a save still running in another process).
void removeStaleTemporaries(const QString &folder, const QString &targetName)
{
    const QString prefix = QLatin1Char('.') + targetName + QLatin1Char('.');
    const QDir dir(folder);
    const auto names = dir.entryList({prefix + QStringLiteral("*.tmp")},
                                     QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    const time_t now = ::time(nullptr);
    for (const QString &name : names) {
        const QStringView middle
            = QStringView(name).mid(prefix.size(), name.size() - prefix.size() - 4);
        if (middle.size() != 8 || !std::all_of(middle.begin(), middle.end(), [](QChar c) {
                return c.isDigit() || (c >= u'a' && c <= u'f');
            }))
            continue;
        const QByteArray native = QFile::encodeName(dir.filePath(name));
        struct stat st;
        if (::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && now - st.st_mtime > 60)
            ::unlink(native.constData());
    }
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
    m_unnamed = false;
}

Result<Ok> AtomicFile::fail(int error)
{
    cancel();
    return osFailure(error);
}

Result<Ok> AtomicFile::open(const QString &path, Existing existing, Kind kind)
{
    cancel();
    m_existing = existing;
    // A refused name is never followed: a planted symbolic link must not redirect the write.
    // Nor is the name of a file the program keeps on its own.
    QString target = QFileInfo(path).absoluteFilePath();
    if (existing == Existing::Replace && kind != Kind::Private) {
        auto resolved = resolveWriteTarget(path);
        if (!resolved)
            return Result<Ok>::failure(resolved.error());
        target = resolved.value();
    }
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
    // The user made the document read-only to keep it as it is. (A privileged process could
    // write it anyway; the mode says what the user wants.)
    if (exists && kind == Kind::Document && S_ISREG(old.st_mode)
        && (!(old.st_mode & 0222) || ::access(m_targetPath.constData(), W_OK) != 0))
        return Result<Ok>::failure(
            QStringLiteral("%1 is read-only; it was not replaced").arg(target));
    const bool keepMode = exists && kind != Kind::Private && S_ISREG(old.st_mode);

    if (kind != Kind::Private)
        removeStaleTemporaries(folder, targetInfo.fileName());
    // A new file gets the usual 0666 less the umask, applied by open() itself; an existing one
    // keeps its mode, set explicitly below.
    const mode_t mode = kind == Kind::Private ? 0600 : keepMode ? 0600 : 0666;
    if (auto opened = openTemporary(folder, targetInfo.fileName(), mode); !opened)
        return opened;

    if (kind == Kind::Private) {
        // The umask may only have taken bits away; make it exactly the user's.
        if (::fchmod(m_fd, 0600) != 0)
            return fail(errno);
    } else if (keepMode) {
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

Result<Ok> AtomicFile::openTemporary(const QString &folder, const QString &targetName, mode_t mode)
{
#ifdef O_TMPFILE
    m_fd = ::open(m_folderPath.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (m_fd >= 0) {
        m_unnamed = true;
        return Ok{};
    }
    // File systems without unnamed files say so in several ways; a named file follows.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        return osFailure(errno);
#endif
    m_unnamed = false;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_tempPath = QFile::encodeName(folder + QLatin1Char('/') + temporaryName(targetName));
        m_fd = ::open(m_tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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
    return Ok{};
}

// Gives the unnamed temporary file the name `name`; fails when that name exists.
Result<Ok> AtomicFile::linkTemporary(const QByteArray &name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) != 0)
        return osFailure(errno);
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

    if (m_unnamed) {
        // The unnamed file gets its name only now, complete and on disk: straight under the
        // target's name when nothing may be replaced, otherwise under a temporary name for
        // the rename.
        if (m_existing == Existing::Refuse) {
            if (auto linked = linkTemporary(m_targetPath); !linked) {
                cancel();
                return linked;
            }
        } else {
            const QFileInfo target(QFile::decodeName(m_targetPath));
            Result<Ok> linked = osFailure(EEXIST);
            for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
                const QByteArray name = QFile::encodeName(target.absolutePath() + QLatin1Char('/')
                                                          + temporaryName(target.fileName()));
                linked = linkTemporary(name);
                if (linked)
                    m_tempPath = name;
                else if (linked.error() != FileCommands::osErrorText(EEXIST))
                    break;
            }
            if (!linked) {
                cancel();
                return linked;
            }
        }
    }
    // close can be where a deferred write error shows.
    const int rc = ::close(m_fd);
    m_fd = -1;
    if (rc != 0)
        return fail(errno);

    if (m_unnamed && m_existing == Existing::Refuse) {
        // Already in place.
    } else if (m_existing == Existing::Refuse) {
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
