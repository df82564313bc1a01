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

    // Waits until no other process holds the lock on `path`. Fails (with the OS error) when
    // the file cannot be opened, e.g. because it does not exist.
    static Result<FileLock> exclusive(const QString &path);

    bool isHeld() const { return m_fd >= 0; }
    void release();

private:
    explicit FileLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace tavelo
