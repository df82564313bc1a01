#include "textdecoding.h"
#include "utf8.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace tavelo {

namespace {

// ICU looks at this much of the text, starting where the first byte that is not plain ASCII
// is: enough to rank the encodings, and a 60 MB roster is not scanned by every recogniser.
constexpr qsizetype kSampleBytes = 1024 * 1024;

// A BOM-less UTF-16 candidate starts at confidence 10 and gains only from code units that
// look like ASCII text; 10 itself means no evidence at all (any even-length bytes decode).
constexpr int kNoUtf16Evidence = 10;

// A mark is removed by the caller; one more after it is a character of the text.
constexpr auto kDecoderFlags
    = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;

QString decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, kDecoderFlags);
    return decoder.decode(bytes);
}

// UTF-16 may carry surrogates without their partner; they cannot be shown or written as UTF-8.
void replaceUnpairedSurrogates(QString &text)
{
    const qsizetype n = text.size();
    QChar *data = text.data();
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i].isHighSurrogate()) {
            if (i + 1 < n && data[i + 1].isLowSurrogate())
                ++i;
            else
                data[i] = QChar::ReplacementCharacter;
        } else if (data[i].isLowSurrogate()) {
            data[i] = QChar::ReplacementCharacter;
        }
    }
}

QString decodeUtf16(QStringDecoder::Encoding encoding, QByteArrayView bytes)
{
    const bool odd = bytes.size() % 2 != 0;
    QStringDecoder decoder(encoding, kDecoderFlags);
    QString text = decoder.decode(odd ? bytes.first(bytes.size() - 1) : bytes);
    replaceUnpairedSurrogates(text);
    if (odd)
        text.append(QChar::ReplacementCharacter);
    return text;
}

struct ConverterCloser
{
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};

// A legacy encoding through ICU's converter; undecodable bytes become U+FFFD (ICU writes
// U+001A for some of them, which counts the same).
std::optional<QString> decodeWithIcu(const char *converterName, QByteArrayView bytes)
{
    if (bytes.size() >= std::numeric_limits<int32_t>::max() / 2)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(converterName, &status));
    if (U_FAILURE(status))
        return std::nullopt;
    // Every encoding here makes at most one UTF-16 unit of each byte.
    QString text(bytes.size() + 1, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    const int32_t length
        = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(text.data()),
                        int32_t(text.size()), bytes.data(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    text.truncate(length);
    text.replace(QChar(0x1A), QChar::ReplacementCharacter);
    return text;
}

std::optional<QString> decodeAs(TextEncoding encoding, QByteArrayView bytes)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return decodeUtf8(bytes);
    case TextEncoding::Utf16LE:
        return decodeUtf16(QStringDecoder::Utf16LE, bytes);
    case TextEncoding::Utf16BE:
        return decodeUtf16(QStringDecoder::Utf16BE, bytes);
    case TextEncoding::ShiftJis:
        return decodeWithIcu("windows-31j", bytes);
    case TextEncoding::EucJp:
        return decodeWithIcu("EUC-JP", bytes);
    }
    return std::nullopt;
}

struct Candidate
{
    TextEncoding encoding;
    int confidence;
};

// The encodings ICU finds likely, best first, among those read here.
std::vector<Candidate> rankEncodings(QByteArrayView bytes)
{
    // Start at the line of the first byte that is not plain ASCII (a NUL counts: UTF-16), on
    // an even offset so that UTF-16 stays aligned.
    qsizetype start = 0;
    while (start < bytes.size() && bytes[start] > 0
           && static_cast<unsigned char>(bytes[start]) < 0x80)
        ++start;
    const qsizetype lineStart = bytes.first(start).lastIndexOf('\n') + 1;
    start = lineStart & ~qsizetype(1);
    const QByteArrayView sample = bytes.sliced(start, std::min(kSampleBytes, bytes.size() - start));

    std::vector<Candidate> ranked;
    UErrorCode status = U_ZERO_ERROR;
    UCharsetDetector *detector = ucsdet_open(&status);
    if (U_FAILURE(status))
        return ranked;
    ucsdet_setText(detector, sample.data(), int32_t(sample.size()), &status);
    int32_t count = 0;
    const UCharsetMatch **matches
        = U_SUCCESS(status) ? ucsdet_detectAll(detector, &count, &status) : nullptr;
    for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
        UErrorCode matchStatus = U_ZERO_ERROR;
        const char *rawName = ucsdet_getName(matches[i], &matchStatus);
        const int confidence = ucsdet_getConfidence(matches[i], &matchStatus);
        if (U_FAILURE(matchStatus) || !rawName || confidence <= 0)
            continue;
        const std::string_view name(rawName);
        if (name == "Shift_JIS")
            ranked.push_back({TextEncoding::ShiftJis, confidence});
        else if (name == "EUC-JP")
            ranked.push_back({TextEncoding::EucJp, confidence});
        else if (name == "UTF-8")
            ranked.push_back({TextEncoding::Utf8, confidence});
        else if (name == "UTF-16LE" && confidence > kNoUtf16Evidence)
            ranked.push_back({TextEncoding::Utf16LE, confidence});
        else if (name == "UTF-16BE" && confidence > kNoUtf16Evidence)
            ranked.push_back({TextEncoding::Utf16BE, confidence});
    }
    ucsdet_close(detector);
    return ranked;
}

