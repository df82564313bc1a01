#pragma once

#include "core/document/orgmember.h"

#include <optional>

namespace tavelo::poolfields {

// The fields of a new pool person from the three texts of a form: the trimmed name, and the
// trimmed title and department when not empty. Nothing when the trimmed name is empty.
std::optional<boost::json::object> newEntry(const QString &name, const QString &title,
                                            const QString &department);
// The changes of an edit: the trimmed name, title and department, the last two removed when
// empty. Nothing when the trimmed name is empty.
std::optional<MemberFields> edit(const QString &name, const QString &title,
                                 const QString &department);

const OrgMember *find(const MemberList &pool, const QString &id);
inline bool contains(const MemberList &pool, const QString &id)
{
    return find(pool, id);
}

} // namespace tavelo::poolfields
