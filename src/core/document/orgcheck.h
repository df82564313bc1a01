#pragma once

#include "orgdata.h"

#include <QString>
#include <QStringList>

namespace tavelo {

// Problems a document can carry that the editor never creates itself: cycles of parent links,
// ids used twice (across the tree and the pool), and references that name nothing.
struct OrgProblem
{
    enum Kind { DuplicateId, ParentCycle, MissingParent, MissingHead, MissingDottedLine };
    Kind kind;
    QString memberId;
    QString detail; // the id named, or the ids of the cycle joined by " -> "
};

QList<OrgProblem> findProblems(const OrgData &data);
QString describeProblem(const OrgProblem &problem);

} // namespace tavelo
