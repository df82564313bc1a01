/*
 * Tests the member search. searchScore is checked against hand-worked products of its factors and
 * against ReferenceScorer on random inputs, which must agree exactly. render turns the per-section
 * results of SearchRanking::update into strings such as "groups:a members:x,y", so each ranking
 * case is a single string compare. SearchRanking keeps state between update calls: ties keep the
 * order shown by the previous call. Because of this the order of calls inside tiesKeepShownOrder
 * is part of what it checks. Other tests cover buildSearchLists counting, memberMatchText,
 * toggledFilter, ordering by reading and matching queries to readings by sound.
 */
#include "core/views/search.h"
#include "membersfixture.h"

#include <QTest>

#include <cmath>
#include <map>
#include <random>

using namespace tavelo;
using tavelo::test::members;

namespace {

// Builds one "section:hit,hit" string per result section and joins them with spaces, so no results
// gives an empty string. Member hits are resolved in two steps: hit.index selects a slot in
// ranking.lists().members, and that slot holds the position in list. Group and skill hits take
// their text from ranking.matchText.
QString render(const SearchRanking &ranking, const MemberList &list,
               const std::vector<SearchSectionResult> &results)
{
    QStringList out;
    for (const auto &section : results) {
        QStringList hits;
        for (const auto &hit : section.hits) {
            if (section.section == SearchSection::Members)
                hits << list[size_t(ranking.lists().members[size_t(hit.index)])].name();
            else
                hits << ranking.matchText(section.section, hit.index);
        }
        // Any section other than Groups or Skills is labelled members.
        const char *name = section.section == SearchSection::Groups   ? "groups"
                           : section.section == SearchSection::Skills ? "skills"
                                                                      : "members";
        out << QString::fromLatin1(name) + QLatin1Char(':') + hits.join(QLatin1Char(','));
    }
    return out.join(QLatin1Char(' '));
}

// The rule written out plainly: no pruning, no early check, a map for the memo.
struct ReferenceScorer
{
    // t and q are the normalized forms used to find matches. tw and qw keep the original
    // characters, which decide the penalty for the character before a match and detect case or
    // dash differences.
    QString t, q, tw, qw;
    // Keyed by (text position, query position), so it must be cleared whenever the strings change.
    std::map<std::pair<int, int>, double> memo;

    // White space and hyphen form one class, both for normalizing and for word starts.
    static bool space(QChar c) { return c.isSpace() || c == QLatin1Char('-'); }
    static bool separator(QChar c) { return QStringLiteral("\\/_+.#\"@[({&").contains(c); }

    // Returns the best score for matching the query from j onward into the text from i onward. It
    // tries every occurrence p of q[j] at or after i and multiplies the rest's score by a factor.
    // The factor is 1 if p directly follows the previous match, 0.8 after a separator, 0.9 after a
    // space or hyphen, and 0.17 mid-word.
    double s(int i, int j)
    {
        // The whole query is matched: 1 if the text is also used up, 0.99 if text remains. For
        // example "abcd"/"abc" gives 0.99.
        if (j == q.size())
            return i == t.size() ? 1 : 0.99;
        if (auto it = memo.find({i, j}); it != memo.end())
            return it->second;
        double best = 0;
        // If q[j] never occurs from i on, best stays 0 and the whole match fails.
        for (int p = int(t.indexOf(q[j], i)); p >= 0; p = int(t.indexOf(q[j], p + 1))) {
            double u = s(p + 1, j + 1);
            // Penalties are applied only when the unpenalized score could beat best. A candidate
            // that cannot win keeps its raw value, and that raw value is what reaches the u < 0.1
            // test below.
            if (u > best) {
                // A contiguous match, including a first match at text position 0, costs nothing.
                if (p == i) {
                } else if (separator(tw[p - 1])) {
                    // Counts the separators skipped between i and the one just before p. For
                    // "ab_c_d"/"ad", d at 5 follows '_' and one more '_' lies at 2, giving 0.8 *
                    // 0.999.
                    u *= 0.8;
                    int n = 0;
                    for (int k = i; k < p - 1; ++k)
                        n += separator(tw[k]);
                    // The per-skip cost only applies after the first match. A jump from the text
                    // start is charged just the word factor, so "xab" gives 0.17 but "axb" gives
                    // 0.17 * 0.999.
                    if (i > 0)
                        u *= std::pow(0.999, n);
                } else if (space(tw[p - 1])) {
                    // A word start after white space or a hyphen: "a-b"/"ab" gives 0.9.
                    u *= 0.9;
                    int n = 0;
                    for (int k = i; k < p - 1; ++k)
                        n += space(tw[k]);
                    if (i > 0)
                        u *= std::pow(0.999, n);
                } else {
                    // A mid-word jump costs 0.17, then 0.999 per skipped character, so
                    // "axxxb"/"ab" gives 0.17 * 0.999^3.
                    u *= 0.17;
                    if (i > 0)
                        u *= std::pow(0.999, p - i);
                }
                // Compares the original characters, so a case difference, or a hyphen typed as a
                // space, costs 0.9999 per character. For example "ABC"/"abc" gives 0.9999^3.
                if (tw[p] != qw[j])
                    u *= 0.9999;
            }
            // The normalized character before p, or a null QChar at the text start.
            const QChar before = p > 0 ? t[p - 1] : QChar();
            const QChar next = j + 1 < q.size() ? q[j + 1] : QChar();
            // Tries skipping one query character at 0.1. This happens when a weak match's next
            // query character sits just before p (swapped letters), or when the query doubles a
            // letter the text does not. "ab"/"ba": b at 1 leaves nothing for a, so u is 0; before
            // 'a' equals next 'a', and s(2,2) * 0.1 gives 0.1.
            if (j + 1 < q.size()
                && ((u < 0.1 && p > 0 && before == next) || (next == q[j] && before != q[j]))) {
                const double transposed = s(p + 1, j + 2) * 0.1;
                if (transposed > u)
                    u = transposed;
            }
            if (u > best)
                best = u;
        }
        // The memo stores the maximum over all occurrences, with the transposition already
        // considered.
        memo[{i, j}] = best;
        return best;
    }

