#pragma once

#include "memberindex.h"
#include "orgmember.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>
#include <unordered_set>

namespace tavelo {

// Structural edits of the flat member list, shared by the editor's store and the MCP server.
// Each works in place, changes only the fields it names, and never renumbers `order`.
// Every walk over parentId links keeps a visited set: files from elsewhere may hold cycles.

// Descendants of `id` in breadth-first order (children in list order); `id` itself excluded.
QStringList collectDescendantIds(const MemberList &members, std::string_view id);
inline QStringList collectDescendantIds(const MemberList &members, const QString &id)
{
    const QByteArray utf8 = id.toUtf8();
    return collectDescendantIds(members, std::string_view(utf8.constData(), size_t(utf8.size())));
}
bool isDescendantOf(const MemberList &members, std::string_view ancestorId,
                    std::string_view candidateId);

// Position of the first member with this id, or -1.
int findMember(const MemberList &members, std::string_view id);
// Children of a parent (nullopt = the root level) sorted by order, stable: their positions.
std::vector<int> sortedChildren(const MemberList &members, std::optional<std::string_view> parent);
int countChildren(const MemberList &members, std::optional<std::string_view> parent);

namespace treeops {

// Shifts the siblings at or after `order` and appends a new record made of `fields` plus the id
// and time stamps. `fields` must hold parentId and order ("" counts as the root level).
void insertMember(MemberList &members, boost::json::object fields, const QString &id,
                  const QString &now);

// The removed set: the given id (even when no member carries it) and, repeatedly, the id of
// every member whose parentId is in the set. Every member whose id is in the set goes, twins
// included; head references to ids of the set are dropped, and a head list that becomes empty
// is removed. Returns the set.
// `index`, when given, must describe `members` as they are.
// `removedAt`, when given, receives one flag per position of the list before the removal.
// `updatedAt`, when given, receives the positions (in the list after the removal) of the
// members whose head list changed.
std::unordered_set<std::string> removeBranch(MemberList &members, std::string_view id,
                                             const MemberIndex *index = nullptr,
                                             std::vector<char> *removedAt = nullptr,
                                             std::vector<int> *updatedAt = nullptr);

// Fails (and changes nothing) when the member is missing, the target is the member itself or
// one of its descendants.
bool reparent(MemberList &members, std::string_view id, std::optional<std::string_view> newParent,
              const QString &now);

enum class Direction { Up, Down };
bool reorder(MemberList &members, std::string_view id, Direction direction, const QString &now);

// Sets fields on a member; false when the id is unknown.
bool update(MemberList &members, std::string_view id, const MemberFields &fields,
            const QString &now);

// The member leaves the tree for the end of the pool; its children move up one level.
// `reparented`, when given, receives the ids of those children.
bool returnToPool(MemberList &members, MemberList &pool, std::string_view id, const QString &now,
                  QStringList *reparented = nullptr);
// The pool entry becomes the last child of `parent`.
bool placeFromPool(MemberList &members, MemberList &pool, std::string_view poolId,
                   std::optional<std::string_view> parent, const QString &now);

// A pool entry made of the given fields.
OrgMember makePoolEntry(boost::json::object fields, const QString &id, const QString &now);

} // namespace treeops

inline std::string_view toView(const QByteArray &utf8)
{
    return std::string_view(utf8.constData(), size_t(utf8.size()));
}

} // namespace tavelo
