#include "treeops.h"

#include <boost/json.hpp>

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace tavelo {

namespace {

bool sameParent(const OrgMember &m, std::optional<std::string_view> parent)
{
    if (!parent)
        return !m.hasParent();
    return m.hasParent() && m.parentIdView() == *parent;
}

boost::json::value parentValue(std::optional<std::string_view> parent)
{
    return parent ? boost::json::value(boost::json::string(*parent)) : boost::json::value(nullptr);
}

boost::json::value stamp(const QString &now)
{
    return toJson(now);
}

} // namespace

int findMember(const MemberList &members, std::string_view id)
{
    for (size_t i = 0; i < members.size(); ++i)
        if (members[i].idView() == id)
            return int(i);
    return -1;
}

std::vector<int> sortedChildren(const MemberList &members, std::optional<std::string_view> parent)
{
    std::vector<int> out;
    for (size_t i = 0; i < members.size(); ++i)
        if (sameParent(members[i], parent))
            out.push_back(int(i));
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
        return members[size_t(a)].order() < members[size_t(b)].order();
    });
    return out;
}

int countChildren(const MemberList &members, std::optional<std::string_view> parent)
{
    return int(std::count_if(members.begin(), members.end(),
                             [&](const OrgMember &m) { return sameParent(m, parent); }));
}

QStringList collectDescendantIds(const MemberList &members, std::string_view id)
{
    std::unordered_map<std::string_view, std::vector<int>> children;
    for (size_t i = 0; i < members.size(); ++i)
        if (members[i].hasParent())
            children[members[i].parentIdView()].push_back(int(i));

    QStringList result;
    std::unordered_set<std::string_view> seen{id};
    std::deque<std::string_view> queue{id};
    while (!queue.empty()) {
        const auto current = queue.front();
        queue.pop_front();
        const auto it = children.find(current);
        if (it == children.end())
            continue;
        for (int pos : it->second) {
            const auto childId = members[size_t(pos)].idView();
            if (!seen.insert(childId).second)
                continue;
            result.append(toQString(childId));
            queue.push_back(childId);
        }
    }
    return result;
}

bool isDescendantOf(const MemberList &members, std::string_view ancestorId,
                    std::string_view candidateId)
{
    // Walk up from the candidate: cheaper than listing all descendants, and bounded by the
    // visited set when the links form a cycle.
    std::unordered_map<std::string_view, int> byId;
    byId.reserve(members.size());
    for (size_t i = 0; i < members.size(); ++i)
        byId.emplace(members[i].idView(), int(i));
    std::unordered_set<std::string_view> seen;
    auto it = byId.find(candidateId);
    while (it != byId.end()) {
        const auto &m = members[size_t(it->second)];
        if (!m.hasParent() || !seen.insert(m.idView()).second)
            return false;
        if (m.parentIdView() == ancestorId)
            return true;
        it = byId.find(m.parentIdView());
    }
    return false;
}

