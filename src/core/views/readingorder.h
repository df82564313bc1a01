#pragma once

#include "core/document/orgmember.h"

#include <vector>

namespace tavelo {

// Each member's place when members are listed by how their names are read (五十音順): readings
// in the Japanese collation order, hiragana, katakana and romaji alike; members without a
// reading after those with one, by name. Equal keys keep list order. Suits the sibling keys of
// a tree walk, in place of `order`.
std::vector<double> readingRanks(const MemberList &members);

} // namespace tavelo
