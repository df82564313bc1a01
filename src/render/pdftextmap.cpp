#include "pdftextmap.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QRawFont>
#include <QSet>
#include <QString>

#include <vector>

namespace tavelo::render {

namespace {

constexpr char16_t kFirstRadical = 0x2E80; // CJK Radicals Supplement, then Kangxi Radicals
constexpr char16_t kLastRadical = 0x2FDF;

// For each radical that the font cards are drawn with maps to the glyph of an ideograph, that
// ideograph (the unified block first, then extension A). Unicode gives the ideograph of only
// some radicals (⻑ U+2ED1 has none, yet is drawn as 長), so the font's own map decides.
struct RadicalTable
{
    bool fontFound = false;
    QHash<char16_t, char16_t> ideographOf;
};

const RadicalTable &radicalTable()
{
    static const RadicalTable table = [] {
        RadicalTable t;
        const QRawFont raw = QRawFont::fromFont(QFont(), QFontDatabase::Japanese);
        if (!raw.isValid())
            return t;
        t.fontFound = true;
        QString radicals;
        for (char16_t c = kFirstRadical; c <= kLastRadical; ++c)
            radicals += QChar(c);
        const QList<quint32> radicalGlyphs = raw.glyphIndexesForString(radicals);
        QMultiHash<quint32, char16_t> radicalsOfGlyph;
        for (qsizetype i = 0; i < radicalGlyphs.size(); ++i)
            if (radicalGlyphs[i] != 0)
                radicalsOfGlyph.insert(radicalGlyphs[i], char16_t(kFirstRadical + i));
        QString ideographs;
        for (char16_t c = 0x4E00; c <= 0x9FFF; ++c)
            ideographs += QChar(c);
        for (char16_t c = 0x3400; c <= 0x4DBF; ++c)
            ideographs += QChar(c);
        const QList<quint32> glyphs = raw.glyphIndexesForString(ideographs);
        for (qsizetype i = 0; i < glyphs.size() && i < ideographs.size(); ++i) {
            for (auto it = radicalsOfGlyph.constFind(glyphs[i]);
                 it != radicalsOfGlyph.constEnd() && it.key() == glyphs[i]; ++it)
                if (!t.ideographOf.contains(it.value()))
                    t.ideographOf.insert(it.value(), ideographs.at(i).unicode());
        }
        return t;
    }();
    return table;
}

// What a glyph named by `code` stands for in this PDF.
class Namer
{
public:
    explicit Namer(const QString &drawn)
    {
        for (const QChar c : drawn)
            if (!c.isSurrogate())
                m_drawn.insert(c.unicode());
        if (m_drawn.isEmpty())
            return;
        QString chars;
        for (const char16_t c : std::as_const(m_drawn))
            chars += QChar(c);
        // Text falls back to the Japanese font for what the default one lacks.
        for (const auto system : {QFontDatabase::Any, QFontDatabase::Japanese}) {
            Font font{QRawFont::fromFont(QFont(), system), {}};
            if (!font.raw.isValid())
                continue;
            const QList<quint32> glyphs = font.raw.glyphIndexesForString(chars);
            for (qsizetype i = 0; i < glyphs.size() && i < chars.size(); ++i)
                if (glyphs[i] != 0 && !font.drawnOfGlyph.contains(glyphs[i]))
                    font.drawnOfGlyph.insert(glyphs[i], chars.at(i).unicode());
            m_fonts.push_back(std::move(font));
        }
    }

