#pragma once

#include <QString>

namespace tavelo {

// How a name sounds, as hiragana: katakana and half-width katakana become hiragana, and romaji
// in Hepburn or its common variants ("sato", "satou", "satoh", "satō", "si" for "shi") become
// the kana they spell. Letters that spell no kana stay as they are; white space is kept.
// Works for stored readings and for what a user types alike, so both meet in one form.
QString soundKey(const QString &text);

// The sound key with long vowels folded away ("さとう" and "さと", "おおの" and "おの" meet),
// for romaji typed without marking them.
QString foldedSoundKey(const QString &soundKey);

// Whether the text holds any kana or Latin letter, i.e. may be a reading typed by sound.
bool maySpellASound(const QString &text);

} // namespace tavelo
