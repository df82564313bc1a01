/*
 * Implements the format verb. It parses the command line, then reads and parses FILE.org, then
 * hands the document's data and versions unchanged to the shared writer, which produces the
 * canonical wrapped form.
 */
#include "cli.h"
#include "core/document/orgformat.h"

namespace tavelo::cli {

int runFormat(const QStringList &args, Io &io)
{
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("Write to OUT.org."),
                                          QStringLiteral("OUT.org"));
    const CommandLine spec{
        "format",
        QStringLiteral("Usage: tavelo format FILE.org [-o OUT.org]\n"),
        QStringLiteral(
            "\nWrites the document in its canonical wrapped form, to standard output unless\n"
            "-o names a file. Exit status: 0 on success, 1 when the file is refused or\n"
            "cannot be written, 2 for bad usage.\n"),
        {outputOption}};
    QCommandLineParser parser;
    // parseCommandLine returns an exit code when the run should stop there, as for bad usage, and
    // this verb returns that code unchanged. It returns nothing when the verb should go on.
    if (const auto done = parseCommandLine(parser, spec, args, io))
        return *done;
    const auto parsed = readOrgFile(parser.positionalArguments().first(), io);
    if (!parsed)
        return kExitFailure;
    // An absent -o gives an empty path, which is passed straight to writeOrgOutput; per the help
    // text the document then goes to standard output.
    return writeOrgOutput(parser.value(outputOption), parsed->data, parsed->versions, io)
               ? kExitOk
               : kExitFailure;
}

} // namespace tavelo::cli