namespace treeops {

void insertMember(MemberList &members, boost::json::object fields, const QString &id,
                  const QString &now)
{
    std::optional<std::string> parent;
    if (const auto *p = fields.if_contains("parentId");
        p && p->is_string() && !p->get_string().empty())
        parent = std::string(p->get_string());
    double order = 0;
    if (const auto *o = fields.if_contains("order"); o && o->is_number())
        order = o->to_number<double>();
    const std::optional<std::string_view> parentView
        = parent ? std::optional<std::string_view>(*parent) : std::nullopt;
    for (size_t i = 0; i < members.size(); ++i) {
        OrgMember &m = members[i];
        if (sameParent(m, parentView) && m.order() >= order)
            m = m.withField("order", m.order() + 1);
    }
    // id first, then the given fields, then the time stamps: the layout of new records.
    boost::json::object record;
    record.reserve(fields.size() + 3);
    record["id"] = toJson(id);
    for (auto &f : fields)
        if (f.key() != "id" && f.key() != "createdAt" && f.key() != "updatedAt")
            record[f.key()] = std::move(f.value());
    record["createdAt"] = stamp(now);
    record["updatedAt"] = stamp(now);
    members.emplace_back(std::move(record));
}

std::unordered_set<std::string> removeBranch(MemberList &members, std::string_view id,
                                             const MemberIndex *index, std::vector<char> *removedAt,
                                             std::vector<int> *updatedAt)
{
    MemberIndex local;
    if (!index || index->size() != int(members.size())) {
        local.rebuild(members);
        index = &local;
    }
    const size_t n = members.size();
    std::vector<char> removed(n, 0);
    if (!index->hasDuplicateIds()) {
        // Ids are unique, so a parent position stands for the parent id: walk positions.
        const auto &parents = index->parentPositions();
        // Children by parent position, laid out flat (counting sort): no hashing, no per-node
        // lists.
        std::vector<int> start(n + 1, 0);
        for (int p : parents)
            if (p >= 0)
                ++start[size_t(p) + 1];
        for (size_t i = 0; i < n; ++i)
            start[i + 1] += start[i];
        std::vector<int> children(static_cast<size_t>(start[n]), 0);
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (size_t i = 0; i < n; ++i)
            if (parents[i] >= 0)
                children[size_t(fill[size_t(parents[i])]++)] = int(i);
        std::vector<int> stack;
        if (const int first = index->positionOf(id); first >= 0) {
            removed[size_t(first)] = 1;
            stack.push_back(first);
        }
        while (!stack.empty()) {
            const int pos = stack.back();
            stack.pop_back();
            for (int c = start[size_t(pos)]; c < start[size_t(pos) + 1]; ++c) {
                const int child = children[size_t(c)];
                if (!removed[size_t(child)]) {
                    removed[size_t(child)] = 1;
                    stack.push_back(child);
                }
            }
        }
    } else {
        // Files from elsewhere may use an id twice. Follow the rule by id: every member
        // carrying an id of the set goes, and children are found by the id they name, so no
        // twin is left behind that no later action could find.
        std::unordered_map<std::string_view, std::vector<int>> byId;
        std::unordered_map<std::string_view, std::vector<int>> byParent;
        for (size_t i = 0; i < n; ++i) {
            byId[members[i].idView()].push_back(int(i));
            if (members[i].hasParent())
                byParent[members[i].parentIdView()].push_back(int(i));
        }
        std::unordered_set<std::string_view> inSet{id};
        std::vector<std::string_view> queue{id};
        while (!queue.empty()) {
            const std::string_view current = queue.back();
            queue.pop_back();
            if (const auto it = byId.find(current); it != byId.end())
                for (int pos : it->second)
                    removed[size_t(pos)] = 1;
            if (const auto it = byParent.find(current); it != byParent.end())
                for (int pos : it->second)
                    if (inSet.insert(members[size_t(pos)].idView()).second)
                        queue.push_back(members[size_t(pos)].idView());
        }
    }

    std::unordered_set<std::string> removedIds{std::string(id)};
    for (size_t i = 0; i < n; ++i)
        if (removed[i])
            removedIds.emplace(members[i].idView());
    MemberList kept;
    kept.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (removed[i])
            continue;
        OrgMember &m = members[i];
        const auto heads = m.hasHeadEntries() ? m.value("headIds") : std::nullopt;
        if (heads && heads->is_array()) {
            boost::json::array left;
            bool changed = false;
            for (const auto &h : heads->get_array()) {
                if (h.is_string() && removedIds.count(std::string(h.get_string())))
                    changed = true;
                else
                    left.push_back(h);
            }
            if (changed) {
                m = left.empty() ? m.withoutField("headIds") : m.withField("headIds", left);
                if (updatedAt)
                    updatedAt->push_back(int(kept.size()));
            }
        }
        kept.push_back(std::move(m));
    }
    members = std::move(kept);
    if (removedAt)
        *removedAt = std::move(removed);
    return removedIds;
}

