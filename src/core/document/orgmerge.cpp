// The member part of the three-way merge: matching members by id, merging their fields, their
// places (parent, pool) and the order of siblings. The organisation's own fields and the
// versions are merged in orgmergeparts.cpp.
#include "orgmerge.h"
#include "orgmergeparts.h"

#include <boost/json.hpp>
#include <boost/unordered/unordered_flat_map.hpp>

#include <algorithm>
#include <span>
#include <unordered_map>
#include <unordered_set>

namespace tavelo {

namespace {

using Id = std::string_view;
// Open addressing: the merge looks up every id of three large documents a few times.
template<typename T>
using IdMap = boost::unordered_flat_map<Id, T, std::hash<Id>>;

// Where a member stands: in the pool, or in the tree under a parent (none for a root).
struct Location
{
    bool inPool = false;
    bool hasParent = false;
    std::string_view parent;

    bool operator==(const Location &o) const
    {
        if (inPool != o.inPool)
            return false;
        return inPool || (hasParent == o.hasParent && (!hasParent || parent == o.parent));
    }
    // The key of the sibling group: the parent's id, "" for the roots.
    std::string_view groupKey() const { return hasParent ? parent : std::string_view(); }
};

struct SideEntry
{
    const OrgMember *record = nullptr;
    bool inPool = false;
    int position = 0; // in its list
    int node = -1;    // the merge's node for this id

    Location location() const
    {
        if (inPool)
            return {true, false, {}};
        return {false, record->hasParent(),
                record->hasParent() ? record->parentIdView() : std::string_view()};
    }
};

// One document of the three, its members and pool entries by id. Ids are unique across both
// lists (the merge refuses documents where they are not); should one repeat, the first counts.
struct Side
{
    explicit Side(const OrgData &d)
        : data(d)
    {
        entries.reserve(d.members.size() + d.poolMembers.size());
        byId.reserve(d.members.size() + d.poolMembers.size());
        for (size_t i = 0; i < d.members.size(); ++i)
            if (byId.emplace(d.members[i].idView(), int(entries.size())).second)
                entries.push_back({&d.members[i], false, int(i)});
        memberCount = entries.size();
        for (size_t i = 0; i < d.poolMembers.size(); ++i)
            if (byId.emplace(d.poolMembers[i].idView(), int(entries.size())).second)
                entries.push_back({&d.poolMembers[i], true, int(i)});
    }
    SideEntry *find(Id id)
    {
        const auto it = byId.find(id);
        return it == byId.end() ? nullptr : &entries[size_t(it->second)];
    }
    bool has(Id id) const { return byId.contains(id); }
    // The tree's entries, then the pool's, in list order.
    std::span<SideEntry> members() { return {entries.data(), memberCount}; }
    std::span<SideEntry> pool()
    {
        return {entries.data() + memberCount, entries.size() - memberCount};
    }
    // Forgets the nodes of an earlier run.
    void reset()
    {
        for (auto &e : entries)
            e.node = -1;
    }

