/*
 * Turns a roster, from pasted text or a file on disk, into a shared LoadedRoster with its column
 * mapping and hierarchy mode already chosen. readFile runs checkFile first, then reads with a size
 * cap and decodes through readRosterFile. It maps each failure to a RosterLoadError kind and stops
 * at the first one. checkFile can also be called alone before any reading.
 */
#include "rosterload.h"
#include "core/io/rostersource.h"

#include <QFile>
#include <QFileInfo>

namespace tavelo::rosterload {

namespace {

LoadedRosterPtr withMapping(ImportTable table, const QString &sourceName)
{
    auto roster = std::make_shared<LoadedRoster>();
    roster->table = std::move(table);
    // The mapping comes from the headers and the hierarchy preset comes from the mapping, so this
    // order is required.
    roster->mapping = detectColumnMapping(roster->table.headers);
    roster->hierarchy = presetHierarchyMode(roster->mapping);
    roster->sourceName = sourceName;
    return roster;
}

} // namespace

LoadedRosterPtr parse(const QString &text, const QString &sourceName)
{
    return withMapping(parseDelimitedText(text), sourceName);
}

RosterLoadError checkFile(const QString &path)
{
    const QFileInfo info(path);
    // The name test comes first. A path that exists but is not a regular file, such as a
    // directory, also counts as NotCsv, while a missing path passes here and fails at open in
    // readFile as Unreadable.
    if (!isAcceptedRosterFile(info.fileName()))
        return {RosterLoadError::NotCsv, {}};
    if (info.exists() && !info.isFile())
        return {RosterLoadError::NotCsv, {}};
    if (info.size() > kMaxFileBytes)
        return {RosterLoadError::TooLarge, {}};
    return {};
}

RosterLoadResult readFile(const QString &path, const std::optional<MemberList> &existingMembers)
{
    RosterLoadResult result;
    result.error = checkFile(path);
    if (result.error.kind != RosterLoadError::None)
        return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = {RosterLoadError::Unreadable, file.errorString()};
        return result;
    }
    // Read at most one byte past the limit: the file may have grown since it was checked.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        result.error = {RosterLoadError::TooLarge, {}};
        return result;
    }
    if (file.error() != QFileDevice::NoError) {
        result.error = {RosterLoadError::Unreadable, file.errorString()};
        return result;
    }
    RosterFileReading reading = readRosterFile(bytes);
    if (reading.refusal != TextRefusal::None) {
        // Binary content maps to NotText; any other refusal maps to UnknownEncoding.
        result.error = {reading.refusal == TextRefusal::Binary ? RosterLoadError::NotText
                                                               : RosterLoadError::UnknownEncoding,
                        {}};
        return result;
    }
    if (reading.table.tooManyColumns) {
        result.error = {RosterLoadError::TooManyColumns, {}};
        return result;
    }
    // The source name is the file name alone, without its folder.
    result.roster = withMapping(std::move(reading.table), QFileInfo(path).fileName());
    // Rows are validated only when existing members are supplied; otherwise issues keep their
    // default.
    if (existingMembers)
        result.issues = validateImportRows(result.roster->table, result.roster->mapping,
                                           result.roster->hierarchy, *existingMembers);
    return result;
}

} // namespace tavelo::rosterload
