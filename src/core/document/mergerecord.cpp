/*
 * Builds and reads the record of conflicts that a merge leaves in the file's envelope.
 * recordMergeConflicts adds a draft version holding their side and writes a record that names that
 * draft by id, with one line per conflict. mergeConflictRecord reads the record back, and
 * mergeReviewPair pairs a draft of the current tree with the stored draft.
 * removeMergeConflictRecord drops the field once the conflicts have been reviewed.
 */
#include "mergerecord.h"
#include "ids.h"
#include "orgenums.h"
#include "versions.h"

#include <boost/json.hpp>

namespace tavelo {

namespace {

// A draft version made by the merge; the only place that builds one (see orgmergeparts.cpp for
// the one that reads them).
OrgVersion makeDraft(const QString &id, const QString &name, const OrgData &data,
                     const QString &now)
{
    // The body goes under "data" as JSON; the OrgVersion constructor turns a valid body into a
    // shared snapshot and leaves null in its place.
    boost::json::object record;
    record["id"] = toJson(id);
    record["name"] = toJson(name);
    record["state"] = versionStateText(VersionState::Draft);
    record["data"] = orgDataToJson(data);
    record["createdAt"] = toJson(now);
    record["updatedAt"] = toJson(now);
    return OrgVersion(std::move(record));
}

} // namespace

std::optional<MergeConflictRecord> mergeConflictRecord(const OrgData &data)
{
    // A missing field or a non-object one means no record. Fields of the wrong type read as empty
    // text, and conflict entries that are not strings are skipped.
    const auto *v = data.envelope.fields.if_contains(kMergeConflictsField);
    if (!v || !v->is_object())
        return std::nullopt;
    const auto &o = v->get_object();
    auto text = [&](std::string_view key) {
        const auto *t = o.if_contains(key);
        return t && t->is_string() ? toQString(t->get_string()) : QString();
    };
    MergeConflictRecord record{text("mergedAt"), text("theirsVersionId"), {}};
    if (const auto *list = o.if_contains("conflicts"); list && list->is_array())
        for (const auto &c : list->get_array())
            if (c.is_string())
                record.conflicts.append(toQString(c.get_string()));
    return record;
}

bool removeMergeConflictRecord(OrgData &data)
{
    return data.envelope.fields.erase(kMergeConflictsField) > 0;
}

void recordMergeConflicts(MergeResult &result, const QString &versionName, const QString &now)
{
    // Conflicts without a resolution of their side record nothing, so the record never names a
    // draft that was not made.
    if (result.conflicts.empty() || !result.theirsResolution)
        return;
    const QString id = newUuid();
    // The same fresh id becomes the record's theirsVersionId, which is how mergeReviewPair finds
    // this draft later.
    result.merged.versions.push_back(makeDraft(id, versionName, *result.theirsResolution, now));
    boost::json::array lines;
    for (const auto &c : result.conflicts)
        lines.push_back(toJson(describeConflict(c)));
    boost::json::object record;
    record["mergedAt"] = toJson(now);
    record["theirsVersionId"] = toJson(id);
    record["conflicts"] = std::move(lines);
    // Assigning the field replaces any record an earlier merge left.
    result.merged.data.envelope.fields[kMergeConflictsField] = std::move(record);
}

std::optional<OrgStore::VersionPair>
mergeReviewPair(const OrgData &data, const VersionList &versions, const QString &treeName)
{
    const auto record = mergeConflictRecord(data);
    if (!record)
        return std::nullopt;
    // A draft the user has since deleted gives nothing, even though the record is still there.
    const OrgVersion *theirs = findVersion(versions, record->theirsVersionId);
    if (!theirs)
        return std::nullopt;
    // The tree is no version of the file; a record of its own with a fresh id stands for it.
    return OrgStore::VersionPair{makeDraft(newUuid(), treeName, data, record->mergedAt), *theirs};
}

} // namespace tavelo
