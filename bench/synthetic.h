#pragma once

#include "core/document/orgdata.h"

#include <QString>

#include <string>

namespace tavelo::bench {

// A realistic synthetic chart: departments and persons with 14 fields each, 3-10 reports a
// manager and a depth of 5-8 levels. The same seed always gives the same document.
OrgData makeSyntheticOrg(int memberCount, unsigned seed = 42);
// The same document as the text of a .org file.
std::string makeSyntheticOrgText(int memberCount, unsigned seed = 42);

// The default-seed document and its text, made once per size and kept for the whole run.
const OrgData &syntheticOrg(int memberCount);
const std::string &syntheticOrgText(int memberCount);

// A roster export of `rows` people: Japanese headers, quoted cells with commas, a parent column
// naming an earlier row, CRLF line ends.
QString makeRosterText(int rows, unsigned seed = 42);

// The process's resident memory now, in bytes (0 where it cannot be read).
long residentBytes();

} // namespace tavelo::bench
