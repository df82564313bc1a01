/*
 * Turns what the member form collected into the fields the document store receives: editFields
 * gives the changes for an existing member, newMemberFields the object for a new one. Both trim
 * text first and treat empty text or an empty list as absent. In an edit, an absent value becomes
 * an entry with no value; in a new member, the key is simply left out. commitTags and orderedHeads
 * build the lists that end up in Values, and isValidEmail is a plain check on one string.
 */
#include "memberformvalues.h"
#include "core/document/memberreading.h"

#include <QRegularExpression>

#include <cmath>

namespace tavelo::memberform {

namespace {

std::optional<boost::json::value> textOrNothing(const QString &text)
{
    // Example: "  Sales " gives "Sales", while "   " gives nothing, so text made of spaces only
    // counts as empty.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return toJson(trimmed);
}

std::optional<boost::json::value> listOrNothing(const QStringList &list)
{
    if (list.isEmpty())
        return std::nullopt;
    return toJson(list);
}

boost::json::value orderValue(double order)
{
    // Whole positions are written as integers, like every other order in the file.
    if (std::isfinite(order) && order == std::floor(order) && std::abs(order) < 9.0e15)
        return boost::json::value(static_cast<std::int64_t>(order));
    return boost::json::value(order);
}

} // namespace

QStringList commitTags(QStringList list, const QString &text)
{
    // Example: list ["Go"] with text "Go, Rust,,rust" gives ["Go", "Rust", "rust"], because the
    // repeated "Go" and the empty piece are dropped.
    for (const QString &piece : text.split(u',')) {
        const QString tag = piece.trimmed();
        if (!tag.isEmpty() && !list.contains(tag))
            list.append(tag);
    }
    return list;
}

bool isValidEmail(const QString &email)
{
    // The form web browsers accept for an e-mail field.
    static const QRegularExpression pattern(QStringLiteral(
        "^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?"
        "(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$"));
    // The pattern is anchored at both ends, so the whole string must match and an empty string
    // fails. Each domain label has 1 to 63 characters and no hyphen at its start or end, and a
    // domain without a dot, such as "a@b", is accepted.
    return pattern.match(email).hasMatch();
}

QStringList orderedHeads(const QStringList &stored, const QStringList &tickedInOrder,
                         const QSet<QString> &ticked)
{
    // Example: stored [a, b, c], ticked {a, c, d} and tickedInOrder [d, a] give [a, c, d]; an id
    // that is ticked but appears in neither list is never saved.
    QStringList result;
    for (const QString &id : stored)
        if (ticked.contains(id) && !result.contains(id))
            result.append(id);
    for (const QString &id : tickedInOrder)
        if (ticked.contains(id) && !result.contains(id))
            result.append(id);
    return result;
}

MemberFields editFields(const Values &v)
{
    MemberFields fields;
    fields.emplace_back(std::string(field::name), toJson(v.name.trimmed()));
    fields.emplace_back(std::string(field::reading), textOrNothing(v.reading));
    if (v.department) {
        // A department's title, email, skills and note are not shown: they stay as stored.
        fields.emplace_back(std::string(field::headIds), listOrNothing(v.headIds));
        return fields;
    }
    fields.emplace_back(std::string(field::title), textOrNothing(v.title));
    fields.emplace_back(std::string(field::email), textOrNothing(v.email));
    fields.emplace_back(std::string(field::skills), listOrNothing(v.skills));
    fields.emplace_back(std::string(field::note), textOrNothing(v.note));
    fields.emplace_back(std::string(field::status), textOrNothing(v.status));
    fields.emplace_back(std::string(field::employmentType), textOrNothing(v.employmentType));
    fields.emplace_back(std::string(field::joinedAt), textOrNothing(v.joinedAt));
    fields.emplace_back(std::string(field::teamTags), listOrNothing(v.teamTags));
    // An unticked assistant box is an entry with no value rather than a stored false, just like
    // the other empty fields.
    fields.emplace_back(std::string(field::assistant),
                        v.assistant ? std::optional<boost::json::value>(true) : std::nullopt);
    return fields;
}

boost::json::object newMemberFields(const Values &v, const std::optional<QString> &parentId,
                                    double order)
{
    boost::json::object o;
    o[field::parentId] = toJson(parentId);
    o[field::order] = orderValue(order);
    o[field::type] = v.department ? "department" : "person";
    o[field::name] = toJson(v.name.trimmed());
    auto put = [&o](std::string_view key, const std::optional<boost::json::value> &value) {
        if (value)
            o[key] = *value;
    };
    // These five are written for departments as well, whenever values carries them.
    put(field::reading, textOrNothing(v.reading));
    put(field::title, textOrNothing(v.title));
    put(field::email, textOrNothing(v.email));
    put(field::skills, listOrNothing(v.skills));
    put(field::note, textOrNothing(v.note));
    // Status and the fields after it are never written for a department, even though Values
    // defaults status to "active".
    if (!v.department) {
        put(field::status, textOrNothing(v.status));
        put(field::employmentType, textOrNothing(v.employmentType));
        put(field::joinedAt, textOrNothing(v.joinedAt));
        put(field::teamTags, listOrNothing(v.teamTags));
        if (v.assistant)
            o[field::assistant] = true;
    }
    return o;
}

} // namespace tavelo::memberform
