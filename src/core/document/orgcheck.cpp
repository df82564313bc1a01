/*
 * Checks a document for faults that files from elsewhere can carry, and turns each one into a line
 * of text. findProblems first builds a MemberIndex so that ids resolve to positions, using the
 * first member that carries each id. It then makes three passes: ids used twice across the members
 * and the pool, references that name no member, and cycles of parent links.
 */
#include "orgcheck.h"
#include "memberindex.h"

#include <unordered_set>

namespace tavelo {

QList<OrgProblem> findProblems(const OrgData &data)
{
    QList<OrgProblem> problems;
    // Ids resolve to the first member that carries them, as everywhere else.
    MemberIndex index;
    index.rebuild(data.members);

    // Ids used twice, members and pool together (the index already knows about the members).
    if (index.hasDuplicateIds() || !data.poolMembers.empty()) {
        std::unordered_set<std::string_view> seen;
        std::unordered_set<std::string_view> reported;
        seen.reserve(data.members.size() + data.poolMembers.size());
        auto note = [&](const OrgMember &m) {
            // The first insert fails on an id's second occurrence; the second set makes a third or
            // later occurrence report nothing more. For example, "a", "a", "a" gives one problem.
            if (!seen.insert(m.idView()).second && reported.insert(m.idView()).second)
                problems.append({OrgProblem::DuplicateId, m.id(), QString()});
        };
        for (const auto &m : data.members)
            note(m);
        for (const auto &m : data.poolMembers)
            note(m);
    }
    for (size_t i = 0; i < data.members.size(); ++i) {
        const OrgMember &m = data.members[i];
        // Only a parentId that names no member is reported; a null parentId (kRoot) is a root.
        if (index.parentPositionOf(int(i)) == MemberIndex::kDangling)
            problems.append({OrgProblem::MissingParent, m.id(), toQString(m.parentIdView())});
        // Entries that are not strings are skipped. Heads and dotted lines must name tree members,
        // because the index holds no pool members.
        if (const auto heads = m.value("headIds"); heads && heads->is_array())
            for (const auto &h : heads->get_array())
                if (h.is_string() && index.positionOf(h.get_string()) < 0)
                    problems.append({OrgProblem::MissingHead, m.id(), toQString(h.get_string())});
        if (const auto dotted = m.value(field::dottedLineIds); dotted && dotted->is_array())
            for (const auto &d : dotted->get_array())
                if (d.is_string() && index.positionOf(d.get_string()) < 0)
                    problems.append(
                        {OrgProblem::MissingDottedLine, m.id(), toQString(d.get_string())});
    }

    // Each member is walked up once; state 1 = on the current path, 2 = known to reach a root.
    std::vector<char> state(data.members.size(), 0);
    std::vector<int> path;
    for (size_t start = 0; start < data.members.size(); ++start) {
        path.clear();
        int pos = int(start);
        // The walk stops at a root, at a dangling parent (both negative), or at a member already
        // seen on this walk or an earlier one.
        while (pos >= 0 && state[size_t(pos)] == 0) {
            state[size_t(pos)] = 1;
            path.push_back(pos);
            pos = index.parentPositionOf(pos);
        }
        // Stopping on a state-1 member means the walk came back onto its own path. For example,
        // D→A→B→A gives the path D, A, B, stops at A, and reports "A -> B -> A" under A. D is left
        // out because it only leads into the cycle.
        if (pos >= 0 && state[size_t(pos)] == 1) {
            QStringList cycle;
            bool inCycle = false;
            for (int p : path) {
                inCycle = inCycle || p == pos;
                if (inCycle)
                    cycle.append(data.members[size_t(p)].id());
            }
            cycle.append(data.members[size_t(pos)].id());
            problems.append({OrgProblem::ParentCycle, data.members[size_t(pos)].id(),
                             cycle.join(QStringLiteral(" -> "))});
        }
        // Marking the whole path as done means no member is walked twice. It also means a cycle is
        // reported only by the walk that first enters it.
        for (int p : path)
            state[size_t(p)] = 2;
    }
    return problems;
}

QString describeProblem(const OrgProblem &problem)
{
    switch (problem.kind) {
    case OrgProblem::DuplicateId:
        return QStringLiteral("duplicate id \"%1\" (members and pool together)")
            .arg(problem.memberId);
    case OrgProblem::ParentCycle:
        return QStringLiteral("parent cycle: %1").arg(problem.detail);
    case OrgProblem::MissingParent:
        return QStringLiteral("member \"%1\": parentId \"%2\" names no member")
            .arg(problem.memberId, problem.detail);
    case OrgProblem::MissingHead:
        return QStringLiteral("member \"%1\": headIds entry \"%2\" names no member")
            .arg(problem.memberId, problem.detail);
    case OrgProblem::MissingDottedLine:
        return QStringLiteral("member \"%1\": dottedLineIds entry \"%2\" names no member")
            .arg(problem.memberId, problem.detail);
    }
    // Reached only for a kind value outside the enum.
    return QString();
}

} // namespace tavelo
