#pragma once

#include "core/document/orgformat.h"
#include "core/result.h"
#include "host/files/filelock.h"

#include <QString>

namespace tavelo::mcp {

// The one .org file the server works on. Every call reads it fresh, so edits made in the
// window and saved in between are never overwritten with a stale copy.
class DocumentFile
{
public:
    explicit DocumentFile(QString path)
        : m_path(std::move(path))
    {
    }

    const QString &path() const { return m_path; }

    Result<OrgFile> load() const;
    // Writes the wrapped form through the program's atomic write: a reader never sees half a
    // file, and what the file held beside the document survives.
    Result<Ok> save(const OrgFile &file) const;
    // Held around each read-change-write, so two servers (or a server and the window) editing
    // the same file never lose each other's changes.
    Result<FileLock> lockForEdit() const;

private:
    QString m_path;
};

} // namespace tavelo::mcp
