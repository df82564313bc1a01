#pragma once

#include "core/document/orgmember.h"

#include <QString>

#include <vector>

namespace tavelo {

// A text prepared for scoring: as written, and lower-cased with every white-space character
// and hyphen turned into a space (same length, so positions match).
struct SearchText
{
    QString written;
    QString normal;
    // One bit per character of `normal` (its code modulo 64): a query with a character the
    // text lacks cannot match it, which this tells without reading the text.
    quint64 characters = 0;

    SearchText() = default;
    explicit SearchText(QString text);
};

// A prepared text without storage of its own: the written and the normalised characters
// (`size` of each) and the character bits, as SearchText holds them.
struct SearchTextView
{
    const char16_t *written = nullptr;
    const char16_t *normal = nullptr;
    int size = 0;
    quint64 characters = 0;

    SearchTextView() = default;
    SearchTextView(const char16_t *written, const char16_t *normal, int size, quint64 characters)
        : written(written)
        , normal(normal)
        , size(size)
        , characters(characters)
    {
    }
    SearchTextView(const SearchText &text); // NOLINT: a SearchText is a view of itself
    QString writtenText() const;
};

// Many prepared texts in one block: the characters of every text, as written and normalised
// side by side, so ranking a long list reads memory in order instead of chasing two separately
// allocated strings per entry.
class SearchTextStore
{
public:
    void reserve(size_t texts, size_t characters);
    void add(QStringView text);
    size_t size() const { return m_begin.size(); }
    SearchTextView view(size_t index) const
    {
        const quint32 begin = m_begin[index];
        const int n = int(m_size[index]);
        return {m_chars.data() + begin, m_chars.data() + begin + n, n, m_characters[index]};
    }

private:
    std::vector<char16_t> m_chars;     // per text: its written characters, then its normal ones
    std::vector<quint32> m_begin;      // where each text starts in m_chars
    std::vector<quint32> m_size;       // characters per text
    std::vector<quint64> m_characters; // the character bits of each text
};

// The working memory of scoring (one table cell per text and query position), kept between
// scorings so that ranking a long list allocates once. Owned by the caller: each thread that
// scores uses its own.
class SearchWorkspace
{
public:
    std::vector<int> last;
    std::vector<double> memo;
    std::vector<quint32> stamp;
    quint32 generation = 0;
    // skippedPower[k] is the penalty for k skipped characters, worked out once.
    std::vector<double> skippedPower;
};

// How well `query` matches `text`, from 0 (no match) to 1 (equal). The query's characters must
// occur in order (or with two neighbours swapped, or a doubled letter typed once);
// consecutive characters and characters at word starts score highest; a match that ends
// before the end of the text is worth at most 0.99.
double searchScore(SearchTextView text, SearchTextView query, SearchWorkspace &workspace);
// One-off scorings with a workspace of their own.
double searchScore(const SearchText &text, const SearchText &query);
double searchScore(const QString &text, const QString &query);

// The palette's match text of a member: name, title, department and skills joined by spaces.
QString memberMatchText(const OrgMember &member);

// How well a query typed by sound (kana or romaji) matches a reading, with the ranking of
// searchScore: exact over prefix over scattered. Readings and queries in hiragana, katakana,
// half-width katakana and romaji meet; a long vowel left out of romaji costs a little.
double readingScore(const QString &reading, const QString &query);

struct SearchCount
{
    QString value;
    int count = 0; // members listing it
};

// The palette's three lists, built from the member list whenever it changes.
struct SearchLists
{
    std::vector<SearchCount> groups; // teamTags in use, most used first
    std::vector<SearchCount> skills; // skills in use, most used first
    std::vector<int> members;        // every member's position, in list order
};
SearchLists buildSearchLists(const MemberList &members);

enum class SearchSection { Groups, Skills, Members };

struct SearchHit
{
    int index = 0; // into the section's list in SearchLists
    double score = 1;
};

struct SearchSectionResult
{
    SearchSection section;
    std::vector<SearchHit> hits; // best first
};

// Filters and ranks the palette's entries as the text changes. Equal scores keep the order in
// which the entries were shown before the change, so it keeps that order between calls; one
// instance serves one opening of the palette.
class SearchRanking
{
public:
    // With `byReading` the member section lists members by reading (五十音順) instead of in list
    // order; equal scores then keep that order too.
    explicit SearchRanking(const MemberList &members, bool byReading = false);

    const SearchLists &lists() const { return m_lists; }
    // The match text of an entry, as written.
    QString matchText(SearchSection section, int index) const;

    // The visible sections for this text, best section first. An empty text shows every
    // entry in list order; sections without visible entries are left out.
    std::vector<SearchSectionResult> update(const QString &query);

private:
    SearchLists m_lists;
    SearchTextStore m_texts[3];
    // Per member, how its reading sounds (empty without one), as is and with long vowels
    // folded: a query typed by sound is also scored against these.
    SearchTextStore m_sounds;
    SearchTextStore m_foldedSounds;
    // The member section's order for an empty text; list order when empty.
    std::vector<int> m_memberOrder;
    // Every entry of each section in the order shown last (hidden ones after the shown ones).
    std::vector<int> m_order[3];
    std::vector<SearchSection> m_sectionOrder;
    SearchWorkspace m_workspace;
};

// What picking a group or skill entry does to its filter: the same value again clears it.
std::optional<QString> toggledFilter(const std::optional<QString> &current, const QString &picked);

} // namespace tavelo