    const OrgData &data;
    std::vector<SideEntry> entries; // a repeated id only once
    size_t memberCount = 0;
    IdMap<int> byId;
};

bool sameOptional(const std::optional<FieldValue> &a, const std::optional<FieldValue> &b)
{
    return a.has_value() == b.has_value() && (!a || *a == *b);
}

bool sameRecord(const OrgMember &a, const OrgMember &b)
{
    if (a.sameRecord(b))
        return true;
    const size_t n = a.fieldCount();
    if (n != b.fieldCount())
        return false;
    for (size_t i = 0; i < n; ++i)
        if (a.fieldName(i) != b.fieldName(i) || !(a.fieldValue(i) == b.fieldValue(i)))
            return false;
    return true;
}

bool isTextList(const std::optional<FieldValue> &v)
{
    if (!v)
        return true; // absent: an empty list
    if (!v->is_array())
        return false;
    for (const auto &e : v->get_array())
        if (!e.is_string())
            return false;
    return true;
}

std::vector<std::string_view> textsOf(const std::optional<FieldValue> &v)
{
    std::vector<std::string_view> out;
    if (v)
        for (const auto &e : v->get_array())
            out.emplace_back(e.get_string());
    return out;
}

// Both sides changed a list of texts: what either side removed goes, what either added comes,
// in the base's order followed by ours' and then theirs' additions.
std::optional<boost::json::value> mergeTextSets(const std::optional<FieldValue> &b,
                                                const std::optional<FieldValue> &f,
                                                const std::optional<FieldValue> &s)
{
    const auto base = textsOf(b);
    const auto first = textsOf(f);
    const auto second = textsOf(s);
    const std::unordered_set<std::string_view> inBase(base.begin(), base.end());
    const std::unordered_set<std::string_view> inFirst(first.begin(), first.end());
    const std::unordered_set<std::string_view> inSecond(second.begin(), second.end());
    std::unordered_set<std::string_view> taken;
    boost::json::array out;
    auto take = [&](std::string_view t) {
        if (taken.insert(t).second)
            out.emplace_back(boost::json::string(t));
    };
    for (auto t : base)
        if (inFirst.contains(t) && inSecond.contains(t))
            take(t);
    for (auto t : first)
        if (!inBase.contains(t))
            take(t);
    for (auto t : second)
        if (!inBase.contains(t))
            take(t);
    if (out.empty())
        return std::nullopt; // the program never stores an empty list
    return boost::json::value(std::move(out));
}

bool isSetField(std::string_view key)
{
    return key == field::skills || key == field::teamTags || key == field::headIds;
}

QString shortText(const std::optional<FieldValue> &v)
{
    if (!v)
        return QStringLiteral("(none)");
    QString text = v->is_string() ? QLatin1Char('"') + toQString(v->get_string()) + QLatin1Char('"')
                                  : QString::fromStdString(boost::json::serialize(v->json()));
    constexpr int kMax = 80;
    if (text.size() > kMax)
        text = text.left(kMax - 1) + QChar(0x2026);
    return text;
}

QString locationText(const Location &l)
{
    if (l.inPool)
        return QStringLiteral("the pool");
    if (!l.hasParent)
        return QStringLiteral("the top level");
    return QStringLiteral("under %1").arg(toQString(l.parent));
}

// Marks one longest increasing run of `values` (positions in the base): the elements that kept
// their order relative to each other. O(n log n).
std::vector<bool> longestIncreasing(const std::vector<int> &values)
{
    const size_t n = values.size();
    std::vector<int> tails; // index into values of the smallest tail of each length
    std::vector<int> previous(n, -1);
    for (size_t i = 0; i < n; ++i) {
        auto it = std::lower_bound(tails.begin(), tails.end(), values[i],
                                   [&](int t, int v) { return values[size_t(t)] < v; });
        if (it != tails.begin())
            previous[i] = *(it - 1);
        if (it == tails.end())
            tails.push_back(int(i));
        else
            *it = int(i);
    }
    std::vector<bool> marked(n, false);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[size_t(i)])
        marked[size_t(i)] = true;
    return marked;
}

// Merges the order of one sibling group (or of the pool). Elements that keep their base order
// on both sides stay in that order; every other element (added, moved in, or moved among its
// siblings) follows the element before it on the side that placed it. Elements placed at the
// same spot by both sides come first side first. `bothMoved` receives elements that both
// sides moved to different spots.
std::vector<int> mergeSequence(const std::vector<int> &b, const std::vector<int> &f,
                               const std::vector<int> &s, std::vector<int> &bothMoved)
{
    if (f == s)
        return f;
    std::unordered_map<int, int> posB, posF, posS;
    posB.reserve(b.size());
    posF.reserve(f.size());
    posS.reserve(s.size());
    for (size_t i = 0; i < b.size(); ++i)
        posB.emplace(b[i], int(i));
    for (size_t i = 0; i < f.size(); ++i)
        posF.emplace(f[i], int(i));
    for (size_t i = 0; i < s.size(); ++i)
        posS.emplace(s[i], int(i));
    auto common = [&](int x) {
        return posB.contains(x) && posF.contains(x) && posS.contains(x);
    };

    // Which common elements each side left in their base order.
    auto keptOrder = [&](const std::vector<int> &seq) {
        std::vector<int> elems, positions;
        for (int x : seq)
            if (common(x)) {
                elems.push_back(x);
                positions.push_back(posB[x]);
            }
        const auto marked = longestIncreasing(positions);
        std::unordered_set<int> kept;
        for (size_t i = 0; i < elems.size(); ++i)
            if (marked[i])
                kept.insert(elems[i]);
        return kept;
    };
    const auto keptF = keptOrder(f);
    const auto keptS = keptOrder(s);
    std::vector<int> stable;
    std::unordered_map<int, int> stableRank;
    for (int x : b)
        if (common(x) && keptF.contains(x) && keptS.contains(x)) {
            stableRank.emplace(x, int(stable.size()));
            stable.push_back(x);
        }

    // The slot each element follows: 0 = the start, k + 1 = after stable element k.
    auto anchors = [&](const std::vector<int> &seq) {
        std::unordered_map<int, int> anchor;
        int last = 0;
        for (int x : seq) {
            if (const auto it = stableRank.find(x); it != stableRank.end())
                last = it->second + 1;
            else
                anchor.emplace(x, last);
        }
        return anchor;
    };
    const auto anchorF = anchors(f);
    const auto anchorS = anchors(s);

    // Who places each element that is not stable: the side that added it or moved it; the
    // first side when both did.
    auto placedByFirst = [&](int x) {
        const bool inF = posF.contains(x);
        const bool inS = posS.contains(x);
        if (!inS || !inF)
            return inF;
        if (!common(x))
            return true; // added on both sides
        const bool movedF = !keptF.contains(x);
        const bool movedS = !keptS.contains(x);
        if (movedF && movedS && anchorF.at(x) != anchorS.at(x))
            bothMoved.push_back(x);
        return movedF;
    };
    std::vector<std::vector<int>> slotF(stable.size() + 1), slotS(stable.size() + 1);
    std::unordered_set<int> byFirst;
    for (int x : f)
        if (!stableRank.contains(x) && placedByFirst(x)) {
            byFirst.insert(x);
            slotF[size_t(anchorF.at(x))].push_back(x);
        }
    for (int x : s)
        if (!stableRank.contains(x) && !byFirst.contains(x))
            slotS[size_t(anchorS.at(x))].push_back(x);

    std::vector<int> out;
    out.reserve(f.size() + s.size());
    for (size_t slot = 0; slot <= stable.size(); ++slot) {
        if (slot > 0)
            out.push_back(stable[slot - 1]);
        out.insert(out.end(), slotF[slot].begin(), slotF[slot].end());
        out.insert(out.end(), slotS[slot].begin(), slotS[slot].end());
    }
    return out;
}

// One run of the merge with one side winning every conflict: the first side. The main merge
// runs it with ours first; their draft runs it with theirs first.
class MemberMerge
{
public:
    MemberMerge(Side &base, Side &first, Side &second, bool firstIsOurs,
                std::vector<MergeConflict> *conflicts)
        : m_b(base)
        , m_f(first)
        , m_s(second)
        , m_firstIsOurs(firstIsOurs)
        , m_conflicts(conflicts)
    {
        for (Side *side : {&m_b, &m_f, &m_s})
            side->reset();
    }

