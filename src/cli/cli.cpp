/*
 * Sends a command line to the verb it names, and gives the verbs the shared steps for parsing,
 * reading and writing. `run` handles `--help`, `-h` and `--version` itself. Any other first word
 * is looked up in the static verb table, and the verb's function gets the remaining words. A verb
 * usually calls `parseCommandLine` first and stops on any status it returns. It then reads through
 * `readOrgFile`, or through `readInput` and `parseInput`, and writes through `writeOutput` or
 * `writeOrgOutput`. Every helper prints its own failure on `io.err`, so the verb only has to
 * return an exit status.
 */
#include "cli.h"

#include "core/appversion.h"
#include "host/files/filecommands.h"
#include "output.h"

namespace tavelo::cli {

const QList<Verb> &verbs()
{
    // A function-local static, built on the first call and kept until exit, so the pointers
    // `findVerb` returns stay valid. The order of this list is the order `printUsage` shows.
    static const QList<Verb> list = {
        {"check", "Validate a .org file and list what is wrong in it", &runCheck},
        {"format", "Rewrite a .org file in its canonical form", &runFormat},
        {"export", "Write the Markdown outline of a .org file", &runExport},
        {"diff", "Print the member changes between versions or files as Markdown", &runDiff},
        {"import", "Make a document from a roster (CSV or tab-separated)", &runImport},
        {"new", "Make a document from a template or the sample data", &runNew},
        {"merge", "Merge two changed copies of a document with their common one (git)", &runMerge},
        {"readings", "Guess the missing readings (kana) of member names", &runReadings},
    };
    return list;
}

const Verb *findVerb(const QString &name)
{
    // A linear search with an exact, case-sensitive match. If two entries shared a name, the
    // earlier one would win.
    for (const auto &verb : verbs())
        if (name == QLatin1String(verb.name))
            return &verb;
    return nullptr;
}

void printUsage(QTextStream &out)
{
    out << "Usage: tavelo [FILE.org]\n"
           "       tavelo VERB [ARGS...]\n"
           "       tavelo --version\n\n"
           "Without a verb the window opens (with FILE.org when given).\n\nVerbs:\n";
    // `leftJustified(10)` pads each name to ten characters and does not cut longer ones. For
    // example, "readings" (8 characters) gets two spaces of padding plus the separating space, so
    // the summaries line up.
    for (const auto &verb : verbs())
        out << "  " << QString::fromLatin1(verb.name).leftJustified(10) << " "
            << QString::fromLatin1(verb.summary) << "\n";
    out << "\nRun 'tavelo VERB --help' for the options of a verb.\n";
}

int run(const QStringList &args, Io &io)
{
    // With no words at all, usage goes to standard error and the status is `kExitUsage`. An
    // explicit `--help` or `-h` puts usage on standard output and returns `kExitOk`.
    if (args.isEmpty() || args.first() == QLatin1String("--help")
        || args.first() == QLatin1String("-h")) {
        printUsage(args.isEmpty() ? io.err : io.out);
        return args.isEmpty() ? kExitUsage : kExitOk;
    }
    if (args.first() == QLatin1String("--version")) {
        io.out << "tavelo " << appVersion() << "\n";
        return kExitOk;
    }
    const Verb *verb = findVerb(args.first());
    if (!verb) {
        io.err << "tavelo: unknown verb '" << args.first() << "'\n";
        printUsage(io.err);
        return kExitUsage;
    }
    // `mid(1)` drops the verb, so each verb sees only its own words. For example, `check a.org`
    // hands `["a.org"]` to `runCheck`.
    return verb->run(args.mid(1), io);
}

std::optional<int> parseCommandLine(QCommandLineParser &parser, const CommandLine &spec,
                                    const QStringList &args, Io &io)
{
    const QString verb = QString::fromLatin1(spec.verb);
    // "-o" is an option of its own, never the letters o; a lone "-" is an argument.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Added here so every verb answers `-h` and `--help` without listing the option in its spec.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOption(help);
    parser.addOptions(spec.options);
    // QCommandLineParser skips the first element as the program name, so "tavelo VERB" is put in
    // front. Without it, the verb's first argument would be swallowed.
    if (!parser.parse(QStringList{QStringLiteral("tavelo ") + verb} + args)) {
        io.err << "tavelo " << verb << ": " << parser.errorText() << "\n" << spec.usage;
        return kExitUsage;
    }
    // Help is checked only after a successful parse. A bad option given together with `--help`
    // therefore reports the error, not the help.
    if (parser.isSet(help)) {
        io.out << spec.usage << spec.description;
        return kExitOk;
    }
    const qsizetype count = parser.positionalArguments().size();
    // `CommandLine` defaults to exactly one argument. For example, `check a.org b.org` gives a
    // count of 2, which is more than 1, so only the usage is printed on standard error and the
    // status is 2.
    if (count < spec.minArguments || count > spec.maxArguments) {
        io.err << spec.usage;
        return kExitUsage;
    }
    // Nothing means the verb goes on, with `parser` holding the parsed options and arguments.
    return std::nullopt;
}

std::optional<QByteArray> readInput(const QString &path, Io &io)
{
    auto bytes = FileCommands::readInputFile(path);
    if (!bytes) {
        io.err << "tavelo: cannot read " << path << ": " << bytes.error() << "\n";
        return std::nullopt;
    }
    return std::move(bytes).value();
}

std::optional<OrgFile> parseInput(const QString &path, const QByteArray &text, Io &io)
{
    auto parsed = parseOrgFile(text);
    if (!parsed) {
        // A parse error is prefixed with the path only. This keeps a malformed document apart from
        // the "cannot read" message for an unreadable file.
        io.err << path << ": " << parsed.error() << "\n";
        return std::nullopt;
    }
    return std::move(parsed).value();
}

std::optional<OrgFile> readOrgFile(const QString &path, Io &io)
{
    // Parsed as it is read: a large document needs no copy of the whole file in memory.
    std::optional<QString> readError;
    // `readError` is filled while the parser pulls text from the source. It is tested before the
    // parse result, so a read failure is reported as such and any parse result is ignored.
    auto parsed = parseOrgFile(FileCommands::inputFileSource(path, readError));
    if (readError) {
        io.err << "tavelo: cannot read " << path << ": " << *readError << "\n";
        return std::nullopt;
    }
    if (!parsed) {
        io.err << path << ": " << parsed.error() << "\n";
        return std::nullopt;
    }
    return std::move(parsed).value();
}

bool writeOutput(const QString &path, QByteArrayView bytes, Io &io)
{
    OutputFile output(io);
    // The chain short-circuits: it writes only after a successful open and commits only after a
    // successful write. The failing step has already printed its reason, and a file that is never
    // committed leaves the old file in place.
    return output.open(path) && output.write(bytes) && output.commit();
}

bool writeOrgOutput(const QString &path, const OrgData &data, const VersionList &versions, Io &io)
{
    OutputFile output(io);
    return output.open(path)
           && writeOrgFile(data, versions,
                           [&](std::string_view piece) {
                               // Each piece's write result is handed back to `writeOrgFile`, so it
                               // learns of a failed write.
                               return output.write(
                                   QByteArrayView(piece.data(), qsizetype(piece.size())));
                           })
           && output.commit();
}

} // namespace tavelo::cli
