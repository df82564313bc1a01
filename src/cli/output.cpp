/*
 * Carries each verb's output either to standard output or to a file that is replaced only when
 * complete. `StdoutDevice` is an unbuffered QIODevice over a raw descriptor that remembers the
 * first write error. `OutputFile` gathers small pieces in a 64 KiB buffer and sends them either to
 * that device or to an `AtomicFile`. The calls go in the order `open`, any number of `write`, then
 * `commit`. After the first failure, every later `write` and `commit` returns false, and the
 * failure is printed on `io.err` only once.
 */
#include "output.h"
#include "cli.h"
#include "host/files/filecommands.h"

#include <cerrno>
#include <unistd.h>

namespace tavelo::cli {

namespace {
// This size is both the limit under which a piece is buffered and the fill level at which the
// buffer is flushed.
constexpr qsizetype kBufferBytes = 64 * 1024;
} // namespace

StdoutDevice::StdoutDevice(int fd)
    : m_fd(fd)
{
    // Opened at construction so it can be written at once. `Unbuffered` makes QIODevice pass every
    // write straight to `writeData`, so an error shows on the write that caused it.
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 StdoutDevice::writeData(const char *data, qint64 size)
{
    // Once a write has failed, every later write is refused, so `m_error` keeps the errno of the
    // first failure.
    if (m_error)
        return -1;
    qint64 done = 0;
    // `write` may take fewer bytes than asked, so the loop repeats until the whole block is out.
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of 0 while bytes remain is recorded as `ENOSPC`. That way `failed()` turns
            // true and gives a readable message instead of looping forever.
            m_error = n < 0 ? errno : ENOSPC;
            setErrorString(FileCommands::osErrorText(m_error));
            return -1;
        }
        done += n;
    }
    return done;
}

bool OutputFile::reportFailure(const QString &why)
{
    m_failed = true;
    m_io.err << "tavelo: cannot write "
             << (m_toStdout ? QStringLiteral("to standard output") : m_path) << ": " << why << "\n";
    return false;
}

bool OutputFile::open(const QString &path, AtomicFile::Existing existing)
{
    m_toStdout = path.isEmpty() || path == QLatin1String("-");
    m_path = path;
    if (m_toStdout) {
        // What the verb has already printed goes first.
        m_io.out.flush();
        return true;
    }
    if (auto opened = m_file.open(path, existing, AtomicFile::Kind::Document); !opened)
        return reportFailure(opened.error());
    return true;
}

bool OutputFile::flushBuffer()
{
    if (m_buffer.isEmpty())
        return true;
    if (m_toStdout) {
        StdoutDevice *device = m_io.stdoutDevice;
        if (device->write(m_buffer) != m_buffer.size())
            return reportFailure(device->errorString());
    } else if (auto written = m_file.write(m_buffer); !written) {
        return reportFailure(written.error());
    }
    // The buffer is cleared only after a successful write. After a failure, `m_failed` blocks any
    // further use.
    m_buffer.clear();
    return true;
}

bool OutputFile::write(QByteArrayView bytes)
{
    if (m_failed)
        return false;
    // For example, a 100-byte piece added to 65,500 buffered bytes makes 65,600, which is at least
    // 65,536, so the buffer is flushed and this call returns the flush result. A piece of exactly
    // 65,536 bytes takes the large-piece path below.
    if (bytes.size() < kBufferBytes) {
        m_buffer.append(bytes);
        return m_buffer.size() < kBufferBytes || flushBuffer();
    }
    // A large piece goes out as it is, after what was buffered before it.
    if (!flushBuffer())
        return false;
    if (m_toStdout) {
        if (m_io.stdoutDevice->write(bytes.data(), bytes.size()) != bytes.size())
            return reportFailure(m_io.stdoutDevice->errorString());
    } else if (auto written = m_file.write(bytes); !written) {
        return reportFailure(written.error());
    }
    return true;
}

bool OutputFile::commit()
{
    // Standard output needs no final step once the buffer is flushed. Only a file output has to be
    // committed to replace its target.
    if (m_failed || !flushBuffer())
        return false;
    if (m_toStdout)
        return true;
    if (auto committed = m_file.commit(); !committed)
        return reportFailure(committed.error());
    return true;
}

} // namespace tavelo::cli
