#include "utf8.h"

namespace tavelo {

bool isValidUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                lo = 0xA0; // overlong
            else if (c == 0xED)
                hi = 0x9F; // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                lo = 0x90; // overlong
            else if (c == 0xF4)
                hi = 0x8F; // above U+10FFFF
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        if (p[1] < lo || p[1] > hi)
            return false;
        for (int i = 2; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        p += extra + 1;
    }
    return true;
}

} // namespace tavelo

namespace tavelo {

QByteArrayView utf8Prefix(QByteArrayView bytes, qsizetype maxBytes)
{
    if (maxBytes <= 0)
        return bytes.first(0);
    if (bytes.size() <= maxBytes)
        return bytes;
    // bytes[end] is the first byte left out; while it continues a character, that character
    // began inside the prefix and must go too.
    qsizetype end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return bytes.first(end);
}

qsizetype utf8IncompleteTail(QByteArrayView bytes)
{
    // The last byte that is not a continuation byte, within the last four.
    const qsizetype size = bytes.size();
    qsizetype lead = size - 1;
    while (lead >= 0 && lead > size - 4 && (static_cast<unsigned char>(bytes[lead]) & 0xC0) == 0x80)
        --lead;
    if (lead < 0)
        return 0;
    const auto b = static_cast<unsigned char>(bytes[lead]);
    const qsizetype length = b >= 0xC2 && b <= 0xDF   ? 2
                             : b >= 0xE0 && b <= 0xEF ? 3
                             : b >= 0xF0 && b <= 0xF4 ? 4
                                                      : 1;
    const qsizetype present = size - lead;
    return present < length ? present : 0;
}

} // namespace tavelo
