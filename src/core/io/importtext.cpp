#include "importtext.h"

#include <QStringEncoder>

#include <algorithm>
#include <string>

namespace tavelo {

bool isImportSpace(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

QStringView trimmedView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Every space character is in the basic plane, so code units can be tested one by one.
    while (begin < end && isImportSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && isImportSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

// The code point of the UTF-8 sequence at `p` and its length in `length`; a sequence that does
// not fit before `end` counts as U+FFFD, which is no space.
char32_t decodeUtf8(const unsigned char *p, const unsigned char *end, size_t &length)
{
    const unsigned char b = p[0];
    length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (size_t(end - p) < length) {
        length = 1;
        return 0xFFFD;
    }
    switch (length) {
    case 1:
        return b;
    case 2:
        return char32_t(b & 0x1F) << 6 | char32_t(p[1] & 0x3F);
    case 3:
        return char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | char32_t(p[2] & 0x3F);
    default:
        return char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12
               | char32_t(p[2] & 0x3F) << 6 | char32_t(p[3] & 0x3F);
    }
}

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

} // namespace

QString trimImportText(QStringView text)
{
    return trimmedView(text).toString();
}

QString trimImportText(const QString &text)
{
    if (text.isEmpty()
        || (!isImportSpace(text.front().unicode()) && !isImportSpace(text.back().unicode())))
        return text;
    return trimImportText(QStringView(text));
}

bool isBlankImportText(QStringView text)
{
    for (QChar c : text)
        if (!isImportSpace(c.unicode()))
            return false;
    return true;
}

std::string_view trimImportUtf8(std::string_view text)
{
    const auto *const data = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *begin = data;
    const unsigned char *end = data + text.size();
    while (begin < end) {
        size_t length = 1;
        const char32_t c = *begin < 0x80 ? *begin : decodeUtf8(begin, end, length);
        if (!isImportSpace(c))
            break;
        begin += length;
    }
    while (end > begin) {
        if (end[-1] < 0x80) {
            if (!isImportSpace(end[-1]))
                break;
            --end;
            continue;
        }
        const unsigned char *start = end - 1;
        while (start > begin && isContinuation(*start) && end - start < 4)
            --start;
        size_t length = 1;
        const char32_t c = decodeUtf8(start, end, length);
        if (start + length != end || !isImportSpace(c))
            break;
        end = start;
    }
    return text.substr(size_t(begin - data), size_t(end - begin));
}

int ImportTable::columnOf(const QString &header) const
{
    return int(headers.lastIndexOf(header));
}

std::string_view ImportTable::cellUtf8(int row, int column) const
{
    std::string_view found;
    forEachCell(row, [&](int c, std::string_view text) {
        if (c < column)
            return true;
        if (c == column)
            found = text;
        return false;
    });
    return found;
}

QString ImportTable::cell(int row, int column) const
{
    const std::string_view text = cellUtf8(row, column);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString ImportTable::value(int row, const QString &header) const
{
    return cell(row, columnOf(header));
}

int ImportTable::cellCount(int row) const
{
    if (row < 0 || row >= rowCount())
        return 0;
    const char *begin = m_text.constData() + m_rowStart[size_t(row)];
    const char *end = m_text.constData() + m_rowStart[size_t(row) + 1];
    return int(std::count(begin, end, kCellEnd));
}

void ImportTable::addCell(std::string_view utf8)
{
    if (m_rowStart.empty())
        m_rowStart.push_back(0);
    m_text.append(utf8.data(), qsizetype(utf8.size()));
    m_text.append(kCellEnd);
}

void ImportTable::endRow()
{
    if (m_rowStart.empty())
        m_rowStart.push_back(0);
    m_rowStart.push_back(m_text.size());
}

void ImportTable::dropRow()
{
    m_text.truncate(m_rowStart.empty() ? 0 : m_rowStart.back());
}

void ImportTable::reserveText(qsizetype bytes)
{
    m_text.reserve(bytes);
}

void ImportTable::squeeze()
{
    m_text.squeeze();
    m_rowStart.shrink_to_fit();
}

namespace {

// Calls `visit` with each trimmed cell of a line of valid UTF-8, in order. `scratch` holds a
// cell whose quotes had to be taken out; the view passed is valid only during the call.
template <typename Visit>
void forEachCell(std::string_view line, char delimiter, std::string &scratch, Visit visit)
{
    if (delimiter == '\t') {
        size_t start = 0;
        for (;;) {
            const size_t tab = line.find('\t', start);
            if (tab == std::string_view::npos) {
                visit(trimImportUtf8(line.substr(start)));
                return;
            }
            visit(trimImportUtf8(line.substr(start, tab - start)));
            start = tab + 1;
        }
    }

    // Cells without quotes are cut straight from the line; only quoted ones are rebuilt.
    // Quotes and delimiters are ASCII, which never occurs inside a multi-byte sequence.
    bool building = false;
    bool inQuotes = false;
    size_t start = 0;
    const size_t n = line.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = line[i];
        if (c == '"') {
            if (!building) {
                scratch.assign(line.substr(start, i - start));
                building = true;
            }
            if (inQuotes && i + 1 < n && line[i + 1] == '"') {
                scratch.push_back('"');
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
        } else if (c == delimiter && !inQuotes) {
            visit(trimImportUtf8(building ? std::string_view(scratch)
                                          : line.substr(start, i - start)));
            building = false;
            start = i + 1;
        } else if (building) {
            scratch.push_back(c);
        }
    }
    visit(trimImportUtf8(building ? std::string_view(scratch) : line.substr(start)));
}

// Calls `visit` with every line; CR LF, a lone CR and LF each end a line.
template <typename Visit>
void forEachLine(std::string_view text, Visit visit)
{
    const size_t n = text.size();
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r')
            continue;
        visit(text.substr(start, i - start));
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    visit(text.substr(start));
}

char detectDelimiter(std::string_view text)
{
    size_t end = text.find('\n');
    if (end == std::string_view::npos)
        end = text.size();
    else if (end > 0 && text[end - 1] == '\r')
        --end;
    const std::string_view first = text.substr(0, end);
    return std::count(first.begin(), first.end(), '\t')
                   > std::count(first.begin(), first.end(), ',')
               ? '\t'
               : ',';
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QByteArray toUtf8(QStringView text)
{
    // Stateless: an unpaired surrogate at the very end becomes U+FFFD like any other.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    return encoder.encode(text);
}

} // namespace

QStringList splitDelimitedLine(QStringView line, QChar delimiter)
{
    const QByteArray utf8 = toUtf8(line);
    QStringList cells;
    std::string scratch;
    forEachCell(std::string_view(utf8.constData(), size_t(utf8.size())),
                char(delimiter.unicode()), scratch,
                [&](std::string_view cell) { cells.append(fromUtf8(cell)); });
    return cells;
}

QChar detectDelimiter(QStringView text)
{
    qsizetype end = text.indexOf(QLatin1Char('\n'));
    if (end < 0)
        end = text.size();
    else if (end > 0 && text[end - 1] == QLatin1Char('\r'))
        --end;
    const QStringView first = text.first(end);
    return first.count(QLatin1Char('\t')) > first.count(QLatin1Char(','))
               ? QLatin1Char('\t')
               : QLatin1Char(',');
}

ImportTable parseDelimitedText(QStringView text)
{
    return parseDelimitedUtf8(toUtf8(text));
}

ImportTable parseDelimitedUtf8(QByteArrayView bytes)
{
    const std::string_view text(bytes.data(), size_t(bytes.size()));
    ImportTable table;
    // The cells, each with its end mark, are the lines less delimiters, quotes, spaces and line
    // ends: never longer than the text and one mark for the last line.
    table.reserveText(bytes.size() + 1);
    const char delimiter = detectDelimiter(text);
    bool haveHeaders = false;
    std::string scratch;

    forEachLine(text, [&](std::string_view line) {
        if ((!line.empty() && line.front() == '#') || trimImportUtf8(line).empty())
            return;
        if (!haveHeaders) {
            haveHeaders = true;
            forEachCell(line, delimiter, scratch, [&](std::string_view cell) {
                table.headers.append(fromUtf8(cell));
            });
            return;
        }
        bool allEmpty = true;
        const int width = int(table.headers.size());
        int cells = 0;
        forEachCell(line, delimiter, scratch, [&](std::string_view cell) {
            allEmpty = allEmpty && cell.empty();
            if (cells++ < width)
                table.addCell(cell);
        });
        if (allEmpty)
            table.dropRow();
        else
            table.endRow();
    });
    table.squeeze();
    return table;
}

} // namespace tavelo