    // isSpace also covers tab and the ideographic space. Full-width letters are not folded to
    // ASCII, so "ＡＢＣ"/"abc" scores 0.
    static QString normal(const QString &x)
    {
        QString out = x.toLower();
        for (auto &c : out)
            if (space(c))
                c = QLatin1Char(' ');
        return out;
    }

    // Resets every field, so one instance can score many pairs in turn.
    double operator()(const QString &text, const QString &query)
    {
        tw = text;
        qw = query;
        t = normal(text);
        q = normal(query);
        memo.clear();
        return s(0, 0);
    }
};

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void score_data();
    void score();
    void wordStartBeatsLaterWord();
    void matchesPlainRule();
    void matchText_data();
    void matchText();
    void lists();
    void ranking();
    void tiesKeepShownOrder();
    void filterToggle();
    void memberSectionByReading();
    void bySound_data();
    void bySound();
};

// Each expected value is the product of the factors picked along the best path of the rule above.
void TestSearch::score_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<double>("expected");

    QTest::newRow("equal") << "abc"
                           << "abc" << 1.0;
    QTest::newRow("prefix") << "abcd"
                            << "abc" << 0.99;
    QTest::newRow("no match") << "abc"
                              << "abd" << 0.0;
    QTest::newRow("empty text") << ""
                                << "a" << 0.0;
    QTest::newRow("case differs") << "ABC"
                                  << "abc" << 0.9999 * 0.9999 * 0.9999;
    QTest::newRow("full-width is not folded") << "ＡＢＣ"
                                              << "abc" << 0.0;
    QTest::newRow("separator") << "a_b"
                               << "ab" << 0.8;
    QTest::newRow("separators skipped") << "ab_c_d"
                                        << "ad" << 0.8 * 0.999;
    QTest::newRow("space") << "a b"
                           << "ab" << 0.9;
    QTest::newRow("hyphen") << "a-b"
                            << "ab" << 0.9;
    QTest::newRow("spaces skipped") << "ab c d"
                                    << "ad" << 0.9 * 0.999;
    // The hyphen and the space normalize to the same character, so only the 0.9999 cost for
    // different originals applies.
    QTest::newRow("hyphen and space are one") << "a-b"
                                              << "a b" << 0.9999;
    QTest::newRow("tab is white space") << "a\tb"
                                        << "ab" << 0.9;
    QTest::newRow("ideographic space")
        << QStringLiteral("山田　太郎") << QStringLiteral("太郎") << 0.9;
    QTest::newRow("jump at start") << "xab"
                                   << "ab" << 0.17;
    QTest::newRow("jump later") << "axb"
                                << "ab" << 0.17 * 0.999;
    QTest::newRow("long jump later") << "axxxb"
                                     << "ab" << 0.17 * 0.999 * 0.999 * 0.999;
    QTest::newRow("transposed letters") << "ab"
                                        << "ba" << 0.1;
    // Matching h, e, l, then skipping the query's second l at 0.1 before o matches directly.
    QTest::newRow("doubled letter typed in the query") << "helo"
                                                       << "hello" << 0.1;
    // The match ends at ':' with text left over, which is the 0.99 prefix case with no case cost.
    QTest::newRow("prefix in a word") << "skill:Go"
                                      << "skill" << 0.99;
}

