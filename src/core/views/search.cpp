/*
 * Scores texts against a typed query by a fuzzy in-order match worth between 0 and 1, and ranks
 * groups, skills and members by that score. Each text is held as written and in a normalised form
 * of the same length, with a 64-bit mask of its characters. searchScore first rejects by mask,
 * then Scorer::feasible bounds where each query character may match, and Scorer::score searches
 * the rest with a memoised recursion. SearchRanking prepares all texts once; each update rescores
 * them, reorders the order it keeps per section, and orders the sections by their best hit.
 */
#include "search.h"
#include "core/document/memberreading.h"
#include "core/text/kana.h"
#include "readingorder.h"
#include "viewtexts.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace tavelo {

namespace {

// These factors are multiplied into a score as the match is built. A character matched right after
// the previous one keeps the score; a jump to just after a separator, a space or hyphen, or any
// other character costs more. After the first query character, each skipped character costs
// another kSkipped, counting only separators or only spaces for those two jumps. A case difference
// costs kCaseMismatch, and text left after the last match costs kIncomplete.
constexpr double kContinue = 1;
constexpr double kSeparatorJump = 0.8;
constexpr double kSpaceJump = 0.9;
constexpr double kCharacterJump = 0.17;
// A transposed or doubled letter replaces the whole rest of the score with this fraction of it.
constexpr double kTransposition = 0.1;
constexpr double kSkipped = 0.999;
constexpr double kCaseMismatch = 0.9999;
constexpr double kIncomplete = 0.99;
// A reading matched only once long vowels are folded away ("sato" for さとう) ranks just below
// the same match spelled out.
constexpr double kFoldedSound = 0.99;

// White space as JavaScript's \s knows it.
bool isWhiteSpace(char16_t c)
{
    switch (c) {
    case 0x09:
    case 0x0a:
    case 0x0b:
    case 0x0c:
    case 0x0d:
    case 0x20:
    case 0xa0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202f:
    case 0x205f:
    case 0x3000:
    case 0xfeff:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200a;
    }
}

// Tested on the written text, because normalise turns each of these into a plain space.
bool isSpaceOrHyphen(char16_t c)
{
    return c == u'-' || isWhiteSpace(c);
}

// Checked on the written character just before a matched one: a match right after one of these
// costs kSeparatorJump instead of kCharacterJump.
bool isSeparator(char16_t c)
{
    switch (c) {
    case u'\\':
    case u'/':
    case u'_':
    case u'+':
    case u'.':
    case u'#':
    case u'"':
    case u'@':
    case u'[':
    case u'(':
    case u'{':
    case u'&':
        return true;
    default:
        return false;
    }
}

// memberMatchText joins possibly empty fields with spaces, so a member with only a name gives "Ann
// ", which this trims to "Ann".
QString trimmedJs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhiteSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isWhiteSpace(text[end - 1].unicode()))
        --end;
    return text.mid(begin, end - begin);
}

// One scoring of a text against a query. last[j] is the last text position from which the
// query's rest q[j..] can still score above 0 (see feasible()); positions beyond it are
// skipped, which changes no score.
class Scorer
{
public:
    // Holds plain pointers into both views, so the texts must outlive the scorer; the normal forms
    // are compared, and the written forms only decide case and the kind of jump.
    Scorer(SearchTextView text, SearchTextView query, SearchWorkspace &workspace)
        : m_workspace(workspace)
        , m_t(text.normal)
        , m_tw(text.written)
        , m_q(query.normal)
        , m_qw(query.written)
        , m_n(text.size)
        , m_m(query.size)
    {
    }

