#include "phrasebreak.h"

#include <vector>

namespace tavelo {

namespace {

constexpr char16_t kWordJoiner = 0x2060;

enum class Kind { Hiragana, Katakana, Kanji, Opening, Closing, Space, Other };

Kind kindOf(char16_t c)
{
    if (c >= 0x3041 && c <= 0x309F)
        return Kind::Hiragana;
    // The prolonged sound mark ー belongs to the katakana block; half-width katakana too.
    if ((c >= 0x30A0 && c <= 0x30FF && c != 0x30FB) || (c >= 0xFF66 && c <= 0xFF9F))
        return Kind::Katakana;
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || c == 0x3005 || c == 0x3006)
        return Kind::Kanji;
    switch (c) {
    case u'「':
    case u'『':
    case u'（':
    case u'［':
    case u'【':
    case u'〈':
    case u'《':
    case u'(':
    case u'[':
    case u'"':
        return Kind::Opening;
    case u'」':
    case u'』':
    case u'）':
    case u'］':
    case u'】':
    case u'〉':
    case u'》':
    case u'、':
    case u'。':
    case u'，':
    case u'．':
    case u'！':
    case u'？':
    case u'・':
    case u'…':
    case u'：':
    case u')':
    case u']':
        return Kind::Closing;
    case u' ':
    case 0x3000:
    case u'\n':
    case u'\t':
        return Kind::Space;
    default:
        return Kind::Other;
    }
}

bool isJapanese(Kind k)
{
    return k == Kind::Hiragana || k == Kind::Katakana || k == Kind::Kanji;
}

// One-kana particles that end a phrase ("名前を", "チームの").
bool isParticle(char16_t c)
{
    switch (c) {
    case u'を':
    case u'は':
    case u'が':
    case u'に':
    case u'で':
    case u'と':
    case u'の':
    case u'も':
    case u'へ':
    case u'や':
    case u'か':
        return true;
    default:
        return false;
    }
}

} // namespace

QString keepPhrasesTogether(const QString &text, int maxPhrase)
{
    const qsizetype n = text.size();
    std::vector<Kind> kinds(size_t(n), Kind::Other);
    bool anyJapanese = false;
    for (qsizetype i = 0; i < n; ++i) {
        kinds[size_t(i)] = kindOf(text.at(i).unicode());
        anyJapanese = anyJapanese || isJapanese(kinds[size_t(i)]);
    }
    if (!anyJapanese)
        return text;

    // breakBefore[i]: a line may break between characters i - 1 and i.
    std::vector<bool> breakBefore(size_t(n), true);
    qsizetype kanaRun = 0; // length of the hiragana run ending at i - 1
    for (qsizetype i = 1; i < n; ++i) {
        const Kind prev = kinds[size_t(i - 1)];
        const Kind cur = kinds[size_t(i)];
        kanaRun = prev == Kind::Hiragana ? kanaRun + 1 : 0;
        bool allowed;
        if (prev == Kind::Space || cur == Kind::Space)
            allowed = true;
        else if (prev == Kind::Opening)
            allowed = false; // "「" stays with what it opens
        else if (prev == Kind::Closing && cur == Kind::Hiragana
                 && QStringView(u"」』）］】〉》)]").contains(text.at(i - 1)))
            allowed = false; // "（任意）を": the particle belongs to the bracket before it
        else if (prev == Kind::Closing || cur == Kind::Opening)
            allowed = true;
        else if (cur == Kind::Closing)
            allowed = false; // "い。" stays on one line
        else if (prev == Kind::Hiragana && cur != Kind::Hiragana)
            // A phrase ends after its kana: a particle, or an inflection of two kana or more;
            // one kana inside a word ("取り消す", "読み込み") does not end it.
            allowed = kanaRun >= 2 || isParticle(text.at(i - 1).unicode());
        else if (prev == Kind::Other && cur == Kind::Hiragana)
            allowed = false; // "AIに": the particle belongs to the word before it
        else if (isJapanese(prev) != isJapanese(cur))
            allowed = true; // between Japanese and Latin text, as between words
        else
            allowed = false;
        breakBefore[size_t(i)] = allowed;
    }

    QString out;
    out.reserve(n + n / 2);
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start + 1;
        while (end < n && !breakBefore[size_t(end)])
            ++end;
        // The phrase [start, end): glued when short, as it is.
        const bool glue = end - start <= maxPhrase;
        for (qsizetype i = start; i < end; ++i) {
            const Kind prev = i > start ? kinds[size_t(i - 1)] : Kind::Space;
            const Kind cur = kinds[size_t(i)];
            if (glue && prev != Kind::Space && cur != Kind::Space
                && (isJapanese(prev) || isJapanese(cur)))
                out.append(QChar(kWordJoiner));
            out.append(text.at(i));
        }
        start = end;
    }
    return out;
}

QString withoutPhraseJoiners(QString text)
{
    text.remove(QChar(kWordJoiner));
    return text;
}

} // namespace tavelo