void TestSearch::score()
{
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(double, expected);
    // Compared within 1e-12 because the products may be multiplied in a different order here than
    // in the implementation.
    const double actual = searchScore(text, query);
    QVERIFY2(
        qAbs(actual - expected) < 1e-12,
        qPrintable(QStringLiteral("%1 != %2").arg(actual, 0, 'g', 17).arg(expected, 0, 'g', 17)));
}

void TestSearch::wordStartBeatsLaterWord()
{
    const double lead = searchScore(QStringLiteral("Eng Lead"), QStringLiteral("eng"));
    const double senior = searchScore(QStringLiteral("Kim Senior Engineer"), QStringLiteral("eng"));
    QVERIFY(lead > senior);
    // A prefix match (0.99) with one letter differing in case (0.9999). The word in "Senior
    // Engineer" needs a jump and scores lower.
    QCOMPARE(lead, 0.99 * 0.9999);
    // The case that matches exactly ranks marginally higher.
    QVERIFY(searchScore(QStringLiteral("eng lead"), QStringLiteral("eng")) > lead);
}

void TestSearch::matchesPlainRule()
{
    // Random texts and queries over a small alphabet, so that repeats, transpositions,
    // separators and case differences are frequent.
    const QString alphabet = QStringLiteral("abAB -_.");
    // A fixed seed makes any failing pair reproducible.
    std::mt19937 rng(7);
    auto word = [&](int maxLength) {
        QString w;
        // Lengths run from 0 to maxLength inclusive. Empty queries are skipped below, so only
        // non-empty queries are compared.
        const int length = std::uniform_int_distribution<int>(0, maxLength)(rng);
        for (int k = 0; k < length; ++k)
            w += alphabet[std::uniform_int_distribution<int>(0, int(alphabet.size()) - 1)(rng)];
        return w;
    };
    ReferenceScorer reference;
    int nonZero = 0;
    for (int round = 0; round < 20000; ++round) {
        const QString text = word(12);
        const QString query = word(5);
        if (query.isEmpty())
            continue;
        const double expected = reference(text, query);
        const double actual = searchScore(text, query);
        nonZero += expected > 0;
        // Exact equality: every factor and every tie decision must match the reference bit for
        // bit.
        if (actual != expected)
            QFAIL(qPrintable(QStringLiteral("'%1' / '%2': %3 != %4")
                                 .arg(text, query)
                                 .arg(actual, 0, 'g', 17)
                                 .arg(expected, 0, 'g', 17)));
    }
    // Guards that the random pairs really exercise matching instead of mostly scoring 0.
    QVERIFY(nonZero > 1000);
}

void TestSearch::matchText_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text");
    // The match text joins name, title, department and skills with single spaces. A missing middle
    // field leaves an empty slot, but trailing empty slots are trimmed.
    QTest::newRow("all fields") << R"({"name":"A","title":"T","department":"D","skills":["x","y"]})"
                                << "A T D x y";
    QTest::newRow("missing title keeps its space")
        << R"({"name":"A","department":"D","skills":["x"]})"
        << "A  D x";
    QTest::newRow("trailing spaces removed") << R"({"name":"A"})"
                                             << "A";
}

void TestSearch::matchText()
{
    QFETCH(QString, json);
    QFETCH(QString, text);
    const OrgMember m(boost::json::parse(json.toStdString()).as_object());
    QCOMPARE(memberMatchText(m), text);
}