    // Whether the score can be above 0: every query character is matched at increasing text
    // positions, except one after a match that a transposition skips (when it equals the
    // text character before the match, or equals the matched character).
    bool feasible()
    {
        std::vector<int> &last = m_workspace.last;
        // The table is two longer than the query, so last[j + 2] can be read for j = m - 1;
        // last[m] = n lets the final query character match anywhere.
        last.assign(size_t(m_m) + 2, -1);
        m_last = last.data();
        m_last[size_t(m_m)] = m_n;
        for (int j = m_m - 1; j >= 0; --j) {
            const char16_t c = m_q[j];
            // a is the rightmost place for q[j] that still leaves the rest matchable; b is a later
            // place where q[j] and the next query character could be taken together by a
            // transposition.
            int a = -1;
            for (int p = std::min(m_last[size_t(j) + 1] - 1, m_n - 1); p >= 0; --p)
                if (m_t[p] == c) {
                    a = p;
                    break;
                }
            int b = -1;
            if (j + 1 < m_m) {
                const char16_t next = m_q[j + 1];
                for (int p = std::min(m_last[size_t(j) + 2] - 1, m_n - 1); p > a; --p)
                    if (m_t[p] == c && (next == c || (p > 0 && m_t[p - 1] == next))) {
                        b = p;
                        break;
                    }
            }
            // For text "ab" and query "ba": last[1] = 0 (the a), and no b lies before it, but the
            // b at 1 follows that a, so last[0] = 1.
            m_last[size_t(j)] = std::max(a, b);
            // No position can hold q[j] with room left for the rest, so there is no match.
            if (m_last[size_t(j)] < 0)
                return false;
        }
        return true;
    }

    double score()
    {
        // The memo is an (n + 1) by (m + 1) table of s(i, j), indexed i * (m + 1) + j. A cell
        // counts as filled only when its stamp equals this call's generation, so a new call
        // invalidates every cell by bumping the generation instead of clearing the table. Stamps
        // are zeroed only when the table grows or the generation wraps to 0.
        const size_t cells = size_t(m_n + 1) * size_t(m_m + 1);
        std::vector<double> &memo = m_workspace.memo;
        std::vector<quint32> &stamp = m_workspace.stamp;
        quint32 &generation = m_workspace.generation;
        if (memo.size() < cells) {
            memo.resize(cells);
            stamp.assign(cells, 0);
            generation = 0;
        }
        if (++generation == 0) {
            std::fill(stamp.begin(), stamp.end(), 0);
            generation = 1;
        }
        m_memo = memo.data();
        m_stamp = stamp.data();
        m_generation = generation;
        std::vector<double> &power = m_workspace.skippedPower;
        // Caches kSkipped to the power k for every k up to n, the largest possible skip count.
        while (power.size() <= size_t(m_n))
            power.push_back(std::pow(kSkipped, double(power.size())));
        m_skippedPower = power.data();
        return s(0, 0);
    }

private:
    double s(int i, int j)
    {
        // s(i, j) is the best score for matching q[j..] within t[i..]. Once the query is used up,
        // a match that also used up the text keeps its score, and one with text left over loses
        // kIncomplete.
        if (j == m_m)
            return i == m_n ? kContinue : kIncomplete;
        const size_t key = size_t(i) * size_t(m_m + 1) + size_t(j);
        if (m_stamp[key] == m_generation)
            return m_memo[key];
        const char16_t c = m_q[j];
        const int last = m_last[size_t(j)];
        double best = 0;
        for (int p = i; p <= last; ++p) {
            if (m_t[p] != c)
                continue;
            double u = s(p + 1, j + 1);
            // The factors can only lower u, so a u that does not beat best is left unscaled; it
            // can then win only through the transposition below.
            if (u > best) {
                if (p == i) {
                    u *= kContinue;
                } else if (isSeparator(m_tw[p - 1])) {
                    u *= kSeparatorJump;
                    // Skip counts cover positions i to p - 2, because the character at p - 1 is
                    // the one that earned the jump.
                    if (i > 0)
                        u *= m_skippedPower[count(i, p - 1, isSeparator)];
                } else if (isSpaceOrHyphen(m_tw[p - 1])) {
                    // For text "john smith" and query "js": the j at 0 keeps 1, the s at 5 follows
                    // a space (0.9) with no spaces skipped in "ohn", and the text left over gives
                    // 0.99, so the score is 0.891.
                    u *= kSpaceJump;
                    if (i > 0)
                        u *= m_skippedPower[count(i, p - 1, isSpaceOrHyphen)];
                } else {
                    u *= kCharacterJump;
                    if (i > 0)
                        u *= m_skippedPower[p - i];
                }
                if (m_tw[p] != m_qw[j])
                    u *= kCaseMismatch;
            }
            // Transposed or doubled letters: the next query character is taken as matched too.
            if (j + 1 < m_m) {
                const char16_t next = m_q[j + 1];
                const bool before = p > 0;
                // This branch is taken when the plain match is poor and the text character before
                // p is the next query character ("ab" scores 0.1 for "ba"). It is also taken when
                // the next query character repeats this one but the text does not repeat it just
                // before p, so "tt" scores 0.1 against "t".
                if ((u < kTransposition && before && m_t[p - 1] == next)
                    || (next == c && (!before || m_t[p - 1] != c))) {
                    const double transposed = s(p + 1, j + 2) * kTransposition;
                    if (transposed > u)
                        u = transposed;
                }
            }
            if (u > best)
                best = u;
        }
        // Stamping the cell with this call's generation lets any later path that reaches (i, j)
        // reuse it.
        m_stamp[key] = m_generation;
        m_memo[key] = best;
        return best;
    }

