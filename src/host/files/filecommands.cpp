#include "filecommands.h"
#include "atomicfile.h"
#include "core/text/utf8.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavelo {

namespace {

// Closes a descriptor on every path out of a function.
class FdGuard
{
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

QByteArray encodePath(const QString &path)
{
    return QFile::encodeName(path);
}

} // namespace

QString FileCommands::osErrorText(int errorNumber)
{
    return QStringLiteral("%1 (os error %2)")
        .arg(QString::fromLocal8Bit(std::strerror(errorNumber)))
        .arg(errorNumber);
}

Result<QByteArray> FileCommands::readFileUtf8(const QString &path)
{
    const int fd = ::open(encodePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Result<QByteArray>::failure(osErrorText(errno));
    FdGuard guard(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return Result<QByteArray>::failure(osErrorText(errno));
    if (S_ISDIR(st.st_mode))
        return Result<QByteArray>::failure(osErrorText(EISDIR));
    QByteArray bytes;
    if (st.st_size > 0)
        bytes.reserve(qsizetype(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Result<QByteArray>::failure(osErrorText(errno));
        }
        if (n == 0)
            break;
        bytes.append(buffer, qsizetype(n));
    }
    if (!isValidUtf8(bytes))
        return Result<QByteArray>::failure(QStringLiteral("stream did not contain valid UTF-8"));
    return bytes;
}

Result<QString> FileCommands::readFile(const QString &path)
{
    auto bytes = readFileUtf8(path);
    if (!bytes)
        return Result<QString>::failure(bytes.error());
    return QString::fromUtf8(bytes.value());
}

Result<Ok> FileCommands::writeFile(const QString &path, const QByteArray &content)
{
    AtomicFile file;
    if (auto opened = file.open(path); !opened)
        return opened;
    if (auto written = file.write(content); !written)
        return written;
    return file.commit();
}

Result<Ok> FileCommands::writeFileInPieces(const QString &path, const PieceWriter &write)
{
    AtomicFile file;
    Result<Ok> written = file.open(path);
    if (!written)
        return written;
    const bool complete = write([&](std::string_view piece) {
        written = file.write(QByteArrayView(piece.data(), qsizetype(piece.size())));
        return written.ok();
    });
    if (!written)
        return written;
    if (!complete)
        return Result<Ok>::failure(QStringLiteral("the text could not be written"));
    return file.commit();
}

Result<QByteArray> FileCommands::readInputFile(const QString &path, qint64 maxBytes)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer before it can be refused.
    const int fd = ::open(encodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Result<QByteArray>::failure(osErrorText(errno));
    FdGuard guard(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return Result<QByteArray>::failure(osErrorText(errno));
    if (S_ISDIR(st.st_mode))
        return Result<QByteArray>::failure(osErrorText(EISDIR));
    if (!S_ISREG(st.st_mode)) {
        // The null device stands for an empty file (version control passes it for a file that
        // does not exist on one side); every other device, pipe or socket is refused.
        struct stat null;
        if (S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && null.st_rdev == st.st_rdev)
            return QByteArray();
        return Result<QByteArray>::failure(QStringLiteral("not a regular file"));
    }
    if (st.st_size > maxBytes)
        return Result<QByteArray>::failure(
            QStringLiteral("the file is larger than %1 MB").arg(maxBytes / (1024 * 1024)));
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Result<QByteArray>::failure(osErrorText(errno));
        }
        if (n == 0)
            break;
        // A file that grows while it is read is held to the same limit.
        if (bytes.size() + n > maxBytes)
            return Result<QByteArray>::failure(
                QStringLiteral("the file is larger than %1 MB").arg(maxBytes / (1024 * 1024)));
        bytes.append(buffer, qsizetype(n));
    }
    return bytes;
}

} // namespace tavelo
