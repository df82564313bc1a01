#pragma once

// Reading back what a PDF written by the render layer holds: its page box and whether a text
// is drawn as text (a text object in a content stream, its characters mapped to Unicode).

#include <QByteArray>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QtEndian>

#include <vector>

namespace tavelo::test {

// The decompressed content of every Flate stream in the file.
inline std::vector<QByteArray> pdfStreams(const QByteArray &pdf)
{
    std::vector<QByteArray> out;
    qsizetype at = 0;
    while ((at = pdf.indexOf("stream\n", at)) >= 0) {
        if (at >= 3 && pdf.mid(at - 3, 3) == "end") {
            at += 7;
            continue;
        }
        const qsizetype start = at + 7;
        const qsizetype end = pdf.indexOf("endstream", start);
        if (end < 0)
            break;
        QByteArray raw = pdf.mid(start, end - start);
        if (!raw.startsWith('\x78')) { // not zlib data: kept as it stands
            out.push_back(raw);
            at = end + 9;
            continue;
        }
        // zlib data with qUncompress's size hint in front; it grows the buffer as needed.
        QByteArray framed(4, '\0');
        qToBigEndian<quint32>(1u << 16, framed.data());
        framed += raw;
        const QByteArray inflated = qUncompress(framed);
        out.push_back(inflated.isEmpty() ? raw : inflated);
        at = end + 9;
    }
    return out;
}

inline QSizeF pdfMediaBox(const QByteArray &pdf)
{
    static const QRegularExpression box(
        QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]"));
    const auto m = box.match(QString::fromLatin1(pdf));
    if (!m.hasMatch())
        return QSizeF();
    return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

// True when some content stream draws text and the fonts' Unicode maps hold every character
// of `text`: the PDF carries it as selectable text, not as a picture of it.
inline bool pdfHasText(const QByteArray &pdf, const QString &text)
{
    bool textObject = false;
    QByteArray maps;
    for (const QByteArray &s : pdfStreams(pdf)) {
        if (s.contains("beginbfchar") || s.contains("beginbfrange"))
            maps += s.toUpper();
        else if (s.contains("BT") && s.contains("ET"))
            textObject = true;
    }
    if (!textObject || maps.isEmpty())
        return false;
    // Every code the maps give, as they give it: a kanji named by its look-alike radical
    // (U+2F65 for 田) would not read back as the same text.
    QString mapped;
    static const QRegularExpression code(QStringLiteral("<([0-9A-F]{4})>"));
    for (auto it = code.globalMatch(QString::fromLatin1(maps)); it.hasNext();)
        mapped += QChar(char16_t(it.next().captured(1).toUShort(nullptr, 16)));
    for (const QChar c : text) {
        if (!c.isSpace() && !mapped.contains(c))
            return false;
    }
    return true;
}

} // namespace tavelo::test
