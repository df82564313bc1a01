// The three-way merge of everything around the members: the organisation's own fields and the
// versions. orgmerge.cpp merges the members.
#include "orgmergeparts.h"
#include "mergerecord.h"
#include "orgenums.h"
#include "orgformat.h"

#include <boost/json.hpp>

#include <QHash>

#include <algorithm>

namespace tavelo::mergeparts {

namespace {

using boost::json::value;

bool same(const value *a, const value *b)
{
    return a == b || (a && b && *a == *b);
}

// The three-way choice for one value (nullptr: absent): a change on one side wins over no
// change; `conflict` is set when both sides changed it differently, and the first side wins.
const value *pick(const value *b, const value *f, const value *s, bool &conflict)
{
    if (same(f, s))
        return f;
    if (same(b, f))
        return s;
    if (same(b, s))
        return f;
    conflict = true;
    return f;
}

QString shortJson(const value *v)
{
    if (!v)
        return QStringLiteral("(none)");
    QString text = v->is_string() ? QLatin1Char('"') + toQString(v->get_string()) + QLatin1Char('"')
                                  : QString::fromStdString(boost::json::serialize(*v));
    constexpr int kMax = 80;
    if (text.size() > kMax)
        text = text.left(kMax - 1) + QChar(0x2026);
    return text;
}

// Field by field, in the first side's order followed by the fields only the second has.
// `onConflict` hears of each field both sides changed differently.
template<typename OnConflict>
boost::json::object mergeObjects(const boost::json::object &b, const boost::json::object &f,
                                 const boost::json::object &s, std::string_view skip,
                                 OnConflict onConflict)
{
    boost::json::object out;
    auto one = [&](std::string_view key) {
        if (key == skip)
            return;
        bool conflict = false;
        const value *chosen
            = pick(b.if_contains(key), f.if_contains(key), s.if_contains(key), conflict);
        if (conflict)
            onConflict(key, f.if_contains(key), s.if_contains(key));
        if (chosen)
            out.emplace(key, *chosen);
    };
    for (const auto &kv : f)
        one(kv.key());
    for (const auto &kv : s)
        if (!f.contains(kv.key()))
            one(kv.key());
    return out;
}

// Level names entry by entry, so that naming one level on each side combines.
value mergeLevelNames(const value &b, const value &f, const value &s, const auto &onConflict)
{
    if (!b.is_array() || !f.is_array() || !s.is_array()) {
        bool conflict = false;
        const value *chosen = pick(&b, &f, &s, conflict);
        if (conflict)
            onConflict(std::string_view("levelNames"), &f, &s);
        return *chosen;
    }
    const auto &ba = b.get_array();
    const auto &fa = f.get_array();
    const auto &sa = s.get_array();
    const size_t n = std::max({ba.size(), fa.size(), sa.size()});
    boost::json::array out;
    for (size_t i = 0; i < n; ++i) {
        auto at = [i](const boost::json::array &a) {
            return i < a.size() ? &a[i] : nullptr;
        };
        bool conflict = false;
        const value *chosen = pick(at(ba), at(fa), at(sa), conflict);
        if (conflict)
            onConflict(std::string_view("levelNames"), at(fa), at(sa));
        out.push_back(chosen ? *chosen : value(nullptr));
    }
    // Entries that are gone at the end stay gone.
    while (!out.empty() && out.back().is_null() && out.size() > fa.size() && out.size() > sa.size())
        out.pop_back();
    return out;
}

// --- versions: the one place that knows how a version keeps its fields --------------------

// A version's fields with its body written out under "data", so that bodies merge and
// compare as the JSON the file holds.
boost::json::object fieldsOf(const OrgVersion &v)
{
    boost::json::object fields = v.fields();
    if (const auto body = v.data())
        fields["data"] = orgDataToJson(*body);
    return fields;
}

OrgVersion versionWith(boost::json::object fields)
{
    return OrgVersion(std::move(fields));
}

} // namespace

void mergeBodyFields(const OrgData &base, const OrgData &first, const OrgData &second,
                     bool firstIsOurs, OrgData &out, std::vector<MergeConflict> *conflicts)
{
    auto onConflict = [&](std::string_view key, const value *f, const value *s) {
        if (!conflicts)
            return;
        MergeConflict c{MergeConflict::OrganizationField,
                        QString(),
                        QString(),
                        toQString(key),
                        shortJson(f),
                        shortJson(s)};
        if (!firstIsOurs)
            std::swap(c.ours, c.theirs);
        conflicts->push_back(std::move(c));
    };

    const value bName = toJson(base.organizationName);
    const value fName = toJson(first.organizationName);
    const value sName = toJson(second.organizationName);
    bool conflict = false;
    const value *name = pick(&bName, &fName, &sName, conflict);
    if (conflict)
        onConflict("organizationName", &fName, &sName);
    out.organizationName = toQString(name->get_string());

    out.levelNames
        = mergeLevelNames(base.levelNames, first.levelNames, second.levelNames, onConflict);
    conflict = false;
    out.layoutDirection
        = *pick(&base.layoutDirection, &first.layoutDirection, &second.layoutDirection, conflict);
    if (conflict)
        onConflict("layoutDirection", &first.layoutDirection, &second.layoutDirection);
    out.otherFields
        = mergeObjects(base.otherFields, first.otherFields, second.otherFields, {}, onConflict);
    // Entries of the pool that are not records, and the envelope's, are kept as the first side
    // has them; the envelope's own unknown fields merge like the body's. The record of an
    // earlier merge's conflicts is not carried: it describes that merge, not this one.
    out.otherPoolEntries = first.otherPoolEntries;
    out.poolMembersNotList = first.poolMembersNotList;
    out.envelope.versionEntries = first.envelope.versionEntries;
    out.envelope.fields = mergeObjects(base.envelope.fields, first.envelope.fields,
                                       second.envelope.fields, kMergeConflictsField, onConflict);
}

VersionList mergeVersionLists(const VersionList &base, const VersionList &ours,
                              const VersionList &theirs, std::vector<MergeConflict> &conflicts)
{
    auto byId = [](const VersionList &list) {
        QHash<QString, const OrgVersion *> map;
        for (const auto &v : list)
            map.insert(v.id(), &v);
        return map;
    };
    const auto inBase = byId(base);
    const auto inOurs = byId(ours);
    const auto inTheirs = byId(theirs);
    auto find = [](const auto &map, const QString &id) -> const OrgVersion * {
        return map.value(id, nullptr);
    };
    static const boost::json::object none;

    VersionList out;
    auto add = [&](const OrgVersion &v) {
        out.push_back(v);
    };
    auto takeOne = [&](const OrgVersion &any) {
        const QString id = any.id();
        const OrgVersion *b = find(inBase, id);
        const OrgVersion *o = find(inOurs, id);
        const OrgVersion *t = find(inTheirs, id);
        if (o && t) {
            const auto merged = mergeObjects(
                b ? fieldsOf(*b) : none, fieldsOf(*o), fieldsOf(*t), {},
                [&](std::string_view key, const value *ov, const value *tv) {
                    conflicts.push_back(
                        {MergeConflict::VersionChanged, id, o->name(), toQString(key),
                         key == "data" ? QStringLiteral("its snapshot") : shortJson(ov),
                         key == "data" ? QStringLiteral("its snapshot") : shortJson(tv)});
                });
            add(versionWith(merged));
            return;
        }
        const OrgVersion *kept = o ? o : t;
        if (!b) {
            add(*kept); // added on one side
            return;
        }
        if (fieldsOf(*kept) == fieldsOf(*b))
            return; // deleted on the other side, untouched here
        // Deleted on one side, changed on the other: nothing is lost by keeping it.
        conflicts.push_back({MergeConflict::VersionDeletedAndChanged, id, kept->name(), QString(),
                             o ? QStringLiteral("changed it") : QStringLiteral("deleted it"),
                             o ? QStringLiteral("deleted it") : QStringLiteral("changed it")});
        add(*kept);
    };
    for (const auto &v : ours)
        takeOne(v);
    for (const auto &v : theirs)
        if (!inOurs.contains(v.id()))
            takeOne(v);

    // At most one version is in force: ours, when both sides published one.
    const OrgVersion *oursPublished = nullptr;
    for (const auto &v : out)
        if (v.stateValue() == VersionState::Published) {
            const OrgVersion *o = find(inOurs, v.id());
            if (o && o->stateValue() == VersionState::Published)
                oursPublished = &v;
        }
    if (!oursPublished)
        return out;
    const QString keep = oursPublished->id();
    for (auto &v : out) {
        if (v.id() == keep || v.stateValue() != VersionState::Published)
            continue;
        const OrgVersion *b = find(inBase, v.id());
        // Back to the state it had; a version new on their side becomes a draft.
        const bool hadState = b && b->stateValue() && b->stateValue() != VersionState::Published;
        const QString before
            = hadState ? b->state() : toQString(versionStateText(VersionState::Draft));
        conflicts.push_back({MergeConflict::TwoPublished, v.id(), v.name(), QStringLiteral("state"),
                             QStringLiteral("published \"%1\"").arg(oursPublished->name()),
                             QStringLiteral("published \"%1\"").arg(v.name())});
        v = v.with({{"state", toJson(before)}});
    }
    return out;
}

} // namespace tavelo::mergeparts
