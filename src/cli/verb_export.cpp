#include "cli.h"
#include "core/document/orgformat.h"
#include "core/io/markdownexport.h"

#ifdef TAVELO_HAS_RENDER
#include "render/documentexport.h"
#endif

namespace tavelo::cli {

namespace {

const char kUsage[] = "Usage: tavelo export FILE.org [--format md|png|pdf] [-o OUT]\n"
                      "       [--direction LR|TB] [--theme light|dark] [--expand-all]\n";

bool isPicture(const QString &format)
{
    return format == QLatin1String("png") || format == QLatin1String("pdf");
}

// PNG or a one-page PDF of the whole chart; without -o the file is org-chart.png / .pdf.
int writePicture(const OrgData &data, const QString &format, QString output,
                 const QStringList &options, Io &io)
{
#ifdef TAVELO_HAS_RENDER
    render::DocumentPictureOptions picture;
    picture.format = format == QLatin1String("pdf") ? render::PictureFormat::Pdf
                                                    : render::PictureFormat::Png;
    for (int i = 0; i < options.size(); i += 2) {
        const QString &name = options[i];
        const QString &value = options[i + 1];
        if (name == QLatin1String("--direction")) {
            if (value != QLatin1String("LR") && value != QLatin1String("TB")) {
                io.err << "tavelo export: --direction takes LR or TB\n" << kUsage;
                return kExitUsage;
            }
            picture.direction = layoutDirectionFromString(value);
        } else if (name == QLatin1String("--theme")) {
            if (value != QLatin1String("light") && value != QLatin1String("dark")) {
                io.err << "tavelo export: --theme takes light or dark\n" << kUsage;
                return kExitUsage;
            }
            picture.dark = value == QLatin1String("dark");
        } else if (name == QLatin1String("--expand-all")) {
            picture.expandAll = true;
        }
    }
    QString error;
    const auto bytes = render::renderDocumentPicture(data, picture, &error);
    if (!bytes) {
        io.err << "tavelo export: " << error << "\n";
        return kExitFailure;
    }
    const bool toStdout = output == QLatin1String("-");
    if (output.isEmpty())
        output = QStringLiteral("org-chart.") + format;
    if (!writeOutput(toStdout ? QString() : output, *bytes, io))
        return kExitFailure;
    if (!toStdout)
        io.out << "tavelo export: wrote " << output << "\n";
    return kExitOk;
#else
    Q_UNUSED(data);
    Q_UNUSED(output);
    Q_UNUSED(options);
    io.err << "tavelo export: this build cannot draw " << format << "\n";
    return kExitFailure;
#endif
}

} // namespace

bool exportNeedsGui(const QStringList &args)
{
    if (args.value(0) != QLatin1String("export"))
        return false;
    const qsizetype at = args.indexOf(QStringLiteral("--format"));
    return at >= 0 && isPicture(args.value(at + 1));
}

int runExport(const QStringList &args, Io &io)
{
    if (isHelp(args)) {
        io.out << kUsage
               << "\nWrites the Markdown outline of a document: a summary table, the changes since\n"
                  "the published version when the file has one, and the member tree. Without -o\n"
                  "the file is named after the organisation (org-chart.md when it has no name;\n"
                  "characters that cannot be in a file name become _) and written to the\n"
                  "current folder; -o - writes to standard output.\n"
                  "--format png or pdf draws the whole chart instead (org-chart.png or\n"
                  "org-chart.pdf without -o), in the document's direction unless --direction\n"
                  "says otherwise, light unless --theme dark, and with branches folded as when\n"
                  "the document is opened unless --expand-all.\n"
                  "Exit status: 0 on success, 1 when the file is refused or cannot be written,\n"
                  "2 for bad usage.\n";
        return kExitOk;
    }
    QString input;
    QString output;
    QString format = QStringLiteral("md");
    QStringList pictureOptions; // name, value pairs
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--expand-all")) {
            pictureOptions << arg << QString();
        } else if (arg == QLatin1String("--direction") || arg == QLatin1String("--theme")) {
            if (i + 1 >= args.size()) {
                io.err << "tavelo export: " << arg << " needs a value\n" << kUsage;
                return kExitUsage;
            }
            pictureOptions << arg << args[++i];
        } else if (arg == QLatin1String("-o") || arg == QLatin1String("--output")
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
    if (format != QLatin1String("md") && format != QLatin1String("markdown")
        && !isPicture(format)) {
        io.err << "tavelo export: unsupported format '" << format
               << "' (md, png or pdf)\n";
        return kExitUsage;
    }
    const auto parsed = readOrgFile(input, io);
    if (!parsed)
        return kExitFailure;
    const OrgData &data = parsed->data;
    if (isPicture(format))
        return writePicture(data, format, output, pictureOptions, io);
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
