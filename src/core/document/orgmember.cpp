#include "orgmember.h"

#include <boost/json.hpp>

#include <algorithm>
#include <new>

namespace tavelo {

FieldNames::FieldNames(const std::vector<std::string_view> &names)
{
    size_t chars = 0;
    for (const auto name : names)
        chars += name.size();
    m_chars.reserve(chars);
    m_ends.reserve(names.size());
    for (const auto name : names) {
        m_chars.append(name);
        m_ends.push_back(uint32_t(m_chars.size()));
    }
    m_known.id = indexOf(field::id);
    m_known.parentId = indexOf(field::parentId);
    m_known.order = indexOf(field::order);
    m_known.type = indexOf(field::type);
    m_known.skills = indexOf(field::skills);
    m_known.headIds = indexOf(field::headIds);
}

int FieldNames::indexOf(std::string_view key) const
{
    uint32_t begin = 0;
    for (size_t i = 0; i < m_ends.size(); ++i) {
        const uint32_t end = m_ends[i];
        if (end - begin == key.size()
            && std::char_traits<char>::compare(m_chars.data() + begin, key.data(), key.size())
                   == 0)
            return int(i);
        begin = end;
    }
    return -1;
}

bool FieldNames::equals(const std::vector<std::string_view> &names) const
{
    if (names.size() != size())
        return false;
    for (size_t i = 0; i < names.size(); ++i)
        if (at(i) != names[i])
            return false;
    return true;
}

OrgMember::Data::Data(boost::intrusive_ptr<const FieldNames> fieldNames, boost::json::value *from)
    : names(std::move(fieldNames))
{
    const size_t n = names->size();
    boost::json::value *to = values();
    for (size_t i = 0; i < n; ++i)
        ::new (to + i) boost::json::value(std::move(from[i]));
    auto at = [&](int i) -> const boost::json::value * { return i < 0 ? nullptr : to + i; };
    const FieldNames::Known &known = names->known();
    if (const auto *v = at(known.id); v && v->is_string())
        id = v->get_string();
    // An empty parentId is a root, like null: files from elsewhere write either.
    if (const auto *v = at(known.parentId); v && v->is_string() && !v->get_string().empty()) {
        parentId = v->get_string();
        hasParent = true;
    }
    if (const auto *v = at(known.order); v && v->is_number())
        order = v->to_number<double>();
    if (const auto *v = at(known.type); v && v->is_string()) {
        if (v->get_string() == "person")
            kind = Kind::Person;
        else if (v->get_string() == "department")
            kind = Kind::Department;
    }
    auto nonEmptyList = [&](int i) {
        const auto *v = at(i);
        return v && v->is_array() && !v->get_array().empty();
    };
    hasSkills = nonEmptyList(known.skills);
    hasHeads = nonEmptyList(known.headIds);
}

OrgMember::Data::~Data()
{
    boost::json::value *v = values();
    for (size_t i = count(); i-- > 0;)
        v[i].~value();
}

MemberRecordBuilder::MemberRecordBuilder() = default;
MemberRecordBuilder::~MemberRecordBuilder() = default;

void MemberRecordBuilder::set(std::string_view key, boost::json::value value)
{
    // Repeated keys are rare; they are found when the record is made.
    m_keys.push_back(key);
    m_values.push_back(std::move(value));
}

namespace {
// Repeated keys keep their first place and take the last value, as in a JSON object.
void collapseRepeatedKeys(std::vector<std::string_view> &keys, boost::json::value *values)
{
    size_t kept = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto first = std::find(keys.begin(), keys.begin() + std::ptrdiff_t(kept), keys[i]);
        if (first != keys.begin() + std::ptrdiff_t(kept)) {
            values[first - keys.begin()] = std::move(values[i]);
            continue;
        }
        if (kept != i) {
            keys[kept] = keys[i];
            values[kept] = std::move(values[i]);
        }
        ++kept;
    }
    keys.resize(kept);
}
} // namespace