    void run(MemberList &members, MemberList &pool);

private:
    struct Node
    {
        Id id;
        const SideEntry *b = nullptr;
        const SideEntry *f = nullptr;
        const SideEntry *s = nullptr;
        OrgMember record;
        Location loc;
        bool present = false;
        int group = -1;
        // The node of loc's parent: -2 not looked up yet, -1 none.
        mutable int parent = -2;
    };
    void setLocation(Node &n, const Location &loc)
    {
        n.loc = loc;
        n.parent = -2;
    }

    void addNode(Id id);
    void decide(Node &n);
    OrgMember mergeRecord(const Node &n);
    Location mergeLocation(const Node &n);
    bool changedFrom(const SideEntry &base, const SideEntry &side, const Side &sideDoc) const;
    bool fixMissingParents();
    bool fixCycles();
    void dropDeletedHeads();
    Node *parentOf(const Node &n);

    // `firstDid`/`secondDid` describe each side's part from the first side's point of view.
    void conflict(MergeConflict::Kind kind, const Node &n, const QString &field,
                  const QString &firstDid, const QString &secondDid);

    Side &m_b, &m_f, &m_s;
    bool m_firstIsOurs;
    std::vector<MergeConflict> *m_conflicts;
    std::vector<Node> m_nodes;
    IdMap<int> m_nodeOf;
    MemberRecordBuilder m_builder;
};

void MemberMerge::conflict(MergeConflict::Kind kind, const Node &n, const QString &field,
                           const QString &firstDid, const QString &secondDid)
{
    if (!m_conflicts)
        return;
    const OrgMember *rec = n.f ? n.f->record : n.s ? n.s->record : n.b->record;
    MergeConflict c{kind, toQString(n.id), rec->name(), field, QString(), QString()};
    c.ours = m_firstIsOurs ? firstDid : secondDid;
    c.theirs = m_firstIsOurs ? secondDid : firstDid;
    m_conflicts->push_back(std::move(c));
}

void MemberMerge::addNode(Id id)
{
    if (m_nodeOf.contains(id))
        return;
    Node n;
    n.id = id;
    const int index = int(m_nodes.size());
    for (auto [side, entry] : {std::pair{&m_b, &n.b}, {&m_f, &n.f}, {&m_s, &n.s}}) {
        SideEntry *e = side->find(id);
        if (e)
            e->node = index;
        *entry = e;
    }
    m_nodeOf.emplace(id, index);
    m_nodes.push_back(std::move(n));
}

bool MemberMerge::changedFrom(const SideEntry &base, const SideEntry &side,
                              const Side &sideDoc) const
{
    if (!(base.location() == side.location()))
        return true;
    const OrgMember &b = *base.record;
    const OrgMember &x = *side.record;
    if (sameRecord(b, x))
        return false;
    // A shifted `order` (an insert among the siblings) or a new time stamp alone is no edit,
    // nor are heads dropped because that side deleted them.
    auto ignored = [](std::string_view key) {
        return key == field::order || key == field::updatedAt || key == field::parentId;
    };
    for (size_t i = 0; i < x.fieldCount(); ++i) {
        const auto key = x.fieldName(i);
        if (ignored(key))
            continue;
        const auto bv = b.value(key);
        const FieldValue xv = x.fieldValue(i);
        if (key == field::headIds && isTextList(bv) && isTextList(xv)) {
            std::vector<std::string_view> kept;
            for (auto h : textsOf(bv))
                if (sideDoc.has(h))
                    kept.push_back(h);
            if (kept != textsOf(xv))
                return true;
            continue;
        }
        if (!bv || !(*bv == xv))
            return true;
    }
    for (size_t i = 0; i < b.fieldCount(); ++i) {
        const auto key = b.fieldName(i);
        if (ignored(key) || x.has(key))
            continue;
        if (key == field::headIds) {
            const auto bv = b.fieldValue(i);
            bool allGone = bv.is_array();
            if (allGone)
                for (const auto &h : bv.get_array())
                    allGone = allGone && h.is_string() && !sideDoc.has(h.get_string());
            if (allGone)
                continue;
        }
        return true;
    }
    return false;
}

Location MemberMerge::mergeLocation(const Node &n)
{
    const Location lf = n.f->location();
    const Location ls = n.s->location();
    if (lf == ls)
        return lf;
    if (n.b) {
        const Location lb = n.b->location();
        if (lb == lf)
            return ls;
        if (lb == ls)
            return lf;
    }
    conflict(MergeConflict::BothMoved, n, QString(), QStringLiteral("moved to ") + locationText(lf),
             QStringLiteral("moved to ") + locationText(ls));
    return lf;
}

OrgMember MemberMerge::mergeRecord(const Node &n)
{
    const OrgMember &f = *n.f->record;
    const OrgMember &s = *n.s->record;
    if (sameRecord(f, s))
        return f;
    const OrgMember *b = n.b ? n.b->record : nullptr;
    if (b && sameRecord(*b, f))
        return s;
    if (b && sameRecord(*b, s))
        return f;

    auto one = [&](std::string_view key, const std::optional<FieldValue> &fv,
                   const std::optional<FieldValue> &sv) {
        const std::optional<FieldValue> bv = b ? b->value(key) : std::nullopt;
        if (key == field::parentId) {
            // Set from the merged location at the end; kept here for its place.
            m_builder.set(key, fv ? *fv : *sv);
            return;
        }
        if (sameOptional(fv, sv)) {
            if (fv)
                m_builder.set(key, *fv);
            return;
        }
        const bool fChanged = !sameOptional(bv, fv);
        const bool sChanged = !sameOptional(bv, sv);
        if (fChanged && sChanged) {
            if (key == field::updatedAt && fv && sv && fv->is_string() && sv->is_string()) {
                m_builder.set(key, fv->get_string() >= sv->get_string() ? *fv : *sv);
                return;
            }
            if (isSetField(key) && isTextList(bv) && isTextList(fv) && isTextList(sv)) {
                if (auto merged = mergeTextSets(bv, fv, sv))
                    m_builder.set(key, std::move(*merged));
                return;
            }
            // `order` is settled with the sibling group.
            if (key != field::order)
                conflict(MergeConflict::BothChanged, n, toQString(key), shortText(fv),
                         shortText(sv));
        }
        const auto &chosen = fChanged ? fv : sv;
        if (chosen)
            m_builder.set(key, *chosen);
    };
    for (size_t i = 0; i < f.fieldCount(); ++i) {
        const auto key = f.fieldName(i);
        one(key, f.fieldValue(i), s.value(key));
    }
    for (size_t i = 0; i < s.fieldCount(); ++i) {
        const auto key = s.fieldName(i);
        if (!f.has(key))
            one(key, std::nullopt, s.fieldValue(i));
    }
    m_builder.shareNamesWith(f);
    return m_builder.build();
}

void MemberMerge::decide(Node &n)
{
    if (n.f && n.s) {
        n.present = true;
        n.record = mergeRecord(n);
        n.loc = mergeLocation(n);
    } else if (n.f) {
        if (!n.b) {
            n.present = true;
        } else if (changedFrom(*n.b, *n.f, m_f)) {
            conflict(MergeConflict::DeletedAndChanged, n, QString(), QStringLiteral("changed"),
                     QStringLiteral("deleted"));
            n.present = true;
        }
        if (n.present) {
            n.record = *n.f->record;
            n.loc = n.f->location();
        }
    } else if (n.s) {
        if (!n.b) {
            n.present = true;
            n.record = *n.s->record;
            n.loc = n.s->location();
        } else if (changedFrom(*n.b, *n.s, m_s)) {
            conflict(MergeConflict::DeletedAndChanged, n, QString(), QStringLiteral("deleted"),
                     QStringLiteral("changed"));
        }
    }
}

MemberMerge::Node *MemberMerge::parentOf(const Node &n)
{
    if (!n.present || n.loc.inPool || !n.loc.hasParent)
        return nullptr;
    if (n.parent == -2) {
        const auto it = m_nodeOf.find(n.loc.parent);
        n.parent = it == m_nodeOf.end() ? -1 : it->second;
    }
    return n.parent < 0 ? nullptr : &m_nodes[size_t(n.parent)];
}

// A member whose merged parent is gone: the winning side restores a parent it kept; a member
// it placed elsewhere goes back there; a member only the other side had goes with the parent
// that the winning side deleted (it stays in the other side's resolution).
bool MemberMerge::fixMissingParents()
{
    bool changed = false;
    for (auto &x : m_nodes) {
        Node *p = parentOf(x);
        if (!p || (p->present && !p->loc.inPool))
            continue;
        changed = true;
        if (p->present) {
            // One side returned the parent to the pool, which lifts its children a level;
            // a child the other side put under it joins them.
            const bool lift = p->b && !p->b->inPool;
            setLocation(x, lift ? p->b->location() : Location{});
            continue;
        }
        const QString parentName = (p->f   ? p->f->record
                                    : p->s ? p->s->record
                                           : p->b->record)
                                       ->name();
        if (p->f) {
            p->present = true;
            p->record = *p->f->record;
            setLocation(*p, p->f->location());
            conflict(MergeConflict::ParentDeleted, x, QString(),
                     QStringLiteral("kept %1 under \"%2\"").arg(x.record.name(), parentName),
                     QStringLiteral("deleted \"%1\"").arg(parentName));
        } else if (x.f && !(x.f->location() == x.loc)) {
            conflict(MergeConflict::ParentDeleted, x, QString(),
                     QStringLiteral("deleted \"%1\"").arg(parentName),
                     QStringLiteral("moved it under \"%1\"").arg(parentName));
            setLocation(x, x.f->location());
        } else {
            conflict(MergeConflict::ParentDeleted, x, QString(),
                     QStringLiteral("deleted \"%1\"").arg(parentName),
                     QStringLiteral("added it under \"%1\"").arg(parentName));
            x.present = false;
        }
    }
    return changed;
}

// Two moves that each were fine on their own side can together make a loop of parents; the
// members of such a loop that the other side moved go back where the winning side has them.
bool MemberMerge::fixCycles()
{
    bool changed = false;
    std::vector<char> state(m_nodes.size(), 0); // 1 = on the current path, 2 = done
    std::vector<int> path;
    for (size_t start = 0; start < m_nodes.size(); ++start) {
        path.clear();
        int at = int(start);
        while (at >= 0 && state[size_t(at)] == 0) {
            state[size_t(at)] = 1;
            path.push_back(at);
            const Node *p = parentOf(m_nodes[size_t(at)]);
            at = p && p->present && !p->loc.inPool ? int(p - m_nodes.data()) : -1;
        }
        if (at >= 0 && state[size_t(at)] == 1) {
            const auto from = std::find(path.begin(), path.end(), at);
            for (auto it = from; it != path.end(); ++it) {
                Node &x = m_nodes[size_t(*it)];
                if (x.f && !(x.f->location() == x.loc)) {
                    conflict(MergeConflict::MoveCycle, x, QString(),
                             QStringLiteral("kept it ") + locationText(x.f->location()),
                             QStringLiteral("moved it ") + locationText(x.loc));
                    setLocation(x, x.f->location());
                    changed = true;
                }
            }
        }
        for (int p : path)
            state[size_t(p)] = 2;
    }
    return changed;
}

void MemberMerge::dropDeletedHeads()
{
    for (auto &n : m_nodes) {
        if (!n.present || !n.record.hasHeadEntries())
            continue;
        const auto heads = n.record.value(field::headIds);
        if (!heads || !heads->is_array())
            continue;
        boost::json::array kept;
        bool dropped = false;
        for (const auto &h : heads->get_array()) {
            if (h.is_string()) {
                const auto it = m_nodeOf.find(std::string_view(h.get_string()));
                if (it != m_nodeOf.end() && !m_nodes[size_t(it->second)].present) {
                    dropped = true;
                    continue;
                }
            }
            kept.push_back(h);
        }
        if (dropped)
            n.record = kept.empty() ? n.record.withoutField(field::headIds)
                                    : n.record.withField(field::headIds, std::move(kept));
    }
}

void MemberMerge::run(MemberList &members, MemberList &pool)
{
    const size_t most = m_f.byId.size() + m_s.byId.size() + m_b.byId.size();
    m_nodes.reserve(most);
    m_nodeOf.reserve(most);
    // An entry already met on an earlier side knows its node, so each id is looked up once.
    for (Side *side : {&m_f, &m_s, &m_b})
        for (const SideEntry &e : side->entries)
            if (e.node < 0)
                addNode(e.record->idView());
    for (auto &n : m_nodes)
        decide(n);

    // Each pass settles at least one member for good; a handful of passes is the rule.
    for (size_t round = 0; round <= m_nodes.size(); ++round) {
        const bool parents = fixMissingParents();
        const bool cycles = fixCycles();
        if (!parents && !cycles)
            break;
    }
    dropDeletedHeads();

    // The merged lists in the winning side's order, then what only the other side has.
    std::vector<int> treeList, poolList;
    for (auto &n : m_nodes)
        if (n.present)
            (n.loc.inPool ? poolList : treeList).push_back(int(&n - m_nodes.data()));

    // Sibling groups where every member stands under the same parent with the same `order` on
    // all three sides keep their order as it is; only the others (touched) are merged. A
    // group is named by its slot: 0 for the roots, the parent's node + 1, or -1 for a parent
    // id that names no member (always treated as touched).
    std::vector<char> stable(m_nodes.size(), 0);
    std::vector<char> touched(m_nodes.size() + 1, 0);
    auto slotOfNode = [&](const Node &n) {
        if (!n.loc.hasParent)
            return 0;
        const Node *p = parentOf(n);
        return p ? int(p - m_nodes.data()) + 1 : -1;
    };
    auto slotOfEntry = [&](const SideEntry &e) {
        if (!e.record->hasParent())
            return 0;
        const auto it = m_nodeOf.find(e.record->parentIdView());
        return it == m_nodeOf.end() ? -1 : it->second + 1;
    };
    auto isTouched = [&](int slot) {
        return slot < 0 || touched[size_t(slot)];
    };
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        const Node &n = m_nodes[i];
        auto same = [&](const SideEntry *e) {
            return e && !e->inPool && e->location() == n.loc
                   && e->record->order() == n.record.order();
        };
        if (n.present && !n.loc.inPool && same(n.b) && same(n.f) && same(n.s)) {
            stable[i] = 1;
            continue;
        }
        for (const SideEntry *e : {n.b, n.f, n.s})
            if (e && !e->inPool)
                if (const int slot = slotOfEntry(*e); slot >= 0)
                    touched[size_t(slot)] = 1;
        if (n.present && !n.loc.inPool)
            if (const int slot = slotOfNode(n); slot >= 0)
                touched[size_t(slot)] = 1;
    }

