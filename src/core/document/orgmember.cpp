#include "orgmember.h"

#include <boost/json.hpp>

namespace tavelo {

namespace {
// boost::json::object::erase moves the last field into the gap; field order must survive.
void eraseStable(boost::json::object &object, std::string_view key)
{
    if (!object.contains(key))
        return;
    boost::json::object kept(object.storage());
    kept.reserve(object.size());
    for (auto &field : object)
        if (field.key() != key)
            kept.emplace(field.key(), std::move(field.value()));
    object = std::move(kept);
}

const boost::json::object &emptyObject()
{
    static const boost::json::object empty;
    return empty;
}
} // namespace

OrgMember::OrgMember(boost::json::object object)
{
    auto *data = new Data(std::move(object));
    if (const auto *v = data->object.if_contains(field::id); v && v->is_string())
        data->id = v->get_string();
    // An empty parentId is a root, like null: files from elsewhere write either.
    if (const auto *v = data->object.if_contains(field::parentId);
        v && v->is_string() && !v->get_string().empty()) {
        data->parentId = v->get_string();
        data->hasParent = true;
    }
    if (const auto *v = data->object.if_contains(field::order); v && v->is_number())
        data->order = v->to_number<double>();
    if (const auto *v = data->object.if_contains(field::type); v && v->is_string()) {
        if (v->get_string() == "person")
            data->kind = Kind::Person;
        else if (v->get_string() == "department")
            data->kind = Kind::Department;
    }
    auto nonEmptyList = [&](std::string_view key) {
        const auto *v = data->object.if_contains(key);
        return v && v->is_array() && !v->get_array().empty();
    };
    data->hasSkills = nonEmptyList(field::skills);
    data->hasHeads = nonEmptyList(field::headIds);
    m_data.reset(data);
}

const boost::json::object &OrgMember::json() const
{
    return m_data ? m_data->object : emptyObject();
}

QString OrgMember::id() const
{
    return toQString(idView());
}

std::optional<QString> OrgMember::parentId() const
{
    if (!hasParent())
        return std::nullopt;
    return toQString(m_data->parentId);
}

QString OrgMember::type() const
{
    return text(field::type);
}

QString OrgMember::name() const
{
    return text(field::name);
}

const boost::json::value *OrgMember::value(std::string_view key) const
{
    return m_data ? m_data->object.if_contains(key) : nullptr;
}

bool OrgMember::has(std::string_view key) const
{
    return value(key) != nullptr;
}

std::string_view OrgMember::textView(std::string_view key) const
{
    const auto *v = value(key);
    if (!v || !v->is_string())
        return {};
    return v->get_string();
}

QString OrgMember::text(std::string_view key) const
{
    return toQString(textView(key));
}

QStringList OrgMember::list(std::string_view key) const
{
    QStringList out;
    const auto *v = value(key);
    if (!v || !v->is_array())
        return out;
    for (const auto &entry : v->get_array())
        if (entry.is_string())
            out.append(toQString(entry.get_string()));
    return out;
}

// Edited records live on the ordinary heap: a copy must not keep allocating from the arena a
// file was parsed into.
static boost::json::object heapCopy(const boost::json::object &object)
{
    return boost::json::object(object, boost::json::storage_ptr());
}

OrgMember OrgMember::with(const MemberFields &changes) const
{
    boost::json::object copy = heapCopy(json());
    for (const auto &[key, value] : changes) {
        if (value)
            copy[key] = *value;
        else
            eraseStable(copy, key);
    }
    return OrgMember(std::move(copy));
}

OrgMember OrgMember::withField(std::string_view key, boost::json::value value) const
{
    boost::json::object copy = heapCopy(json());
    copy[key] = std::move(value);
    return OrgMember(std::move(copy));
}

OrgMember OrgMember::withoutField(std::string_view key) const
{
    boost::json::object copy = heapCopy(json());
    eraseStable(copy, key);
    return OrgMember(std::move(copy));
}

QString toQString(std::string_view text)
{
    // QString::fromUtf8 skips a leading U+FEFF as a byte-order mark; inside a document's texts
    // it is a character like any other and must survive a round trip.
    constexpr std::string_view kFeff = "\xEF\xBB\xBF";
    if (!text.starts_with(kFeff))
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    qsizetype marks = 0;
    while (text.starts_with(kFeff)) {
        text.remove_prefix(kFeff.size());
        ++marks;
    }
    return QString(marks, QChar(0xFEFF))
           + QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

boost::json::value toJson(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return boost::json::string(std::string_view(utf8.constData(), size_t(utf8.size())));
}

boost::json::value toJson(const QStringList &texts)
{
    boost::json::array arr;
    arr.reserve(size_t(texts.size()));
    for (const auto &t : texts)
        arr.push_back(toJson(t));
    return arr;
}

boost::json::value toJson(const std::optional<QString> &textOrNull)
{
    return textOrNull ? toJson(*textOrNull) : boost::json::value(nullptr);
}

} // namespace tavelo
