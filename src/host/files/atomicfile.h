#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sys/types.h>

namespace tavelo {

// The one way the program replaces a file: the window's saves, the command line's outputs and
// the MCP server's edits all write through it. The bytes go to a temporary file beside the
// target, every write is checked (a full disk shows up as a short write or an error part-way
// through), the data is flushed to disk, and only then is the temporary file renamed over the
// target and the folder synced. A failure, or an object destroyed before commit(), leaves the
// old file as it was and removes the temporary one. Where the system allows, the temporary
// file has no name until commit() links it in, so a process killed part-way through leaves
// nothing behind; named ones of ours that such a process left (".NAME.xxxxxxxx.tmp", over a
// minute old) are removed when the file is next written.
//
// Missing parent folders are created. A symbolic link stays in place and its target is
// replaced, as long as nobody else could have planted it: a link that another user owns, in a
// folder others can write to (a shared temporary folder, say), is refused, as the system's
// protected-links rule would refuse it. An existing file keeps its permissions and, where the
// process may set them, its owner and group. A file with several hard links is replaced like any
// other, so its other names keep the old content: a complete old or new document under every name
// is preferred to an in-place rewrite that a full disk or a crash could leave half-written.
class AtomicFile
{
public:
    enum class Existing { Replace, Refuse };
    enum class Kind {
        // Any file the program replaces for the user (an exported picture, an installed file).
        File,
        // A document the user edits: as File, and a document the user made read-only is
        // refused instead of being replaced.
        Document,
        // A file the program keeps on its own (chats, their index, recovery copies, run
        // files): a symbolic link in its place is replaced, never followed, and the file is
        // readable by the user only, whatever it was before.
        Private,
    };

    AtomicFile() = default;
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;
    ~AtomicFile();

    // With Existing::Refuse nothing that exists under `path` (a file, a folder, a symbolic
    // link, even a dangling one) is ever replaced, also when it appears while writing.
    Result<Ok> open(const QString &path, Existing existing = Existing::Replace,
                    Kind kind = Kind::File);
    Result<Ok> write(QByteArrayView bytes);
    Result<Ok> commit();
    void cancel();

private:
    Result<Ok> fail(int error);

    Result<Ok> openTemporary(const QString &folder, const QString &targetName, mode_t mode);
    Result<Ok> linkTemporary(const QByteArray &name);

    int m_fd = -1;
    // Unnamed (O_TMPFILE) until commit() links it in; otherwise the temporary file's name.
    bool m_unnamed = false;
    QByteArray m_tempPath;
    QByteArray m_targetPath;
    QByteArray m_folderPath;
    Existing m_existing = Existing::Replace;
};

} // namespace tavelo
