#pragma once

#include "core/result.h"

#include <QString>

namespace tavelo {

// An advisory lock on a document, held for one read-change-write. Every writer of the program
// (the window, the command line, each MCP server) takes it, so two of them never interleave
// their reads and writes of the same file. Saves replace the file by renaming a new one over
// it, so the lock is taken on whatever file the path names once the lock is held: a waiter
// that wakes up on a file that has meanwhile been replaced tries again on the new one.
class FileLock
{
public:
    FileLock() = default;
    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&other) noexcept;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock();

    // Waits at most `waitMs` until no other process holds the lock on `path`; past that it
    // fails with inUseMessage() (a process that merely reads the file can hold the lock, so
    // nobody waits on it for ever). A wait of 0 only tries, for the interface thread, which
    // must never block. Fails (with the OS error) when the file cannot be opened, e.g.
    // because it does not exist.
    static constexpr int kDefaultWaitMs = 3000;
    static Result<FileLock> exclusive(const QString &path, int waitMs = kDefaultWaitMs);
    // "The file is in use by another program": the lock was not free in time.
    static QString inUseMessage();
    static bool isInUse(const Result<FileLock> &result)
    {
        return !result && result.error() == inUseMessage();
    }

    bool isHeld() const { return m_fd >= 0; }
    void release();

private:
    explicit FileLock(int fd)
        : m_fd(fd)
    {
    }
    int m_fd = -1;
};

} // namespace tavelo
