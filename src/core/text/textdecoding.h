#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace tavelo {

// The encodings text from elsewhere (a roster, a file attached to a chat) is read in.
enum class TextEncoding { Utf8, Utf16LE, Utf16BE, ShiftJis, EucJp };

// Why bytes were not taken as text.
enum class TextRefusal {
    None,
    // NUL characters, or far too many bytes no encoding can read: not a text file.
    Binary,
    // Text, but in none of the encodings above (Latin-1, GB 2312, ...).
    UnknownEncoding,
};

struct DecodedText
{
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
    TextRefusal refusal = TextRefusal::None;
};

// "UTF-8", "UTF-16LE", "UTF-16BE", "Shift_JIS", "EUC-JP".
QString textEncodingName(TextEncoding encoding);

// The bytes after an optional UTF-8 byte-order mark when they are strict UTF-8 without NUL:
// text that needs no detection and can be read where it lies.
std::optional<QByteArrayView> plainUtf8(QByteArrayView bytes);

// Reads bytes of unknown encoding. A byte-order mark decides (UTF-8, UTF-16LE, UTF-16BE);
// strict UTF-8 is UTF-8; otherwise ICU's charset detector ranks the candidates, and the first of
// Shift_JIS (read as Windows code page 932, a superset), EUC-JP and UTF-16 without a mark that
// decodes cleanly wins; the two Japanese encodings are tried even when the text is too short
// for the detector to list them. Then UTF-8 with a few stray bytes (which become U+FFFD).
// Refused: NUL characters or more than a few undecodable bytes (binary), and text in any other
// encoding.
DecodedText decodeText(QByteArrayView bytes);

// Whether decoded text is plain text: no NUL, and no more undecodable characters (U+FFFD)
// than a few stray ones: at most 8, or one in a hundred.
bool isPlainText(QStringView text);

} // namespace tavelo
