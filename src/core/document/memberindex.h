#pragma once

#include "orgmember.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tavelo {

// What layout and lookups need without going back to strings: the position of each id, the
// position of each member's parent and heads, and each member's order and card kind. Kept up to
// date by the store's actions.
//
// The id table is a flat open-addressing hash of positions into the indexed list (ids are
// compared in place), so building it for 100,000 members costs a few milliseconds and no
// allocation per member. The list must outlive the index and be re-indexed after it changes.
class MemberIndex
{
public:
    static constexpr int kRoot = -1;     // parentId is null
    static constexpr int kDangling = -2; // parentId names no member

    void rebuild(const MemberList &members);
    // After members.push_back(...) of one record.
    void appended(const MemberList &members);
    // After members[pos] was replaced by a record with the same id.
    void replaced(const MemberList &members, int pos);
    // After the members flagged in `removedAt` (one flag per old position) left the list.
    // Reuses the stored hashes: no id is read again.
    void removedPositions(const MemberList &members, const std::vector<char> &removedAt);
    // After the last member was taken off the list.
    void removedLast(const MemberList &members, const OrgMember &removed);
    // After records were dropped, inserted and replaced while the survivors kept their order:
    // old member i now sits at newPos[i] (-1: dropped), `changed` lists the new positions of
    // survivors whose record was replaced, and every position no survivor took holds an inserted
    // record. Works on positions and stored hashes; only inserted and changed records are read.
    void remapped(const MemberList &members, const std::vector<int> &newPos,
                  const std::vector<int> &changed);
    // Brings the index from `before` to `after` (the list it will describe), matching records
    // by id. Cheap when records were replaced in place or one was added or taken at the end;
    // otherwise (an undo bringing back a deleted branch, say) linear in the positions and the
    // ids between the first and the last difference. A rebuild only when ids repeat or the
    // survivors changed their order.
    void follow(const MemberList &before, const MemberList &after);

    // What a layout reads of each member, kept here so that relayouts touch no record: the
    // kind, and which of the rows that decide a card's height the record fills.
    enum CardFlag : std::uint8_t {
        IsPerson = 1,
        IsDepartment = 2,
        HasHeadEntries = 4,
        HasSkillEntries = 8,
        HasTitle = 16,
        HasStatusPill = 32, // status "planned" or "leave_of_absence"
        HasTeamTagEntries = 64,
        // Not a matter of the card's shape: an assistant of its parent (field "assistant").
        IsAssistant = 128,
    };
    static constexpr int kCardShapes = 128; // every combination of the shape flags above
    static std::uint8_t cardFlagsOf(const OrgMember &member);
    const std::vector<double> &orders() const { return m_orders; }
    const std::vector<std::uint8_t> &cardFlags() const { return m_cardFlags; }

    // The members a record's headIds names, as positions in headIds order; ids that name no
    // member are left out (`unresolved` tells that some text did).
    struct HeadList
    {
        int member = -1;
        bool unresolved = false;
        std::vector<int> positions;
        bool operator==(const HeadList &) const = default;
    };
    // One list for each member with headIds entries, in list order.
    const std::vector<HeadList> &heads() const { return m_heads; }

    // Position of the first member with this id, or -1.
    int positionOf(std::string_view id) const;
    int parentPositionOf(int pos) const { return m_parentPos[size_t(pos)]; }
    const std::vector<int> &parentPositions() const { return m_parentPos; }
    int size() const { return int(m_parentPos.size()); }
    // Some id is carried by more than one member (files from elsewhere).
    bool hasDuplicateIds() const { return m_duplicateIds; }
    // True when `candidate` lies below `ancestor` (positions); ends on cycles.
    bool isBelow(int candidate, int ancestor) const;

private:
    struct Slot
    {
        std::uint32_t hash = 0;
        int pos = -1;
    };
    void insert(std::uint32_t hash, int pos);
    // Re-seats the kept slots (by their stored hash) in a fresh table of `capacity` slots,
    // moving each position through newPos; slots of dropped positions go.
    void reseat(size_t capacity, const std::vector<int> &newPos);
    static size_t capacityFor(size_t count);
    void readCard(const OrgMember &m, size_t pos);
    void resolveHeads(int pos);
    void headRemoved(int pos);
    int resolveParent(const OrgMember &m) const;
    void growIfNeeded();

    const MemberList *m_members = nullptr;
    std::vector<Slot> m_slots; // capacity a power of two, at most half full
    std::vector<int> m_parentPos;
    std::vector<double> m_orders;
    std::vector<std::uint8_t> m_cardFlags;
    std::vector<HeadList> m_heads;
    // Members whose parent was missing when indexed: an append may be the parent they name.
    int m_danglingCount = 0;
    bool m_duplicateIds = false;
};

} // namespace tavelo
