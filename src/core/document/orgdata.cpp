#include "orgdata.h"
#include "orgformat.h"

#include <boost/json.hpp>

namespace tavelo {

QString OrgData::direction() const
{
    if (layoutDirection.is_string() && layoutDirection.get_string() == kLayoutTB)
        return QString::fromLatin1(kLayoutTB);
    return QString::fromLatin1(kLayoutLR);
}

std::optional<QString> OrgData::levelName(int depth) const
{
    if (!levelNames.is_array() || depth < 0)
        return std::nullopt;
    const auto &arr = levelNames.get_array();
    if (size_t(depth) >= arr.size() || !arr[size_t(depth)].is_string()
        || arr[size_t(depth)].get_string().empty())
        return std::nullopt;
    return toQString(arr[size_t(depth)].get_string());
}

int OrgData::levelNameCount() const
{
    return levelNames.is_array() ? int(levelNames.get_array().size()) : 0;
}

OrgVersion::OrgVersion(boost::json::object object)
    : m_object(std::make_shared<const boost::json::object>(std::move(object)))
{
}

const boost::json::object &OrgVersion::json() const
{
    static const boost::json::object empty;
    return m_object ? *m_object : empty;
}

QString OrgVersion::text(std::string_view key) const
{
    const auto *v = json().if_contains(key);
    return v && v->is_string() ? toQString(v->get_string()) : QString();
}

QString OrgVersion::id() const { return text("id"); }
QString OrgVersion::name() const { return text("name"); }
QString OrgVersion::description() const { return text("description"); }
bool OrgVersion::hasDescription() const { return json().contains("description"); }
QString OrgVersion::state() const { return text("state"); }

std::optional<VersionState> OrgVersion::stateValue() const
{
    if (!m_object)
        return std::nullopt;
    const auto *v = m_object->if_contains("state");
    if (!v || !v->is_string())
        return std::nullopt;
    return versionStateFromText(std::string_view(v->get_string()));
}
QString OrgVersion::createdAt() const { return text("createdAt"); }
QString OrgVersion::updatedAt() const { return text("updatedAt"); }

std::optional<QString> OrgVersion::basedOnId() const
{
    const auto *v = json().if_contains("basedOnId");
    if (!v || !v->is_string())
        return std::nullopt;
    return toQString(v->get_string());
}

std::optional<QString> OrgVersion::publishedAt() const
{
    const auto *v = json().if_contains("publishedAt");
    if (!v || !v->is_string())
        return std::nullopt;
    return toQString(v->get_string());
}

std::optional<OrgData> OrgVersion::data() const
{
    const auto *v = json().if_contains("data");
    if (!v || !isValidOrgData(*v))
        return std::nullopt;
    // Read on demand (comparing, restoring): the copy lives on the ordinary heap, so that it is
    // freed with the last record taken from it.
    return orgDataFromJson(boost::json::object(v->get_object(), boost::json::storage_ptr()));
}

OrgVersion OrgVersion::with(const MemberFields &changes) const
{
    // Versions are few and small next to members; rebuilding keeps field order simply.
    boost::json::object copy;
    const auto &src = json();
    for (const auto &f : src) {
        auto it = std::find_if(changes.begin(), changes.end(),
                               [&](const auto &c) { return c.first == f.key(); });
        if (it == changes.end())
            copy.emplace(f.key(), f.value());
        else if (it->second)
            copy.emplace(f.key(), *it->second);
    }
    for (const auto &[key, value] : changes)
        if (value && !src.contains(key))
            copy.emplace(key, *value);
    return OrgVersion(std::move(copy));
}

} // namespace tavelo