    // Each side's children of every touched group, in that side's order.
    auto sideGroups = [&](Side &side) {
        std::unordered_map<Id, std::vector<std::pair<const SideEntry *, int>>> groups;
        for (const SideEntry &e : side.members()) {
            if (stable[size_t(e.node)] && !isTouched(slotOfNode(m_nodes[size_t(e.node)])))
                continue;
            groups[e.location().groupKey()].emplace_back(&e, e.node);
        }
        for (auto &[key, list] : groups)
            std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) {
                return a.first->record->order() < b.first->record->order();
            });
        return groups;
    };
    const auto groupsB = sideGroups(m_b);
    const auto groupsF = sideGroups(m_f);
    const auto groupsS = sideGroups(m_s);

    std::unordered_map<Id, std::vector<int>> merged;
    for (int idx : treeList)
        if (isTouched(slotOfNode(m_nodes[size_t(idx)])))
            merged[m_nodes[size_t(idx)].loc.groupKey()].push_back(idx);
    std::vector<int> bothMoved;
    int groupNo = 0;
    for (auto &entry : merged) {
        const Id key = entry.first;
        const std::vector<int> &children = entry.second;
        const int g = groupNo++;
        for (int idx : children)
            m_nodes[size_t(idx)].group = g;
        auto sequence = [&](const auto &groups) {
            std::vector<int> seq;
            const auto it = groups.find(key);
            if (it != groups.end())
                for (const auto &[entry, idx] : it->second)
                    if (m_nodes[size_t(idx)].group == g && m_nodes[size_t(idx)].present
                        && !m_nodes[size_t(idx)].loc.inPool)
                        seq.push_back(idx);
            return seq;
        };
        bothMoved.clear();
        auto desired
            = mergeSequence(sequence(groupsB), sequence(groupsF), sequence(groupsS), bothMoved);
        // A member that came here on neither side (lifted out of a branch that went to the
        // pool) follows the rest.
        if (desired.size() != children.size()) {
            const std::unordered_set<int> placed(desired.begin(), desired.end());
            for (int idx : children)
                if (!placed.contains(idx))
                    desired.push_back(idx);
        }
        for (int idx : bothMoved)
            conflict(MergeConflict::BothReordered, m_nodes[size_t(idx)], QString(),
                     QStringLiteral("moved it among its siblings"),
                     QStringLiteral("moved it elsewhere among its siblings"));
        // The merged `order` values stand when they list the group in the merged order;
        // otherwise the group is numbered afresh.
        std::vector<int> byValue = children;
        std::stable_sort(byValue.begin(), byValue.end(), [&](int a, int b) {
            return m_nodes[size_t(a)].record.order() < m_nodes[size_t(b)].record.order();
        });
        if (byValue != desired)
            for (size_t k = 0; k < desired.size(); ++k) {
                Node &n = m_nodes[size_t(desired[k])];
                if (n.record.order() != double(k) || !n.record.has(field::order))
                    n.record = n.record.withField(field::order, boost::json::value(int64_t(k)));
            }
    }

    auto poolSequence = [&](Side &side) {
        std::vector<int> seq;
        for (const SideEntry &e : side.pool()) {
            const Node &n = m_nodes[size_t(e.node)];
            if (n.present && n.loc.inPool)
                seq.push_back(e.node);
        }
        return seq;
    };
    std::vector<int> poolFromB = poolSequence(m_b);
    std::vector<int> poolFromF = poolSequence(m_f);
    std::vector<int> poolFromS = poolSequence(m_s);
    // A member that came into the pool from the tree on one side is not in that side's pool
    // list; it joins at the end of the side that moved it.
    {
        std::unordered_set<int> listed(poolFromF.begin(), poolFromF.end());
        listed.insert(poolFromS.begin(), poolFromS.end());
        for (int idx : poolList)
            if (!listed.contains(idx))
                poolFromF.push_back(idx);
    }
    bothMoved.clear();
    const auto poolOrder = mergeSequence(poolFromB, poolFromF, poolFromS, bothMoved);

    // Records whose parent link no longer says where they stand are made anew.
    auto finish = [&](Node &n) {
        const bool wantsParent = !n.loc.inPool && n.loc.hasParent;
        const bool same = wantsParent
                              ? n.record.hasParent() && n.record.parentIdView() == n.loc.parent
                              : !n.record.hasParent() && n.record.has(field::parentId);
        if (!same)
            n.record = n.record.withField(
                field::parentId, wantsParent ? boost::json::value(boost::json::string(n.loc.parent))
                                             : boost::json::value(nullptr));
        return n.record;
    };
    members.clear();
    members.reserve(treeList.size());
    for (int idx : treeList)
        members.push_back(finish(m_nodes[size_t(idx)]));
    pool.clear();
    pool.reserve(poolOrder.size());
    for (int idx : poolOrder)
        pool.push_back(finish(m_nodes[size_t(idx)]));
}

} // namespace

