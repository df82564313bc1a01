#include "memberdiff.h"
#include "ids.h"

#include <boost/json.hpp>

#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace tavelo {

namespace {

// Unique ids in first-seen order, each with the position of the last record listed under it.
// Open addressing over positions, with a slot holding all a probe needs: node-based hash maps,
// or copies of the shared records, spend most of a large diff chasing pointers.
struct IdIndex
{
    struct Slot
    {
        std::uint32_t hash = 0;
        int pos = -1; // the record that counts
        int entry = -1;
    };
    const MemberList &list;
    std::vector<int> entries;          // per unique id, first-seen order: the record that counts
    std::vector<std::uint32_t> hashes; // per entry
    std::vector<Slot> table;
    size_t mask = 0;

    static std::uint32_t hashOf(std::string_view id) { return seededHash(id); }

    explicit IdIndex(const MemberList &members)
        : list(members)
    {
        size_t capacity = 16;
        while (capacity < members.size() * 2)
            capacity *= 2;
        table.assign(capacity, Slot());
        mask = capacity - 1;
        entries.reserve(members.size());
        hashes.reserve(members.size());
        for (size_t i = 0; i < members.size(); ++i) {
            const std::string_view id = members[i].idView();
            const std::uint32_t h = hashOf(id);
            size_t slot = h & mask;
            while (table[slot].pos >= 0 && !matches(table[slot], id, h))
                slot = (slot + 1) & mask;
            Slot &s = table[slot];
            if (s.pos >= 0) {
                s.pos = int(i);
                entries[size_t(s.entry)] = int(i);
            } else {
                s = {h, int(i), int(entries.size())};
                entries.push_back(int(i));
                hashes.push_back(h);
            }
        }
    }

    size_t size() const { return entries.size(); }
    const OrgMember &record(size_t entry) const { return list[size_t(entries[entry])]; }

    bool matches(const Slot &slot, std::string_view id, std::uint32_t hash) const
    {
        return slot.hash == hash && list[size_t(slot.pos)].idView() == id;
    }

    void prefetch(std::uint32_t hash) const { __builtin_prefetch(&table[hash & mask]); }

    // The entry of an id whose hash (as computed here) is known, or -1.
    int find(std::string_view id, std::uint32_t hash) const
    {
        for (size_t slot = hash & mask; table[slot].pos >= 0; slot = (slot + 1) & mask)
            if (matches(table[slot], id, hash))
                return table[slot].entry;
        return -1;
    }
};

// Which compared field a key is (an index into kComparedMemberFields), kParent for parentId,
// or -1. Sorted out by length first: records have a dozen keys and most are no compared field.
constexpr int kParent = int(std::size(kComparedMemberFields));

static_assert(kComparedMemberFields[0] == field::name && kComparedMemberFields[1] == field::title
              && kComparedMemberFields[2] == field::department
              && kComparedMemberFields[3] == field::email
              && kComparedMemberFields[4] == field::phone && kComparedMemberFields[5] == field::type
              && kComparedMemberFields[6] == field::notes
              && kComparedMemberFields[7] == field::reading
              && kComparedMemberFields[8] == field::assistant && kParent == 9);
static_assert(field::type.size() == field::name.size() && field::email.size() == field::title.size()
              && field::phone.size() == field::title.size()
              && field::notes.size() == field::title.size());

int comparedFieldOf(std::string_view key)
{
    // Lengths match within each case; constant lengths let the compiler turn each comparison
    // into a load or two instead of a call.
    auto is = [&](std::string_view name) {
        return std::memcmp(key.data(), name.data(), name.size()) == 0;
    };
    switch (key.size()) {
    case field::name.size(): // and type
        return is(field::name) ? 0 : is(field::type) ? 5 : -1;
    case field::title.size(): // and email, phone, notes
        return is(field::title)   ? 1
               : is(field::email) ? 3
               : is(field::phone) ? 4
               : is(field::notes) ? 6
                                  : -1;
    case field::parentId.size():
        return is(field::parentId) ? kParent : -1;
    case field::department.size():
        return is(field::department) ? 2 : -1;
    case field::reading.size():
        return is(field::reading) ? 7 : -1;
    case field::assistant.size():
        return is(field::assistant) ? 8 : -1;
    default:
        return -1;
    }
}

// The compared fields and parentId of a record, found in one walk over its fields.
struct Compared
{
    std::optional<FieldValue> fields[std::size(kComparedMemberFields) + 1];

