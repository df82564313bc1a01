#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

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

// A roster as read from delimited text. A row holds the cells its line has, at most one per
// header (cells beyond the last header are dropped; a short line is not padded, so a wide
// header costs nothing per row). Where two headers are the same text, looking a row up by
// that header gives the value of the later column.
//
// All cells live in one text, found by their end positions, so a roster of millions of cells
// costs little more than its text instead of one string allocation per cell.
class ImportTable
{
public:
    QStringList headers;

    // The column a header's values come from (the last one with that text), or -1.
    int columnOf(const QString &header) const;
    // The cell of a row, "" where its line had fewer cells.
    QStringView cellView(int row, int column) const;
    QString cell(int row, int column) const { return cellView(row, column).toString(); }
    QString value(int row, const QString &header) const;
    // How many cells the row's line had (at most one per header).
    int cellCount(int row) const
    {
        return int(m_rowStart[size_t(row) + 1] - m_rowStart[size_t(row)]);
    }
    int rowCount() const { return m_rowStart.empty() ? 0 : int(m_rowStart.size()) - 1; }
    bool isEmpty() const { return rowCount() == 0; }

    // Building: the cells of a row one by one, then endRow(); dropRow() forgets the cells added
    // since the last row ended.
    void addCell(QStringView text);
    void endRow();
    void dropRow();
    void reserveText(qsizetype size);

private:
    QString m_cellText;
    std::vector<qsizetype> m_cellEnd;  // where each cell ends in m_cellText
    std::vector<size_t> m_rowStart;    // each row's first cell, then the end of the last row
};

// Cuts one line into cells. With a tab every tab separates and quotes mean nothing; with a comma
// double quotes switch quoting on and off anywhere in a cell and "" inside quotes is one quote.
// Cells are trimmed; a line always yields at least one cell.
QStringList splitDelimitedLine(QStringView line, QChar delimiter);

// The delimiter of a roster: a tab when its very first line holds more tabs than commas.
QChar detectDelimiter(QStringView text);

// Reads a whole roster text: first kept line = headers; "#" lines, blank lines and rows whose
// cells are all empty are skipped; a quoted cell cannot span lines.
ImportTable parseDelimitedText(QStringView text);

} // namespace tavelo