bool reparent(MemberList &members, std::string_view id, std::optional<std::string_view> newParent,
              const QString &now)
{
    if (newParent && isDescendantOf(members, id, *newParent))
        return false;
    const int pos = findMember(members, id);
    if (pos < 0 || (newParent && *newParent == id))
        return false;
    auto &m = members[size_t(pos)];
    m = m.with({{"parentId", parentValue(newParent)}, {"updatedAt", stamp(now)}});
    return true;
}

bool reorder(MemberList &members, std::string_view id, Direction direction, const QString &now)
{
    const int pos = findMember(members, id);
    if (pos < 0)
        return false;
    const auto &x = members[size_t(pos)];
    const std::optional<std::string_view> parent
        = x.hasParent() ? std::optional<std::string_view>(x.parentIdView()) : std::nullopt;
    const auto siblings = sortedChildren(members, parent);
    const double order = x.order();
    int target = -1;
    if (direction == Direction::Up) {
        for (int s : siblings)
            if (s != pos && members[size_t(s)].order() < order)
                target = s;
    } else {
        for (int s : siblings)
            if (s != pos && members[size_t(s)].order() > order) {
                target = s;
                break;
            }
    }
    if (target < 0)
        return false;
    // Keep the raw order values (integers stay integers) while swapping them.
    const boost::json::value xOrder = members[size_t(pos)].value("order")->json();
    const boost::json::value tOrder = members[size_t(target)].value("order")->json();
    members[size_t(pos)]
        = members[size_t(pos)].with({{"order", tOrder}, {"updatedAt", stamp(now)}});
    members[size_t(target)]
        = members[size_t(target)].with({{"order", xOrder}, {"updatedAt", stamp(now)}});
    return true;
}

bool update(MemberList &members, std::string_view id, const MemberFields &fields,
            const QString &now)
{
    const int pos = findMember(members, id);
    if (pos < 0)
        return false;
    MemberFields all = fields;
    all.emplace_back("updatedAt", stamp(now));
    members[size_t(pos)] = members[size_t(pos)].with(all);
    return true;
}

bool returnToPool(MemberList &members, MemberList &pool, std::string_view id, const QString &now,
                  QStringList *reparented)
{
    const int pos = findMember(members, id);
    if (pos < 0)
        return false;
    const OrgMember x = members[size_t(pos)];
    const boost::json::value newParent
        = x.hasParent() ? boost::json::value(boost::json::string(x.parentIdView()))
                        : boost::json::value(nullptr);
    for (auto &m : members)
        if (m.hasParent() && m.parentIdView() == id && !m.sameRecord(x)) {
            m = m.withField("parentId", newParent);
            if (reparented)
                reparented->append(m.id());
        }
    members.erase(members.begin() + pos);
    pool.push_back(x.with({{"parentId", boost::json::value(nullptr)},
                           {"order", boost::json::value(std::int64_t(pool.size()))},
                           {"updatedAt", stamp(now)}}));
    return true;
}

bool placeFromPool(MemberList &members, MemberList &pool, std::string_view poolId,
                   std::optional<std::string_view> parent, const QString &now)
{
    const int pos = findMember(pool, poolId);
    if (pos < 0)
        return false;
    const auto order = std::int64_t(countChildren(members, parent));
    members.push_back(pool[size_t(pos)].with({{"parentId", parentValue(parent)},
                                              {"order", boost::json::value(order)},
                                              {"updatedAt", stamp(now)}}));
    pool.erase(pool.begin() + pos);
    return true;
}

OrgMember makePoolEntry(boost::json::object fields, const QString &id, const QString &now)
{
    boost::json::object record;
    record["id"] = toJson(id);
    for (auto &f : fields)
        if (f.key() != "id" && f.key() != "createdAt" && f.key() != "updatedAt"
            && f.key() != "parentId" && f.key() != "order")
            record[f.key()] = std::move(f.value());
    record["parentId"] = nullptr;
    record["order"] = 0;
    record["createdAt"] = toJson(now);
    record["updatedAt"] = toJson(now);
    return OrgMember(std::move(record));
}

} // namespace treeops
} // namespace tavelo