MergeResult mergeOrgFiles(const OrgFile &base, const OrgFile &ours, const OrgFile &theirs)
{
    MergeResult result;
    // Each document is indexed once for both runs.
    Side baseSide(base.data), oursSide(ours.data), theirsSide(theirs.data);
    auto mergeBody
        = [&](Side &first, Side &second, bool firstIsOurs, std::vector<MergeConflict> *conflicts) {
              OrgData out;
              MemberMerge(baseSide, first, second, firstIsOurs, conflicts)
                  .run(out.members, out.poolMembers);
              mergeparts::mergeBodyFields(base.data, first.data, second.data, firstIsOurs, out,
                                          conflicts);
              return out;
          };
    result.merged.data = mergeBody(oursSide, theirsSide, true, &result.conflicts);
    result.merged.versions = mergeparts::mergeVersionLists(base.versions, ours.versions,
                                                           theirs.versions, result.conflicts);
    if (!result.conflicts.empty())
        result.theirsResolution = mergeBody(theirsSide, oursSide, false, nullptr);
    return result;
}

QString describeConflict(const MergeConflict &c)
{
    const QString who = c.id.isEmpty() ? QStringLiteral("organisation")
                                       : QStringLiteral("%1 \"%2\" (id %3)")
                                             .arg(c.kind >= MergeConflict::VersionChanged
                                                      ? QStringLiteral("version")
                                                      : QStringLiteral("member"),
                                                  c.name, c.id);
    QString what;
    switch (c.kind) {
    case MergeConflict::BothChanged:
    case MergeConflict::OrganizationField:
    case MergeConflict::VersionChanged:
        what = QStringLiteral("\"%1\" changed on both sides").arg(c.field);
        break;
    case MergeConflict::DeletedAndChanged:
    case MergeConflict::VersionDeletedAndChanged:
        what = QStringLiteral("deleted on one side, changed on the other");
        break;
    case MergeConflict::ParentDeleted:
        what = QStringLiteral("its parent was deleted on the other side");
        break;
    case MergeConflict::BothMoved:
        what = QStringLiteral("moved on both sides");
        break;
    case MergeConflict::MoveCycle:
        what = QStringLiteral("the two sides' moves would make it its own ancestor");
        break;
    case MergeConflict::BothReordered:
        what = QStringLiteral("reordered among its siblings on both sides");
        break;
    case MergeConflict::TwoPublished:
        what = QStringLiteral("each side published a different version");
        break;
    }
    return QStringLiteral("%1: %2 (ours: %3; theirs: %4)").arg(who, what, c.ours, c.theirs);
}

} // namespace tavelo
