/*
 * Stores each member record as one reference-counted heap block: a header, one slot and one kind
 * byte per field, then the record's JSON lists and objects built in place, then its text bytes.
 * MemberRecordBuilder gathers keys and values through setKey, put, setText and set; build() then
 * folds repeated keys, lays out the block and works out id, parent, order, type and the list
 * flags. After build() or any throw, the builder's pending fields are cleared. FieldNames keeps a
 * record's field names and is shared by records with the same key list. FieldValue is a non-owning
 * view of one value. Edits copy the values into a fresh builder and build a new record.
 */
#include "orgmember.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace tavelo {

// Packs all names back to back into m_chars, with m_ends[i] the end of name i. For example, {"id",
// "name"} gives "idname" with ends {2, 6}. The known fields are looked up once here, so a record
// never searches for them by name; each is -1 when absent.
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
    m_known.assistant = indexOf(field::assistant);
}

// Name i spans from the previous end (0 for the first name) to m_ends[i]. The length is compared
// before the bytes. Returns the first match, or -1.
int FieldNames::indexOf(std::string_view key) const
{
    uint32_t begin = 0;
    for (size_t i = 0; i < m_ends.size(); ++i) {
        const uint32_t end = m_ends[i];
        if (end - begin == key.size()
            && std::char_traits<char>::compare(m_chars.data() + begin, key.data(), key.size()) == 0)
            return int(i);
        begin = end;
    }
    return -1;
}

// Order counts: the same names in another order are a different list.
bool FieldNames::equals(const std::vector<std::string_view> &names) const
{
    if (names.size() != size())
        return false;
    for (size_t i = 0; i < names.size(); ++i)
        if (at(i) != names[i])
            return false;
    return true;
}

// Only views the JSON value: Text points at the string's bytes and Json at the value itself, so
// the value must outlive this FieldValue. Null leaves the kind the default constructor set.
FieldValue::FieldValue(const boost::json::value &value)
{
    switch (value.kind()) {
    case boost::json::kind::null:
        break;
    case boost::json::kind::bool_:
        m_kind = value.get_bool() ? FieldKind::True : FieldKind::False;
        break;
    case boost::json::kind::int64:
        m_kind = FieldKind::Int64;
        m_int = value.get_int64();
        break;
    case boost::json::kind::uint64:
        m_kind = FieldKind::Uint64;
        m_uint = value.get_uint64();
        break;
    case boost::json::kind::double_:
        m_kind = FieldKind::Double;
        m_double = value.get_double();
        break;
    case boost::json::kind::string:
        m_kind = FieldKind::Text;
        m_text = value.get_string().data();
        m_size = uint32_t(value.get_string().size());
        break;
    case boost::json::kind::array:
    case boost::json::kind::object:
        m_kind = FieldKind::Json;
        m_json = &value;
        break;
    }
}

// Any non-number kind gives 0.
double FieldValue::number() const
{
    switch (m_kind) {
    case FieldKind::Int64:
        return double(m_int);
    case FieldKind::Uint64:
        return double(m_uint);
    case FieldKind::Double:
        return m_double;
    default:
        return 0;
    }
}

// Makes an owning JSON value. Text bytes are copied, and a Json kind is deep-copied into
// `storage`.
boost::json::value FieldValue::json(boost::json::storage_ptr storage) const
{
    switch (m_kind) {
    case FieldKind::Null:
        break;
    case FieldKind::False:
    case FieldKind::True:
        return boost::json::value(get_bool(), std::move(storage));
    case FieldKind::Int64:
        return boost::json::value(m_int, std::move(storage));
    case FieldKind::Uint64:
        return boost::json::value(m_uint, std::move(storage));
    case FieldKind::Double:
        return boost::json::value(m_double, std::move(storage));
    case FieldKind::Text:
    case FieldKind::SharedText:
        return boost::json::string(get_string(), std::move(storage));
    case FieldKind::Json:
        return boost::json::value(*m_json, std::move(storage));
    }
    return boost::json::value(nullptr, std::move(storage));
}

