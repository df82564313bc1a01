/*
 * Implements the import verb, which turns a roster table into a document. Options are checked
 * first. Then the input bytes are decoded into a table and, with --into, an existing document is
 * loaded into a fresh store. Next the column mapping is detected, the hierarchy mode is chosen and
 * every row is validated against the store's members. The mapping and issues are printed before
 * the empty and error checks, so a refused roster still shows what was found. Only a non-empty
 * roster without errors is committed to the store and written.
 */
#include "cli.h"
#include "core/document/orgformat.h"
#include "core/document/orgstore.h"
#include "core/io/rosterimport.h"
#include "core/io/rostersource.h"

#include <QFileInfo>

namespace tavelo::cli {

namespace {

// Shared by the help text and every usage error below, so a rejected option value is followed by
// the accepted keys.
constexpr char kUsage[]
    = "Usage: tavelo import ROSTER.csv [--hierarchy parent_name|path|flat]\n"
      "                     [--mode replace|append|pool] [--into EXISTING.org] [--name ORG]\n"
      "                     -o OUT.org\n";

// Prints one line per import field, with its matched header in quotes or "(not used)". Keys are
// padded to 11 characters so the headers line up; leftJustified does not cut longer keys, since
// truncation is off by default.
void printMapping(const ColumnMapping &mapping, HierarchyMode hierarchy, Io &io)
{
    io.out << "Column mapping:\n";
    for (ImportField field : kImportFields) {
        const auto header = mapping.header(field);
        io.out << "  " << importFieldKey(field).leftJustified(11) << " "
               << (header ? QLatin1Char('"') + *header + QLatin1Char('"')
                          : QStringLiteral("(not used)"))
               << "\n";
    }
    io.out << "Hierarchy: " << hierarchyModeKey(hierarchy) << "\n";
}

// Errors first, then warnings, each with its row as the import dialog numbers it.
void printIssues(const std::vector<ImportIssue> &issues, Io &io)
{
    // Two passes over the list instead of a sort, so issues of one severity keep the order
    // validation gave them.
    for (auto severity : {ImportIssue::Error, ImportIssue::Warning})
        for (const auto &issue : issues) {
            if (issue.severity != severity)
                continue;
            io.out << issue.severityKey() << ": ";
            // Issues without a positive row number are printed without the row prefix.
            if (issue.row > 0)
                io.out << QStringLiteral("行%1: ").arg(issue.row);
            io.out << issue.message << "\n";
        }
}

} // namespace

int runImport(const QStringList &args, Io &io)
{
    const QCommandLineOption hierarchyOption(QStringLiteral("hierarchy"),
                                             QStringLiteral("parent_name, path or flat."),
                                             QStringLiteral("MODE"));
    const QCommandLineOption modeOption(
        QStringLiteral("mode"), QStringLiteral("replace, append or pool."), QStringLiteral("MODE"));
    const QCommandLineOption intoOption(QStringLiteral("into"),
                                        QStringLiteral("Start from this document."),
                                        QStringLiteral("EXISTING.org"));
    const QCommandLineOption nameOption(
        QStringLiteral("name"), QStringLiteral("The organisation name."), QStringLiteral("ORG"));
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("Write to OUT.org."),
                                          QStringLiteral("OUT.org"));
    const CommandLine spec{
        "import",
        QString::fromLatin1(kUsage),
        QStringLiteral(
            "\nReads a roster (CSV or tab-separated; UTF-8, UTF-16, Shift_JIS or EUC-JP,\n"
            "detected), guesses which column holds which member field, and writes a document.\n"
            "Without --hierarchy the mode follows the columns found (path, else parent\n"
            "name, else flat). --into starts from an existing document, otherwise from an\n"
            "empty one. --name sets the organisation name when replacing.\n"
            "Prints the mapping and every issue; nothing is written when there is an\n"
            "error. Inputs must be regular files of at most 1 GB (1,024 MB).\n"
            "Exit status: 0 written, 1 errors or unreadable input, 2 bad usage.\n"),
        {hierarchyOption, modeOption, intoOption, nameOption, outputOption}};
    QCommandLineParser parser;
    if (const auto done = parseCommandLine(parser, spec, args, io))
        return *done;
    const QString input = parser.positionalArguments().first();
    const QString output = parser.value(outputOption);
    const QString into = parser.value(intoOption);
    const QString name = parser.value(nameOption);
    // Stays empty unless --hierarchy is given, so the mode can later be preset from the detected
    // columns.
    std::optional<HierarchyMode> hierarchy;
    // Replace is the default when --mode is absent.
    ImportMode mode = ImportMode::Replace;
    if (parser.isSet(hierarchyOption)) {
        const QString value = parser.value(hierarchyOption);
        hierarchy = hierarchyModeFromKey(value);
        if (!hierarchy) {
            io.err << "tavelo import: unknown hierarchy '" << value << "'\n" << kUsage;
            return kExitUsage;
        }
    }
    if (parser.isSet(modeOption)) {
        const QString value = parser.value(modeOption);
        const auto m = importModeFromKey(value);
        if (!m) {
            io.err << "tavelo import: unknown mode '" << value << "'\n" << kUsage;
            return kExitUsage;
        }
        mode = *m;
    }
    // This verb has no default output; a missing or empty -o is a usage error, checked before any
    // file is read.
    if (output.isEmpty()) {
        io.err << kUsage;
        return kExitUsage;
    }

