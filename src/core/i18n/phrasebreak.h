#pragma once

#include <QString>

namespace tavelo {

// Japanese has no spaces, so a wrapping label may break a line between any two characters, in
// the middle of a word ("始め/る"). This joins the characters of each short phrase with
// WORD JOINER (U+2060), which draws nothing, so lines break only between phrases: after a run of
// kana that ends a phrase (a particle or an inflection), after punctuation and before opening
// brackets. Phrases longer than `maxPhrase` characters keep every break, so that nothing becomes
// wider than a narrow label. Text without Japanese is returned unchanged.
QString keepPhrasesTogether(const QString &text, int maxPhrase = 10);

// The text without the joiners added above.
QString withoutPhraseJoiners(QString text);

} // namespace tavelo
