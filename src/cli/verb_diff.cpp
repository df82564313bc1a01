/*
 * Implements `tavelo diff`, which prints member changes as a Markdown changes section. With two
 * files, it compares their member lists directly. With one file, it picks a "from" version and,
 * when asked, a "to" version from the file's versions. With no option it falls back to the
 * published version, and without a "to" version it uses the document as saved. The two resulting
 * member lists go through `compareMemberLists` and `buildMarkdownChangesSection`, and the section
 * is written to standard output via `writeOutput`.
 */
#include "cli.h"
#include "core/document/orgformat.h"
#include "core/document/versions.h"
#include "core/io/markdownexport.h"

namespace tavelo::cli {

namespace {

const char kUsage[] = "Usage: tavelo diff FILE.org [--from VERSION] [--to VERSION]\n"
                      "       tavelo diff OLD.org NEW.org\n";

// A document's text, where an empty file (or /dev/null, as git passes for an added or deleted
// file) stands for a document without members.
std::optional<OrgFile> readDocument(const QString &path, Io &io)
{
    // `readInput` is used rather than `readOrgFile`, because the whole text is needed to test for
    // emptiness before parsing.
    const auto text = readInput(path, io);
    if (!text)
        return std::nullopt;
    // A file of only whitespace also counts as empty and becomes a default `OrgFile`.
    if (text->trimmed().isEmpty())
        return OrgFile{};
    return parseInput(path, *text, io);
}

// By id first, then by name.
const OrgVersion *findByIdOrName(const VersionList &versions, const QString &key)
{
    // An id match wins over a name match: a key that is one version's id and another's name finds
    // the first. Among names, the earliest version with that name is returned.
    if (const OrgVersion *v = findVersion(versions, key))
        return v;
    for (const auto &v : versions)
        if (v.name() == key)
            return &v;
    return nullptr;
}

int printSection(const MemberList &before, const MemberList &after, const QString &name, Io &io)
{
    const QString section
        = buildMarkdownChangesSection(compareMemberLists(before, after), name, after);
    // An empty path sends the section to standard output. The status is 0 even when the section
    // lists no changes.
    return writeOutput(QString(), section.toUtf8(), io) ? kExitOk : kExitFailure;
}

} // namespace

int runDiff(const QStringList &args, Io &io)
{
    const QCommandLineOption fromOption(QStringLiteral("from"),
                                        QStringLiteral("The version to compare from."),
                                        QStringLiteral("VERSION"));
    const QCommandLineOption toOption(QStringLiteral("to"),
                                      QStringLiteral("The version to compare to."),
                                      QStringLiteral("VERSION"));
    // Takes one or two positional arguments: one document with versions, or an old and a new file.
    const CommandLine spec{
        "diff",
        QString::fromLatin1(kUsage),
        QStringLiteral(
            "\nPrints the member changes as the Markdown changes section (added, removed,\n"
            "changed and moved members).\n\n"
            "With one file, compares two of its versions, named by id or by name:\n"
            "  no option        the published version against the document as saved\n"
            "  --to V           the pair the version panel compares for V: the published\n"
            "                   version against V, or for the published version itself the\n"
            "                   first other version against it\n"
            "  --from V         V against the document as saved\n"
            "  --from A --to B  A against B\n"
            "With two files, compares their members (an empty file counts as no members).\n"
            "Exit status: 0 when the changes were printed (also when there are none), 1 when\n"
            "a file or version cannot be used, 2 for bad usage.\n"),
        {fromOption, toOption},
        1,
        2};
    QCommandLineParser parser;
    if (const auto done = parseCommandLine(parser, spec, args, io))
        return *done;
    const QStringList files = parser.positionalArguments();
    std::optional<QString> from;
    std::optional<QString> to;
    if (parser.isSet(fromOption))
        from = parser.value(fromOption);
    if (parser.isSet(toOption))
        to = parser.value(toOption);
    // Version options only make sense with one file. With two files, either option is a usage
    // error that prints only the usage.
    if (files.size() == 2 && (from || to)) {
        io.err << kUsage;
        return kExitUsage;
    }

    if (files.size() == 2) {
        const auto before = readDocument(files[0], io);
        // The second file is read only when the first succeeded, so just the first failure is
        // reported.
        const auto after = before ? readDocument(files[1], io) : std::nullopt;
        if (!before || !after)
            return kExitFailure;
        return printSection(before->data.members, after->data.members, QString(), io);
    }

    const auto file = readDocument(files[0], io);
    if (!file)
        return kExitFailure;
    const VersionList &versions = file->versions;
    // `lookup` prints its own message for an unknown version, so each caller only returns 1.
    auto lookup = [&](const QString &key) -> const OrgVersion * {
        const OrgVersion *v = findByIdOrName(versions, key);
        if (!v)
            io.err << "tavelo diff: " << files[0] << " has no version '" << key << "'\n";
        return v;
    };
    // Left default-constructed here. Each branch below either assigns it or returns before it is
    // used.
    OrgVersion fromVersion;
    std::optional<OrgVersion> toVersion; // nothing: the document as saved
    if (from) {
        const OrgVersion *v = lookup(*from);
        if (!v)
            return kExitFailure;
        fromVersion = *v;
        if (to) {
            const OrgVersion *w = lookup(*to);
            if (!w)
                return kExitFailure;
            toVersion = *w;
        }
    } else if (to) {
        const OrgVersion *v = lookup(*to);
        if (!v)
            return kExitFailure;
        // For example, `--to V` with V not published compares the published version against V.
        // When V is the published version, the first other version is compared against it. Nothing
        // comes back when there is no published version or V is the only version.
        const auto pair = comparisonPair(versions, v->id());
        if (!pair) {
            io.err << "tavelo diff: nothing to compare '" << *to
                   << "' with (no published version, or it is the only version)\n";
            return kExitFailure;
        }
        fromVersion = pair->from;
        toVersion = pair->to;
    } else {
        const OrgVersion *published = publishedVersion(versions);
        if (!published) {
            io.err << "tavelo diff: " << files[0]
                   << " has no published version; name one with --from\n";
            return kExitFailure;
        }
        fromVersion = *published;
    }
    // With no "to" version the document's current members are the "after" side. For example, `diff
    // a.org --from v1` compares v1 against the file as saved.
    const MemberList after = toVersion ? versionMembers(*toVersion) : file->data.members;
    return printSection(versionMembers(fromVersion), after, fromVersion.name(), io);
}

} // namespace tavelo::cli
