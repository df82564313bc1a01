#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tavelo {

// The one way the program replaces a file: the window's saves, the command line's outputs and
// the MCP server's edits all write through it. The bytes go to a temporary file beside the
// target, every write is checked (a full disk shows up as a short write or an error part-way
// through), the data is flushed to disk, and only then is the temporary file renamed over the
// target and the folder synced. A failure, or an object destroyed before commit(), leaves the
// old file as it was and removes the temporary one.
//
// Missing parent folders are created. A symbolic link stays in place and its target is
// replaced. An existing file keeps its permissions and, where the process may set them, its
// owner and group. A file with several hard links is replaced like any other, so its other
// names keep the old content: a complete old or new document under every name is preferred to
// an in-place rewrite that a full disk or a crash could leave half-written.
class AtomicFile
{
public:
    enum class Existing { Replace, Refuse };

    AtomicFile() = default;
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;
    ~AtomicFile();

    // With Existing::Refuse nothing that exists under `path` (a file, a folder, a symbolic
    // link, even a dangling one) is ever replaced, also when it appears while writing.
    Result<Ok> open(const QString &path, Existing existing = Existing::Replace);
    Result<Ok> write(QByteArrayView bytes);
    Result<Ok> commit();
    void cancel();

private:
    Result<Ok> fail(int error);

    int m_fd = -1;
    QByteArray m_tempPath;
    QByteArray m_targetPath;
    QByteArray m_folderPath;
    Existing m_existing = Existing::Replace;
};

} // namespace tavelo
