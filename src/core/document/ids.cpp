/*
 * Produces random version-4 ids and UTC time stamps, with process-wide hooks that tests set to
 * replace both sources. Each generator checks its hook first and, when one is set, calls it once
 * per id instead of reading the system random source. NewIds keeps raw random words for bulk
 * imports and writes an id out only when `at` asks for it, so each pending id costs 16 bytes.
 */
#include "ids.h"

#include <QByteArrayView>
#include <QHashFunctions>
#include <QRandomGenerator>

#include <array>
#include <cstring>

namespace tavelo {

namespace {
std::function<QDateTime()> &clockOverride()
{
    // A function-local static shared by every caller; an empty function means no override.
    static std::function<QDateTime()> clock;
    return clock;
}
std::function<QString()> &idOverride()
{
    static std::function<QString()> source;
    return source;
}
} // namespace

namespace {
void formatUuid(const quint32 *words, NewIds::Text &out)
{
    std::array<unsigned char, 16> bytes;
    std::memcpy(bytes.data(), words, bytes.size());
    // Sets the version nibble to 4 and the top two variant bits to 10, so the random bytes form a
    // version-4 UUID.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    size_t at = 0;
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give 8-4-4-4-12 groups: 32 hex digits and 4 hyphens
        // exactly fill the 36-character Text.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out[at++] = '-';
        out[at++] = hex[bytes[i] >> 4];
        out[at++] = hex[bytes[i] & 0xf];
    }
}

QString formatUuid(const quint32 *words)
{
    NewIds::Text text;
    formatUuid(words, text);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}
} // namespace

QString newUuid()
{
    if (idOverride())
        return idOverride()();
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return formatUuid(words.data());
}

std::vector<QString> newUuids(size_t count)
{
    std::vector<QString> ids;
    ids.reserve(count);
    if (idOverride()) {
        for (size_t i = 0; i < count; ++i)
            ids.push_back(idOverride()());
        return ids;
    }
    std::vector<quint32> words(count * 4);
    // One fill covers all count × 4 words; a count of 0 skips the call.
    if (!words.empty())
        QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    for (size_t i = 0; i < count; ++i)
        ids.push_back(formatUuid(words.data() + i * 4));
    return ids;
}

NewIds::NewIds(size_t count)
    : m_count(count)
{
    if (idOverride()) {
        m_given.reserve(count);
        for (size_t i = 0; i < count; ++i)
            m_given.push_back(idOverride()().toStdString());
        return;
    }
    m_words.resize(count * 4);
    if (!m_words.empty())
        QRandomGenerator::system()->fillRange(m_words.data(), qsizetype(m_words.size()));
}

std::string_view NewIds::at(size_t i, Text &buffer) const
{
    // With a test source the id comes from m_given and `buffer` is untouched. Otherwise the view
    // points into `buffer` and holds only until `buffer` is written again. `i` is not
    // range-checked.
    if (!m_given.empty())
        return m_given[i];
    formatUuid(m_words.data() + i * 4, buffer);
    return std::string_view(buffer.data(), buffer.size());
}

QString formatTimestamp(const QDateTime &time)
{
    // Converted to UTC first, so the literal "Z" holds for a time in any zone; milliseconds always
    // take three digits.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString nowTimestamp()
{
    return formatTimestamp(clockOverride() ? clockOverride()() : QDateTime::currentDateTimeUtc());
}

void setClockForTesting(std::function<QDateTime()> clock)
{
    clockOverride() = std::move(clock);
}

void setIdSourceForTesting(std::function<QString()> source)
{
    idOverride() = std::move(source);
}

quint32 seededHash(std::string_view text)
{
    // Uses Qt's per-process global seed, so the same text hashes differently from run to run.
    return quint32(
        qHash(QByteArrayView(text.data(), qsizetype(text.size())), QHashSeed::globalSeed()));
}

} // namespace tavelo
