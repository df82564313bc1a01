/*
 * Finds which member records were added, updated or removed between two lists. sharedEnds first
 * trims the longest run of identical records at the front and at the back, so only the middle
 * stretch is matched by id. The overload taking SharedEnds lets a caller that already has the ends
 * skip recomputing them.
 */
#include "memberdelta.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace tavelo {

SharedEnds sharedEnds(const MemberList &before, const MemberList &after)
{
    size_t head = 0;
    const size_t common = std::min(before.size(), after.size());
    // For before A B C D and after A X C D, head is 1 and both tails are 2, so only B and X are
    // compared.
    while (head < common && before[head].sameRecord(after[head]))
        ++head;
    size_t tailBefore = before.size();
    size_t tailAfter = after.size();
    // The tails stop at head, so in a list like A A against A, no record is counted at both ends.
    while (tailBefore > head && tailAfter > head
           && before[tailBefore - 1].sameRecord(after[tailAfter - 1])) {
        --tailBefore;
        --tailAfter;
    }
    return {head, tailBefore, tailAfter};
}

MemberDelta diffMembers(const MemberList &before, const MemberList &after)
{
    return diffMembers(before, after, sharedEnds(before, after));
}

MemberDelta diffMembers(const MemberList &before, const MemberList &after, const SharedEnds &ends)
{
    MemberDelta delta;
    const auto [head, tailBefore, tailAfter] = ends;
    // Identical lists give an empty delta.
    if (head == tailBefore && head == tailAfter)
        return delta;

    // Ids of the old stretch; a twin id (files from elsewhere) is paired with one record only.
    std::unordered_map<std::string_view, size_t> old;
    // emplace keeps the first index of a twin id, so a second record with that id in `after` is
    // counted as added.
    old.reserve(tailBefore - head);
    for (size_t i = head; i < tailBefore; ++i)
        old.emplace(before[i].idView(), i);
    std::vector<char> matched(tailBefore - head, 0);
    for (size_t j = head; j < tailAfter; ++j) {
        const OrgMember &m = after[j];
        const auto it = old.find(m.idView());
        // A record that only moved within the stretch is matched by id and is not reported unless
        // its content differs.
        if (it == old.end() || matched[it->second - head]) {
            delta.added.append(m.id());
            continue;
        }
        matched[it->second - head] = 1;
        if (!m.sameRecord(before[it->second]))
            delta.updated.append(m.id());
    }
    for (size_t i = head; i < tailBefore; ++i)
        if (!matched[i - head])
            delta.removed.append(before[i].id());
    return delta;
}

} // namespace tavelo
