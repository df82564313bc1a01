/*
 * Implements `tavelo check`. It reads one document and prints its name, its counts, and each
 * problem `findProblems` returns, one per line indented by two spaces. The status is 0 once the
 * file opens, even when problems are listed. It is 1 when the file cannot be read or parsed, and 2
 * for bad usage.
 */
#include "cli.h"
#include "core/document/orgcheck.h"
#include "core/document/orgformat.h"

namespace tavelo::cli {

int runCheck(const QStringList &args, Io &io)
{
    const CommandLine spec{
        "check",
        QStringLiteral("Usage: tavelo check FILE.org\n"),
        QStringLiteral(
            "\nReads and validates a document. Prints the organisation name, the counts of\n"
            "members, persons, departments, pool entries and versions, then every problem\n"
            "found (parent cycles, duplicate ids, references that name nothing).\n"
            "Files that are not regular files or are larger than 1 GB (1,024 MB) are refused.\n"
            "Exit status: 0 when the file opens, 1 when it is refused, 2 for bad usage.\n"),
        {}};
    QCommandLineParser parser;
    // The spec's defaults demand exactly one positional argument, so `first()` below always has
    // one to return.
    if (const auto done = parseCommandLine(parser, spec, args, io))
        return *done;
    const QString input = parser.positionalArguments().first();
    const auto parsed = readOrgFile(input, io);
    if (!parsed)
        return kExitFailure;
    const OrgData &data = parsed->data;
    int persons = 0;
    int departments = 0;
    // Each bool adds 0 or 1. The two tallies are kept separately and are not derived from each
    // other.
    for (const auto &m : data.members) {
        persons += m.isPerson();
        departments += m.isDepartment();
    }
    io.out << "organization: " << data.organizationName << "\n"
           << "members: " << data.members.size() << "\n"
           << "persons: " << persons << "\n"
           << "departments: " << departments << "\n"
           << "pool: " << data.poolMembers.size() << "\n"
           << "versions: " << parsed->versions.size() << "\n";
    const auto problems = findProblems(data);
    io.out << "problems: " << problems.size() << "\n";
    for (const auto &p : problems)
        io.out << "  " << describeProblem(p) << "\n";
    return kExitOk;
}

} // namespace tavelo::cli
