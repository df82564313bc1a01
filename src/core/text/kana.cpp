#include "kana.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

namespace tavelo {

namespace {

// Romaji spellings brought to the Hepburn forms ICU's Latin-Hiragana reads, then the kana
// conversions. Variants: Kunrei ("si", "tu", "hu"), "oh" and macrons for long vowels, "m"
// before b/m/p, "nn" for ん.
constexpr char16_t kSoundRules[] = uR"(
:: NFKC;
:: Lower;
ā > aa; ī > ii; ū > uu; ē > ei; ō > ou;
â > aa; î > ii; û > uu; ê > ei; ô > ou;
oh } [^aeiouy] > ou;
oh } $ > ou;
[^sc] { hu > fu;
^ hu > fu;
si > shi; zi > ji; ti > chi; tu > tsu; di > ji; du > zu;
sy > sh; zy > j; ty > ch; jy > j;
nn } [aeiouy] > n\'n;
nn > n\';
m } [bmp] > n\';
:: Latin-Hiragana;
:: Katakana-Hiragana;
)";

// Long vowels: う after an o- or u-row kana, お after an o-row kana, and the long-vowel mark.
constexpr char16_t kFoldRules[] = uR"(
$o = [おこごそぞとどのほぼぽもよょろをぉ];
$u = [うくぐすずつづぬふぶぷむゆゅる];
$o { [うお] > ;
$u { う > ;
ー > ;
)";

std::unique_ptr<icu::Transliterator> makeTransliterator(const char16_t *id, const char16_t *rules)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createFromRules(
        icu::UnicodeString(id), icu::UnicodeString(rules), UTRANS_FORWARD, parseError, status));
    if (U_FAILURE(status))
        return nullptr;
    return t;
}

// A transliterator is not to be shared between threads while it works: one per thread.
QString apply(const char16_t *id, const char16_t *rules, const QString &text)
{
    thread_local std::unique_ptr<icu::Transliterator> sound;
    thread_local std::unique_ptr<icu::Transliterator> fold;
    auto &slot = rules == kSoundRules ? sound : fold;
    if (!slot) {
        slot = makeTransliterator(id, rules);
        if (!slot)
            return text;
    }
    icu::UnicodeString u(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    slot->transliterate(u);
    return QString(reinterpret_cast<const QChar *>(u.getBuffer()), u.length());
}

} // namespace

QString soundKey(const QString &text)
{
    if (text.isEmpty())
        return text;
    return apply(u"tavelo-sound", kSoundRules, text);
}

QString foldedSoundKey(const QString &key)
{
    if (key.isEmpty())
        return key;
    return apply(u"tavelo-fold", kFoldRules, key);
}

bool maySpellASound(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool latin = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')
                           || (u >= 0xc0 && u <= 0x24f) || (u >= 0xff21 && u <= 0xff5a);
        const bool kana = (u >= 0x3041 && u <= 0x30ff) || (u >= 0xff66 && u <= 0xff9f);
        if (latin || kana)
            return true;
    }
    return false;
}

} // namespace tavelo
