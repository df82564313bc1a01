#pragma once

#include "orgmerge.h"

#include <vector>

namespace tavelo::mergeparts {

// The organisation's own fields of the body (name, level names, direction, fields the program
// does not know) and the envelope's, merged field by field into `out`; the first side wins a
// conflict. Conflicts are noted when `conflicts` is given.
void mergeBodyFields(const OrgData &base, const OrgData &first, const OrgData &second,
                     bool firstIsOurs, OrgData &out, std::vector<MergeConflict> *conflicts);

// The version lists, matched by id and merged field by field, ours winning a conflict. A version
// deleted on one side and changed on the other is kept; when each side published a different
// version, ours stays published and theirs goes back to the state it had.
VersionList mergeVersionLists(const VersionList &base, const VersionList &ours,
                              const VersionList &theirs, std::vector<MergeConflict> &conflicts);

} // namespace tavelo::mergeparts