// A string equals only a string with the same bytes, and a list or object only another list or
// object. All other kinds are compared through their JSON forms, so boost::json's equality rules
// decide.
bool operator==(const FieldValue &a, const FieldValue &b)
{
    if (a.is_string() || b.is_string())
        return a.is_string() && b.is_string() && a.get_string() == b.get_string();
    if (a.m_kind == FieldKind::Json || b.m_kind == FieldKind::Json)
        return a.m_kind == b.m_kind && *a.m_json == *b.m_json;
    // Numbers, booleans and null make JSON values without allocating.
    return a.json() == b.json();
}

// Rebuilds the view of field i from its slot and kind byte. SharedText is reported as Text, so
// callers see a single string kind while the bytes stay owned by the shared text the record
// references. Text offsets and JSON offsets count from the start of the block.
FieldValue OrgMember::Data::value(size_t i) const
{
    FieldValue v;
    const Slot &slot = slots()[i];
    v.m_kind = kinds()[i];
    switch (v.m_kind) {
    case FieldKind::Null:
    case FieldKind::False:
    case FieldKind::True:
        break;
    case FieldKind::Int64:
        v.m_int = slot.i;
        break;
    case FieldKind::Uint64:
        v.m_uint = slot.u;
        break;
    case FieldKind::Double:
        v.m_double = slot.d;
        break;
    case FieldKind::Text:
        v.m_text = block() + slot.text.offset;
        v.m_size = slot.text.size;
        break;
    case FieldKind::SharedText:
        v.m_kind = FieldKind::Text;
        v.m_text = slot.shared->view().data();
        v.m_size = uint32_t(slot.shared->view().size());
        break;
    case FieldKind::Json:
        v.m_json = reinterpret_cast<const boost::json::value *>(block() + slot.jsonOffset);
        break;
    }
    return v;
}

// Only JSON values built in the block and shared-text references need undoing; other kinds own
// nothing.
OrgMember::Data::~Data()
{
    for (size_t i = count(); i-- > 0;) {
        if (kinds()[i] == FieldKind::Json)
            reinterpret_cast<const boost::json::value *>(block() + slots()[i].jsonOffset)->~value();
        else if (kinds()[i] == FieldKind::SharedText)
            intrusive_ptr_release(slots()[i].shared);
    }
}

MemberRecordBuilder::MemberRecordBuilder() = default;
MemberRecordBuilder::~MemberRecordBuilder() = default;

// Key bytes go into one buffer with their end offsets; build() turns them back into views.
void MemberRecordBuilder::setKey(std::string_view key)
{
    // Repeated keys are rare; they are found when the record is made.
    m_keyChars.append(key);
    m_keyEnds.push_back(uint32_t(m_keyChars.size()));
}

// The 64 payload bits hold a number's raw bits, an index into m_json or m_shared, or, for Text,
// the offset into m_texts shifted up by 32 with the size in the low 32 bits.
void MemberRecordBuilder::put(FieldKind kind, uint64_t bits)
{
    m_fields.push_back({kind, bits});
}

// If m_texts already holds 10 bytes, adding "Ada" gives the payload (10 << 32) | 3. On a text that
// is too long, the builder is cleared before the throw so it can be reused empty.
void MemberRecordBuilder::setText(std::string_view key, std::string_view text)
{
    if (text.size() > std::numeric_limits<uint32_t>::max()) {
        clear();
        throw std::length_error("text too long for a member record");
    }
    setKey(key);
    put(FieldKind::Text, uint64_t(m_texts.size()) << 32 | text.size());
    m_texts.append(text);
}

void MemberRecordBuilder::setText(std::string_view key,
                                  const boost::intrusive_ptr<const SharedText> &text)
{
    // The record finds its id and parent id in its own block.
    if (key == field::id || key == field::parentId) {
        setText(key, text->view());
        return;
    }
    setKey(key);
    // Any other key keeps a reference to the shared text, with its index in m_shared as the
    // payload.
    put(FieldKind::SharedText, m_shared.size());
    m_shared.push_back(text);
}

// A text view is copied into m_texts at once. Lists and objects are deep-copied onto the default
// resource, so the record does not depend on the source's storage. Other kinds store their 8
// payload bits as they are; Data::value reads them back through the slot member that matches the
// kind.
void MemberRecordBuilder::set(std::string_view key, const FieldValue &value)
{
    switch (value.kind()) {
    case FieldKind::Text:
        setText(key, value.get_string());
        return;
    case FieldKind::Json:
        setKey(key);
        put(FieldKind::Json, m_json.size());
        m_json.emplace_back(*value.m_json, boost::json::storage_ptr());
        return;
    default:
        setKey(key);
        put(value.kind(), value.m_uint);
        return;
    }
}

