/*
 * Turns the three texts of a pool form into data the store can take. newEntry builds the full JSON
 * object of a new person, edit builds the named field changes for an existing one, and find looks
 * a member up by id. Both builders trim every text and return nothing when the trimmed name is
 * empty, so callers can treat nullopt as a rejected form.
 */
#include "poolfields.h"

namespace tavelo::poolfields {

std::optional<boost::json::object> newEntry(const QString &name, const QString &title,
                                            const QString &department)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return std::nullopt;
    boost::json::object fields;
    fields[field::type] = "person";
    fields[field::name] = toJson(n);
    if (const QString t = title.trimmed(); !t.isEmpty())
        fields[field::title] = toJson(t);
    if (const QString d = department.trimmed(); !d.isEmpty())
        fields[field::department] = toJson(d);
    // New entries start at order 0 with a null parentId. A blank title or department is left out
    // of the object entirely rather than stored as an empty string.
    fields[field::order] = 0;
    fields[field::parentId] = nullptr;
    return fields;
}

std::optional<MemberFields> edit(const QString &name, const QString &title,
                                 const QString &department)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return std::nullopt;
    // Unlike newEntry, a blank title or department still appears as a key, holding nullopt, which
    // the header describes as removing that field.
    const auto optional = [](const QString &text) -> std::optional<boost::json::value> {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return std::nullopt;
        return toJson(t);
    };
    return MemberFields{
        {std::string(field::name), toJson(n)},
        {std::string(field::title), optional(title)},
        {std::string(field::department), optional(department)},
    };
}

const OrgMember *find(const MemberList &pool, const QString &id)
{
    // Linear scan that returns the first match. The pointer points into pool and lives only as
    // long as that element does.
    for (const OrgMember &m : pool)
        if (m.id() == id)
            return &m;
    return nullptr;
}

} // namespace tavelo::poolfields
