#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelo {

// A random version-4 UUID, 36 lower-case characters in 8-4-4-4-12 groups.
QString newUuid();
// `count` such ids with one read of the system's random source (imports create many at once).
std::vector<QString> newUuids(size_t count);
// Ids for many new records at once (an import of 100,000 rows): kept as their random bits,
// 16 bytes each, and written out on request, instead of one string each.
class NewIds
{
public:
    using Text = std::array<char, 36>;

    explicit NewIds(size_t count);
    size_t size() const { return m_count; }
    // The i-th id as UTF-8, written into `buffer` (or held here when the test source gave it).
    std::string_view at(size_t i, Text &buffer) const;

private:
    size_t m_count = 0;
    std::vector<quint32> m_words;     // four per id
    std::vector<std::string> m_given; // from the test source, when one is set
};

// The hash of an id or a name for the program's own hash tables, seeded per process as QHash
// is: a file or a roster cannot be prepared with keys that all fall on one probe chain.
quint32 seededHash(std::string_view text);

// The current time as "2026-01-01T00:00:00.000Z".
QString nowTimestamp();
QString formatTimestamp(const QDateTime &time);

// Tests replace the clock and the id source to get repeatable results; pass {} to restore.
void setClockForTesting(std::function<QDateTime()> clock);
void setIdSourceForTesting(std::function<QString()> source);

} // namespace tavelo