// A scalar goes through a FieldValue view, which is safe because its text is copied at once. A
// list or object is moved in and keeps its own storage.
void MemberRecordBuilder::set(std::string_view key, boost::json::value value)
{
    if (!value.is_array() && !value.is_object()) {
        set(key, FieldValue(value));
        return;
    }
    setKey(key);
    put(FieldKind::Json, m_json.size());
    m_json.push_back(std::move(value));
}

namespace {
// Repeated keys keep their first place and take the last value, as in a JSON object.
template<typename Value>
void collapseRepeatedKeys(std::vector<std::string_view> &keys, std::vector<Value> &values)
{
    size_t kept = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        // Only the entries already kept are searched for an earlier copy of the key.
        const auto first = std::find(keys.begin(), keys.begin() + std::ptrdiff_t(kept), keys[i]);
        if (first != keys.begin() + std::ptrdiff_t(kept)) {
            // For keys a, b, a with values 1, 2, 3, the result is a:3, b:2.
            values[size_t(first - keys.begin())] = values[i];
            continue;
        }
        keys[kept] = keys[i];
        values[kept] = values[i];
        ++kept;
    }
    keys.resize(kept);
    values.resize(kept);
}

// For example, 13 becomes 16 and 16 stays 16. This keeps the JSON values in the block 8-byte
// aligned.
size_t roundUp8(size_t n)
{
    return (n + 7) & ~size_t(7);
}
} // namespace

const boost::intrusive_ptr<const FieldNames> &MemberRecordBuilder::namesOfKeys()
{
    // Records made together nearly always have one of a few lists of names: look among the
    // recent ones before making a new list. A list kept never repeats a name, so a record that
    // matches one has no repeated keys.
    constexpr size_t kKeptNames = 8;
    auto matches = [&](const auto &names) {
        return names->equals(m_keys);
    };
    auto found = std::find_if(m_names.begin(), m_names.end(), matches);
    if (found == m_names.end()) {
        // Repeated keys are folded only when no kept list matched. If that shortened the keys, the
        // search runs again with the shorter list.
        const size_t before = m_keys.size();
        collapseRepeatedKeys(m_keys, m_fields);
        if (m_keys.size() != before)
            found = std::find_if(m_names.begin(), m_names.end(), matches);
    }
    if (found == m_names.end()) {
        // At most eight lists are kept; those used least recently fall off the back.
        while (m_names.size() >= kKeptNames)
            m_names.pop_back();
        m_names.insert(m_names.begin(),
                       boost::intrusive_ptr<const FieldNames>(new FieldNames(m_keys)));
    } else if (found != m_names.begin()) {
        // Moves the match to the front, so lists in use stay and the returned front() is the
        // match.
        std::rotate(m_names.begin(), found, found + 1);
    }
    return m_names.front();
}

