#include "jsonwriter.h"

#include <boost/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tavelo::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendIndent(std::string &out, int depth)
{
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

// Integers beyond 2^53 are not exact in JavaScript; print them as the double they become there.
constexpr std::int64_t kMaxSafeInteger = 9007199254740992LL;

} // namespace

void appendString(std::string &out, std::string_view text)
{
    out.push_back('"');
    size_t runStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(text.data() + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            out.append("\\u00");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xf]);
        }
    }
    out.append(text.data() + runStart, text.size() - runStart);
    out.push_back('"');
}

void appendNumber(std::string &out, double number)
{
    if (!std::isfinite(number)) {
        out.append("null");
        return;
    }
    if (number == 0) {
        out.push_back('0');
        return;
    }
    // Shortest round-trip digits, then JavaScript's Number#toString layout.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, number, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    const bool negative = sci.front() == '-';
    if (negative)
        sci.remove_prefix(1);
    const auto ePos = sci.find('e');
    std::string digits;
    for (char ch : sci.substr(0, ePos))
        if (ch != '.')
            digits.push_back(ch);
    int exponent = 0;
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+'), sci.data() + sci.size(),
                    exponent);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1; // position of the decimal point relative to the digits
    if (negative)
        out.push_back('-');
    if (k <= n && n <= 21) {
        out.append(digits);
        out.append(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, static_cast<size_t>(n));
        out.push_back('.');
        out.append(digits, static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        out.append("0.");
        out.append(static_cast<size_t>(-n), '0');
        out.append(digits);
    } else {
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out.append(digits, 1);
        }
        out.push_back('e');
        out.push_back(n - 1 >= 0 ? '+' : '-');
        out.append(std::to_string(std::abs(n - 1)));
    }
}

void appendNumber(std::string &out, const boost::json::value &number)
{
    if (number.is_int64()) {
        const auto v = number.get_int64();
        if (v <= kMaxSafeInteger && v >= -kMaxSafeInteger) {
            out.append(std::to_string(v));
            return;
        }
        appendNumber(out, static_cast<double>(v));
    } else if (number.is_uint64()) {
        const auto v = number.get_uint64();
        if (v <= static_cast<std::uint64_t>(kMaxSafeInteger)) {
            out.append(std::to_string(v));
            return;
        }
        appendNumber(out, static_cast<double>(v));
    } else {
        appendNumber(out, number.get_double());
    }
}

void appendPretty(std::string &out, const boost::json::object &obj, int depth)
{
    if (obj.empty()) {
        out.append("{}");
        return;
    }
    out.append("{\n");
    bool first = true;
    for (const auto &field : obj) {
        if (!first)
            out.append(",\n");
        first = false;
        appendIndent(out, depth + 1);
        appendString(out, field.key());
        out.append(": ");
        appendPretty(out, field.value(), depth + 1);
    }
    out.push_back('\n');
    appendIndent(out, depth);
    out.push_back('}');
}

void appendPretty(std::string &out, const boost::json::array &arr, int depth)
{
    if (arr.empty()) {
        out.append("[]");
        return;
    }
    out.append("[\n");
    bool first = true;
    for (const auto &entry : arr) {
        if (!first)
            out.append(",\n");
        first = false;
        appendIndent(out, depth + 1);
        appendPretty(out, entry, depth + 1);
    }
    out.push_back('\n');
    appendIndent(out, depth);
    out.push_back(']');
}

void appendPretty(std::string &out, const boost::json::value &value, int depth)
{
    switch (value.kind()) {
    case boost::json::kind::object:
        appendPretty(out, value.get_object(), depth);
        return;
    case boost::json::kind::array:
        appendPretty(out, value.get_array(), depth);
        return;
    case boost::json::kind::string:
        appendString(out, value.get_string());
        return;
    case boost::json::kind::bool_:
        out.append(value.get_bool() ? "true" : "false");
        return;
    case boost::json::kind::null:
        out.append("null");
        return;
    default:
        appendNumber(out, value);
        return;
    }
}

std::string pretty(const boost::json::value &value)
{
    std::string out;
    appendPretty(out, value);
    return out;
}

void appendCompact(std::string &out, const boost::json::value &value, bool sortKeys)
{
    switch (value.kind()) {
    case boost::json::kind::object: {
        const auto &obj = value.get_object();
        std::vector<const boost::json::key_value_pair *> fields;
        fields.reserve(obj.size());
        for (const auto &field : obj)
            fields.push_back(&field);
        if (sortKeys)
            std::stable_sort(fields.begin(), fields.end(),
                             [](auto *a, auto *b) { return a->key() < b->key(); });
        out.push_back('{');
        bool first = true;
        for (const auto *field : fields) {
            if (!first)
                out.push_back(',');
            first = false;
            appendString(out, field->key());
            out.push_back(':');
            appendCompact(out, field->value(), sortKeys);
        }
        out.push_back('}');
        return;
    }
    case boost::json::kind::array: {
        out.push_back('[');
        bool first = true;
        for (const auto &entry : value.get_array()) {
            if (!first)
                out.push_back(',');
            first = false;
            appendCompact(out, entry, sortKeys);
        }
        out.push_back(']');
        return;
    }
    default:
        appendPretty(out, value);
        return;
    }
}

std::string compact(const boost::json::value &value, bool sortKeys)
{
    std::string out;
    appendCompact(out, value, sortKeys);
    return out;
}

} // namespace tavelo::json
