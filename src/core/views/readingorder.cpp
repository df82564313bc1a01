/*
 * Gives each member its place in reading order. Each member gets one Japanese collation sort key,
 * built from its sound-keyed reading or, lacking one, from its name. Member indices are then
 * stably sorted, with those that have a reading first and then by key bytes, and the resulting
 * permutation is inverted into ranks.
 */
#include "readingorder.h"

#include "core/document/memberreading.h"
#include "core/text/kana.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>

namespace tavelo {

std::vector<double> readingRanks(const MemberList &members)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::getJapanese(), status));
    const size_t n = members.size();
    // Sort keys compare as bytes, so the collator runs once per member, not once per comparison.
    std::vector<std::string> keys(n);
    std::vector<char> hasReading(n);
    for (size_t i = 0; i < n; ++i) {
        const QString reading = soundKey(memberReading(members[i]).trimmed());
        hasReading[i] = !reading.isEmpty();
        const QString text = hasReading[i] ? reading : members[i].name();
        // If the collator could not be made, the UTF-8 text itself serves as the key and is
        // compared byte by byte.
        if (U_FAILURE(status)) {
            keys[i] = text.toStdString();
            continue;
        }
        const icu::UnicodeString u(reinterpret_cast<const UChar *>(text.utf16()),
                                   int32_t(text.size()));
        std::string &key = keys[i];
        // The first try writes into 64 bytes; a longer key reports its size and is fetched again
        // into a buffer that size.
        key.resize(64);
        int32_t size
            = collator->getSortKey(u, reinterpret_cast<uint8_t *>(key.data()), int32_t(key.size()));
        if (size > int32_t(key.size())) {
            key.resize(size_t(size));
            size = collator->getSortKey(u, reinterpret_cast<uint8_t *>(key.data()), size);
        }
        key.resize(size_t(std::max(0, size)));
    }
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (hasReading[size_t(a)] != hasReading[size_t(b)])
            return hasReading[size_t(a)] > hasReading[size_t(b)];
        return keys[size_t(a)] < keys[size_t(b)];
    });
    std::vector<double> ranks(n);
    // Member order[r] gets rank r: readings "さとう" (B), "あべ" (C) and none (A) give C 0, B 1, A 2.
    for (size_t r = 0; r < n; ++r)
        ranks[size_t(order[r])] = double(r);
    return ranks;
}

} // namespace tavelo