OrgMember MemberRecordBuilder::build()
{
    // The key views point into m_keyChars. A new FieldNames copies them, so the views need only
    // last through this call.
    m_keys.clear();
    uint32_t begin = 0;
    for (const uint32_t end : m_keyEnds) {
        m_keys.emplace_back(m_keyChars.data() + begin, end - begin);
        begin = end;
    }
    const auto &names = namesOfKeys();
    // Must be read after namesOfKeys, which may have dropped repeated fields from m_fields.
    const size_t n = m_fields.size();

    // The block: header, slots, kinds, then the lists and objects, then the texts.
    size_t jsonCount = 0;
    // Only fields left after folding are counted, so the text of a dropped repeat is never copied.
    size_t textSize = 0;
    for (const Pending &f : m_fields) {
        if (f.kind == FieldKind::Json)
            ++jsonCount;
        else if (f.kind == FieldKind::Text)
            textSize += uint32_t(f.bits);
    }
    using Data = OrgMember::Data;
    // The header, n slots and n kind bytes, rounded up to 8 so the JSON values after them are
    // aligned.
    const size_t jsonBegin = roundUp8(sizeof(Data) + n * sizeof(OrgMember::Slot) + n);
    const size_t textBegin = jsonBegin + jsonCount * sizeof(boost::json::value);
    // Offsets and sizes in the block are 32-bit, so the whole block must fit in that range.
    if (textBegin + textSize > std::numeric_limits<uint32_t>::max()) {
        clear();
        throw std::length_error("member record too large");
    }
    char *block = static_cast<char *>(::operator new(textBegin + textSize));
    auto *data = ::new (block) Data(names);
    auto *slots = reinterpret_cast<OrgMember::Slot *>(data + 1);
    auto *kinds = reinterpret_cast<FieldKind *>(slots + n);
    size_t jsonAt = jsonBegin;
    size_t textAt = textBegin;
    for (size_t i = 0; i < n; ++i) {
        const Pending &f = m_fields[i];
        kinds[i] = f.kind;
        if (f.kind == FieldKind::Text) {
            const uint32_t size = uint32_t(f.bits);
            // The high 32 bits of the payload give the text's place in m_texts.
            std::memcpy(block + textAt, m_texts.data() + (f.bits >> 32), size);
            slots[i].text = {uint32_t(textAt), size};
            textAt += size;
        } else if (f.kind == FieldKind::Json) {
            ::new (block + jsonAt) boost::json::value(std::move(m_json[size_t(f.bits)]));
            slots[i].jsonOffset = jsonAt;
            jsonAt += sizeof(boost::json::value);
        } else if (f.kind == FieldKind::SharedText) {
            // The record holds a reference, given back when it goes.
            slots[i].shared
                = boost::intrusive_ptr<const SharedText>(m_shared[size_t(f.bits)]).detach();
        } else {
            // Numbers and booleans keep their raw payload bits.
            slots[i].u = f.bits;
        }
    }

    const FieldNames::Known &known = names->known();
    auto at = [&](int i) {
        return i < 0 ? std::nullopt : std::optional(data->value(size_t(i)));
    };
    // id and parentId are always stored as Text, because setText redirects shared texts for these
    // keys. Their slots therefore hold block offsets.
    if (const auto v = at(known.id); v && v->is_string()) {
        data->idOffset = slots[known.id].text.offset;
        data->idSize = slots[known.id].text.size;
    }
    // An empty parentId is a root, like null: files from elsewhere write either.
    if (const auto v = at(known.parentId); v && v->is_string() && !v->get_string().empty()) {
        data->parentOffset = slots[known.parentId].text.offset;
        data->parentSize = slots[known.parentId].text.size;
        data->hasParent = true;
    }
    // A missing or non-number order leaves the default set by Data.
    if (const auto v = at(known.order); v && v->is_number())
        data->order = v->number();
    // Only these two exact strings set a kind; any other type keeps the default.
    if (const auto v = at(known.type); v && v->is_string()) {
        if (v->get_string() == "person")
            data->kind = OrgMember::Kind::Person;
        else if (v->get_string() == "department")
            data->kind = OrgMember::Kind::Department;
    }
    // True only for a present, non-empty list; an empty list or a non-list counts as none.
    auto nonEmptyList = [&](int i) {
        const auto v = at(i);
        return v && v->is_array() && !v->get_array().empty();
    };
    data->hasSkills = nonEmptyList(known.skills);
    data->hasHeads = nonEmptyList(known.headIds);

    // Empties the pending fields for the next record but keeps the cached name lists.
    clear();
    return OrgMember(boost::intrusive_ptr<const Data>(data));
}

// m_names is left alone, so cached lists survive across records and across a throw.
void MemberRecordBuilder::clear()
{
    m_keyChars.clear();
    m_keyEnds.clear();
    m_fields.clear();
    m_texts.clear();
    m_json.clear();
    m_shared.clear();
}

void MemberRecordBuilder::shareNamesWith(const OrgMember &record)
{
    // Putting the source's list first lets an edit that keeps the same keys reuse it without a
    // search.
    if (record.m_data)
        m_names.insert(m_names.begin(), record.m_data->names);
}

OrgMember MemberRecordBuilder::build(boost::json::object &&object,
                                     const boost::json::storage_ptr &storage)
{
    // Lists and objects are moved into `storage`, which stays cheap when it is the object's own;
    // scalars are only viewed until build() copies them.
    for (auto &f : object) {
        if (f.value().is_array() || f.value().is_object())
            set(f.key(), boost::json::value(std::move(f.value()), storage));
        else
            set(f.key(), FieldValue(f.value()));
    }
    return build();
}

