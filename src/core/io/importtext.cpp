#include "importtext.h"

#include <QStringEncoder>

#include <algorithm>
#include <string>

namespace tavelo {

bool isImportSpace(char32_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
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
        return char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6
               | char32_t(p[3] & 0x3F);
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

namespace {

// Where the first character that is not import white space starts.
const unsigned char *skipImportSpace(const unsigned char *begin, const unsigned char *end)
{
    while (begin < end) {
        // Printable ASCII, most of any roster, is never a space.
        if (*begin > 0x20 && *begin < 0x80)
            break;
        size_t length = 1;
        const char32_t c = *begin < 0x80 ? *begin : decodeUtf8(begin, end, length);
        if (!isImportSpace(c))
            break;
        begin += length;
    }
    return begin;
}

bool isBlankUtf8(std::string_view text)
{
    const auto *const begin = reinterpret_cast<const unsigned char *>(text.data());
    return skipImportSpace(begin, begin + text.size()) == begin + text.size();
}

} // namespace

std::string_view trimImportUtf8(std::string_view text)
{
    const auto *const data = reinterpret_cast<const unsigned char *>(text.data());
    const unsigned char *end = data + text.size();
    const unsigned char *begin = skipImportSpace(data, end);
    while (end > begin) {
        if (end[-1] < 0x80) {
            if (end[-1] > 0x20 || !isImportSpace(end[-1]))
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
    const std::string_view text = rowText(row);
    return int(std::count(text.begin(), text.end(), kCellEnd));
}

size_t ImportTable::blockOf(int row) const
{
    const auto after = std::upper_bound(m_blocks.begin(), m_blocks.end(), row,
                                        [](int r, const Block &b) { return r < b.firstRow; });
    return size_t(after - m_blocks.begin()) - 1;
}

std::string_view ImportTable::rowText(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const size_t b = blockOf(row);
    const Block &block = m_blocks[b];
    if (b < m_released)
        return {};
    const qsizetype begin = row == block.firstRow ? 0 : m_rowEnd[size_t(row) - 1];
    return std::string_view(block.text.constData() + begin, size_t(m_rowEnd[size_t(row)] - begin));
}

void ImportTable::releaseRowsBefore(int row)
{
    // A block goes once every row in it is before `row`: the next block starts no later.
    while (m_released < m_blocks.size()) {
        const int nextFirst
            = m_released + 1 < m_blocks.size() ? m_blocks[m_released + 1].firstRow : rowCount();
        if (nextFirst > row || (m_released + 1 == m_blocks.size() && !m_blockFull))
            return;
        m_blocks[m_released].text = QByteArray();
        ++m_released;
    }
}

QByteArray &ImportTable::openBlock()
{
    if (m_blockFull) {
        m_blocks.push_back({QByteArray(), rowCount()});
        m_blocks.back().text.reserve(kBlockBytes + kBlockBytes / 8);
        m_blockFull = false;
    }
    return m_blocks.back().text;
}

void ImportTable::addCell(std::string_view utf8)
{
    QByteArray &text = openBlock();
    const qsizetype at = text.size();
    text.resize(at + qsizetype(utf8.size()) + 1);
    char *out = text.data() + at;
    std::memcpy(out, utf8.data(), utf8.size());
    out[utf8.size()] = kCellEnd;
}

void ImportTable::endRow()
{
    const QByteArray &text = openBlock();
    m_rowEnd.push_back(text.size());
    if (text.size() >= kBlockBytes)
        finishBlock();
}

void ImportTable::dropRow()
{
    if (m_blockFull)
        return;
    Block &block = m_blocks.back();
    block.text.truncate(rowCount() == block.firstRow ? 0 : m_rowEnd.back());
}

void ImportTable::finishBlock()
{
    if (!m_blockFull && !m_blocks.empty())
        m_blocks.back().text.squeeze();
    m_blockFull = true;
}

namespace {

// Calls `visit` with each trimmed cell of a line of valid UTF-8, in order. `scratch` holds a
// cell whose quotes had to be taken out; the view passed is valid only during the call.
template<typename Visit>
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

    // Cells without quotes are cut straight from the line; only quoted ones are rebuilt, a run
    // of characters at a time. Quotes and delimiters are ASCII, which never occurs inside a
    // multi-byte sequence.
    bool building = false;
    size_t start = 0;
    const size_t n = line.size();
    size_t i = 0;
    while (i < n) {
        // Outside quotes: up to the next quote or delimiter.
        size_t j = i;
        while (j < n && line[j] != '"' && line[j] != delimiter)
            ++j;
        if (building)
            scratch.append(line.substr(i, j - i));
        if (j == n)
            break;
        if (line[j] == delimiter) {
            visit(trimImportUtf8(building ? std::string_view(scratch)
                                          : line.substr(start, j - start)));
            building = false;
            start = i = j + 1;
            continue;
        }
        if (!building) {
            scratch.assign(line.substr(start, j - start));
            building = true;
        }
        // Inside quotes: up to the closing quote; a doubled quote is one quote character.
        i = j + 1;
        for (;;) {
            const size_t quote = line.find('"', i);
            if (quote == std::string_view::npos) {
                scratch.append(line.substr(i));
                i = n;
                break;
            }
            scratch.append(line.substr(i, quote - i));
            if (quote + 1 < n && line[quote + 1] == '"') {
                scratch.push_back('"');
                i = quote + 2;
            } else {
                i = quote + 1;
                break;
            }
        }
    }
    visit(trimImportUtf8(building ? std::string_view(scratch) : line.substr(start)));
}

// Calls `visit` with every line; CR LF, a lone CR and LF each end a line.
template<typename Visit>
void forEachLine(std::string_view text, Visit visit)
{
    const size_t n = text.size();
    size_t start = 0;
    // The next LF at or after `start` (n when there is none), kept across the lines that lone CRs
    // end before it, so a file of CR line ends is not searched again for every line.
    size_t lf = std::min(text.find('\n'), n);
    for (;;) {
        if (lf < start)
            lf = std::min(text.find('\n', start), n);
        const size_t cr = text.substr(start, lf - start).find('\r');
        if (cr != std::string_view::npos) {
            visit(text.substr(start, cr));
            const size_t at = start + cr;
            start = at + 1 == lf && lf < n ? lf + 1 : at + 1; // CR LF ends one line
            continue;
        }
        visit(text.substr(start, lf - start));
        if (lf == n)
            return;
        start = lf + 1;
    }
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
    forEachCell(std::string_view(utf8.constData(), size_t(utf8.size())), char(delimiter.unicode()),
                scratch, [&](std::string_view cell) { cells.append(fromUtf8(cell)); });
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
    return first.count(QLatin1Char('\t')) > first.count(QLatin1Char(',')) ? QLatin1Char('\t')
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
    const char delimiter = detectDelimiter(text);
    bool haveHeaders = false;
    std::string scratch;

    forEachLine(text, [&](std::string_view line) {
        if (table.tooManyColumns || (!line.empty() && line.front() == '#') || isBlankUtf8(line))
            return;
        if (!haveHeaders) {
            haveHeaders = true;
            forEachCell(line, delimiter, scratch, [&](std::string_view cell) {
                if (table.headers.size() < kMaxImportColumns)
                    table.headers.append(fromUtf8(cell));
                else
                    table.tooManyColumns = true;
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
    table.finishBlock();
    return table;
}

} // namespace tavelo
