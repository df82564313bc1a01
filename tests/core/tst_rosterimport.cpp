/*
 * Tests roster import from start to finish: decoding file bytes into text, splitting text into a
 * header and rows, guessing which header feeds which field, validating rows, building member
 * records and committing them to a store. The local helpers read text into a table together with
 * the mapping detected from its own headers. They also flatten mappings, issues and tables into
 * strings, so one QCOMPARE checks a whole expectation. modelCells and modelDump restate the
 * parsing rules one character at a time, and randomText feeds the parser and that model the same
 * repeatable inputs. init pins id generation and the clock before each test, so generated ids and
 * timestamps can be compared exactly.
 */
#include "core/document/ids.h"
#include "core/document/memberreading.h"
#include "core/document/orgstore.h"
#include "core/io/columnmapping.h"
#include "core/io/importtext.h"
#include "core/io/rosterimport.h"
#include "core/io/rostersource.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace tavelo;

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// "field=header;..." in the dialog's field order, for compact expectations.
QString describe(const ColumnMapping &mapping)
{
    QStringList parts;
    // Walks kImportFields in its fixed order rather than the order the mapping was set in, and
    // skips fields with no header; an empty mapping gives "". Example: after mappingByHand sets
    // notes and keeps title, the output is "title=役職;notes=名前", because title comes first in
    // kImportFields.
    for (ImportField field : kImportFields)
        if (const auto header = mapping.header(field))
            parts.append(importFieldKey(field) + QLatin1Char('=') + *header);
    return parts.join(QLatin1Char(';'));
}

// "row:severity:message" per issue, joined by "|".
QString describe(const std::vector<ImportIssue> &issues)
{
    QStringList parts;
    // Each issue's row number, severity key and message; an empty vector joins to "", which
    // expectations use to mean no issues at all.
    for (const auto &issue : issues)
        parts.append(QString::number(issue.row) + QLatin1Char(':') + issue.severityKey()
                     + QLatin1Char(':') + issue.message);
    return parts.join(QLatin1Char('|'));
}

// Builds a person record from a JSON object whose keys are written in this order; the type is
// always "person" and order defaults to 0.
OrgMember member(const char *id, const char *name, const char *parent = nullptr, int order = 0)
{
    boost::json::object o;
    o["id"] = id;
    // With no parent the key is still written, holding JSON null rather than being left out.
    o["parentId"] = parent ? boost::json::value(parent) : boost::json::value(nullptr);
    o["order"] = order;
    o["type"] = "person";
    o["name"] = name;
    return OrgMember(std::move(o));
}

// Returns the first member with that name, or nullptr; with duplicate names the earliest one is
// found.
const OrgMember *byName(const MemberList &members, const QString &name)
{
    for (const auto &m : members)
        if (m.name() == name)
            return &m;
    return nullptr;
}

// Gives "-" for a top-level member, the parent's name when the parent is in the same list, and "?"
// when the parentId points to a record outside the list.
QString parentName(const MemberList &members, const OrgMember &m)
{
    if (!m.hasParent())
        return QStringLiteral("-");
    for (const auto &p : members)
        if (p.idView() == m.parentIdView())
            return p.name();
    return QStringLiteral("?");
}

// A parsed table paired with the mapping detected from its own headers, the starting point most
// tests use.
struct Import
{
    ImportTable table;
    ColumnMapping mapping;
};

Import read(const QString &text)
{
    Import in;
    in.table = parseDelimitedText(text);
    // The mapping is detected from in.table.headers, so it has to come after the parse.
    in.mapping = detectColumnMapping(in.table.headers);
    return in;
}

// Headers, then every row as its cells joined by "|", for comparing whole tables.
QStringList dump(const ImportTable &table)
{
    // The first entry is the header line; a table with no headers still gives one empty entry,
    // which modelDump matches.
    QStringList out{table.headers.join(QLatin1Char('|'))};
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        // Only the cells the row actually stored are listed, so a short row dumps short; the model
        // likewise cuts rows to the header width without padding them.
        for (int c = 0; c < table.cellCount(r); ++c)
            cells.append(table.cell(r, c));
        out.append(cells.join(QLatin1Char('|')));
    }
    return out;
}

// `count` pieces strung together in an order that `seed` (advanced) decides: the same each run.
template<typename Text, size_t N>
Text randomText(const Text (&pieces)[N], int count, quint32 &seed)
{
    Text text;
    // Each step advances the shared seed, so the same starting seed always gives the same sequence
    // of texts.
    for (int i = 0; i < count; ++i) {
        // seed is passed by reference, so consecutive calls carry on the sequence instead of
        // repeating the same text.
        seed = seed * 1103515245u + 12345u;
        // The upper bits of the step pick the piece, and % N keeps the index inside the array.
        text += pieces[(seed >> 16) % N];
    }
    return text;
}

