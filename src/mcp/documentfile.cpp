/*
 * Implements the three file operations of DocumentFile. load parses the .org file as it is read
 * from an input source, save writes it piece by piece inside a shutdown write scope, and
 * lockForEdit takes an exclusive lock on the same path. Each one first refuses an empty path with
 * one shared message, so a server started without ORG_FILE_PATH fails every call without touching
 * any file.
 */
#include "documentfile.h"
#include "host/files/filecommands.h"
#include "shutdown.h"

#include <QFileInfo>

namespace tavelo::mcp {

namespace {

// The one message for a missing path. load and lockForEdit reuse only its error text, because this
// returns Result<Ok> and they return other Result types.
Result<Ok> noDocument()
{
    return Result<Ok>::failure(
        QStringLiteral("No document is configured: ORG_FILE_PATH is not set."));
}

} // namespace

Result<OrgFile> DocumentFile::load() const
{
    // An empty path is refused before QFileInfo is asked, so no file is looked up.
    if (m_path.isEmpty())
        return Result<OrgFile>::failure(noDocument().error());
    const QFileInfo info(m_path);
    if (!info.exists())
        return Result<OrgFile>::failure(
            QStringLiteral("The document file does not exist: %1").arg(m_path));
    // Devices, pipes and files far beyond any real chart are refused before they are read;
    // the text is parsed as it is read, without a copy of the whole file.
    std::optional<QString> readError;
    auto parsed = parseOrgFile(FileCommands::inputFileSource(m_path, readError));
    // The read error is reported ahead of any parse failure, so a failed read is never shown as a
    // malformed document.
    if (readError)
        return Result<OrgFile>::failure(
            QStringLiteral("Cannot read the document file %1: %2").arg(m_path, *readError));
    if (!parsed)
        return Result<OrgFile>::failure(
            QStringLiteral("The document file was refused (%1): %2").arg(parsed.error(), m_path));
    return parsed;
}

Result<Ok> DocumentFile::save(const OrgFile &doc) const
{
    if (m_path.isEmpty())
        return noDocument();
    // The scope is held for the whole write and ends only when save returns, whether the write
    // succeeded or failed.
    const shutdown::WriteScope writing;
    const auto written
        = FileCommands::writeFileInPieces(m_path, [&](const FileCommands::PieceSink &sink) {
              return writeOrgFile(doc.data, doc.versions, sink);
          });
    if (!written)
        return Result<Ok>::failure(
            QStringLiteral("Cannot write the document file %1: %2").arg(m_path, written.error()));
    return Ok{};
}

Result<FileLock> DocumentFile::lockForEdit() const
{
    if (m_path.isEmpty())
        return Result<FileLock>::failure(noDocument().error());
    // The caller keeps the file locked for as long as it holds the returned FileLock.
    return FileLock::exclusive(m_path);
}

} // namespace tavelo::mcp