    int count(int from, int to, bool (*test)(char16_t)) const
    {
        int n = 0;
        for (int k = from; k < to; ++k)
            n += test(m_tw[k]);
        return n;
    }

    SearchWorkspace &m_workspace;
    const char16_t *m_t;
    const char16_t *m_tw;
    const char16_t *m_q;
    const char16_t *m_qw;
    int m_n;
    int m_m;
    int *m_last = nullptr;
    double *m_memo = nullptr;
    quint32 *m_stamp = nullptr;
    quint32 m_generation = 0;
    const double *m_skippedPower = nullptr;
};

// For each distinct value of the list field key, counts the members that carry it; a member
// listing a value twice counts once. Values are slotted in first-seen order, and the stable sort
// keeps that order among equal counts: tags [a, b, a] and [b] give b 2, a 1.
std::vector<SearchCount> countValues(const MemberList &members, std::string_view key)
{
    std::vector<SearchCount> out;
    std::unordered_map<QString, size_t> slot;
    for (const auto &m : members) {
        const QStringList values = m.list(key);
        for (qsizetype k = 0; k < values.size(); ++k) {
            if (values.indexOf(values[k]) != k)
                continue; // one count per member
            auto [it, inserted] = slot.try_emplace(values[k], out.size());
            if (inserted)
                out.push_back({values[k], 0});
            ++out[it->second].count;
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const SearchCount &a, const SearchCount &b) { return a.count > b.count; });
    return out;
}

// Writes the normalised form of `n` characters and returns their character bits.
quint64 normalise(const char16_t *in, char16_t *out, qsizetype n)
{
    quint64 characters = 0;
    for (qsizetype k = 0; k < n; ++k) {
        const char16_t c = in[k];
        if (isSpaceOrHyphen(c))
            out[k] = u' ';
        else if (!QChar::isSurrogate(c))
            out[k] = char16_t(QChar::toLower(c));
        else
            out[k] = c;
        // Only the low six bits of each normalised code unit pick a bit, so unlike characters can
        // share one. The mask may therefore pass a text that lacks a query character, but it never
        // rejects a text that has them all.
        characters |= quint64(1) << (out[k] & 63);
    }
    return characters;
}

} // namespace

SearchText::SearchText(QString text)
    : written(std::move(text))
{
    // The normal form has the written form's length, so one index reaches the same character in
    // both, which the scorer relies on.
    normal.resize(written.size());
    characters = normalise(reinterpret_cast<const char16_t *>(written.constData()),
                           reinterpret_cast<char16_t *>(normal.data()), written.size());
}

// Borrows the text's buffers, so the view holds only while that SearchText lives unchanged.
SearchTextView::SearchTextView(const SearchText &text)
    : written(reinterpret_cast<const char16_t *>(text.written.constData()))
    , normal(reinterpret_cast<const char16_t *>(text.normal.constData()))
    , size(int(text.normal.size()))
    , characters(text.characters)
{
}

QString SearchTextView::writtenText() const
{
    return QString(reinterpret_cast<const QChar *>(written), size);
}

void SearchTextStore::reserve(size_t texts, size_t characters)
{
    // Each text takes 2 * n code units: its written form followed by its normal form.
    m_chars.reserve(2 * characters);
    m_begin.reserve(texts);
    m_size.reserve(texts);
    m_characters.reserve(texts);
}

