#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QString>

namespace tavelo::runfiles {

// The folder for the scratch document and the MCP configuration. Where the temporary folder is
// shared with other users (as /tmp is), a private folder inside it that only this user can
// enter: otherwise another user could plant a configuration that names a different server
// command, or replace the scratch document. A folder of that name owned by someone else, or a
// link in its place, is refused.
struct Folder
{
    QString path;  // where the files go (also when unusable, so callers can still name them)
    QString error; // empty when the folder is safe to use
    bool usable() const { return error.isEmpty(); }
};
Folder folder(const QString &tempFolder);

// Creates a new file readable only by this user, failing when one exists (links included).
Result<Ok> createExclusive(const QString &path, const QByteArray &content);

} // namespace tavelo::runfiles
