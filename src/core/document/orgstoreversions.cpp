// OrgStore's version actions; the rest of the store is in orgstore.cpp.
#include "ids.h"
#include "mergerecord.h"
#include "orgformat.h"
#include "orgstore.h"
#include "versions.h"

#include <boost/json.hpp>

namespace tavelo {

namespace {

int indexOfVersion(const VersionList &versions, const QString &id)
{
    for (size_t i = 0; i < versions.size(); ++i)
        if (versions[i].id() == id)
            return int(i);
    return -1;
}

} // namespace

QString OrgStore::createDraftVersion(const QString &name, const std::optional<QString> &description)
{
    const QString now = nowTimestamp();
    const QString id = newUuid();
    const OrgVersion *published = publishedVersion(m_versions);

    boost::json::object record;
    record["id"] = toJson(id);
    record["name"] = toJson(name);
    if (description)
        record["description"] = toJson(*description);
    record["state"] = versionStateText(VersionState::Draft);
    if (m_currentVersionId)
        record["basedOnId"] = toJson(*m_currentVersionId);
    else if (published)
        record["basedOnId"] = toJson(published->id());
    record["data"] = nullptr;
    record["createdAt"] = toJson(now);
    record["updatedAt"] = toJson(now);
    // The draft shares the records of its source: no member is copied. A published version
    // whose body the program cannot read passes it on as it is.
    if (published && published->snapshot()) {
        std::shared_ptr<const VersionSnapshot> shared = published->snapshot();
        m_versions.emplace_back(std::move(record), std::move(shared));
    } else if (published && published->hasData()) {
        record["data"] = published->fields().at("data");
        m_versions.emplace_back(std::move(record));
    } else {
        m_versions.emplace_back(std::move(record), snapshotOf(m_data));
    }

    Changes changes = Versions;
    markDirty(changes);
    emitChanged(changes);
    Q_EMIT saveRequested();
    return id;
}

bool OrgStore::publishVersion(const QString &id)
{
    const int target = indexOfVersion(m_versions, id);
    if (target < 0)
        return false;
    const auto now = toJson(nowTimestamp());
    for (auto &v : m_versions)
        if (v.stateValue() == VersionState::Published)
            v = v.with({{"state", boost::json::value(versionStateText(VersionState::Archived))},
                        {"updatedAt", now}});
    OrgVersion &version = m_versions[size_t(target)];
    version
        = version.with({{"state", boost::json::value(versionStateText(VersionState::Published))},
                        {"publishedAt", now},
                        {"updatedAt", now}});
    m_currentVersionId = version.id();
    m_currentVersionName = version.name();
    m_currentVersionState = VersionState::Published;

    Changes changes = Versions | CurrentVersion;
    markDirty(changes);
    emitChanged(changes);
    Q_EMIT saveRequested();
    return true;
}

bool OrgStore::deleteVersion(const QString &id)
{
    const int target = indexOfVersion(m_versions, id);
    if (target < 0)
        return false;
    m_versions.erase(m_versions.begin() + target);
    Changes changes = Versions;
    if (m_currentVersionId == id) {
        m_currentVersionId.reset();
        m_currentVersionName.reset();
        m_currentVersionState.reset();
        changes |= CurrentVersion;
    }
    markDirty(changes);
    emitChanged(changes);
    Q_EMIT saveRequested();
    return true;
}

bool OrgStore::compareVersion(const QString &id)
{
    auto pair = comparisonPair(m_versions, id);
    if (!pair)
        return false;
    setDiffTarget(pair);
    return true;
}

bool OrgStore::clearMergeConflicts()
{
    if (!removeMergeConflictRecord(m_data))
        return false;
    Changes changes = Versions;
    markDirty(changes);
    emitChanged(changes);
    return true;
}

} // namespace tavelo
