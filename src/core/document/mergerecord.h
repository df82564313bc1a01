#pragma once

#include "orgmerge.h"
#include "orgstore.h"

#include <QStringList>

#include <optional>
#include <string_view>

namespace tavelo {

// The field of a file's envelope that records the conflicts its last merge left. The window
// offers to review them while it is there; marking them resolved removes it.
inline constexpr std::string_view kMergeConflictsField = "mergeConflicts";

struct MergeConflictRecord
{
    QString mergedAt;
    QString theirsVersionId; // the draft that keeps their side
    QStringList conflicts;   // one line for each, as describeConflict gives it
};

// The record of the document's last merge, when that merge left conflicts.
std::optional<MergeConflictRecord> mergeConflictRecord(const OrgData &data);
// The record, once the user has looked at the conflicts; false when there was none.
bool removeMergeConflictRecord(OrgData &data);

// Settles a merge with conflicts as stated: the tree keeps ours; their side of every conflict is
// kept as a new draft version named `versionName`; the file records the conflicts. Nothing is
// done for a merge without conflicts.
void recordMergeConflicts(MergeResult &result, const QString &versionName, const QString &now);

// What the window's review compares: the document as it is (named `treeName`) against the
// draft that keeps their side. Nothing when there is no record or the draft was deleted.
std::optional<OrgStore::VersionPair>
mergeReviewPair(const OrgData &data, const VersionList &versions, const QString &treeName);

} // namespace tavelo