const boost::intrusive_ptr<const FieldNames> &
MemberRecordBuilder::namesOfKeys(boost::json::value *values)
{
    // Records made together nearly always have one of a few lists of names: look among the
    // recent ones before making a new list. A list kept never repeats a name, so a record that
    // matches one has no repeated keys.
    constexpr size_t kKeptNames = 8;
    auto matches = [&](const auto &names) { return names->equals(m_keys); };
    auto found = std::find_if(m_names.begin(), m_names.end(), matches);
    if (found == m_names.end()) {
        const size_t before = m_keys.size();
        collapseRepeatedKeys(m_keys, values);
        if (m_keys.size() != before)
            found = std::find_if(m_names.begin(), m_names.end(), matches);
    }
    if (found == m_names.end()) {
        while (m_names.size() >= kKeptNames)
            m_names.pop_back();
        m_names.insert(m_names.begin(),
                       boost::intrusive_ptr<const FieldNames>(new FieldNames(m_keys)));
    } else if (found != m_names.begin()) {
        std::rotate(m_names.begin(), found, found + 1);
    }
    return m_names.front();
}

OrgMember MemberRecordBuilder::make(boost::json::value *values)
{
    const auto &names = namesOfKeys(values);
    void *block = ::operator new(sizeof(OrgMember::Data)
                                 + names->size() * sizeof(boost::json::value));
    auto *data = ::new (block) OrgMember::Data(names, values);
    m_keys.clear();
    return OrgMember(boost::intrusive_ptr<const OrgMember::Data>(data));
}

OrgMember MemberRecordBuilder::build()
{
    OrgMember record = make(m_values.data());
    m_values.clear();
    return record;
}

OrgMember MemberRecordBuilder::build(std::span<const std::string_view> keys,
                                     boost::json::value *values)
{
    m_keys.assign(keys.begin(), keys.end());
    return make(values);
}

void MemberRecordBuilder::shareNamesWith(const OrgMember &record)
{
    if (record.m_data)
        m_names.insert(m_names.begin(), record.m_data->names);
}

OrgMember MemberRecordBuilder::build(boost::json::object &&object,
                                     const boost::json::storage_ptr &storage)
{
    // The keys point into the object, which lives until the record is made.
    for (auto &f : object)
        set(f.key(), boost::json::value(std::move(f.value()), storage));
    return build();
}

OrgMember::OrgMember(boost::json::object object)
{
    MemberRecordBuilder builder;
    const boost::json::storage_ptr storage = object.storage();
    *this = builder.build(std::move(object), storage);
}

boost::json::object OrgMember::json() const
{
    boost::json::object out;
    const size_t n = fieldCount();
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.emplace(fieldName(i), fieldValue(i));
    return out;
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
    if (!m_data)
        return nullptr;
    const int i = m_data->names->indexOf(key);
    return i < 0 ? nullptr : m_data->values() + i;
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

namespace {
// Edited records live on the ordinary heap: a copy must not keep allocating from the arena a
// file was parsed into. The names stay shared when the edit only replaces values.
struct EditedRecord
{
    std::vector<std::string_view> keys;
    std::vector<boost::json::value> values;

    explicit EditedRecord(const OrgMember &m)
    {
        const size_t n = m.fieldCount();
        keys.reserve(n + 1);
        values.reserve(n + 1);
        for (size_t i = 0; i < n; ++i) {
            keys.push_back(m.fieldName(i));
            values.emplace_back(m.fieldValue(i), boost::json::storage_ptr());
        }
    }
    void set(std::string_view key, const boost::json::value &value)
    {
        const auto at = std::find(keys.begin(), keys.end(), key);
        boost::json::value copy(value, boost::json::storage_ptr());
        if (at == keys.end()) {
            keys.push_back(key);
            values.push_back(std::move(copy));
        } else {
            values[size_t(at - keys.begin())] = std::move(copy);
        }
    }
    OrgMember build(const OrgMember &source)
    {
        MemberRecordBuilder builder;
        builder.shareNamesWith(source);
        for (size_t i = 0; i < keys.size(); ++i)
            builder.set(keys[i], std::move(values[i]));
        return builder.build();
    }
    void remove(std::string_view key)
    {
        const auto at = std::find(keys.begin(), keys.end(), key);
        if (at == keys.end())
            return;
        values.erase(values.begin() + (at - keys.begin()));
        keys.erase(at);
    }
};
} // namespace

OrgMember OrgMember::with(const MemberFields &changes) const
{
    EditedRecord record(*this);
    for (const auto &[key, value] : changes) {
        if (value)
            record.set(key, *value);
        else
            record.remove(key);
    }
    return record.build(*this);
}

OrgMember OrgMember::withField(std::string_view key, boost::json::value value) const
{
    EditedRecord record(*this);
    record.set(key, value);
    return record.build(*this);
}

OrgMember OrgMember::withoutField(std::string_view key) const
{
    EditedRecord record(*this);
    record.remove(key);
    return record.build(*this);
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