void TestSearch::lists()
{
    const auto list = members(R"([
      {"id":"1","name":"A","teamTags":["red","blue"],"skills":["go"]},
      {"id":"2","name":"B","teamTags":["blue","red","blue"],"skills":["c++","go"]},
      {"id":"3","name":"C","teamTags":["red","blue","green"]},
      {"id":"4","name":"D","teamTags":["green"]}
    ])");
    // red and blue both count 3 and red comes first, the order they first appear in A. Members is
    // the identity order.
    const auto lists = buildSearchLists(list);
    QCOMPARE(lists.groups.size(), size_t(3));
    QCOMPARE(lists.groups[0].value, QStringLiteral("red"));
    QCOMPARE(lists.groups[0].count, 3);
    QCOMPARE(lists.groups[1].value, QStringLiteral("blue"));
    QCOMPARE(lists.groups[1].count, 3); // listed twice by B, counted once
    QCOMPARE(lists.groups[2].value, QStringLiteral("green"));
    QCOMPARE(lists.skills[0].value, QStringLiteral("go"));
    QCOMPARE(lists.skills[0].count, 2);
    QCOMPARE(lists.skills[1].value, QStringLiteral("c++"));
    QCOMPARE(lists.members, (std::vector<int>{0, 1, 2, 3}));
}

void TestSearch::ranking()
{
    const auto list = members(R"([
      {"id":"1","type":"person","name":"Kim","title":"Senior Engineer","skills":["Go"]},
      {"id":"2","type":"person","name":"Eng Lead"},
      {"id":"3","type":"person","name":"Sato","department":"Skillset Office"},
      {"id":"4","type":"department","name":"Ops","teamTags":["infra"]}
    ])");
    SearchRanking ranking(list);
    // An empty query lists every section in full, groups then skills then members. Group and skill
    // texts carry "team:" and "skill:" prefixes, and the department Ops also appears among
    // members.
    QCOMPARE(render(ranking, list, ranking.update(QString())),
             QStringLiteral("groups:team:infra skills:skill:Go members:Kim,Eng Lead,Sato,Ops"));
    // Sections without hits are left out. Eng Lead's prefix match outranks Kim's title word.
    QCOMPARE(render(ranking, list, ranking.update(QStringLiteral("eng"))),
             QStringLiteral("members:Eng Lead,Kim"));
    // Every skill entry scores 0.99, above the member whose department starts with Skill.
    QCOMPARE(render(ranking, list, ranking.update(QStringLiteral("skill"))),
             QStringLiteral("skills:skill:Go members:Sato"));
    // Department text is part of a member's match text.
    QCOMPARE(render(ranking, list, ranking.update(QStringLiteral("office"))),
             QStringLiteral("members:Sato"));
    // The query is matched against the prefixed group text, so "team:" is part of what can be
    // typed.
    QCOMPARE(render(ranking, list, ranking.update(QStringLiteral("team:inf"))),
             QStringLiteral("groups:team:infra"));
    QCOMPARE(render(ranking, list, ranking.update(QStringLiteral("zzz"))), QString());

    // Without skills or groups in use their sections are absent even for an empty text.
    const auto plain = members(R"([{"id":"1","type":"person","name":"A"}])");
    SearchRanking plainRanking(plain);
    QCOMPARE(render(plainRanking, plain, plainRanking.update(QString())),
             QStringLiteral("members:A"));
}

void TestSearch::tiesKeepShownOrder()
{
    const auto list = members(R"([
      {"id":"1","type":"person","name":"xa"},
      {"id":"2","type":"person","name":"ya"}
    ])");
    // Both names score 0.17, a jump from the text start, so the shown order decides.
    SearchRanking ranking(list);
    QCOMPARE(render(ranking, list, ranking.update(QStringLiteral("a"))),
             QStringLiteral("members:xa,ya"));
    QCOMPARE(render(ranking, list, ranking.update(QStringLiteral("ya"))),
             QStringLiteral("members:ya"));
    // Both score 0.17 again: ya was shown first, so it stays first.
    QCOMPARE(render(ranking, list, ranking.update(QStringLiteral("a"))),
             QStringLiteral("members:ya,xa"));
    // An empty text shows the list order again.
    QCOMPARE(render(ranking, list, ranking.update(QString())), QStringLiteral("members:xa,ya"));
    QCOMPARE(render(ranking, list, ranking.update(QStringLiteral("a"))),
             QStringLiteral("members:xa,ya"));
}

void TestSearch::filterToggle()
{
    const QString red = QStringLiteral("red");
    // No filter sets it, the same value clears it and a different value replaces it.
    QCOMPARE(toggledFilter(std::nullopt, red), std::optional<QString>(red));
    QCOMPARE(toggledFilter(red, red), std::optional<QString>());
    QCOMPARE(toggledFilter(QStringLiteral("blue"), red), std::optional<QString>(red));
}

