#include "cli.h"
#include "core/document/orgformat.h"
#include "core/io/markdownexport.h"

namespace tavelo::cli {

namespace {

const char kUsage[] = "Usage: tavelo export FILE.org [--format md] [-o OUT.md]\n";

} // namespace

int runExport(const QStringList &args, Io &io)
{
    if (isHelp(args)) {
        io.out << kUsage
               << "\nWrites the Markdown outline of a document: a summary table, the changes since\n"
                  "the published version when the file has one, and the member tree. Without -o\n"
                  "the file is named after the organisation (org-chart.md when it has no name;\n"
                  "characters that cannot be in a file name become _) and written to the\n"
                  "current folder; -o - writes to standard output.\n"
                  "Exit status: 0 on success, 1 when the file is refused or cannot be written,\n"
                  "2 for bad usage.\n";
        return kExitOk;
    }
    QString input;
    QString output;
    QString format = QStringLiteral("md");
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("-o") || arg == QLatin1String("--output")
            || arg == QLatin1String("--format")) {
            if (i + 1 >= args.size()) {
                io.err << "tavelo export: " << arg << " needs a value\n" << kUsage;
                return kExitUsage;
            }
            (arg == QLatin1String("--format") ? format : output) = args[++i];
        } else if ((arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-"))
                   || !input.isEmpty()) {
            io.err << kUsage;
            return kExitUsage;
        } else {
            input = arg;
        }
    }
    if (input.isEmpty()) {
        io.err << kUsage;
        return kExitUsage;
    }
    if (format != QLatin1String("md") && format != QLatin1String("markdown")) {
        io.err << "tavelo export: unsupported format '" << format
               << "' (the command line writes md)\n";
        return kExitUsage;
    }
    const auto parsed = readOrgFile(input, io);
    if (!parsed)
        return kExitFailure;
    const OrgData &data = parsed->data;
    const QString markdown =
        buildMarkdownExport(data.organizationName, data.members, data.levelNames,
                            changesSincePublished(parsed->versions, data.members));
    // The organisation name only ever names a file in the current folder.
    const bool toStdout = output == QLatin1String("-");
    if (output.isEmpty())
        output = markdownFileName(data.organizationName);
    if (!writeOutput(toStdout ? QString() : output, markdown.toUtf8(), io))
        return kExitFailure;
    if (!toStdout)
        io.out << "tavelo export: wrote " << output << "\n";
    return kExitOk;
}

} // namespace tavelo::cli