void SearchTextStore::add(QStringView text)
{
    const size_t begin = m_chars.size();
    const auto n = size_t(text.size());
    m_chars.resize(begin + 2 * n);
    // The written form is copied to the front, and normalise fills the half right after it.
    char16_t *written = m_chars.data() + begin;
    std::copy_n(reinterpret_cast<const char16_t *>(text.utf16()), n, written);
    m_characters.push_back(normalise(written, written + n, qsizetype(n)));
    m_begin.push_back(quint32(begin));
    m_size.push_back(quint32(n));
}

double searchScore(SearchTextView text, SearchTextView query, SearchWorkspace &workspace)
{
    // Every query character must occur in the text (a transposition or a doubled letter
    // still matches each one somewhere).
    if (query.characters & ~text.characters)
        return 0;
    Scorer scorer(text, query, workspace);
    // feasible must run first, because it fills the last table that score reads.
    if (!scorer.feasible())
        return 0;
    return scorer.score();
}

double searchScore(const SearchText &text, const SearchText &query)
{
    // A fresh workspace per call suits one-off scores, but its tables are allocated every time.
    SearchWorkspace workspace;
    return searchScore(text, query, workspace);
}

double searchScore(const QString &text, const QString &query)
{
    return searchScore(SearchText(text), SearchText(query));
}

QString memberMatchText(const OrgMember &member)
{
    const QString text = member.name() + QLatin1Char(' ') + member.title() + QLatin1Char(' ')
                         + member.department() + QLatin1Char(' ')
                         + member.skills().join(QLatin1Char(' '));
    return trimmedJs(text);
}

double readingScore(const QString &reading, const QString &query)
{
    // A reading is only compared when the query could spell a sound; otherwise it scores 0.
    if (reading.isEmpty() || !maySpellASound(query))
        return 0;
    const SearchText sound(soundKey(reading));
    const SearchText q(soundKey(query));
    // A query with no sound, or only sounds that folding drops, would match any reading.
    if (q.written.isEmpty() || foldedSoundKey(q.written).isEmpty())
        return 0;
    const double plain = searchScore(sound, q);
    const double folded = searchScore(SearchText(foldedSoundKey(sound.written)),
                                      SearchText(foldedSoundKey(q.written)))
                          * kFoldedSound;
    return std::max(plain, folded);
}

SearchLists buildSearchLists(const MemberList &members)
{
    SearchLists lists;
    // Groups and skills are listed most used first; members stay in list order.
    lists.groups = countValues(members, field::teamTags);
    lists.skills = countValues(members, field::skills);
    lists.members.resize(members.size());
    std::iota(lists.members.begin(), lists.members.end(), 0);
    return lists;
}

SearchRanking::SearchRanking(const MemberList &members, bool byReading)
    : m_lists(buildSearchLists(members))
{
    // ranks[i] is member i's place in reading order, so inverting it lists the members in that
    // order: ranks [1, 2, 0] give m_memberOrder [2, 0, 1].
    if (byReading) {
        const std::vector<double> ranks = readingRanks(members);
        m_memberOrder.resize(members.size());
        for (size_t i = 0; i < ranks.size(); ++i)
            m_memberOrder[size_t(ranks[i])] = int(i);
    }
    // Group and skill texts carry their prefix, which is matched like any other text and returned
    // by matchText.
    auto &groups = m_texts[int(SearchSection::Groups)];
    for (const auto &g : m_lists.groups)
        groups.add(QString(QLatin1String(viewtext::kGroupMatchPrefix) + g.value));
    auto &skills = m_texts[int(SearchSection::Skills)];
    for (const auto &s : m_lists.skills)
        skills.add(QString(QLatin1String(viewtext::kSkillMatchPrefix) + s.value));
    auto &texts = m_texts[int(SearchSection::Members)];
    // Names, titles and departments are short: a guess that spares most regrowing.
    texts.reserve(members.size(), members.size() * 24);
    m_sounds.reserve(members.size(), 0);
    m_foldedSounds.reserve(members.size(), 0);
    for (const auto &m : members) {
        texts.add(memberMatchText(m));
        const QString sound = soundKey(memberReading(m));
        // The three stores take one entry per member in member order, so index k names member k in
        // each of them.
        m_sounds.add(sound);
        m_foldedSounds.add(foldedSoundKey(sound));
    }
    // This empty update fills m_order and m_sectionOrder, which every later update starts from.
    update(QString());
}

