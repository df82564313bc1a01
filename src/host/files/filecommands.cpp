/*
 * Reads and writes document and private files through POSIX descriptors: every read goes through
 * readRegularFileInPieces and every write through writeInPieces over an AtomicFile. The reader
 * opens without blocking, refuses anything but a regular file within the limit (the null device
 * reads as empty), then streams pieces to a sink; the whole-file readers gather those pieces into
 * one QByteArray and check UTF-8 only afterwards. The writers feed pieces to the AtomicFile until
 * the writer stops or a write fails, and commit only when every piece was written.
 * makePrivateFolder tightens the permissions of a folder and of the regular files directly inside
 * it.
 */
#include "filecommands.h"
#include "atomicfile.h"
#include "core/memory/hugepages.h"
#include "core/text/utf8.h"

#include <QDir>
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
    explicit FdGuard(int fd)
        : m_fd(fd)
    {
    }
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
    // Whole mebibytes, rounded down by the integer division: a limit of 1.5 MiB (1572864 bytes)
    // reads as "1 MB".
    return QStringLiteral("the file is larger than %1 MB").arg(maxBytes / (1024 * 1024));
}

} // namespace

QString FileCommands::osErrorText(int errorNumber)
{
    // strerror's text is in the local 8-bit encoding, hence fromLocal8Bit rather than a UTF-8
    // decode.
    return QStringLiteral("%1 (os error %2)")
        .arg(QString::fromLocal8Bit(std::strerror(errorNumber)))
        .arg(errorNumber);
}

Result<QByteArray> FileCommands::readFileUtf8(const QString &path)
{
    // A device or a pipe named as a document (say, by a recovery record) is refused rather
    // than read for ever.
    auto bytes = readInputFile(path);
    // A failed read is passed on unchanged, so the UTF-8 message only ever describes a file that
    // was read whole.
    if (!bytes)
        return bytes;
    if (!isValidUtf8(bytes.value()))
        return Result<QByteArray>::failure(QStringLiteral("stream did not contain valid UTF-8"));
    return bytes;
}

Result<QString> FileCommands::readFile(const QString &path)
{
    auto bytes = readFileUtf8(path);
    if (!bytes)
        return Result<QString>::failure(bytes.error());
    // The decode cannot meet invalid bytes here, because readFileUtf8 has already checked them.
    return QString::fromUtf8(bytes.value());
}

Result<Ok> FileCommands::writeFile(const QString &path, const QByteArray &content)
{
    AtomicFile file;
    // Each step's failure is returned as it stands; commit is reached only after the whole content
    // has been written.
    if (auto opened = file.open(path, AtomicFile::Existing::Replace, AtomicFile::Kind::Document);
        !opened)
        return opened;
    if (auto written = file.write(content); !written)
        return written;
    return file.commit();
}

Result<Ok> FileCommands::writeFileInPieces(const QString &path, const PieceWriter &write)
{
    return writeInPieces(path, AtomicFile::Kind::Document, write);
}

Result<Ok> FileCommands::writeInPieces(const QString &path, AtomicFile::Kind kind,
                                       const PieceWriter &write)
{
    AtomicFile file;
    // `written` is shared with the sink below, so it keeps the first failed file write after the
    // writer has stopped.
    Result<Ok> written = file.open(path, AtomicFile::Existing::Replace, kind);
    if (!written)
        return written;
    // The sink returns false after a failed write, which stops the writer; that file error is then
    // reported ahead of the writer's own false.
    const bool complete = write([&](std::string_view piece) {
        written = file.write(QByteArrayView(piece.data(), qsizetype(piece.size())));
        return written.ok();
    });
    if (!written)
        return written;
    // A writer that gives up on its own while every write succeeded must still not commit a
    // partial text.
    if (!complete)
        return Result<Ok>::failure(QStringLiteral("the text could not be written"));
    return file.commit();
}

