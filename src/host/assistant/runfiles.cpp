#include "runfiles.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelo::runfiles {

namespace {
QString osError(int error)
{
    return QStringLiteral("%1 (os error %2)")
        .arg(QString::fromLocal8Bit(std::strerror(error)))
        .arg(error);
}
} // namespace

Folder folder(const QString &tempFolder)
{
    const QByteArray temp = QFile::encodeName(tempFolder);
    const uid_t me = ::getuid();
    struct stat st;
    if (::stat(temp.constData(), &st) != 0)
        return {tempFolder, osError(errno)};
    const bool shared = (st.st_mode & (S_IWGRP | S_IWOTH)) || st.st_uid != me;
    if (!shared)
        return {tempFolder, {}};

    Folder result{tempFolder + QStringLiteral("/tavelo-%1").arg(me), {}};
    const QByteArray native = QFile::encodeName(result.path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        result.error = osError(errno);
    else if (::lstat(native.constData(), &st) != 0)
        result.error = osError(errno);
    else if (!S_ISDIR(st.st_mode) || st.st_uid != me)
        result.error = QStringLiteral("%1 is not a folder of this user").arg(result.path);
    else if ((st.st_mode & 077) && ::chmod(native.constData(), 0700) != 0)
        result.error = osError(errno);
    return result;
}

Result<Ok> createExclusive(const QString &path, const QByteArray &content)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd
        = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result<Ok>::failure(osError(errno));
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(native.constData());
            return Result<Ok>::failure(osError(error));
        }
        done += n;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(native.constData());
        return Result<Ok>::failure(osError(error));
    }
    return Ok{};
}

} // namespace tavelo::runfiles
