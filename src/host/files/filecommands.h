#pragma once

#include "atomicfile.h"
#include "core/document/documentlimits.h"
#include "core/result.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string_view>

namespace tavelo {

// Reading and writing document files. Failures come back as the operating system's description
// of the problem with its error number, e.g. "No such file or directory (os error 2)".
class FileCommands
{
public:
    // The whole file as text; a file that is not valid UTF-8 is refused, and so is anything
    // readInputFile refuses (devices, pipes, files over kMaxInputBytes).
    static Result<QString> readFile(const QString &path);
    // The same check, keeping the bytes (what the .org parser reads).
    static Result<QByteArray> readFileUtf8(const QString &path);

    // Replaces the file's content without ever leaving it half-written (see AtomicFile); a
    // file the user made read-only is refused (AtomicFile::Kind::Document).
    static Result<Ok> writeFile(const QString &path, const QByteArray &content);
    static Result<Ok> writeFile(const QString &path, const QString &content)
    {
        return writeFile(path, content.toUtf8());
    }
    // The same for a text made piece by piece: `write` hands each piece to the sink it is
    // given (false from the sink stops it). A large document then goes to the file without
    // ever being held whole in memory.
    using PieceSink = std::function<bool(std::string_view piece)>;
    using PieceWriter = std::function<bool(const PieceSink &sink)>;
    static Result<Ok> writeFileInPieces(const QString &path, const PieceWriter &write);

    // Input named on a command line or in the environment: a regular file of at most
    // `maxBytes` (the null device reads as empty). Devices, pipes and larger files are refused
    // before anything is read, so a wrong path can neither hang nor exhaust memory. Documents
    // have one limit for every reader.
    static constexpr qint64 kMaxInputBytes = kMaxDocumentBytes;
    static Result<QByteArray> readInputFile(const QString &path, qint64 maxBytes = kMaxInputBytes);
    // The same input handed to `sink` in pieces of up to kInputPieceBytes, through one small
    // buffer instead of one of the file's size; `sizeKnown` hears the file's size first. A
    // sink that returns false ends the read with a failure.
    static constexpr qint64 kInputPieceBytes = 1024 * 1024;
    static Result<Ok> readInputFileInPieces(const QString &path, const PieceSink &sink,
                                            qint64 maxBytes = kMaxInputBytes,
                                            const std::function<void(qint64)> &sizeKnown = {});
    // The input as a source for a parser that takes its text in pieces (parseOrgFile). Why
    // the file could not be read goes to `readError`; a piece the parser refused only ends the
    // read, and the parser's own result says what was wrong.
    static std::function<bool(const PieceSink &sink)>
    inputFileSource(const QString &path, std::optional<QString> &readError);

    // Files the program keeps on its own (chats and their index, recovery copies, run files).
    // They are written readable by the user only, and a symbolic link in their place is
    // replaced, never followed (see AtomicFile::Kind::Private).
    static Result<Ok> writePrivateFile(const QString &path, const QByteArray &content);
    static Result<Ok> writePrivateFileInPieces(const QString &path, const PieceWriter &write);
    // Reads such a file: a regular file of at most `maxBytes` holding valid UTF-8. A symbolic
    // link, a device or a pipe in its place is refused without waiting and without reading.
    static constexpr qint64 kMaxPrivateBytes = 64LL * 1024 * 1024;
    static Result<QByteArray> readPrivateFile(const QString &path,
                                              qint64 maxBytes = kMaxPrivateBytes);
    // Creates `folder` (with its missing parents) and makes it and the regular files in it
    // the user's alone: 0700 and 0600. Files written before the program kept them private are
    // tightened the next time it starts. False when the folder cannot be made.
    static bool makePrivateFolder(const QString &folder);

    // "<strerror text> (os error N)".
    static QString osErrorText(int errorNumber);

private:
    static Result<Ok> readRegularFileInPieces(const QString &path, int openFlags,
                                              const PieceSink &sink, qint64 maxBytes,
                                              const std::function<void(qint64)> &sizeKnown);
    static Result<Ok> writeInPieces(const QString &path, AtomicFile::Kind kind,
                                    const PieceWriter &write);
};

} // namespace tavelo
