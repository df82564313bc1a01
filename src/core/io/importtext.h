#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstring>
#include <string_view>
#include <vector>

namespace tavelo {

// White space and line terminators as Unicode defines them, plus U+FEFF (a stray byte-order
// mark is common at the start of exported cells).
bool isImportSpace(char32_t c);
// The text without leading and trailing import white space.
QString trimImportText(QStringView text);
// The same, sharing the text's data when there is nothing to remove.
QString trimImportText(const QString &text);
bool isBlankImportText(QStringView text);
// The same trim on valid UTF-8, as a view into the text.
std::string_view trimImportUtf8(std::string_view text);

// A roster as read from delimited text. A row holds the cells its line has, at most one per
// header (cells beyond the last header are dropped; a short line is not padded, so a wide
// header costs nothing per row). Where two headers are the same text, looking a row up by
// that header gives the value of the later column.
//
// All cells live in UTF-8 text, each followed by a 0xFF byte (a byte UTF-8 never uses), with
// where each row ends: a roster costs about its file's size, not one string per cell. The text
// is kept in blocks of whole rows, so a reader that goes through the rows once can give the
// memory back as it goes (releaseRowsBefore). Reaching a cell walks its row, so code that reads
// many cells of a row uses forEachCell.
class ImportTable
{
public:
    QStringList headers;
    // The header line had more than kMaxImportColumns cells: the table holds the first ones
    // and no rows, and the roster is refused (a real roster has a few dozen columns; a header
    // of millions would cost minutes in the column mapping).
    bool tooManyColumns = false;

    // The column a header's values come from (the last one with that text), or -1.
    int columnOf(const QString &header) const;
    // The cell of a row as UTF-8, "" where its line had fewer cells.
    std::string_view cellUtf8(int row, int column) const;
    QString cell(int row, int column) const;
    QString value(int row, const QString &header) const;
    // How many cells the row's line had (at most one per header).
    int cellCount(int row) const;
    int rowCount() const { return int(m_rowEnd.size()); }
    bool isEmpty() const { return rowCount() == 0; }

    // Calls visit(column, utf8) for each cell of the row, in column order, until it returns
    // false.
    template<typename Visit>
    void forEachCell(int row, Visit visit) const
    {
        const std::string_view text = rowText(row);
        const char *at = text.data();
        const char *const end = at + text.size();
        for (int column = 0; at < end; ++column) {
            const char *stop
                = static_cast<const char *>(std::memchr(at, kCellEnd, size_t(end - at)));
            if (!visit(column, std::string_view(at, size_t(stop - at))))
                return;
            at = stop + 1;
        }
    }

    // Gives back the text of the rows before `row`, a whole block at a time; those rows read as
    // having no cells afterwards. For a reader that consumes the table front to back.
    void releaseRowsBefore(int row);

    // Building: the cells of a row one by one, then endRow(); dropRow() forgets the cells added
    // since the last row ended.
    void addCell(std::string_view utf8);
    void endRow();
    void dropRow();
    // Ends the block being filled (and gives back what it reserved beyond its use).
    void finishBlock();

private:
    static constexpr char kCellEnd = char(0xFF);
    // Large enough that a roster needs few blocks, small enough that a consumed one gives most
    // of its memory back before the end.
    static constexpr qsizetype kBlockBytes = qsizetype(1) << 20;

    struct Block
    {
        QByteArray text; // its rows' cells, every cell followed by kCellEnd
        int firstRow = 0;
    };

    QByteArray &openBlock();
    size_t blockOf(int row) const;
    std::string_view rowText(int row) const;

    std::vector<Block> m_blocks;
    std::vector<qsizetype> m_rowEnd; // where each row ends in its block
    size_t m_released = 0;           // blocks given back so far
    bool m_blockFull = true;         // the next row starts a new block
};

// Cuts one line into cells. With a tab every tab separates and quotes mean nothing; with a comma
// double quotes switch quoting on and off anywhere in a cell and "" inside quotes is one quote.
// Cells are trimmed; a line always yields at least one cell.
QStringList splitDelimitedLine(QStringView line, QChar delimiter);

// The delimiter of a roster: a tab when its very first line holds more tabs than commas.
QChar detectDelimiter(QStringView text);

// Reads a whole roster text: first kept line = headers; "#" lines, blank lines and rows whose
// cells are all empty are skipped; a quoted cell cannot span lines. Unpaired surrogates become
// U+FFFD, as they would in any UTF-8 output.
inline constexpr int kMaxImportColumns = 1000;
ImportTable parseDelimitedText(QStringView text);
// The same for text that is valid UTF-8, read where it lies (no decoded copy).
ImportTable parseDelimitedUtf8(QByteArrayView text);

} // namespace tavelo