void TestSearch::memberSectionByReading()
{
    const auto list = members(R"([
      {"id":"1","type":"person","name":"田中","reading":"たなか"},
      {"id":"2","type":"person","name":"Smith"},
      {"id":"3","type":"person","name":"高橋","reading":"タカハシ"},
      {"id":"4","type":"person","name":"伊藤","reading":"itou"}
    ])");
    // The second argument orders the member section by reading. Members without a reading come
    // after those with one.
    SearchRanking ranking(list, true);
    QCOMPARE(render(ranking, list, ranking.update(QString())),
             QStringLiteral("members:伊藤,高橋,田中,Smith"));
    // Equal scores keep the reading order.
    QCOMPARE(render(ranking, list, ranking.update(QStringLiteral("ta"))),
             QStringLiteral("members:高橋,田中"));
    // Without the flag the base order is the list order, which also decides ties.
    SearchRanking plain(list);
    QCOMPARE(render(plain, list, plain.update(QString())),
             QStringLiteral("members:田中,Smith,高橋,伊藤"));
    QCOMPARE(render(plain, list, plain.update(QStringLiteral("ta"))),
             QStringLiteral("members:田中,高橋"));
}

void TestSearch::bySound_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");

    // Readings are stored as people write them: hiragana, katakana, half-width katakana.
    const QString sato = QStringLiteral("members:佐藤 太郎,里 花子");
    // Hiragana, katakana, half-width forms, romaji variants and full-width romaji all fold to the
    // same sound as the stored readings.
    QTest::newRow("hiragana") << "さとう" << sato;
    QTest::newRow("katakana") << "サトウ" << sato;
    QTest::newRow("half-width katakana") << "ｻﾄｳ" << sato;
    QTest::newRow("romaji with u") << "satou" << sato;
    QTest::newRow("romaji with h") << "satoh" << sato;
    QTest::newRow("romaji with macron") << "Satō" << sato;
    QTest::newRow("full-width romaji") << "ＳＡＴＯＵ" << sato;
    // Both readings begin with さと: equal scores keep the list order.
    QTest::newRow("romaji, long vowel left out") << "sato" << sato;
    QTest::newRow("mixed kana and romaji") << "さとu" << sato;
    QTest::newRow("family and given name") << "sato taro"
                                           << "members:佐藤 太郎";
    // An exact reading outranks one reached by folding a long vowel, while "ohno" reverses the
    // order.
    QTest::newRow("exact beats folded long vowel") << "ono"
                                                   << "members:小野 健,大野 健";
    QTest::newRow("oh for a long o") << "ohno"
                                     << "members:大野 健,小野 健";
    QTest::newRow("m before m") << "homma"
                                << "members:本間 学";
    QTest::newRow("double n") << "kanno"
                              << "members:菅野 純";
    QTest::newRow("kunrei si and tu") << "sinoda"
                                      << "members:篠田 睦";
    QTest::newRow("kunrei tu") << "mutumi"
                               << "members:篠田 睦";
    // A query can match the given-name part of a reading alone.
    QTest::newRow("given name alone") << "じゅん"
                                      << "members:菅野 純";
    QTest::newRow("kanji still match the name") << "佐藤"
                                                << "members:佐藤 太郎";
    // Smith has no reading, so only the name text can match.
    QTest::newRow("no reading, no sound match") << "smith"
                                                << "members:Smith";
    QTest::newRow("no such sound") << "kato" << QString();
    QTest::newRow("a long-vowel mark alone matches nothing") << "ー" << QString();
}

void TestSearch::bySound()
{
    QFETCH(QString, query);
    QFETCH(QString, expected);
    // Readings are stored in different scripts, including half-width katakana, and one member has
    // none.
    const auto list = members(R"([
      {"id":"1","type":"person","name":"佐藤 太郎","reading":"さとう たろう"},
      {"id":"2","type":"person","name":"里 花子","reading":"サト ハナコ"},
      {"id":"3","type":"person","name":"大野 健","reading":"ｵｵﾉ ｹﾝ"},
      {"id":"4","type":"person","name":"小野 健","reading":"おの けん"},
      {"id":"5","type":"person","name":"本間 学","reading":"ほんま まなぶ"},
      {"id":"6","type":"person","name":"菅野 純","reading":"かんの じゅん"},
      {"id":"7","type":"person","name":"篠田 睦","reading":"しのだ むつみ"},
      {"id":"8","type":"person","name":"Smith"}
    ])");
    SearchRanking ranking(list);
    QCOMPARE(render(ranking, list, ranking.update(query)), expected);
}

// The tests need no display, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
