/*
 * Gives usable readings of body fields that may hold any JSON. Also implements OrgVersion, a
 * handle to one immutable Shared block of fields and snapshot, so copying a version copies a
 * pointer. The constructors move a valid "data" body into a snapshot and leave null in its place.
 * The accessors give empty text or nothing for missing or mistyped fields, and with() builds a new
 * block that shares the snapshot.
 */
#include "orgdata.h"
#include "orgformat.h"

#include <boost/json.hpp>

#include <algorithm>

namespace tavelo {

QString OrgData::direction() const
{
    // Anything but the exact string "TB" reads as "LR", a non-string value included.
    if (layoutDirection.is_string() && layoutDirection.get_string() == kLayoutTB)
        return QString::fromLatin1(kLayoutTB);
    return QString::fromLatin1(kLayoutLR);
}

QString OrgData::compactLayout() const
{
    // Any other text, such as "Auto", falls through to "auto".
    if (const auto *mode = otherFields.if_contains(kCompactLayoutKey); mode && mode->is_string())
        if (mode->get_string() == "always" || mode->get_string() == "never")
            return toQString(mode->get_string());
    return QStringLiteral("auto");
}

std::optional<QString> OrgData::levelName(int depth) const
{
    // For example, with levelNames ["CEO", "", 3], depth 0 gives "CEO"; depths 1, 2 and 3 give
    // nothing.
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
    // Counts entries of every type, so the count can exceed the number of names levelName returns.
    return levelNames.is_array() ? int(levelNames.get_array().size()) : 0;
}

OrgVersion::OrgVersion(boost::json::object object)
{
    auto shared = std::make_shared<Shared>();
    // Only a body that reads as a snapshot is nulled out. An invalid one stays in the fields as
    // the JSON it was, so it is written back unchanged.
    if (auto *data = object.if_contains("data")) {
        shared->snapshot = snapshotFromJson(*data);
        if (shared->snapshot)
            *data = nullptr;
    }
    shared->fields = std::move(object);
    m_shared = std::move(shared);
}

OrgVersion::OrgVersion(boost::json::object fields, std::shared_ptr<const VersionSnapshot> snapshot)
{
    auto shared = std::make_shared<Shared>();
    shared->fields = std::move(fields);
    // With a null snapshot, "data" keeps its JSON value.
    if (snapshot)
        if (auto *data = shared->fields.if_contains("data"))
            *data = nullptr;
    shared->snapshot = std::move(snapshot);
    m_shared = std::move(shared);
}

const boost::json::object &OrgVersion::fields() const
{
    // A default-constructed version reads as having no fields, so every accessor gives empty text
    // or nothing.
    static const boost::json::object empty;
    return m_shared ? m_shared->fields : empty;
}

const std::shared_ptr<const VersionSnapshot> &OrgVersion::snapshot() const
{
    static const std::shared_ptr<const VersionSnapshot> none;
    return m_shared ? m_shared->snapshot : none;
}

QString OrgVersion::text(std::string_view key) const
{
    const auto *v = fields().if_contains(key);
    return v && v->is_string() ? toQString(v->get_string()) : QString();
}

QString OrgVersion::id() const
{
    return text("id");
}
QString OrgVersion::name() const
{
    return text("name");
}
QString OrgVersion::description() const
{
    return text("description");
}
bool OrgVersion::hasDescription() const
{
    // True for a description of any type, while description() gives empty text for one that is not
    // a string.
    return fields().contains("description");
}
QString OrgVersion::state() const
{
    return text("state");
}

std::optional<VersionState> OrgVersion::stateValue() const
{
    const auto *v = fields().if_contains("state");
    if (!v || !v->is_string())
        return std::nullopt;
    return versionStateFromText(std::string_view(v->get_string()));
}
QString OrgVersion::createdAt() const
{
    return text("createdAt");
}
QString OrgVersion::updatedAt() const
{
    return text("updatedAt");
}

std::optional<QString> OrgVersion::basedOnId() const
{
    const auto *v = fields().if_contains("basedOnId");
    if (!v || !v->is_string())
        return std::nullopt;
    return toQString(v->get_string());
}

std::optional<QString> OrgVersion::publishedAt() const
{
    const auto *v = fields().if_contains("publishedAt");
    if (!v || !v->is_string())
        return std::nullopt;
    return toQString(v->get_string());
}

std::optional<OrgData> OrgVersion::data() const
{
    // Builds a fresh OrgData from the shared records on each call.
    if (const auto &s = snapshot())
        return orgDataFromSnapshot(*s);
    return std::nullopt;
}

const MemberList &OrgVersion::members() const
{
    static const MemberList none;
    const auto &s = snapshot();
    return s ? s->members : none;
}

// A change with an empty value removes the field, and one with a value replaces it in its place.
// Keys the version lacks are added after the rest, in the order of changes. For example, {id,
// name, state} with name "X", state empty and publishedAt "t" becomes {id, name "X", publishedAt
// "t"}.
OrgVersion OrgVersion::with(const MemberFields &changes) const
{
    // Only the version's own few fields are copied; the snapshot is shared.
    boost::json::object copy;
    const auto &src = fields();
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
    auto shared = std::make_shared<Shared>();
    shared->fields = std::move(copy);
    // The pointer is shared; the records are not copied.
    shared->snapshot = snapshot();
    OrgVersion result;
    result.m_shared = std::move(shared);
    return result;
}

} // namespace tavelo