    explicit Compared(const OrgMember &m)
    {
        for (size_t i = 0, n = m.fieldCount(); i < n; ++i)
            if (const int k = comparedFieldOf(m.fieldName(i)); k >= 0)
                fields[k] = m.fieldValue(i);
    }
    const std::optional<FieldValue> &parent() const { return fields[kParent]; }
};

// Identical values, where an absent field equals only another absent field.
bool sameValue(const std::optional<FieldValue> &a, const std::optional<FieldValue> &b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

std::optional<QString> parentText(const OrgMember &m)
{
    const auto v = m.value(field::parentId);
    if (!v || v->is_null())
        return std::nullopt;
    if (v->is_string())
        return toQString(v->get_string());
    return toQString(boost::json::serialize(v->json()));
}

} // namespace

MemberDiff compareMemberLists(const MemberList &before, const MemberList &after)
{
    MemberDiff diff;
    const IdIndex was(before);

    // Each "after" id is looked up once in the "before" index; lookups a few records ahead are
    // announced to the memory system, since on large lists each probe is a cache miss. The
    // "after" side needs no index of its own: a repeated id either has a partner already (the
    // later record replaces it) or is a repeated addition.
    constexpr size_t kAhead = 8;
    std::vector<std::uint32_t> afterHashes(after.size());
    for (size_t j = 0; j < after.size(); ++j)
        afterHashes[j] = IdIndex::hashOf(after[j].idView());
    std::vector<int> partner(was.size(), -1);             // "before" entry -> its "after" position
    std::unordered_map<std::string_view, size_t> addedAt; // id -> its entry in diff.added
    for (size_t j = 0; j < after.size(); ++j) {
        if (j + kAhead < after.size())
            was.prefetch(afterHashes[j + kAhead]);
        const OrgMember &a = after[j];
        const int match = was.find(a.idView(), afterHashes[j]);
        if (match >= 0) {
            partner[size_t(match)] = int(j);
            continue;
        }
        const auto [it, isNew] = addedAt.try_emplace(a.idView(), diff.added.size());
        if (isNew)
            diff.added.push_back(a);
        else
            diff.added[it->second] = a;
    }
    for (size_t k = 0; k < was.size(); ++k) {
        const OrgMember &b = was.record(k);
        if (partner[k] < 0) {
            diff.removed.push_back(b);
            continue;
        }
        const OrgMember &a = after[size_t(partner[k])];
        if (b.sameRecord(a))
            continue;
        const Compared x(b);
        const Compared y(a);
        std::vector<std::string_view> fields;
        for (size_t f = 0; f < std::size(kComparedMemberFields); ++f)
            if (!sameValue(x.fields[f], y.fields[f]))
                fields.push_back(kComparedMemberFields[f]);
        if (!fields.empty())
            diff.changed.push_back({b, a, std::move(fields)});
        if (!sameValue(x.parent(), y.parent()))
            diff.moved.push_back({a, parentText(b), parentText(a)});
    }
    diff.summary = {int(diff.added.size()), int(diff.removed.size()), int(diff.changed.size()),
                    int(diff.moved.size())};
    return diff;
}

QHash<QString, DiffStatus> diffStatuses(const MemberDiff &diff, DiffSide side)
{
    QHash<QString, DiffStatus> statuses;
    const bool left = side == DiffSide::Before;
    for (const auto &m : left ? diff.removed : diff.added)
        statuses.insert(m.id(), left ? DiffStatus::Removed : DiffStatus::Added);
    for (const auto &c : diff.changed)
        statuses.insert((left ? c.before : c.after).id(), DiffStatus::Changed);
    for (const auto &m : diff.moved)
        statuses.insert(m.member.id(), DiffStatus::Moved);
    return statuses;
}

QString diffStatusName(DiffStatus status)
{
    switch (status) {
    case DiffStatus::Added:
        return QStringLiteral("added");
    case DiffStatus::Removed:
        return QStringLiteral("removed");
    case DiffStatus::Changed:
        return QStringLiteral("changed");
    case DiffStatus::Moved:
        return QStringLiteral("moved");
    case DiffStatus::Same:
        break;
    }
    return QStringLiteral("same");
}

} // namespace tavelo
