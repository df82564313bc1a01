// Reading a document handed over in pieces of random sizes, as a file is read in blocks: the
// result must be the one the whole text gives, whatever falls on a piece boundary (a character,
// an escape, a number, a key). Documents are read in 1 MiB pieces, so the texts that matter are
// long; to reach them from small inputs, the byte 0xFF (never part of UTF-8) followed by a count
// byte N repeats the character before it 16 * (N + 1) times.
//
// Input: 8 bytes that choose the piece sizes, then the text.
#include "core/document/orgformat.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using namespace tavelo;

namespace {

constexpr size_t kMaxText = 1024 * 1024;

std::string expand(std::string_view input)
{
    std::string text;
    text.reserve(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        const auto c = static_cast<unsigned char>(input[i]);
        if (c != 0xFF || i + 1 >= input.size()) {
            text.push_back(char(c));
            continue;
        }
        const size_t count = 16 * (size_t(static_cast<unsigned char>(input[++i])) + 1);
        // The character before: its first byte is the last one that does not continue another.
        size_t start = text.size();
        while (start > 0 && text.size() - start < 4
               && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
            --start;
        if (start > 0)
            --start;
        const std::string unit = text.substr(start);
        for (size_t n = 0; n < count && text.size() + unit.size() <= kMaxText; ++n)
            text += unit;
    }
    return text;
}

// splitmix64: piece sizes from the input's first bytes, the same every time for one input.
struct Sizes
{
    std::uint64_t state;
    size_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        // Mostly tiny pieces, sometimes pieces of several blocks of the parser's own buffer.
        return (z & 3) ? size_t(1 + (z >> 8) % 8) : size_t(1 + (z >> 8) % 20000);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    if (size < 8)
        return 0;
    Sizes sizes{};
    std::memcpy(&sizes.state, data, 8);
    const std::string text
        = expand(std::string_view(reinterpret_cast<const char *>(data) + 8, size - 8));

    const auto whole = parseOrgFile(std::string_view(text));
    const auto inPieces = parseOrgFile([&](const TextSink &sink) {
        for (size_t at = 0; at < text.size();) {
            const size_t n = std::min(sizes.next(), text.size() - at);
            if (!sink(std::string_view(text).substr(at, n)))
                return false;
            at += n;
        }
        return true;
    });
    if (whole.ok() != inPieces.ok())
        std::abort();
    if (!whole.ok()) {
        if (whole.error() != inPieces.error())
            std::abort();
        return 0;
    }
    const QString stamp = QStringLiteral("2026-01-01T00:00:00.000Z");
    if (formatOrgFile(whole->data, whole->versions, stamp)
        != formatOrgFile(inPieces->data, inPieces->versions, stamp))
        std::abort();
    return 0;
}