QString SearchRanking::matchText(SearchSection section, int index) const
{
    return m_texts[int(section)].view(size_t(index)).writtenText();
}

std::vector<SearchSectionResult> SearchRanking::update(const QString &query)
{
    static constexpr SearchSection kSections[]
        = {SearchSection::Groups, SearchSection::Skills, SearchSection::Members};
    std::vector<SearchSectionResult> results;
    // With no query, every entry is shown with score 1 in list order (members in reading order
    // when ranked by reading), and the sections return to their default order. An empty groups or
    // skills section is left out; the members section never is.
    if (query.isEmpty()) {
        m_sectionOrder.assign(std::begin(kSections), std::end(kSections));
        for (auto section : kSections) {
            auto &order = m_order[int(section)];
            order.resize(m_texts[int(section)].size());
            std::iota(order.begin(), order.end(), 0);
            if (section == SearchSection::Members && !m_memberOrder.empty())
                order = m_memberOrder;
            if (order.empty() && section != SearchSection::Members)
                continue;
            SearchSectionResult result{section, {}};
            for (int index : order)
                result.hits.push_back({index, 1});
            results.push_back(std::move(result));
        }
        return results;
    }

    const SearchText q(query);
    const SearchTextView qv(q);
    // A query in kana or romaji is also scored against the readings, as the same sounds.
    const SearchText sound(maySpellASound(query) ? soundKey(query) : QString());
    const SearchText folded(foldedSoundKey(sound.written));
    // An empty query would match everything; folding can empty one ("ー").
    const bool bySound = !sound.written.isEmpty() && !folded.written.isEmpty();
    const SearchTextView soundView(sound);
    const SearchTextView foldedView(folded);
    std::vector<double> best(3, 0);
    std::vector<double> scores;
    for (auto section : kSections) {
        const auto &texts = m_texts[int(section)];
        auto &order = m_order[int(section)];
        scores.assign(texts.size(), 0);
        for (size_t k = 0; k < texts.size(); ++k)
            scores[k] = searchScore(texts.view(k), qv, m_workspace);
        if (section == SearchSection::Members && bySound) {
            for (size_t k = 0; k < texts.size(); ++k) {
                const SearchTextView sound = m_sounds.view(k);
                // A member without a reading has nothing to compare, so its text score stands.
                if (sound.size == 0)
                    continue;
                const double plain = searchScore(sound, soundView, m_workspace);
                const double folded
                    = searchScore(m_foldedSounds.view(k), foldedView, m_workspace) * kFoldedSound;
                scores[k] = std::max({scores[k], plain, folded});
            }
        }
        // Only the shown entries are sorted: hidden ones keep their order behind them. Both
        // steps are stable, so equal scores keep the order shown before this change.
        const auto shownEnd = std::stable_partition(
            order.begin(), order.end(), [&](int index) { return scores[size_t(index)] > 0; });
        std::stable_sort(order.begin(), shownEnd,
                         [&](int a, int b) { return scores[size_t(a)] > scores[size_t(b)]; });
        SearchSectionResult result{section, {}};
        result.hits.reserve(size_t(shownEnd - order.begin()));
        for (auto it = order.begin(); it != shownEnd; ++it)
            result.hits.push_back({*it, scores[size_t(*it)]});
        // Because the hits are sorted, the front one holds the section's top score; a section
        // without hits keeps 0 in best and is not returned.
        if (!result.hits.empty()) {
            best[size_t(int(section))] = result.hits.front().score;
            results.push_back(std::move(result));
        }
    }
    // Sections are ordered by their best hit. The sort is stable over the order left by the
    // previous update, so sections with equal best scores keep their earlier places.
    std::stable_sort(m_sectionOrder.begin(), m_sectionOrder.end(),
                     [&](SearchSection a, SearchSection b) {
                         return best[size_t(int(a))] > best[size_t(int(b))];
                     });
    std::vector<SearchSectionResult> ordered;
    for (auto section : m_sectionOrder)
        for (auto &r : results)
            if (r.section == section)
                ordered.push_back(std::move(r));
    return ordered;
}

// Picking the filter already in force clears it; picking any other filter replaces it.
std::optional<QString> toggledFilter(const std::optional<QString> &current, const QString &picked)
{
    if (current && *current == picked)
        return std::nullopt;
    return picked;
}

} // namespace tavelo
