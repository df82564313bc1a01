#pragma once

#include <QByteArray>
#include <QString>

namespace tavelo::render {

// A PDF names the characters behind its glyphs in a text map per font, which is what search
// and copy read. Qt's PDF writer names each glyph by the lowest code point that the font maps
// to it. Japanese fonts map a kanji and its look-alike radical (山 U+5C71 and ⼭ U+2F2D, 長 and
// ⻑ U+2ED1) to one glyph, and the katakana middle dot ・ and the hyphenation point ‧, and the
// lower code comes first, so a copied "山田" came out as "⼭⽥"; the tab shares the space's
// glyph the same way. This renames each glyph named by a character that `drawnText` (all the
// text the PDF draws) does not hold after the one it holds that the font draws with the same
// glyph, and the tab after the space. Without `drawnText`, radicals are renamed after the
// ideograph the font draws alike. Each name keeps its length, so every offset in the file stays
// valid. Ranges naming ten or more consecutive code points are left as they are: the writer
// only uses them for runs of consecutive characters, which such look-alikes never are.
void mendPdfTextMaps(QByteArray &pdf, const QString &drawnText = {});

} // namespace tavelo::render