    ImportRequest request;
    {
        // Only the table is kept: the file's bytes go once it is made.
        const auto bytes = readInput(input, io);
        if (!bytes)
            return kExitFailure;
        // A refusal other than None stops the import. Binary is reported as not text, and any
        // other refusal as an unknown encoding.
        RosterFileReading reading = readRosterFile(*bytes);
        if (reading.refusal != TextRefusal::None) {
            io.err << "tavelo import: " << input << ": "
                   << (reading.refusal == TextRefusal::Binary
                           ? "not a text file\n"
                           : "unknown character encoding (UTF-8, Shift_JIS, EUC-JP or UTF-16 "
                             "are read)\n");
            return kExitFailure;
        }
        request.table = std::move(reading.table);
    }
    // Checked after the block, so the input bytes are already released when a header that is too
    // wide is refused.
    if (request.table.tooManyColumns) {
        io.err << "tavelo import: " << input << ": the header line has more than "
               << kMaxImportColumns << " columns\n";
        return kExitFailure;
    }
    OrgStore store;
    // The store starts as a new empty document. With --into, the existing file is then loaded into
    // it, and a load error is printed with that path.
    store.newFile();
    if (!into.isEmpty()) {
        const auto existing = readInput(into, io);
        if (!existing)
            return kExitFailure;
        if (const auto error = store.loadFromFile(into, *existing)) {
            io.err << into << ": " << error->message() << "\n";
            return kExitFailure;
        }
    }

    request.mapping = detectColumnMapping(request.table.headers);
    // Without --hierarchy, the mode is preset from the detected mapping.
    request.hierarchy = hierarchy.value_or(presetHierarchyMode(request.mapping));
    request.mode = mode;
    request.organizationName = name;

    io.out << QFileInfo(input).fileName() << " (" << request.table.rowCount() << " rows)\n";
    printMapping(request.mapping, request.hierarchy, io);
    // Validation sees the store's current members: those of the --into document, or those of the
    // new empty document otherwise.
    const auto issues
        = validateImportRows(request.table, request.mapping, request.hierarchy, store.members());
    printIssues(issues, io);
    // The empty check follows the printing, so an empty roster still shows its mapping and any
    // issues before being refused.
    if (request.table.isEmpty()) {
        io.err << "tavelo import: the roster has no rows; nothing written\n";
        return kExitFailure;
    }
    if (hasImportErrors(issues)) {
        io.err << "tavelo import: the roster has errors; nothing written\n";
        return kExitFailure;
    }
    // The table is given back as the records are made, so the two are never held whole at once.
    const int rows = request.table.rowCount();
    // When commitImport fails, the run ends here and the output file is never written.
    if (!commitImport(store, std::move(request))) {
        io.err << "tavelo import: nothing imported\n";
        return kExitFailure;
    }
    if (!writeOrgOutput(output, store.data(), store.versions(), io))
        return kExitFailure;
    io.out << "Imported " << rows << " rows (" << importModeKey(mode) << ") into " << output
           << "\n";
    return kExitOk;
}

} // namespace tavelo::cli
