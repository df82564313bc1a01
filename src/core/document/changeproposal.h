#pragma once

#include "orgdata.h"
#include "orgmember.h"

#include <QString>

#include <string>
#include <vector>

namespace tavelo {

// One thing the assistant did to its copy of the document, seen against the window's document
// as it is now.
struct ProposedChange
{
    enum class Kind { Added, Removed, Changed, Renamed };
    Kind kind = Kind::Changed;
    bool inPool = false; // a member of the unassigned pool
    QString memberId;    // empty for Renamed
    OrgMember before;    // the record as sent (Removed, Changed)
    OrgMember after;     // the record as returned (Added, Changed)
    OrgMember current;   // the window's record now; null when it is gone
    // Changed: the fields that differ, in the returned record's order (parent, order and time
    // stamps are not among them: a move is `moved`, a reorder alone is no change).
    std::vector<std::string> changedFields;
    bool moved = false; // Changed: another parent
    QString nameBefore; // Renamed: the organisation's name as sent
    QString nameAfter;  // Renamed: as returned
    // The user changed the same member (or the name) while the assistant worked: the user
    // picks a side. Otherwise the change is simply taken or left.
    bool conflict = false;
};

// What an assistant run proposes: the differences between the copy as it was sent and as the
// assistant left it, each checked against the window's document for edits made meanwhile.
struct ChangeProposal
{
    OrgData base;     // the window's document when the message was sent
    OrgData returned; // the copy as the assistant left it
    std::vector<ProposedChange> changes;

    bool isEmpty() const { return changes.empty(); }
    // Taken by default: every change that is no conflict (a conflict keeps the user's side
    // until the user picks the assistant's).
    std::vector<bool> defaultChoice() const;
};

ChangeProposal buildProposal(const OrgData &base, const OrgData &returned, const OrgData &current);

// `current` with the chosen changes laid on top: `take[i]` takes change i (for a conflict,
// the assistant's side). The user's own edits to everything else stay as they are. Members
// whose parent is no longer there move up to the nearest ancestor that is, or to the top
// level; a move that would make a member its own ancestor is left out.
OrgData applyProposal(const OrgData &current, const ChangeProposal &proposal,
                      const std::vector<bool> &take);

// The fields in which two records differ, leaving out parent, order and time stamps; in the
// order of `after`, then those only `before` has.
std::vector<std::string> differingFields(const OrgMember &before, const OrgMember &after);

} // namespace tavelo
