#include "cli.h"
#include "core/document/orgcheck.h"
#include "core/document/orgformat.h"

namespace tavelo::cli {

int runCheck(const QStringList &args, Io &io)
{
    if (isHelp(args)) {
        io.out << "Usage: tavelo check FILE.org\n\n"
                  "Reads and validates a document. Prints the organisation name, the counts of\n"
                  "members, persons, departments, pool entries and versions, then every problem\n"
                  "found (parent cycles, duplicate ids, references that name nothing).\n"
                  "Exit status: 0 when the file opens, 1 when it is refused, 2 for bad usage.\n";
        return kExitOk;
    }
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-'))) {
        io.err << "Usage: tavelo check FILE.org\n";
        return kExitUsage;
    }
    const auto parsed = readOrgFile(args.first(), io);
    if (!parsed)
        return kExitFailure;
    const OrgData &data = parsed->data;
    int persons = 0;
    int departments = 0;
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