OrgMember::OrgMember(boost::json::object object)
{
    MemberRecordBuilder builder;
    // Using the object's own storage lets lists and objects move rather than copy, so the record
    // keeps that memory resource.
    const boost::json::storage_ptr storage = object.storage();
    *this = builder.build(std::move(object), storage);
}

boost::json::object OrgMember::json() const
{
    // Fields come out in record order, copied onto the default resource.
    boost::json::object out;
    const size_t n = fieldCount();
    out.reserve(n);
    for (size_t i = 0; i < n; ++i)
        out.emplace(fieldName(i), fieldValue(i).json());
    return out;
}

QString OrgMember::id() const
{
    return toQString(idView());
}

std::optional<QString> OrgMember::parentId() const
{
    // Null, missing, non-string and empty parent ids all give nullopt, as decided in build().
    if (!hasParent())
        return std::nullopt;
    return toQString(parentIdView());
}

QString OrgMember::type() const
{
    return text(field::type);
}

QString OrgMember::name() const
{
    return text(field::name);
}

std::optional<FieldValue> OrgMember::value(std::string_view key) const
{
    if (!m_data)
        return std::nullopt;
    const int i = m_data->names->indexOf(key);
    if (i < 0)
        return std::nullopt;
    return m_data->value(size_t(i));
}

bool OrgMember::has(std::string_view key) const
{
    return m_data && m_data->names->indexOf(key) >= 0;
}

bool OrgMember::isAssistant() const
{
    // Only a person whose assistant field is exactly true counts.
    if (!isPerson())
        return false;
    const int i = m_data->names->known().assistant;
    return i >= 0 && m_data->value(size_t(i)).kind() == FieldKind::True;
}

std::string_view OrgMember::textView(std::string_view key) const
{
    // Empty for a missing or non-string field. The view lives as long as this record's block.
    const auto v = value(key);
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
    const auto v = value(key);
    // Entries that are not strings are skipped.
    if (!v || !v->is_array())
        return out;
    for (const auto &entry : v->get_array())
        if (entry.is_string())
            out.append(toQString(entry.get_string()));
    return out;
}

namespace {
// An edited record is a new record: its texts are copied into its own block and its lists and
// objects onto the ordinary heap, so it does not hold on to the arena a file was parsed into.
// The names stay shared when the edit only replaces values.
struct EditedRecord
{
    // Views of the source record's values and of the changes, which both outlive the edit.
    std::vector<std::string_view> keys;
    std::vector<FieldValue> values;

    // Views of the record's fields, with room for one more so a single added key does not
    // reallocate.
    explicit EditedRecord(const OrgMember &m)
    {
        const size_t n = m.fieldCount();
        keys.reserve(n + 1);
        values.reserve(n + 1);
        for (size_t i = 0; i < n; ++i) {
            keys.push_back(m.fieldName(i));
            values.push_back(m.fieldValue(i));
        }
    }
    void set(std::string_view key, const boost::json::value &value)
    {
        // An existing key is replaced in place and keeps its position; a new key goes to the end.
        const auto at = std::find(keys.begin(), keys.end(), key);
        if (at == keys.end()) {
            keys.push_back(key);
            values.emplace_back(value);
        } else {
            values[size_t(at - keys.begin())] = FieldValue(value);
        }
    }
    OrgMember build(const OrgMember &source)
    {
        // The builder copies each text into the new block and each list or object onto the default
        // resource.
        MemberRecordBuilder builder;
        builder.shareNamesWith(source);
        for (size_t i = 0; i < keys.size(); ++i)
            builder.set(keys[i], values[i]);
        return builder.build();
    }
    void remove(std::string_view key)
    {
        const auto at = std::find(keys.begin(), keys.end(), key);
        // Removing a key that is not there does nothing.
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
    // Changes are applied in order, so a later change to the same key wins. An empty value removes
    // the key.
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
    // For example, two leading marks followed by "ab" give two U+FEFF characters and then "ab".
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
    // Converts the text to UTF-8 and copies those bytes into a new JSON string.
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
    // nullopt becomes JSON null, which build() reads as a root parent.
    return textOrNull ? toJson(*textOrNull) : boost::json::value(nullptr);
}

} // namespace tavelo
