#pragma once

#include "core/io/columnmapping.h"
#include "core/io/importtext.h"
#include "core/io/rosterimport.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tavelo {

// A roster read and parsed, ready for the mapping step: its table, the guessed mapping and
// the hierarchy mode that mapping suggests. Shared read-only between threads.
struct LoadedRoster
{
    ImportTable table;
    ColumnMapping mapping;
    HierarchyMode hierarchy = HierarchyMode::Flat;
    QString sourceName;
};
using LoadedRosterPtr = std::shared_ptr<const LoadedRoster>;

// Why a roster file was refused before parsing.
struct RosterLoadError
{
    enum Kind { None, NotCsv, TooLarge, NotText, UnknownEncoding, Unreadable, TooManyColumns };
    Kind kind = None;
    QString reason; // the system's reason for Unreadable
};

struct RosterLoadResult
{
    LoadedRosterPtr roster;
    RosterLoadError error;
    // The rows checked against the guessed mapping, when the reader was asked to.
    std::optional<std::vector<ImportIssue>> issues;
};

namespace rosterload {

// Larger files are refused before they are read: a roster of 100,000 people is about 11 MB.
inline constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

// Parses text and guesses its mapping. Safe on any thread.
LoadedRosterPtr parse(const QString &text, const QString &sourceName);

// Checks the name and size without reading (UI thread), so a huge or wrong file is refused
// at once.
RosterLoadError checkFile(const QString &path);
// Reads, decodes, checks and parses a file that passed checkFile; with `existingMembers`, also
// checks the rows as the guessed mapping reads them, so the mapping step opens complete. Safe
// on any thread.
RosterLoadResult readFile(const QString &path,
                          const std::optional<MemberList> &existingMembers = std::nullopt);

} // namespace rosterload

} // namespace tavelo
