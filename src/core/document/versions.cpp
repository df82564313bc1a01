#include "versions.h"

namespace tavelo {

const OrgVersion *publishedVersion(const VersionList &versions)
{
    for (const auto &v : versions)
        if (v.stateValue() == VersionState::Published)
            return &v;
    return nullptr;
}

const OrgVersion *findVersion(const VersionList &versions, const QString &id)
{
    for (const auto &v : versions)
        if (v.id() == id)
            return &v;
    return nullptr;
}

std::optional<OrgStore::VersionPair> comparisonPair(const VersionList &versions,
                                                    const QString &versionId)
{
    const OrgVersion *published = publishedVersion(versions);
    const OrgVersion *version = findVersion(versions, versionId);
    if (!published || !version)
        return std::nullopt;
    if (version != published)
        return OrgStore::VersionPair{*published, *version};
    for (const auto &v : versions)
        if (&v != published)
            return OrgStore::VersionPair{v, *published};
    return std::nullopt;
}

MemberList versionMembers(const OrgVersion &version)
{
    return version.members();
}

} // namespace tavelo
