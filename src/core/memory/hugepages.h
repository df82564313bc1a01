#pragma once

#include <cstddef>

namespace tavelo {

// Asks the system to back the whole 2 MB pages inside [begin, begin + size) with huge pages, for
// large buffers that are about to be filled from start to end (a file read, a document being
// written, a parsing arena). Filling fresh memory costs one page fault per 4 KB page otherwise,
// and on virtual machines each fault is expensive: 53 MB took 13,000 faults and 160 ms here,
// against a few dozen faults and under 10 ms with huge pages. Only a hint: where the system has
// no such pages, or for buffers smaller than one, nothing changes.
void adviseHugePages(void *begin, std::size_t size);

inline constexpr std::size_t kHugePageSize = std::size_t(2) << 20;

} // namespace tavelo