Result<QByteArray> FileCommands::readInputFile(const QString &path, qint64 maxBytes)
{
    QByteArray bytes;
    // Pieces are appended as they come; sizeKnown reserves the file's full size before the first
    // piece, so the appends never reallocate, and the reserved buffer is handed to
    // adviseHugePages.
    auto read = readInputFileInPieces(
        path,
        [&](std::string_view piece) {
            bytes.append(piece.data(), qsizetype(piece.size()));
            return true;
        },
        maxBytes,
        [&](qint64 size) {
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
    // `path` is captured by value but `readError` by reference, so the caller's optional must
    // outlive the returned function. `refused` separates a sink's false from a file failure: only
    // the file failure is recorded.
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
    // No extra open flags: a symbolic link at `path` is followed, unlike readPrivateFile.
    return readRegularFileInPieces(path, 0, sink, maxBytes, sizeKnown);
}

Result<QByteArray> FileCommands::readPrivateFile(const QString &path, qint64 maxBytes)
{
    QByteArray bytes;
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link; the UTF-8
    // check runs once the whole file is held.
    const auto read = readRegularFileInPieces(
        path, O_NOFOLLOW,
        [&](std::string_view piece) {
            bytes.append(piece.data(), qsizetype(piece.size()));
            return true;
        },
        maxBytes, [&](qint64 size) { bytes.reserve(qsizetype(size)); });
    if (!read)
        return Result<QByteArray>::failure(read.error());
    if (!isValidUtf8(bytes))
        return Result<QByteArray>::failure(QStringLiteral("stream did not contain valid UTF-8"));
    return bytes;
}

Result<Ok> FileCommands::writePrivateFile(const QString &path, const QByteArray &content)
{
    // The whole content goes to the sink as a single piece.
    return writePrivateFileInPieces(path, [&](const PieceSink &sink) {
        return sink(std::string_view(content.constData(), size_t(content.size())));
    });
}

Result<Ok> FileCommands::writePrivateFileInPieces(const QString &path, const PieceWriter &write)
{
    return writeInPieces(path, AtomicFile::Kind::Private, write);
}

bool FileCommands::makePrivateFolder(const QString &folder)
{
    // mkpath also succeeds when the folder already exists, so this runs again on every start.
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray native = encodePath(folder);
    // The folder itself, never through a link in its place.
    const int dirFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    FdGuard dir(dirFd);
    struct stat st;
    // A folder owned by another user is refused rather than changed.
    if (::fstat(dirFd, &st) != 0 || st.st_uid != ::geteuid())
        return false;
    // 07777 keeps the permission, setuid, setgid and sticky bits, so a mode such as 0755 or 01700
    // is set to 0700; chmod is called only when the mode differs.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(dirFd, 0700) != 0)
        return false;
    // QDir::Files lists only entries directly in the folder; subfolders and their contents are
    // left as they are.
    const auto names
        = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString &name : names) {
        // openat resolves each name inside the descriptor already opened, O_NOFOLLOW skips
        // symbolic links, and O_NONBLOCK keeps a FIFO from blocking the open; entries that do not
        // open are passed over.
        const int fd = ::openat(dirFd, encodePath(name).constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        FdGuard file(fd);
        // Group and other bits are cleared and the owner's kept: 0644 becomes 0600, 0444 becomes
        // 0400. A failed fchmod is ignored and the folder still counts as made.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
            && (st.st_mode & 077))
            (void)::fchmod(fd, st.st_mode & 0700);
    }
    return true;
}

Result<Ok> FileCommands::readRegularFileInPieces(const QString &path, int openFlags,
                                                 const PieceSink &sink, qint64 maxBytes,
                                                 const std::function<void(qint64)> &sizeKnown)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer before it can be refused.
    const int fd
        = ::open(encodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | openFlags);
    if (fd < 0)
        return Result<Ok>::failure(osErrorText(errno));
    FdGuard guard(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return Result<Ok>::failure(osErrorText(errno));
    // A directory gets the same "(os error N)" form as the other system failures.
    if (S_ISDIR(st.st_mode))
        return Result<Ok>::failure(osErrorText(EISDIR));
    if (!S_ISREG(st.st_mode)) {
        // The null device stands for an empty file (version control passes it for a file that
        // does not exist on one side); every other device, pipe or socket is refused.
        struct stat null;
        // Comparing device numbers with /dev/null's also accepts the null device under another
        // name. It returns before sizeKnown or the sink is called, so readInputFile yields an
        // empty array.
        if (S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && null.st_rdev == st.st_rdev)
            return Ok{};
        return Result<Ok>::failure(QStringLiteral("not a regular file"));
    }
    // The limit is applied before a single byte is read.
    if (st.st_size > maxBytes)
        return Result<Ok>::failure(tooLargeText(maxBytes));
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (sizeKnown)
        sizeKnown(qint64(st.st_size));
    // One block, reused: it stays in the cache while the sink takes each piece.
    std::vector<char> buffer(
        size_t(std::min<qint64>(std::max<qint64>(st.st_size, 1), kInputPieceBytes)));
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR)
                continue;
            return Result<Ok>::failure(osErrorText(errno));
        }
        if (n == 0)
            break;
        // A file that grows while it is read is held to the same limit.
        total += n;
        if (total > maxBytes)
            return Result<Ok>::failure(tooLargeText(maxBytes));
        // A sink's false ends the read with a failure even when the rest of the file is fine.
        if (!sink(std::string_view(buffer.data(), size_t(n))))
            return Result<Ok>::failure(QStringLiteral("the text was refused"));
    }
    return Ok{};
}

} // namespace tavelo
