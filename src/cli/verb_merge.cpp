/*
 * Implements the merge verb, a three-way merge of documents that can run as a git merge driver.
 * readSide reads each side and checks that it parses and that its member ids are unique. Any
 * failure refuses the whole merge before anything is written. mergeOrgFiles then combines the
 * three. When it reports conflicts, recordMergeConflicts is given a version name carrying the
 * current date and a timestamp before the result is written. Conflicts are listed on standard
 * error and make the exit status 1 even though the merged output has been written.
 */
#include "cli.h"
#include "core/document/ids.h"
#include "core/document/mergerecord.h"
#include "core/document/orgformat.h"
#include "core/document/orgmerge.h"
#include "core/i18n/catalog.h"

#include <QDateTime>

#include <unordered_set>

namespace tavelo::cli {

namespace {

const char kUsage[] = "Usage: tavelo merge BASE.org OURS.org THEIRS.org [-o OUT.org]\n";

// Git goes on with its own conflict (the path stays unmerged, our file as it was) whenever the
// driver fails; this says why and that nothing was written.
void refuse(Io &io, const QString &why)
{
    io.err << "tavelo merge: " << why << "\n"
           << "tavelo merge: nothing was merged and nothing written; under git the file stays "
              "in conflict, to be resolved by hand\n";
}

// Members are matched by id, which only works when ids are unique in each document.
std::optional<QString> repeatedId(const OrgData &data)
{
    // One set covers both members and pool members, so an id shared between the two lists also
    // counts as repeated. The first member found reusing an id is returned: ids a and b in members
    // and a in the pool give "a".
    std::unordered_set<std::string_view> seen;
    seen.reserve(data.members.size() + data.poolMembers.size());
    for (const auto *list : {&data.members, &data.poolMembers})
        for (const auto &m : *list)
            if (!seen.insert(m.idView()).second)
                return m.id();
    return std::nullopt;
}

// A document the merge can work with, or nothing after saying why not. An empty base (git's
// stand-in when both sides added the file) is a document without members.
std::optional<OrgFile> readSide(const QString &path, bool emptyAllowed, Io &io)
{
    const auto text = readInput(path, io);
    if (!text) {
        refuse(io, QStringLiteral("cannot use %1").arg(path));
        return std::nullopt;
    }
    // Only the base may be empty. When allowed, a file of nothing but whitespace becomes an
    // OrgFile without members instead of being parsed. An empty ours or theirs still goes to
    // parseOrgFile.
    if (emptyAllowed && text->trimmed().isEmpty())
        return OrgFile{};
    auto parsed = parseOrgFile(*text);
    if (!parsed) {
        refuse(io, QStringLiteral("%1 is not a document tavelo can open (%2); `tavelo check "
                                  "%1` says more")
                       .arg(path, parsed.error()));
        return std::nullopt;
    }
    // Checked here rather than left to the merge, because matching by id would pair the wrong
    // members when one id names several.
    if (const auto id = repeatedId(parsed.value().data)) {
        refuse(io, QStringLiteral("%1 uses the member id \"%2\" more than once, so its members "
                                  "cannot be matched; `tavelo check %1` lists the problems")
                       .arg(path, *id));
        return std::nullopt;
    }
    // Moves the parsed document out of the result instead of copying it.
    return std::move(parsed).value();
}

} // namespace

int runMerge(const QStringList &args, Io &io)
{
    const QCommandLineOption outOption(
        QStringList{QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("Write the merged document to FILE (default: standard output)."),
        QStringLiteral("FILE"));
    const CommandLine spec{
        "merge",
        QString::fromLatin1(kUsage),
        QStringLiteral(
            "\nMerges two documents that were changed from a common one, member by member:\n"
            "changes to different members, or to different fields of one member, combine;\n"
            "members added on one side are kept; deletes, moves and reorders combine where\n"
            "they do not collide. The organisation's own fields and the versions merge the\n"
            "same way.\n\n"
            "A conflict (one field changed differently on both sides, a member deleted on one\n"
            "side and changed on the other, moves that would make a loop) is settled for\n"
            "OURS in the tree, and THEIRS's side of every conflict is kept as a new draft\n"
            "version named after the merge. The conflicts are listed on standard error and\n"
            "the window offers to review them in the diff view when the file is opened.\n\n"
            "As a git merge driver (see the README):\n"
            "  git config merge.tavelo.driver 'tavelo merge %O %A %B -o %A'\n\n"
            "Files that tavelo cannot open, or with repeated member ids, are not merged:\n"
            "nothing is written and git keeps the file in conflict.\n"
            "Exit status: 0 when merged cleanly, 1 when there were conflicts (the merge is\n"
            "written) or a file could not be used (nothing is written), 2 for bad usage.\n"),
        {outOption},
        3,
        3};
    QCommandLineParser parser;
    if (const auto done = parseCommandLine(parser, spec, args, io))
        return *done;
    const QStringList files = parser.positionalArguments();
    // Sides are read in the order base, ours, theirs, and the first failure ends the run, so at
    // most one refusal is printed.
    const auto base = readSide(files[0], true, io);
    if (!base)
        return kExitFailure;
    const auto ours = readSide(files[1], false, io);
    if (!ours)
        return kExitFailure;
    const auto theirs = readSide(files[2], false, io);
    if (!theirs)
        return kExitFailure;

    MergeResult result = mergeOrgFiles(*base, *ours, *theirs);
    // Only with conflicts are the version name and timestamp made. The name takes the local date
    // to the minute, filled into the catalog text for the theirs version.
    if (!result.conflicts.empty()) {
        const QString now = nowTimestamp();
        const QString date
            = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        recordMergeConflicts(result, text("merge.theirsVersion", {{QStringLiteral("date"), date}}),
                             now);
    }
    const QString out = parser.value(outOption);
    // The merged document is written before conflicts are reported, so under git the output file
    // holds the merge even when the exit status is 1.
    if (!writeOrgOutput(out, result.merged.data, result.merged.versions, io))
        return kExitFailure;
    if (result.conflicts.empty())
        return kExitOk;
    io.err << "tavelo merge: " << result.conflicts.size()
           << (result.conflicts.size() == 1 ? " conflict" : " conflicts")
           << "; ours kept in the tree, theirs kept as the draft version \""
           << result.merged.versions.back().name() << "\":\n";
    for (const auto &c : result.conflicts)
        io.err << "  " << describeConflict(c) << "\n";
    // Exit 1 after a written merge signals conflicts; a git driver's non-zero status leaves the
    // path marked as conflicted.
    return kExitFailure;
}

} // namespace tavelo::cli