    char16_t meant(char16_t code) const
    {
        if (code == u'\t')
            return u' ';
        if (m_drawn.isEmpty()) {
            const RadicalTable &table = radicalTable();
            if (code < kFirstRadical || code > kLastRadical)
                return code;
            if (table.fontFound)
                return table.ideographOf.value(code, code);
            // Without the font, the ideograph Unicode names as the radical's compatibility form.
            const QString plain = QString(QChar(code)).normalized(QString::NormalizationForm_KC);
            return plain.size() == 1 && !plain.at(0).isSurrogate() ? plain.at(0).unicode() : code;
        }
        if (m_drawn.contains(code))
            return code;
        // A character the text does not hold: the one it holds that the font draws alike.
        for (const Font &font : m_fonts) {
            const QList<quint32> glyph = font.raw.glyphIndexesForString(QString(QChar(code)));
            if (!glyph.isEmpty() && glyph[0] != 0)
                if (const auto it = font.drawnOfGlyph.constFind(glyph[0]);
                    it != font.drawnOfGlyph.constEnd())
                    return it.value();
        }
        return code;
    }

private:
    struct Font
    {
        QRawFont raw;
        QHash<quint32, char16_t> drawnOfGlyph;
    };
    QSet<char16_t> m_drawn;
    std::vector<Font> m_fonts;
};

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

struct Token
{
    qsizetype at; // the first hex digit
    qsizetype length;
    bool inArray;
};

// The <hex> tokens of one map line.
std::vector<Token> tokens(const char *line, qsizetype size)
{
    std::vector<Token> out;
    bool inArray = false;
    for (qsizetype i = 0; i < size; ++i) {
        if (line[i] == '[')
            inArray = true;
        else if (line[i] == ']')
            inArray = false;
        else if (line[i] == '<') {
            qsizetype j = i + 1;
            while (j < size && hexValue(line[j]) >= 0)
                ++j;
            if (j < size && line[j] == '>')
                out.push_back({i + 1, j - i - 1, inArray});
            i = j;
        }
    }
    return out;
}

// Renames a four-digit destination code in place.
void mendCode(char *digits, const Namer &namer)
{
    char16_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = char16_t(code << 4 | hexValue(digits[i]));
    const char16_t better = namer.meant(code);
    if (better == code)
        return;
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < 4; ++i)
        digits[i] = kHex[(better >> (12 - 4 * i)) & 0xF];
}

enum class Section { None, Ranges, Chars };

void mendLine(char *line, qsizetype size, Section section, const Namer &namer)
{
    const std::vector<Token> found = tokens(line, size);
    auto mend = [&](const Token &t) {
        if (t.length == 4)
            mendCode(line + t.at, namer);
    };
    if (section == Section::Chars) {
        // <glyph> <code>
        if (found.size() == 2)
            mend(found[1]);
        return;
    }
    // <first> <last> [<code> <code> ...] or <first> <last> <code of first>
    if (found.size() >= 3 && found[2].inArray) {
        for (size_t i = 2; i < found.size(); ++i)
            mend(found[i]);
    } else if (found.size() == 3
               && QByteArrayView(line + found[0].at, found[0].length)
                      == QByteArrayView(line + found[1].at, found[1].length)) {
        mend(found[2]);
    }
}

} // namespace

void mendPdfTextMaps(QByteArray &pdf, const QString &drawnText)
{
    if (!pdf.contains("begincmap"))
        return;
    const Namer namer(drawnText);
    qsizetype at = 0;
    while ((at = pdf.indexOf("begincmap", at)) >= 0) {
        const qsizetype end = pdf.indexOf("endcmap", at);
        if (end < 0)
            return;
        char *data = pdf.data();
        Section section = Section::None;
        qsizetype line = at;
        while (line < end) {
            qsizetype eol = pdf.indexOf('\n', line);
            if (eol < 0 || eol > end)
                eol = end;
            const QByteArrayView text = QByteArrayView(data + line, eol - line).trimmed();
            if (text.endsWith("beginbfrange"))
                section = Section::Ranges;
            else if (text.endsWith("beginbfchar"))
                section = Section::Chars;
            else if (text.startsWith("endbf"))
                section = Section::None;
            else if (section != Section::None)
                mendLine(data + line, eol - line, section, namer);
            line = eol + 1;
        }
        at = end;
    }
}

} // namespace tavelo::render
