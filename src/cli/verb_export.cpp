#include "cli.h"
#include "output.h"
#include "core/document/orgformat.h"
#include "core/io/markdownexport.h"

#include <QFileInfo>

namespace tavelo::cli {

int runExport(const QStringList &args, Io &io)
{
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("Write to OUT.md (- for standard output)."),
                                          QStringLiteral("OUT.md"));
    const QCommandLineOption formatOption(QStringLiteral("format"),
                                          QStringLiteral("The format: md."),
                                          QStringLiteral("FORMAT"), QStringLiteral("md"));
    const CommandLine spec{
        "export",
        QStringLiteral("Usage: tavelo export FILE.org [--format md] [-o OUT.md]\n"),
        QStringLiteral(
            "\nWrites the Markdown outline of a document: a summary table, the changes since\n"
            "the published version when the file has one, and the member tree. Without -o\n"
            "the file is named after the organisation (org-chart.md when it has no name;\n"
            "characters that cannot be in a file name become _) and written to the\n"
            "current folder, never over an existing file; -o - writes to standard output.\n"
            "Charts deeper than 1000 levels are refused.\n"
            "Exit status: 0 on success, 1 when the file is refused or cannot be written,\n"
            "2 for bad usage.\n"),
        {outputOption, formatOption}};
    QCommandLineParser parser;
    if (const auto done = parseCommandLine(parser, spec, args, io))
        return *done;
    const QString format = parser.value(formatOption);
    if (format != QLatin1String("md") && format != QLatin1String("markdown")) {
        io.err << "tavelo export: unsupported format '" << format
               << "' (the command line writes md)\n";
        return kExitUsage;
    }
    const auto parsed = readOrgFile(parser.positionalArguments().first(), io);
    if (!parsed)
        return kExitFailure;
    const OrgData &data = parsed->data;

    QString output = parser.value(outputOption);
    const bool toStdout = output == QLatin1String("-");
    // A name made up from the organisation never replaces anything: only -o may name a file
    // to overwrite. It only ever names a file in the current folder.
    const bool suggested = output.isEmpty();
    if (suggested)
        output = markdownFileName(data.organizationName);
    if (suggested) {
        const QFileInfo existing(output);
        if (existing.exists() || existing.isSymLink()) {
            io.err << "tavelo export: " << output
                   << " already exists; name the output with -o to replace it\n";
            return kExitFailure;
        }
    }
    OutputFile out(io);
    if (!out.open(toStdout ? QString() : output,
                  suggested ? AtomicFile::Existing::Refuse : AtomicFile::Existing::Replace))
        return kExitFailure;
    const auto written = writeMarkdownExport(
        [&](const QString &piece) { return out.write(piece.toUtf8()); }, data.organizationName,
        data.members, data.levelNames, changesSincePublished(parsed->versions, data.members));
    if (!written) {
        // A failed write has been reported already; nothing is left behind either way.
        if (!out.failed())
            io.err << "tavelo export: " << written.error() << "\n";
        return kExitFailure;
    }
    if (!out.commit())
        return kExitFailure;
    if (!toStdout)
        io.out << "tavelo export: wrote " << output << "\n";
    return kExitOk;
}

} // namespace tavelo::cli
