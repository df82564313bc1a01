#include "filecommands.h"
#include "atomicfile.h"
#include "core/memory/hugepages.h"
#include "core/text/utf8.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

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

QString tooLargeText(qint64 maxBytes)
{
    return QStringLiteral("the file is larger than %1 MB").arg(maxBytes / (1024 * 1024));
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
    if (st.st_size > kMaxDocumentBytes)
        return Result<QByteArray>::failure(tooLargeText(kMaxDocumentBytes));
    QByteArray bytes;
    if (st.st_size > 0) {
        bytes.reserve(qsizetype(st.st_size));
        adviseHugePages(bytes.data(), size_t(bytes.capacity()));
    }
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
        if (bytes.size() + n > kMaxDocumentBytes)
            return Result<QByteArray>::failure(tooLargeText(kMaxDocumentBytes));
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
    QByteArray bytes;
    auto read = readInputFileInPieces(
        path,
        [&](std::string_view piece) {
            bytes.append(piece.data(), qsizetype(piece.size()));
            return true;
        },
        maxBytes, [&](qint64 size) {
            bytes.reserve(qsizetype(size));
            adviseHugePages(bytes.data(), size_t(bytes.capacity()));
        });
    if (!read)
        return Result<QByteArray>::failure(read.error());
    return bytes;
}

std::function<bool(const FileCommands::PieceSink &)>
FileCommands::inputFileSource(const QString &path, std::optional<QString> &readError)
{
    return [path, &readError](const PieceSink &sink) {
        bool refused = false;
        const auto read = readInputFileInPieces(path, [&](std::string_view piece) {
            refused = !sink(piece);
            return !refused;
        });
        if (!read && !refused)
            readError = read.error();
        return read.ok();
    };
}

Result<Ok> FileCommands::readInputFileInPieces(const QString &path, const PieceSink &sink,
                                               qint64 maxBytes,
                                               const std::function<void(qint64)> &sizeKnown)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer before it can be refused.
    const int fd = ::open(encodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Result<Ok>::failure(osErrorText(errno));
    FdGuard guard(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return Result<Ok>::failure(osErrorText(errno));
    if (S_ISDIR(st.st_mode))
        return Result<Ok>::failure(osErrorText(EISDIR));
    if (!S_ISREG(st.st_mode)) {
        // The null device stands for an empty file (version control passes it for a file that
        // does not exist on one side); every other device, pipe or socket is refused.
        struct stat null;
        if (S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && null.st_rdev == st.st_rdev)
            return Ok{};
        return Result<Ok>::failure(QStringLiteral("not a regular file"));
    }
    if (st.st_size > maxBytes)
        return Result<Ok>::failure(
            tooLargeText(maxBytes));
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (sizeKnown)
        sizeKnown(qint64(st.st_size));
    // One block, reused: it stays in the cache while the sink takes each piece.
    std::vector<char> buffer(size_t(std::min<qint64>(std::max<qint64>(st.st_size, 1),
                                                     kInputPieceBytes)));
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Result<Ok>::failure(osErrorText(errno));
        }
        if (n == 0)
            break;
        // A file that grows while it is read is held to the same limit.
        total += n;
        if (total > maxBytes)
            return Result<Ok>::failure(
                tooLargeText(maxBytes));
        if (!sink(std::string_view(buffer.data(), size_t(n))))
            return Result<Ok>::failure(QStringLiteral("the text was refused"));
    }
    return Ok{};
}

} // namespace tavelo