// A guessed encoding is right only when every byte decodes, to no private-use character (what
// bytes of another encoding often become in code page 932) and no NUL.
bool decodesCleanly(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0 || u == 0xFFFD || (u >= 0xE000 && u <= 0xF8FF))
            return false;
    }
    return true;
}

DecodedText accepted(QString text, TextEncoding encoding)
{
    DecodedText result;
    result.encoding = encoding;
    if (isPlainText(text))
        result.text = std::move(text);
    else
        result.refusal = TextRefusal::Binary;
    return result;
}

} // namespace

QString textEncodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TextEncoding::Utf16LE:
        return QStringLiteral("UTF-16LE");
    case TextEncoding::Utf16BE:
        return QStringLiteral("UTF-16BE");
    case TextEncoding::ShiftJis:
        return QStringLiteral("Shift_JIS");
    case TextEncoding::EucJp:
        return QStringLiteral("EUC-JP");
    }
    return {};
}

bool isPlainText(QStringView text)
{
    qsizetype replaced = 0;
    for (const QChar c : text) {
        if (c.unicode() == 0)
            return false;
        if (c == QChar::ReplacementCharacter)
            ++replaced;
    }
    return replaced <= std::max<qsizetype>(8, text.size() / 100);
}

std::optional<QByteArrayView> plainUtf8(QByteArrayView bytes)
{
    const QByteArrayView text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.sliced(3) : bytes;
    if (!isValidUtf8(text) || text.contains('\0'))
        return std::nullopt;
    // As many U+FFFD as isPlainText allows, counted in the units the decoded text would have.
    qsizetype units = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        units += qsizetype((b & 0xC0) != 0x80) + qsizetype(b >= 0xF0);
    }
    if (text.count("\xEF\xBF\xBD") > std::max<qsizetype>(8, units / 100))
        return std::nullopt;
    return text;
}

DecodedText decodeText(QByteArrayView bytes)
{
    // A byte-order mark decides.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return accepted(decodeUtf8(bytes.sliced(3)), TextEncoding::Utf8);
    if (bytes.startsWith("\xFF\xFE"))
        return accepted(decodeUtf16(QStringDecoder::Utf16LE, bytes.sliced(2)),
                        TextEncoding::Utf16LE);
    if (bytes.startsWith("\xFE\xFF"))
        return accepted(decodeUtf16(QStringDecoder::Utf16BE, bytes.sliced(2)),
                        TextEncoding::Utf16BE);
    // Strict UTF-8 is practically never another encoding by chance: most rosters end here.
    // With NUL bytes it may be UTF-16 without a mark, which the detector tells.
    const bool validUtf8 = isValidUtf8(bytes);
    if (validUtf8 && !bytes.contains('\0'))
        return accepted(decodeUtf8(bytes), TextEncoding::Utf8);

    // The encodings ICU ranks, best first; then the two Japanese ones it did not list (short
    // texts give it too little to go on). Without a mark nothing vouches for the guess, so a
    // guess must decode cleanly.
    std::vector<TextEncoding> tried;
    for (const Candidate &candidate : rankEncodings(bytes)) {
        tried.push_back(candidate.encoding);
        auto text = decodeAs(candidate.encoding, bytes);
        if (text && decodesCleanly(*text))
            return {std::move(*text), candidate.encoding, TextRefusal::None};
    }
    std::optional<DecodedText> best;
    qsizetype bestKana = 0;
    for (const TextEncoding encoding : {TextEncoding::ShiftJis, TextEncoding::EucJp}) {
        if (std::find(tried.begin(), tried.end(), encoding) != tried.end())
            continue;
        auto text = decodeAs(encoding, bytes);
        if (!text || !decodesCleanly(*text))
            continue;
        // Bytes valid in both read as half-width katakana in one of them; real rosters
        // rarely hold much of it.
        const qsizetype kana = std::count_if(text->cbegin(), text->cend(), [](QChar c) {
            return c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F;
        });
        if (!best || kana < bestKana) {
            best = DecodedText{std::move(*text), encoding, TextRefusal::None};
            bestKana = kana;
        }
    }
    if (best)
        return std::move(*best);
    // UTF-8 with a few stray bytes is still the text it was meant to be, as long as there is
    // UTF-8 beyond ASCII in it: Latin-1 with a few accents would only turn into U+FFFD.
    QString utf8 = decodeUtf8(bytes);
    const bool someUtf8 = std::any_of(utf8.cbegin(), utf8.cend(), [](QChar c) {
        return c.unicode() >= 0x80 && c != QChar::ReplacementCharacter;
    });
    if (!validUtf8 && someUtf8 && isPlainText(utf8))
        return {std::move(utf8), TextEncoding::Utf8, TextRefusal::None};

    DecodedText refused;
    refused.refusal = bytes.contains('\0') ? TextRefusal::Binary : TextRefusal::UnknownEncoding;
    return refused;
}

} // namespace tavelo
