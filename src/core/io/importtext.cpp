#include "importtext.h"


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

int ImportTable::columnOf(const QString &header) const
{
    return int(headers.lastIndexOf(header));
}

QStringView ImportTable::cellView(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= cellCount(row))
        return QStringView();
    const size_t at = m_rowStart[size_t(row)] + size_t(column);
    const qsizetype begin = at == 0 ? 0 : m_cellEnd[at - 1];
    return QStringView(m_cellText).sliced(begin, m_cellEnd[at] - begin);
}

void ImportTable::addCell(QStringView text)
{
    if (m_rowStart.empty())
        m_rowStart.push_back(0);
    m_cellText.append(text);
    m_cellEnd.push_back(m_cellText.size());
}

void ImportTable::endRow()
{
    if (m_rowStart.empty())
        m_rowStart.push_back(0);
    m_rowStart.push_back(m_cellEnd.size());
}

void ImportTable::dropRow()
{
    const size_t first = m_rowStart.empty() ? 0 : m_rowStart.back();
    if (first < m_cellEnd.size()) {
        m_cellText.truncate(first == 0 ? 0 : m_cellEnd[first - 1]);
        m_cellEnd.resize(first);
    }
}

void ImportTable::reserveText(qsizetype size)
{
    m_cellText.reserve(size);
}

QString ImportTable::value(int row, const QString &header) const
{
    return cell(row, columnOf(header));
}

namespace {

// Calls `visit` with each trimmed cell of a line, in order. The view passed is valid only
// during the call.
template <typename Visit>
void forEachCell(QStringView line, QChar delimiter, Visit visit)
{
    if (delimiter == QLatin1Char('\t')) {
        qsizetype start = 0;
        for (;;) {
            const qsizetype tab = line.indexOf(QLatin1Char('\t'), start);
            if (tab < 0) {
                visit(trimmedView(line.sliced(start)));
                return;
            }
            visit(trimmedView(line.sliced(start, tab - start)));
            start = tab + 1;
        }
    }

    // Cells without quotes are cut straight from the line; only quoted ones are rebuilt.
    QString cell;
    bool building = false;
    bool inQuotes = false;
    qsizetype start = 0;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('"')) {
            if (!building) {
                cell = line.sliced(start, i - start).toString();
                building = true;
            }
            if (inQuotes && i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                cell.append(QLatin1Char('"'));
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
        } else if (c == delimiter && !inQuotes) {
            visit(building ? trimmedView(cell) : trimmedView(line.sliced(start, i - start)));
            cell.clear();
            building = false;
            start = i + 1;
        } else if (building) {
            cell.append(c);
        }
    }
    visit(building ? trimmedView(cell) : trimmedView(line.sliced(start)));
}

} // namespace

QStringList splitDelimitedLine(QStringView line, QChar delimiter)
{
    QStringList cells;
    forEachCell(line, delimiter, [&](QStringView cell) { cells.append(cell.toString()); });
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

namespace {

// Calls `visit` with every line; CR LF, a lone CR and LF each end a line.
template <typename Visit>
void forEachLine(QStringView text, Visit visit)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        visit(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    visit(text.mid(start));
}

} // namespace

ImportTable parseDelimitedText(QStringView text)
{
    ImportTable table;
    // The cells are the text's lines less delimiters, quotes and spaces: never longer.
    table.reserveText(text.size());
    const QChar delimiter = detectDelimiter(text);
    bool haveHeaders = false;

    forEachLine(text, [&](QStringView line) {
        if (line.startsWith(QLatin1Char('#')) || isBlankImportText(line))
            return;
        if (!haveHeaders) {
            haveHeaders = true;
            forEachCell(line, delimiter, [&](QStringView cell) {
                table.headers.append(cell.toString());
            });
            return;
        }
        bool allEmpty = true;
        const int width = int(table.headers.size());
        int cells = 0;
        forEachCell(line, delimiter, [&](QStringView cell) {
            allEmpty = allEmpty && cell.isEmpty();
            if (cells++ < width)
                table.addCell(cell);
        });
        if (allEmpty)
            table.dropRow();
        else
            table.endRow();
    });
    return table;
}

} // namespace tavelo