// The parsing rules written out plainly, one character at a time, to check the parser against.
QStringList modelCells(const QString &line, QChar delimiter)
{
    QStringList cells;
    // With tabs, every tab splits and quotes have no meaning, as the "tab ignores quotes" row of
    // splitLine_data expects.
    if (delimiter == QLatin1Char('\t')) {
        for (const QString &piece : line.split(QLatin1Char('\t')))
            cells.append(trimImportText(piece));
        return cells;
    }
    QString cell;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('"')) {
            // Inside quotes a doubled quote is one literal quote; in every other case a quote
            // toggles the quoted state, even in mid-cell. So ab"c,d"e,f gives "abc,de" and "f".
            if (inQuotes && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                cell += c;
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
        } else if (c == QLatin1Char(',') && !inQuotes) {
            cells.append(trimImportText(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    // The last cell is always appended, so an empty line gives one empty cell and a trailing comma
    // gives a trailing empty cell.
    cells.append(trimImportText(cell));
    return cells;
}

// Takes the text by value because its line ends are rewritten in place.
QStringList modelDump(QString text)
{
    // The delimiter is chosen from the first line before anything is skipped, comment lines
    // included, with a trailing CR removed so CRLF files count the same.
    const QString first
        = text.section(QLatin1Char('\n'), 0, 0).remove(QRegularExpression(u("\r$")));
    // More tabs than commas chooses tab, and a tie chooses comma. Example: "#\t\t," has two tabs
    // and one comma, so the whole text is read with tabs.
    const QChar delimiter = first.count(QLatin1Char('\t')) > first.count(QLatin1Char(','))
                                ? QLatin1Char('\t')
                                : QLatin1Char(',');
    // CRLF, a lone CR and LF each become one line end. Lines are split before quotes are read, so
    // a quoted line break still ends the row.
    text.replace(u("\r\n"), u("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList out;
    qsizetype width = -1;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // '#' marks a comment only in the first column, so " #x" is data; lines that are blank
        // after trimming are skipped, even before the header.
        if (line.startsWith(QLatin1Char('#')) || isBlankImportText(line))
            continue;
        QStringList cells = modelCells(line, delimiter);
        // The first kept line is the header, and its cell count fixes the width used to cut later
        // rows.
        if (width < 0) {
            width = cells.size();
            out.append(cells.join(QLatin1Char('|')));
            continue;
        }
        // After the header, rows whose cells are all empty after trimming are dropped; the header
        // itself is never dropped this way.
        if (std::all_of(cells.begin(), cells.end(), [](const QString &c) { return c.isEmpty(); }))
            continue;
        // Cells past the header width are cut, but they still kept the row alive above. Example:
        // "a\n,x" splits into "" and "x", is kept, and dumps as "".
        out.append(cells.mid(0, width).join(QLatin1Char('|')));
    }
    // Without any header line the model yields one empty entry, the same as dump of an empty
    // table.
    if (out.isEmpty())
        out.append(QString());
    return out;
}

} // namespace

class TestRosterImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        int next = 0;
        // The counter is captured by value in a mutable lambda, so each call to init starts again
        // at id-1; consumingImportMatchesReading relies on this to repeat the same ids.
        setIdSourceForTesting([next]() mutable { return QStringLiteral("id-%1").arg(++next); });
        // A fixed instant makes createdAt and updatedAt exact; parentsByName checks its text form,
        // with milliseconds and a Z suffix.
        setClockForTesting([] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 8), Qt::UTC); });
    }
    void cleanup()
    {
        // Both setters are handed empty functions after every test, mirroring what init set.
        setIdSourceForTesting({});
        setClockForTesting({});
    }

    void splitLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("cells");
        const QString comma = QStringLiteral(",");
        const QString tab = QStringLiteral("\t");
        QTest::newRow("plain") << u("a,b,c") << comma << QStringList{u("a"), u("b"), u("c")};
        QTest::newRow("quoted comma")
            << u("a,\"b,c\",d") << comma << QStringList{u("a"), u("b,c"), u("d")};
        QTest::newRow("doubled quote")
            << u("\"say \"\"hi\"\"\",x") << comma << QStringList{u("say \"hi\""), u("x")};
        // A quote does not have to start a cell; it opens quoting wherever it appears, and the
        // quote characters themselves are dropped.
        QTest::newRow("quote opens mid-cell")
            << u("ab\"c,d\"e,f") << comma << QStringList{u("abc,de"), u("f")};
        // An unclosed quote keeps the rest of the line, commas included, in one cell.
        QTest::newRow("unclosed quote swallows the rest")
            << u("a,\"b,c") << comma << QStringList{u("a"), u("b,c")};
        QTest::newRow("empty line is one cell") << QString() << comma << QStringList{QString()};
        QTest::newRow("trailing comma") << u("a,") << comma << QStringList{u("a"), QString()};
        // Trimming covers no-break, ideographic and em spaces, a byte-order mark, an ordinary
        // space and a tab.
        QTest::newRow("trims unicode spaces") << u("\u00a0a\u3000,\ufeffb ,\u2003c\t") << comma
                                              << QStringList{u("a"), u("b"), u("c")};
        // Zero-width space and ideographic comma are not trimmed, while line separator and NEL
        // are. Trimming removes whole characters, so the accented letter between no-break spaces
        // survives.
        QTest::newRow("trims whole characters, not bytes")
            << u("\u200bx\u200b,\u3001y\u3001,\u2028z\u0085,\u00a0\u00e0\u00a0") << comma
            << QStringList{u("\u200bx\u200b"), u("\u3001y\u3001"), u("z"), u("\u00e0")};
        // Quoting does not protect spaces: a quoted cell is trimmed like any other.
        QTest::newRow("quoted spaces are trimmed too")
            << u("\"  a  \"") << comma << QStringList{u("a")};
        QTest::newRow("tab ignores quotes")
            << u("\"a\tb\"\tc,d") << tab << QStringList{u("\"a"), u("b\""), u("c,d")};
        QTest::newRow("tab trims")
            << u(" a \t\u3000b\t") << tab << QStringList{u("a"), u("b"), QString()};
    }
    void splitLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, cells);
        // The delimiter column holds a string, so its first character is passed to the splitter.
        QCOMPARE(splitDelimitedLine(line, delimiter.at(0)), cells);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("rows"); // cells of each row joined by "|"
        QTest::newRow("empty") << QString() << QStringList() << QStringList();
        // Comment lines and lines that are blank after trimming give no header, so the table is
        // empty.
        QTest::newRow("comments and blanks only")
            << u("# a\n \n\u3000\r\n#b,c") << QStringList() << QStringList();
        QTest::newRow("header only")
            << u("name,title\r\n") << QStringList{u("name"), u("title")} << QStringList();
        // The comment line has more tabs than commas, so tab is the delimiter and "title,x" stays
        // one header.
        QTest::newRow("comment line decides the tab delimiter")
            << u("#\t\t,\nname\ttitle,x\nA\tB,C") << QStringList{u("name"), u("title,x")}
            << QStringList{u("A|B,C")};
        QTest::newRow("CR, CRLF and LF all end lines")
            << u("h1,h2\r1,2\r\n3,4\n5,6") << QStringList{u("h1"), u("h2")}
            << QStringList{u("1|2"), u("3|4"), u("5|6")};
        QTest::newRow("hash only counts in the first column")
            << u("h\n #x\n#y") << QStringList{u("h")} << QStringList{u("#x")};
        // ",", "\"\",  " and other rows that are empty after unquoting and trimming are dropped;
        // "1," has a value and is kept.
        QTest::newRow("rows of empty cells are skipped")
            << u("a,b\n,\n\"\",  \n1,") << QStringList{u("a"), u("b")} << QStringList{u("1|")};
        // A short row reads its missing columns as empty, and a long row is cut to three cells.
        QTest::newRow("ragged rows")
            << u("a,b,c\n1\n1,2,3,4,5") << QStringList{u("a"), u("b"), u("c")}
            << QStringList{u("1||"), u("1|2|3")};
        QTest::newRow("a cell beyond the headers keeps the row")
            << u("a\n,x") << QStringList{u("a")} << QStringList{u("")};
        // Looking up a repeated header gives the later column's value, so column one reads "3",
        // not "1".
        QTest::newRow("repeated header gives the later value")
            << u("x,y,x\n1,2,3") << QStringList{u("x"), u("y"), u("x")} << QStringList{u("3|2|3")};
        // The quoted line break ends the row, so the quote carries on into the next line's only
        // cell.
        QTest::newRow("quoted line break splits the row")
            << u("a,b\n\"one\ntwo\",3") << QStringList{u("a"), u("b")}
            << QStringList{u("one|"), u("two,3|")};
        // The explicit lengths keep the embedded NUL, which is read as an ordinary character.
        QTest::newRow("NUL is an ordinary character")
            << QString::fromUtf8("a,b\n\0x,y", 8) << QStringList{u("a"), u("b")}
            << QStringList{QString::fromUtf8("\0x|y", 4)};
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, headers);
        QFETCH(QStringList, rows);
        // Rows are compared through value(r, header) for each header, so missing cells read as
        // empty and repeated headers show the later column.
        const ImportTable table = parseDelimitedText(text);
        QCOMPARE(table.headers, headers);
        QStringList got;
        for (int r = 0; r < table.rowCount(); ++r) {
            // A row never stores more cells than there are headers.
            QVERIFY(table.cellCount(r) <= headers.size());
            QStringList cells;
            for (const QString &header : headers)
                cells << table.value(r, header);
            got.append(cells.join(QLatin1Char('|')));
        }
        QCOMPARE(got, rows);
    }

    // The header keeps at most kMaxImportColumns cells; past that the table says so and holds
    // no rows.
    void headerColumnsAreBounded()
    {
        // Tries exactly the limit and one more than it.
        for (int columns : {kMaxImportColumns, kMaxImportColumns + 1}) {
            QByteArray text;
            // A header line of numbered cells, followed by one data row "A,B".
            for (int i = 0; i < columns; ++i)
                text += (i ? "," : "") + QByteArray::number(i);
            text += "\nA,B\n";
            const ImportTable table = parseDelimitedUtf8(text);
            const bool tooMany = columns > kMaxImportColumns;
            QCOMPARE(table.tooManyColumns, tooMany);
            // Even past the limit only kMaxImportColumns headers are kept.
            QCOMPARE(table.headers.size(), qsizetype(kMaxImportColumns));
            // An over-wide header leaves the table with no rows at all, not just cut rows.
            QCOMPARE(table.rowCount(), tooMany ? 0 : 1);
        }
    }

    void mapping_data()
    {
        QTest::addColumn<QString>("headerLine");
        QTest::addColumn<QString>("mapping");
        QTest::addColumn<QString>("preset");
        QTest::newRow("japanese basics")
            << u("名前,役職,部署") << u("name=名前;title=役職;department=部署") << u("flat");
        QTest::newRow("manager and path")
            << u("Name,Manager,Path") << u("name=Name;parent=Manager;path=Path") << u("path");
        QTest::newRow("parent only")
            << u("氏名,上司") << u("name=氏名;parent=上司") << u("parent_name");
        QTest::newRow("contact words")
            << u("連絡先,連絡先メール,チーム,description")
            << u("department=チーム;email=連絡先メール;phone=連絡先;notes=description")
            << u("flat");
        // Underscores, spaces, hyphens and letter case do not block a match, and when several
        // headers fit one field the leftmost wins: Full_Name over fullname, parent_id over Reports
        // To.
        QTest::newRow("optional characters")
            << u("Full_Name,fullname,JOB TITLE,Work-Email,note,parent_id,Reports To,Employee_ID")
            << u("name=Full_Name;parent=parent_id;title=JOB "
                 "TITLE;email=Work-Email;notes=note;id=Employee_ID")
            << u("parent_name");
        // The leftmost match wins across languages, and the header is stored as written, spaces
        // included.
        QTest::newRow("leftmost wins, stored untrimmed")
            << u(" team ,部署,Title,役職") << u("title=Title;department= team ") << u("flat");
        // Plural, suffixed, run-together and double-spaced forms match nothing, so the mapping is
        // empty and the preset is flat.
        QTest::newRow("whole text only")
            << u("names,e-mails,parentname,idx,full  name") << QString() << u("flat");
        // "parent_" alone matches nothing, while "parent_name" maps to parent.
        QTest::newRow("group is optional as a whole")
            << u("parent_,parent_name") << u("parent=parent_name") << u("parent_name");
        QTest::newRow("reading columns by name")
            << u("氏名,フリガナ,ふりがな") << u("name=氏名;reading=フリガナ") << u("flat");
        // よみ comes before KANA, so it is the one mapped to reading.
        QTest::newRow("reading: よみ and kana")
            << u("よみ,Name,KANA") << u("name=Name;reading=よみ") << u("flat");
        // The mark stays in the stored header text but does not stop 名前 from mapping to name.
        QTest::newRow("byte-order mark on the first header")
            << QChar(0xFEFF) + u("名前,mail") << u("name=") + QChar(0xFEFF) + u("名前;email=mail")
            << u("flat");
    }
    void mapping()
    {
        QFETCH(QString, headerLine);
        QFETCH(QString, mapping);
        QFETCH(QString, preset);
        // The header line is split on commas without the parser, so spaces and the mark reach
        // detection as written.
        const ColumnMapping got = detectColumnMapping(headerLine.split(QLatin1Char(',')));
        QCOMPARE(describe(got), mapping);
        QCOMPARE(hierarchyModeKey(presetHierarchyMode(got)), preset);
    }

    void mappingByHand()
    {
        ColumnMapping m = detectColumnMapping({u("名前"), u("役職")});
        // Setting notes to the header that name held takes it from name, so a header feeds at most
        // one field at a time.
        m.set(ImportField::Notes, u("名前"));
        QCOMPARE(describe(m), u("title=役職;notes=名前"));
        // Clearing one field leaves the others as they were.
        m.clear(ImportField::Title);
        QCOMPARE(describe(m), u("notes=名前"));
    }

    void validate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("issues");
        // An empty type cell is accepted; only "person" and "department" are accepted when the
        // cell is filled.
        QTest::newRow("clean") << u("name,type\nA,person\nB,department\nC,") << u("flat")
                               << QString();
        // Issues come in row order with rows counted from 1; type is matched case-sensitively,
        // every later repeat of a name is warned on but the first is not, and missing parents come
        // last with row 0.
        QTest::newRow("empty name, duplicate, bad type in row order")
            << u("name,type,parent\nA,Department,\n,person,\nA,,\nA,x,Z") << u("parent_name")
            << u("1:error:type は \"person\" か \"department\" で指定してください（現在: "
                 "\"Department\"）|"
                 "2:error:名前が空です|3:warning:名前「A」が重複しています|"
                 "4:warning:名前「A」が重複しています|"
                 "4:error:type は \"person\" か \"department\" で指定してください（現在: \"x\"）|"
                 "0:error:親ノード「Z」が見つかりません");
        // With no column mapped to name, every row has an empty name.
        QTest::newRow("unmapped name column")
            << u("title\nCEO") << u("flat") << u("1:error:名前が空です");
        // Names in the existing chart count as parents; each missing name is reported once, in the
        // order it is first referenced (Q before P), and E's parent A is a row.
        QTest::newRow("missing parents in first-reference order, existing names count")
            << u("name,parent\nA,Q\nB,Existing\nC,P\nD,Q\nE,A") << u("parent_name")
            << u("0:error:親ノード「Q」が見つかりません|0:error:親ノード「P」が見つかりません");
        // Path mode does not report a parent it cannot find.
        QTest::newRow("no parent check by path or flat")
            << u("name,parent,path\nA,Q,Q/A") << u("path") << QString();
        // Only A, the member on the cycle, is reported; B points into the cycle but is not on it.
        QTest::newRow("self parent") << u("name,parent\nA,A\nB,A") << u("parent_name")
                                     << u("1:error:親ノードの参照が循環しています（A）");
        // D leads into the A, B, C cycle but is not on it, so only A, B and C are reported.
        QTest::newRow("cycle through other rows")
            << u("name,parent\nA,C\nB,A\nC,B\nD,C\nE,") << u("parent_name")
            << u("1:error:親ノードの参照が循環しています（A）|2:error:"
                 "親ノードの参照が循環しています（B）|"
                 "3:error:親ノードの参照が循環しています（C）");
        // The parent by path is the piece before the last, so A and B point at each other; C hangs
        // off A and is not reported.
        QTest::newRow("cycle by path") << u("name,path\nA,B/A\nB,A/B\nC,A/C") << u("path")
                                       << u("1:error:親ノードの参照が循環しています（A）|"
                                            "2:error:親ノードの参照が循環しています（B）");
        // B's parent A resolves to row 2, which has no parent, so no cycle is found and only the
        // duplicate is warned on.
        QTest::newRow("duplicate names resolve to the later row, no cycle")
            << u("name,parent\nA,\nA,\nB,A") << u("parent_name")
            << u("2:warning:名前「A」が重複しています");
        // Flat mode ignores the parent column, so A naming itself is no error.
        QTest::newRow("cycle ignored when the mode does not use the column")
            << u("name,parent\nA,A") << u("flat") << QString();
    }
    void validate()
    {
        QFETCH(QString, text);
        QFETCH(QString, mode);
        QFETCH(QString, issues);
        const Import in = read(text);
        // One chart member named Existing, so rows can name a parent outside the table.
        const MemberList existing = {member("e1", "Existing")};
        // The mode key here is always one of those shown, and the optional is dereferenced without
        // a check.
        const auto got
            = validateImportRows(in.table, in.mapping, *hierarchyModeFromKey(mode), existing);
        QCOMPARE(describe(got), issues);
    }

    void parentsByName()
    {
        // Later duplicate wins as a parent; unknown parents leave a top-level member; the chart is
        // searched after the rows.
        const Import in = read(
            u("name,parent,type\nA,,department\nA,,\nB,A,\nC,Existing,\nD,Nobody,Department"));
        const MemberList existing = {member("e1", "Existing")};
        // Replace mode still resolves a parent name against the existing chart, leaving the record
        // pointing at e1.
        const MemberList got = rowsToMembers(in.table, in.mapping, HierarchyMode::ParentName,
                                             ImportMode::Replace, existing);
        QCOMPARE(int(got.size()), 5);
        // "department" keeps its type, while a row whose type differs only in case, "Department",
        // becomes a person.
        QCOMPARE(got[0].type(), u("department"));
        QCOMPARE(got[4].type(), u("person"));
        // B's parent is the later of the two rows named A.
        QCOMPARE(got[2].parentId().value_or(QString()), got[1].id());
        QCOMPARE(got[3].parentId().value_or(QString()), u("e1")); // dangling after replace
        QVERIFY(!got[4].hasParent());
        // A member with no parent still has the parentId key, holding null.
        QVERIFY(got[4].value("parentId")->is_null());
        // Ids come from the counter set in init, one per record in row order.
        QCOMPARE(got[0].id(), u("id-1"));
        QCOMPARE(got[0].createdAt(), u("2026-03-04T05:06:07.008Z"));
        // Every record made in one import carries the same instant.
        QCOMPARE(got[4].updatedAt(), got[0].createdAt());
    }

    void readingColumn()
    {
        // The reading follows the name in the record; an empty cell leaves the field out.
        const Import in = read(u("名前,フリガナ\n佐藤 太郎,サトウ タロウ\n鈴木,\u3000"));
        const MemberList got
            = rowsToMembers(in.table, in.mapping, HierarchyMode::Flat, ImportMode::Replace, {});
        QCOMPARE(int(got.size()), 2);
        QCOMPARE(memberReading(got[0]), u("サトウ タロウ"));
        // Index 5 comes straight after id, parentId, order, type and name, so reading is written
        // right after name.
        QCOMPARE(got[0].fieldName(5), std::string_view("reading"));
        QVERIFY(!got[1].has("reading"));
    }

    void parentsByPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("parent");
        // The parent is the piece before the last; rows are searched first, then the chart, and an
        // unknown name leaves a top-level member.
        QTest::newRow("three pieces, middle is a row") << u("X/Mid/Row") << u("Mid");
        QTest::newRow("two pieces, first is a row") << u("Mid/Row") << u("Mid");
        QTest::newRow("two pieces, first is a chart member") << u("Existing/Row") << u("Existing");
        QTest::newRow("two pieces, unknown") << u("Nobody/Row") << u("-");
        QTest::newRow("one piece") << u("Row") << u("-");
        // Empty pieces are dropped and each piece is trimmed, ideographic spaces included, leaving
        // Mid and Whatever.
        QTest::newRow("empty pieces dropped, spaces trimmed")
            << u("/ Mid //\u3000Whatever /") << u("Mid");
        // The last piece is never compared with the row's own name; only the piece before it
        // counts.
        QTest::newRow("last piece is not compared with the name") << u("Mid/Other") << u("Mid");
    }
    void parentsByPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, parent);
        // The path is quoted so it stays in one cell; Mid is a top-level row with an empty path.
        Import in = read(u("name,path\nMid,\nRow,\"") + path + u("\""));
        const MemberList existing = {member("e1", "Existing")};
        // Append puts the existing member ahead of the rows in the result, so got[2] is the row
        // under test and parentName can find Existing.
        const MemberList got = rowsToMembers(in.table, in.mapping, HierarchyMode::Path,
                                             ImportMode::Append, existing);
        QCOMPARE(int(got.size()), 3);
        QCOMPARE(parentName(got, got[2]), parent);
    }

    void ordersAndFields()
    {
        // Boss is the first data row; rows M1 to M10 follow, filling every field.
        QString text = u("name,parent,title,department,email,phone,notes,id\nBoss,,,,,,,\n");
        for (int p = 1; p <= 10; ++p) {
            // Only rows 1, 5 and 10 hang under Boss; the rest are top level.
            const bool child = p == 1 || p == 5 || p == 10;
            text += u("M%1,%2,Eng ,\u3000Dev,m@x,,note,ID9\n")
                        .arg(p)
                        .arg(child ? u("Boss") : QString());
        }
        const Import in = read(text);
        const MemberList got = rowsToMembers(in.table, in.mapping, HierarchyMode::ParentName,
                                             ImportMode::Replace, {});
        QStringList childOrders;
        for (const auto &m : got)
            if (m.hasParent())
                childOrders.append(QString::number(m.order()));
        // A child's order is its row's position, not its rank among siblings: 1, 5 and 10 rather
        // than 0, 1 and 2.
        QCOMPARE(childOrders, (QStringList{u("1"), u("5"), u("10")}));
        const OrgMember &m = got[1];
        QCOMPARE(m.title(), u("Eng"));
        QCOMPARE(m.department(), u("Dev"));
        QCOMPARE(m.email(), u("m@x"));
        QVERIFY(!m.has("phone")); // empty cells leave the field out
        QCOMPARE(m.notes(), u("note"));
        // ID9 in the roster is ignored; the record gets the second generated id, after Boss's.
        QCOMPARE(m.id(), u("id-2")); // the roster's id column is not used
        // Field order as written to files.
        QStringList keys;
        // Keys are read in the JSON object's own order, which is the order files are written in.
        for (const auto &f : m.json())
            keys.append(QString::fromUtf8(f.key().data(), qsizetype(f.key().size())));
        QCOMPARE(keys.join(QLatin1Char(',')),
                 u("id,parentId,order,type,name,title,department,email,notes,createdAt,updatedAt"));
    }

    void siblingOrdersKeepRowPositions()
    {
        QString text = u("name,parent\n");
        for (int p = 0; p < 10; ++p)
            text += (p == 0 || p == 4 || p == 9) ? u("C%1,P\n").arg(p) : u("X%1,\n").arg(p);
        const Import in = read(text);
        const MemberList got = rowsToMembers(in.table, in.mapping, HierarchyMode::ParentName,
                                             ImportMode::Replace, {member("p", "P")});
        // Each child's order is its row index (0, 4 and 9), even though the three are siblings.
        QCOMPARE(byName(got, u("C0"))->order(), 0.0);
        QCOMPARE(byName(got, u("C4"))->order(), 4.0);
        QCOMPARE(byName(got, u("C9"))->order(), 9.0);
    }

    void commitModes()
    {
        OrgStore store;
        store.newFile();
        store.setOrganizationName(u("Current"));
        // Sets up a two-member chart, with Other under Existing.
        store.importMembers({member("e1", "Existing"), member("e2", "Other", "e1")},
                            ImportMode::Append, std::nullopt);
        // The records from before the import, to check that Append leaves them as they were.
        const MemberList before = store.members();

        ImportRequest request;
        Import in = read(u("name,parent\nA,Existing\nB,A\nC,"));
        request.table = in.table;
        request.mapping = in.mapping;
        request.hierarchy = HierarchyMode::ParentName;

        request.mode = ImportMode::Append;
        // Append keeps both existing records first and untouched, adds the three rows, and
        // resolves A's parent by name to the chart member.
        QVERIFY(commitImport(store, request));
        QCOMPARE(int(store.members().size()), 5);
        QVERIFY(store.members()[0].sameRecord(before[0]));
        QVERIFY(store.members()[1].sameRecord(before[1]));
        QCOMPARE(parentName(store.members(), store.members()[2]), u("Existing"));
        // The request's organizationName is empty here, and the name stays "Current".
        QCOMPARE(store.organizationName(), u("Current"));

        // Undo returns the chart to its two members before Pool is tried on the same request.
        store.undo();
        request.mode = ImportMode::Pool;
        QVERIFY(commitImport(store, request));
        // Pool puts the rows in the pool without parents and with order 0, and the chart keeps its
        // two members.
        QCOMPARE(int(store.poolMembers().size()), 3);
        QCOMPARE(int(store.members().size()), 2);
        for (const auto &entry : store.poolMembers()) {
            QVERIFY(!entry.hasParent());
            QCOMPARE(entry.order(), 0.0);
        }

        request.mode = ImportMode::Replace;
        // Replace runs right after Pool with no undo; Existing is still in the chart, so A's
        // parent resolves and the chart becomes the three rows.
        QVERIFY(commitImport(store, request)); // blank name field keeps the current name
        QCOMPARE(int(store.members().size()), 3);
        QCOMPARE(store.organizationName(), u("Current"));
        // The parent named Existing is gone now; a flat roster replaces again, with a new name.
        QVERIFY(!commitImport(store, request));
        request.table = parseDelimitedText(u("name\nX"));
        request.mapping = detectColumnMapping(request.table.headers);
        request.organizationName = u("New Co");
        QVERIFY(commitImport(store, request));
        QCOMPARE(store.organizationName(), u("New Co"));

        // Errors, and an empty roster, import nothing.
        const int pastBefore = store.pastCount();
        in = read(u("name,parent\nA,Ghost"));
        request.table = in.table;
        request.mapping = in.mapping;
        QVERIFY(!commitImport(store, request));
        // A header with no rows imports nothing and returns false.
        request.table = parseDelimitedText(u("name\n"));
        QVERIFY(!commitImport(store, request));
        QCOMPARE(store.pastCount(), pastBefore);
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain utf-8") << QByteArray("名前") << u("名前");
        // A leading UTF-8 mark is dropped.
        QTest::newRow("utf-8 mark removed") << QByteArray("\xEF\xBB\xBF"
                                                          "a")
                                            << u("a");
        // Only the first mark is dropped; a second one stays in the text as U+FEFF.
        QTest::newRow("only the first mark") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                           "a")
                                             << QChar(0xFEFF) + u("a");
        QTest::newRow("utf-16le") << QByteArray("\xFF\xFE"
                                                "a\0\x0D\x54",
                                                6)
                                  << u("a\u540d");
        QTest::newRow("utf-16be") << QByteArray("\xFE\xFF\0a\x54\x0D", 6) << u("a\u540d");
        // Each bad byte and each sequence cut off at the end becomes one U+FFFD.
        QTest::newRow("invalid utf-8") << QByteArray("a\xFF"
                                                     "b\xC3")
                                       << u("a\ufffdb\ufffd");
        // Unpaired surrogates in UTF-16 become U+FFFD one by one, while the ASCII between them
        // survives.
        QTest::newRow("lone surrogates in utf-16") << QByteArray("\xFF\xFE\x00\xD8"
                                                                 "a\0\x00\xDC",
                                                                 8)
                                                   << u("\ufffda\ufffd");
        QTest::newRow("pair kept") << QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6) << u("😀");
        // A byte left over after the last whole UTF-16 unit becomes one U+FFFD.
        QTest::newRow("odd trailing byte") << QByteArray("\xFF\xFE"
                                                         "a\0b",
                                                         5)
                                           << u("a\ufffd");
        // Without a mark, UTF-16 is told by its zero bytes beside ASCII text.
        QTest::newRow("utf-16le without a mark") << QByteArray("n\0a\0m\0e\0\n\0"
                                                               "A\0",
                                                               12)
                                                 << u("name\nA");
    }
    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeRosterFile(bytes), text);
    }

    // Rosters written by Japanese spreadsheets and systems: the encoding is detected, whatever
    // the share of Japanese in the text, and the table reads as the text does.
    void encodingsAreDetected_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoding");
        // The size is given explicitly because some of these byte strings hold NULs.
        const auto bytes = [](const char *data, int size) {
            return QByteArray(data, size);
        };
        QTest::newRow("shift_jis with few kanji")
            << bytes("name,title\n\x8ER\x93"
                     "c,\x95\x94\x92\xB7\nSmith,Engineer\nJones,Manager\n",
                     50)
            << u("name,title\n山田,部長\nSmith,Engineer\nJones,Manager\n") << u("Shift_JIS");
        QTest::newRow("shift_jis")
            << bytes("\x8E\x81\x96\xBC,\x96\xF0\x90"
                     "E,\x95\x94\x8F\x90\n\x8ER\x93"
                     "c \x91\xBE"
                     "\x98Y,\x95\x94\x92\xB7,\x89"
                     "c\x8B\xC6\x95\x94\n\x8D\xB2\x93\xA1 \x89\xD4\x8Eq,"
                     "\x89\xDB\x92\xB7,\x8AJ\x94\xAD\x95\x94\n",
                     59)
            << u("氏名,役職,部署\n山田 太郎,部長,営業部\n佐藤 花子,課長,開発部\n")
            << u("Shift_JIS");
        // Code page 932's additions to Shift_JIS: an IBM kanji and a circled number.
        QTest::newRow("cp932 vendor characters") << bytes(
            "\x8E\x81\x96\xBC,\x94\xF5\x8Dl\n\xEE\xE0\x8B\xB4 \x88\xEA\x98Y,\x87@\x92S\x93\x96\n",
            27) << u("氏名,備考\n髙橋 一郎,①担当\n")
                                                 << u("Shift_JIS");
        QTest::newRow("euc-jp") << bytes(
            "\xBB\xE1\xCC\xBE,\xCC\xF2\xBF\xA6\n\xBB\xB3\xC5\xC4 \xC2\xC0\xCF\xBA,\xC9"
            "\xF4\xC4\xB9\n\xBA\xB4\xC6\xA3 \xB2\xD6\xBB\xD2,\xB2\xDD\xC4\xB9\n",
            40) << u("氏名,役職\n山田 太郎,部長\n佐藤 花子,課長\n")
                                << u("EUC-JP");
        QTest::newRow("utf-16le without a mark") << bytes("n\x00"
                                                          "a\x00m\x00"
                                                          "e\x00,\x00t\x00i\x00t\x00l\x00"
                                                          "e\x00\n\x00q\x5C"
                                                          "0u,\x00\xE8\x90w\x95\n\x00",
                                                          34)
                                                 << u("name,title\n山田,部長\n") << u("UTF-16LE");
        QTest::newRow("utf-16be without a mark") << bytes("\x00n\x00"
                                                          "a\x00m\x00"
                                                          "e\x00,\x00t\x00i\x00t\x00l\x00"
                                                          "e\x00\n\x00"
                                                          "A\x00n\x00n\x00,\x00"
                                                          "C\x00"
                                                          "E\x00O\x00\n",
                                                          38)
                                                 << u("name,title\nAnn,CEO\n") << u("UTF-16BE");
        QTest::newRow("utf-16le with a mark")
            << bytes("\xFF\xFEn\0\n\0\x71\x5C", 8) << u("n\n山") << u("UTF-16LE");
        // A single stray byte does not change the UTF-8 choice; it only becomes U+FFFD.
        QTest::newRow("utf-8 with a stray byte")
            << QByteArray("名前\n山田\xFF\n") << u("名前\n山田\ufffd\n") << u("UTF-8");
    }
    void encodingsAreDetected()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(QString, encoding);
        QCOMPARE(decodeRosterFile(bytes), text);
        const RosterFileReading reading = readRosterFile(bytes);
        // None of these is refused, whatever its encoding.
        QCOMPARE(int(reading.refusal), int(TextRefusal::None));
        QCOMPARE(textEncodingName(reading.encoding), encoding);
        // The table read from the bytes must equal the table parsed from the expected text, line
        // ends and quoting included.
        QCOMPARE(dump(reading.table), dump(parseDelimitedText(text)));
    }

    // Bytes that are not a roster's text are refused, and say why, instead of turning into U+FFFD.
    void otherBytesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("refusal");
        // The array's terminating NUL is cut off with sizeof - 1.
        static const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10";
        QTest::newRow("png") << QByteArray(png, sizeof png - 1) << int(TextRefusal::Binary);
        QTest::newRow("NUL in utf-8") << QByteArray("name\nA\0B\n", 9) << int(TextRefusal::Binary);
        // Latin-1 text is refused rather than guessed at.
        QTest::newRow("latin-1") << QByteArray("name,title\nJos\xE9,Caf\xE9 na\xEFve\n")
                                 << int(TextRefusal::UnknownEncoding);
        // Twenty stray bytes are too many, while the one stray byte in encodingsAreDetected is
        // accepted.
        QTest::newRow("more than a few stray bytes")
            << QByteArray("名前\n") + QByteArray("a\xFF").repeated(20)
            << int(TextRefusal::UnknownEncoding);
    }
    void otherBytesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, refusal);
        QCOMPARE(int(readRosterFile(bytes).refusal), refusal);
        // decodeText refuses the same bytes, for the same reason, as readRosterFile.
        QCOMPARE(int(decodeText(bytes).refusal), refusal);
    }

    // Random texts of quotes, delimiters, line ends and spaces read as the rules say.
    void parseFollowsTheRules()
    {
        // One piece for each character the rules handle specially, and plain text to fill the
        // cells between them.
        const QString pieces[]
            = {u("a"),  u(","),      u("\t"),     u("\""), u("\"\""),   u("\n"),
               u("\r"), u("\r\n"),   u(" "),      u("#"),  u("\u3000"), u("\u00a0"),
               u("名"), u("\u200b"), u("\ufeff"), u("😀")};
        // A fixed seed gives the same 300 texts of 60 pieces on every run.
        quint32 seed = 7;
        for (int run = 0; run < 300; ++run) {
            const QString text = randomText(pieces, 60, seed);
            // The parser must agree with the model in modelDump on every text.
            QCOMPARE(dump(parseDelimitedText(text)), modelDump(text));
        }
    }

    // A UTF-8 file is parsed where it lies; every file must read exactly as its decoded text does,
    // whatever bytes it holds.
    void fileParsedLikeItsText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("utf-8 with mark, CRLF, quotes") << QByteArray(
            "\xEF\xBB\xBF氏名,備考\r\n山田,\"a, \"\"b\"\"\"\r\n\r\n# x\r\n鈴木,\xE3\x80\x80"
            "c\xE3\x80\x80");
        // Only the first mark is dropped; the second stays in the header and the third starts the
        // data row.
        QTest::newRow("second mark kept") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFname\n\xEF\xBB\xBF"
                                                        "A");
        QTest::newRow("lone CR and NUL") << QByteArray("a,b\r1,\0\r\n2\r\r3,4", 15);
        QTest::newRow("invalid bytes") << QByteArray("name,x\nA\xFF,\xC3\n\xE3\x81\nB,\x80\x80");
        QTest::newRow("truncated sequence before a delimiter")
            << QByteArray("name,x\n\xE3\x81,y\n\xF0\x9F\x98\t,z");
        QTest::newRow("overlong and surrogate encodings")
            << QByteArray("name\n\xC0\xAF\n\xED\xA0\x80\n\xE0\x80\xAF\n\xF4\x90\x80\x80");
        QTest::newRow("noncharacters and a literal replacement character")
            << QByteArray("name\n\xEF\xBF\xBE\n\xEF\xBF\xBF\n\xF4\x8F\xBF\xBF\n\xEF\xBF\xBD");
        QTest::newRow("utf-16le tabs") << QByteArray("\xFF\xFEn\0\t\0x\0\n\0A\0\t\0\x00\xD8", 16);
        QTest::newRow("utf-16be") << QByteArray("\xFE\xFF\0n\0\n\x54\x0D", 8);
        // Pieces of all of the above strung together in many orders.
        const QByteArray pieces[] = {"a",
                                     ",",
                                     "\t",
                                     "\"",
                                     "\n",
                                     "\r",
                                     " ",
                                     "#",
                                     "\xE3\x80\x80",
                                     "\xC2\xA0",
                                     "名",
                                     "\xFF",
                                     "\xE3\x81",
                                     "\xEF\xBB\xBF",
                                     "\xF0\x9F\x98\x80",
                                     "\xED\xA0\x80",
                                     QByteArray(1, '\0')};
        // A different seed from parseFollowsTheRules; 40 texts of 200 pieces each.
        quint32 seed = 1;
        for (int run = 0; run < 40; ++run) {
            QTest::addRow("mixed %d", run) << randomText(pieces, 200, seed);
        }
    }
    void fileParsedLikeItsText()
    {
        QFETCH(QByteArray, bytes);
        // Parsing the bytes directly must give the same table as decoding them first and parsing
        // the text.
        QCOMPARE(dump(parseRosterFile(bytes)), dump(parseDelimitedText(decodeRosterFile(bytes))));
    }

    // Parents are found by name among thousands of rows (duplicates: the later row), and every
    // unknown parent is reported once, in the order first referenced.
    void parentsAmongManyRows()
    {
        const int rows = 3000;
        // Names repeat from row 2900 on, so rows 2900 to 2999 reuse the names of rows 0 to 99.
        auto nameOf = [](int i) {
            return u("社員 %1").arg(i % 2900);
        }; // the last 100 repeat
        auto parentOf = [](int i) {
            // The result is always between 0 and 2899, so each known parent name belongs to some
            // row.
            return (i * 7919 + 13) % 2900;
        };
        QString text = u("name,parent\n");
        for (int i = 0; i < rows; ++i)
            text += nameOf(i) + QLatin1Char(',')
                    + (i % 10 == 3 ? u("不明 %1").arg(i % 700) : nameOf(parentOf(i))) + u("\n");
        const Import in = read(text);
        const auto issues = validateImportRows(in.table, in.mapping, HierarchyMode::ParentName, {});
        QStringList missing;
        for (const auto &issue : issues)
            if (issue.row == 0)
                missing.append(issue.message);
        QStringList expected;
        // The expected messages are those unknown names, each kept once in the order first
        // referenced.
        for (int i = 3; i < rows; i += 10) {
            const QString message = u("親ノード「不明 %1」が見つかりません").arg(i % 700);
            if (!expected.contains(message))
                expected.append(message);
        }
        QCOMPARE(missing, expected);

        const MemberList got = rowsToMembers(in.table, in.mapping, HierarchyMode::ParentName,
                                             ImportMode::Replace, {});
        QCOMPARE(int(got.size()), rows);
        for (int i = 0; i < rows; ++i) {
            if (i % 10 == 3) {
                QVERIFY(!got[size_t(i)].hasParent());
                continue;
            }
            int p = parentOf(i);
            // A parent index below 100 shares its name with the row 2900 later, and that later row
            // is the one chosen.
            if (p < 100)
                p += 2900; // a repeated name resolves to its later row
            // Ids count from 1 in row order, so row p has id-(p+1). Example: row 0 names parent
            // 13, expecting id-14.
            QCOMPARE(got[size_t(i)].parentId().value_or(QString()), u("id-%1").arg(p + 1));
        }
    }

    // A table consumed by the import gives its rows back as their records are made; the records
    // are those of an import that only reads the table, parents in given-back rows included.
    void consumingImportMatchesReading()
    {
        const int rows = 20000; // about 1.6 MB of cells: several blocks
        const QString filler(60, QLatin1Char('x'));
        QString text = u("name,parent,notes\n");
        for (int i = 0; i < rows; ++i) {
            // Every third row names a parent half the table ahead (row 3 names M10003), and the
            // others name an earlier row (row 4 names M2).
            const int parent = i % 3 == 0 ? (i + rows / 2) % rows : i / 2;
            text += u("M%1,M%2,%3%1\n").arg(i).arg(parent).arg(filler);
        }
        const Import in = read(text);

        ImportTable mostlyGone = in.table;
        // Releasing all but the last row empties row 0 but keeps row numbers, so the last row is
        // still at index rows - 1.
        mostlyGone.releaseRowsBefore(rows - 1);
        QCOMPARE(mostlyGone.cellCount(0), 0);
        QCOMPARE(mostlyGone.cell(rows - 1, 0), u("M%1").arg(rows - 1));
        QCOMPARE(in.table.cellCount(0), 3); // a copy's release leaves the original alone

        const MemberList expected = rowsToMembers(in.table, in.mapping, HierarchyMode::ParentName,
                                                  ImportMode::Replace, {});
        // The ids start again, so the second import makes the same ids as the first.
        init(); // the same ids again
        ImportTable consumed = in.table;
        // The table is moved in, so its rows can be released while records are made; afterwards it
        // is empty.
        const MemberList got = rowsToMembers(std::move(consumed), in.mapping,
                                             HierarchyMode::ParentName, ImportMode::Replace, {});
        QVERIFY(consumed.isEmpty());
        QCOMPARE(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].id(), expected[i].id());
            QCOMPARE(got[i].parentId(), expected[i].parentId());
            QCOMPARE(got[i].name(), expected[i].name());
            QCOMPARE(got[i].notes(), expected[i].notes());
        }
        // A forward reference still resolves after its rows are given back: row 3's parent is row
        // 10003.
        QCOMPARE(parentName(got, got[3]), u("M%1").arg(3 + rows / 2));
        // The last row, 19999, is not a multiple of 3, so it names row 9999.
        QCOMPARE(parentName(got, got[rows - 1]), u("M%1").arg((rows - 1) / 2));
    }

    void pastedUnpairedSurrogates()
    {
        // Lone high and low surrogates come in through pasted text, while the emoji between them
        // is a valid pair.
        const QString text
            = u("name,title\n") + QChar(0xD800) + u("x,") + QChar(0xDC00) + u("😀") + QChar(0xDBFF);
        const Import in = read(text);
        const MemberList got
            = rowsToMembers(in.table, in.mapping, HierarchyMode::Flat, ImportMode::Replace, {});
        QCOMPARE(int(got.size()), 1);
        QCOMPARE(got[0].name(), u("\ufffdx"));
        // Each unpaired surrogate becomes U+FFFD and the valid pair is kept.
        QCOMPARE(got[0].title(), u("\ufffd😀\ufffd"));
    }

    void sheetsDecodingIgnoresUtf16Marks()
    {
        // A UTF-8 mark is dropped by this decoder too.
        QCOMPARE(decodeUtf8Text(QByteArray("\xEF\xBB\xBF"
                                           "x")),
                 u("x"));
        // A UTF-16 mark is not recognised; its two bytes are invalid UTF-8 and become two U+FFFD.
        QCOMPARE(decodeUtf8Text(QByteArray("\xFF\xFE"
                                           "x")),
                 u("\ufffd\ufffdx"));
    }

    void acceptedFiles()
    {
        // The extension is matched case-sensitively, and text/csv is enough without it;
        // tab-separated files are not accepted even with their own type.
        QVERIFY(isAcceptedRosterFile(u("roster.csv")));
        QVERIFY(isAcceptedRosterFile(u("roster"), u("text/csv")));
        QVERIFY(!isAcceptedRosterFile(u("roster.CSV")));
        QVERIFY(!isAcceptedRosterFile(u("roster.tsv"), u("text/tab-separated-values")));
    }

    void sheetsUrl_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("url"); // empty: no result
        const QString base = u("https://docs.google.com/spreadsheets/d/");
        QTest::newRow("share link with gid 0")
            << u("https://docs.google.com/spreadsheets/d/1AbC-_9/edit#gid=0")
            << base + u("1AbC-_9/export?format=csv&gid=0");
        QTest::newRow("no gid") << u("docs.google.com/spreadsheets/d/xyz/edit?usp=sharing")
                                << base + u("xyz/export?format=csv");
        // The gid is searched in the whole link, even before the address, and the first one wins.
        QTest::newRow("gid anywhere, first one wins")
            << u("see ?gid=12 https://docs.google.com/spreadsheets/d/K/edit&gid=7")
            << base + u("K/export?format=csv&gid=12");
        // A gid with no digits is ignored and the address is built without it.
        QTest::newRow("gid needs a digit")
            << u("docs.google.com/spreadsheets/d/K#gid=x") << base + u("K/export?format=csv");
        // The host has to be lower case as written; any other host, or an empty id, gives no
        // result.
        QTest::newRow("host letter case as written")
            << u("https://DOCS.google.com/spreadsheets/d/K") << QString();
        QTest::newRow("no id") << u("https://docs.google.com/spreadsheets/d//edit") << QString();
        QTest::newRow("other host") << u("https://example.com/spreadsheets/d/K") << QString();
        // The id ends at the first '.', so only "ab" is kept, and the gid is still found later in
        // the link.
        QTest::newRow("id stops at other characters")
            << u("docs.google.com/spreadsheets/d/ab.cd?x=1&gid=42")
            << base + u("ab/export?format=csv&gid=42");
    }
    void sheetsUrl()
    {
        QFETCH(QString, link);
        QFETCH(QString, url);
        const auto got = toSheetsCsvUrl(link);
        QCOMPARE(got.value_or(QString()), url);
    }

    void templateImportsBack()
    {
        const QByteArray bytes = csvTemplateText();
        // The template has no mark, no CR and no final newline.
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(!bytes.endsWith('\n'));
        QVERIFY(!bytes.contains('\r'));
        const QList<QByteArray> lines = bytes.split('\n');
        // A header line and four rows, each of nine cells.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QByteArray("id,parent,type,name,title,department,email,phone,notes"));
        for (const auto &line : lines)
            QCOMPARE(splitDelimitedLine(QString::fromUtf8(line), QLatin1Char(',')).size(), 9);

        const Import in = read(decodeRosterFile(bytes));
        // Every field but Path and Reading has a column in the template.
        for (ImportField field : kImportFields)
            QVERIFY2(in.mapping.has(field)
                         == (field != ImportField::Path && field != ImportField::Reading),
                     qPrintable(importFieldKey(field)));
        QCOMPARE(presetHierarchyMode(in.mapping), HierarchyMode::ParentName);
        // The template's own rows pass validation with no issues.
        QVERIFY(validateImportRows(in.table, in.mapping, HierarchyMode::ParentName, {}).empty());
        const MemberList got = rowsToMembers(in.table, in.mapping, HierarchyMode::ParentName,
                                             ImportMode::Replace, {});
        QCOMPARE(int(got.size()), 4);
        QVERIFY(got[0].isPerson() && !got[0].hasParent());
        QCOMPARE(got[0].title(), u("CEO"));
        QVERIFY(got[1].isDepartment() && got[2].isDepartment());
        QCOMPARE(got[1].name(), u("営業部"));
        QCOMPARE(got[2].name(), u("開発部"));
        QCOMPARE(got[1].parentId(), std::optional(got[0].id()));
        QCOMPARE(got[2].parentId(), std::optional(got[0].id()));
        QVERIFY(got[3].isPerson());
        // The template's tree: a top-level person, two departments under them, and a person under
        // the first department.
        QCOMPARE(got[3].parentId(), std::optional(got[1].id()));
        QCOMPARE(got[3].title(), u("部長"));
        QCOMPARE(got[3].department(), u("営業部"));
    }

    void spreadsheetExports_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mapping");
        QTest::addColumn<QStringList>("tree"); // "name<parent" per member
        QTest::newRow("utf-8 with mark and CRLF")
            << u("excel-utf8-bom-crlf.csv")
            << u("name=氏名;parent=上司;title=役職;department=部署;email=メールアドレス;notes=備考")
            << QStringList{u("山田 太郎<-"), u("営業部<山田 太郎"), u("鈴木, 一郎<営業部"),
                           u("佐藤 花子<鈴木, 一郎")};
        QTest::newRow("utf-16le tab-separated")
            << u("export-utf16le.txt")
            << u("name=Name;parent=Manager;title=Title;department=Department;email=Email")
            << QStringList{u("Yamada Taro<-"), u("Suzuki Ichiro<Yamada Taro"),
                           u("Sato Hanako<Suzuki Ichiro"), u("Emoji 😀 Person<Sato Hanako")};
    }
    void spreadsheetExports()
    {
        QFETCH(QString, file);
        QFETCH(QString, mapping);
        QFETCH(QStringList, tree);
        // The test data directory comes from the TAVELO_TEST_DATA macro.
        QFile f(QStringLiteral(TAVELO_TEST_DATA "/import/") + file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const Import in = read(decodeRosterFile(f.readAll()));
        QCOMPARE(describe(in.mapping), mapping);
        QCOMPARE(presetHierarchyMode(in.mapping), HierarchyMode::ParentName);
        QCOMPARE(describe(validateImportRows(in.table, in.mapping, HierarchyMode::ParentName, {})),
                 QString());
        const MemberList got = rowsToMembers(in.table, in.mapping, HierarchyMode::ParentName,
                                             ImportMode::Replace, {});
        QStringList shape;
        for (const auto &m : got)
            shape.append(m.name() + QLatin1Char('<') + parentName(got, m));
        QCOMPARE(shape, tree);
        // The CSV export checks doubled quotes and commas inside quotes; the tab-separated one
        // keeps a comma as ordinary text.
        if (file.endsWith(QLatin1String(".csv"))) {
            QCOMPARE(got[2].notes(), u("口癖は \"よろしく\""));
            QCOMPARE(got[1].notes(), u("部門, 東京"));
        } else {
            QCOMPARE(got[1].title(), u("VP, Sales"));
        }
    }

    void badInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("headers");
        QTest::addColumn<int>("rows");
        QTest::newRow("empty file") << QByteArray() << 0 << 0;
        QTest::newRow("only a mark") << QByteArray("\xFF\xFE") << 0 << 0;
        QByteArray junk;
        // Fixed byte junk; -1 below means the header and row counts are not checked.
        for (int i = 0; i < 4096; ++i)
            junk.append(char((i * 7919 + 13) % 256));
        QTest::newRow("binary junk") << junk << -1 << -1;
        // decodeRosterFile still yields text, and the NULs are read as ordinary characters.
        QTest::newRow("NUL bytes") << QByteArray("name\0,\0\n\0\0,x\n", 13) << 2 << 1;
        // Ten thousand commas inside quotes stay one cell.
        QTest::newRow("huge cells") << (QByteArray("name,notes\n") + QByteArray(10000, 'a') + ','
                                        + '"' + QByteArray(10000, ',') + '"')
                                    << 2 << 1;
        // A quote that never closes keeps the rest of the line in one cell and still gives one
        // row.
        QTest::newRow("unterminated quote over a long line")
            << (QByteArray("name\n\"") + QByteArray(20000, 'x')) << 1 << 1;
    }
    void badInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, headers);
        QFETCH(int, rows);
        const Import in = read(decodeRosterFile(bytes));
        if (headers >= 0)
            QCOMPARE(in.table.headers.size(), headers);
        if (rows >= 0)
            QCOMPARE(in.table.rowCount(), rows);
        // In every hierarchy mode, building records must not fail and must give one record per
        // row, whatever issues validation finds.
        for (HierarchyMode h :
             {HierarchyMode::ParentName, HierarchyMode::Path, HierarchyMode::Flat}) {
            const auto issues = validateImportRows(in.table, in.mapping, h, {});
            const MemberList got = rowsToMembers(in.table, in.mapping, h, ImportMode::Replace, {});
            QCOMPARE(int(got.size()), in.table.rowCount());
            Q_UNUSED(issues);
        }
    }
};

QTEST_GUILESS_MAIN(TestRosterImport)
#include "tst_rosterimport.moc"
