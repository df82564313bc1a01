/*
 * Implements `tavelo export`. It writes a Markdown outline by default, or a drawn chart as PNG,
 * SVG or PDF when the build has the render module. `runExport` checks the format and reads the
 * document. It then either hands off to `writePicture` or streams Markdown pieces into an
 * `OutputFile`. Both paths name their output the same way: `-o -` is standard output, `-o PATH`
 * replaces that file, and with no `-o` a made-up name in the current folder is used, which is
 * never written over. `exportNeedsGui` lets `main` choose a GUI application before any parsing
 * happens.
 */
#include "cli.h"
#include "core/document/orgformat.h"
#include "core/io/markdownexport.h"
#include "output.h"

#ifdef TAVELO_HAS_RENDER
#include "render/documentexport.h"
#endif

#include <QFileInfo>

namespace tavelo::cli {

namespace {

bool isPicture(const QString &format)
{
    // Only the drawn formats; "md" and "markdown" are handled by `runExport`.
    return format == QLatin1String("png") || format == QLatin1String("pdf")
           || format == QLatin1String("svg");
}

// The name made up when -o is absent. A made-up name never replaces anything: only -o may name
// a file to overwrite, and it only ever names a file in the current folder.
bool refuseExisting(const QString &output, Io &io)
{
    const QFileInfo existing(output);
    // `exists()` follows links and is false for a dangling link. The separate `isSymLink()` test
    // makes such a link refuse the made-up name as well.
    if (!existing.exists() && !existing.isSymLink())
        return false;
    io.err << "tavelo export: " << output
           << " already exists; name the output with -o to replace it\n";
    return true;
}

#ifdef TAVELO_HAS_RENDER
// --paper, --landscape, --pages and --level; false after reporting a bad value.
bool readPageSetup(const QCommandLineParser &parser, render::PageSetup &setup, Io &io)
{
    // Remembered so that a `--pages` given without `--paper` can default the paper further down.
    const bool paperGiven = parser.isSet(QStringLiteral("paper"));
    if (paperGiven) {
        // Lower-cased, so `--paper A4` is accepted. The `--pages` values are compared exactly.
        const QString value = parser.value(QStringLiteral("paper")).toLower();
        if (value == QLatin1String("a4"))
            setup.paper = render::Paper::A4;
        else if (value == QLatin1String("a3"))
            setup.paper = render::Paper::A3;
        else if (value == QLatin1String("letter"))
            setup.paper = render::Paper::Letter;
        else {
            io.err << "tavelo export: --paper takes a4, a3 or letter\n";
            return false;
        }
    }
    // A plain flag: landscape is set only when `--landscape` is present.
    setup.landscape = parser.isSet(QStringLiteral("landscape"));
    if (parser.isSet(QStringLiteral("pages"))) {
        const QString value = parser.value(QStringLiteral("pages"));
        if (value == QLatin1String("fit"))
            setup.mode = render::PageMode::Fit;
        else if (value == QLatin1String("readable"))
            setup.mode = render::PageMode::Readable;
        else if (value == QLatin1String("per-department"))
            setup.mode = render::PageMode::PerDepartment;
        else {
            io.err << "tavelo export: --pages takes fit, readable or per-department\n";
            return false;
        }
        // Pages of paper: A4 unless another paper is named.
        if (!paperGiven)
            setup.paper = render::Paper::A4;
    }
    if (parser.isSet(QStringLiteral("level"))) {
        bool ok = false;
        const int level = parser.value(QStringLiteral("level")).toInt(&ok);
        // `toInt` reports non-numbers through `ok`. Only 0 to 1000 inclusive is accepted, so
        // `--level -1` and `--level x` both fail.
        if (!ok || level < 0 || level > 1000) {
            io.err << "tavelo export: --level takes a number from 0 to 1000\n";
            return false;
        }
        setup.departmentLevel = level;
    }
    return true;
}
#endif

// PNG, SVG or PDF of the whole chart; without -o the file is org-chart.png / .svg / .pdf.
int writePicture(const OrgData &data, const QString &format, QString output,
                 const QCommandLineParser &parser, Io &io)
{
#ifdef TAVELO_HAS_RENDER
    render::DocumentPictureOptions picture;
    // The format has already passed `isPicture`, so anything other than pdf or svg here is png.
    picture.format = format == QLatin1String("pdf")   ? render::PictureFormat::Pdf
                     : format == QLatin1String("svg") ? render::PictureFormat::Svg
                                                      : render::PictureFormat::Png;
    // Values are checked before the PDF-only rule. For example, `--format png --paper b5` gets the
    // "--paper takes" message, and both cases return 2.
    if (!readPageSetup(parser, picture.pages, io))
        return kExitUsage;
    // Any page option with PNG or SVG is a usage error, even when its value was valid.
    if (picture.format != render::PictureFormat::Pdf
        && (parser.isSet(QStringLiteral("paper")) || parser.isSet(QStringLiteral("pages"))
            || parser.isSet(QStringLiteral("landscape"))
            || parser.isSet(QStringLiteral("level")))) {
        io.err << "tavelo export: --paper, --landscape, --pages and --level are for --format pdf\n";
        return kExitUsage;
    }
    if (parser.isSet(QStringLiteral("direction"))) {
        const QString value = parser.value(QStringLiteral("direction"));
        // Compared case-sensitively, so `lr` is refused.
        if (value != QLatin1String("LR") && value != QLatin1String("TB")) {
            io.err << "tavelo export: --direction takes LR or TB\n";
            return kExitUsage;
        }
        picture.direction = layoutDirectionFromString(value);
    }
    if (parser.isSet(QStringLiteral("theme"))) {
        const QString value = parser.value(QStringLiteral("theme"));
        if (value != QLatin1String("light") && value != QLatin1String("dark")) {
            io.err << "tavelo export: --theme takes light or dark\n";
            return kExitUsage;
        }
        picture.dark = value == QLatin1String("dark");
    }
    picture.expandAll = parser.isSet(QStringLiteral("expand-all"));
    // The whole picture is rendered into memory before any output is opened. A rendering error
    // therefore leaves no file behind.
    const auto bytes = render::renderDocumentPicture(data, picture);
    if (!bytes) {
        io.err << "tavelo export: " << bytes.error() << "\n";
        return kExitFailure;
    }
    // "-" means standard output, and an empty value means no `-o` was given, so a name is made up.
    const bool toStdout = output == QLatin1String("-");
    const bool suggested = output.isEmpty();
    if (suggested) {
        output = QStringLiteral("org-chart.") + format;
        if (refuseExisting(output, io))
            return kExitFailure;
    }
    OutputFile out(io);
    // A made-up name is both checked beforehand and opened with `Existing::Refuse`. A name given
    // with `-o` is opened with `Replace`.
    if (!out.open(toStdout ? QString() : output,
                  suggested ? AtomicFile::Existing::Refuse : AtomicFile::Existing::Replace)
        || !out.write(bytes.value()) || !out.commit())
        return kExitFailure;
    // No confirmation is printed when the picture itself went to standard output, so that stream
    // holds only the picture's bytes.
    if (!toStdout)
        io.out << "tavelo export: wrote " << output << "\n";
    return kExitOk;
#else
    // Q_UNUSED marks parameters that a build without rendering never reads.
    Q_UNUSED(data);
    Q_UNUSED(output);
    Q_UNUSED(parser);
    io.err << "tavelo export: this build cannot draw " << format << "\n";
    return kExitFailure;
#endif
}

} // namespace

bool exportNeedsGui(const QStringList &args)
{
    // `args` still includes the verb. This scans the raw words before any parsing, so `main` can
    // choose the application type first.
    if (args.value(0) != QLatin1String("export"))
        return false;
    const qsizetype at = args.indexOf(QStringLiteral("--format"));
    // `value(at + 1)` gives an empty string when `--format` is the last word, and then no GUI is
    // asked for.
    return at >= 0 && isPicture(args.value(at + 1));
}

int runExport(const QStringList &args, Io &io)
{
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("Write to OUT (- for standard output)."),
                                          QStringLiteral("OUT"));
    const QCommandLineOption formatOption(QStringLiteral("format"),
                                          QStringLiteral("The format: md, png, svg or pdf."),
                                          QStringLiteral("FORMAT"), QStringLiteral("md"));
    const QCommandLineOption directionOption(QStringLiteral("direction"),
                                             QStringLiteral("Draw the chart LR or TB."),
                                             QStringLiteral("LR|TB"));
    const QCommandLineOption themeOption(QStringLiteral("theme"),
                                         QStringLiteral("Draw in the light or dark theme."),
                                         QStringLiteral("light|dark"));
    const QCommandLineOption expandOption(QStringLiteral("expand-all"),
                                          QStringLiteral("Draw every branch unfolded."));
    const QCommandLineOption paperOption(QStringLiteral("paper"),
                                         QStringLiteral("Print the PDF on A4, A3 or Letter."),
                                         QStringLiteral("a4|a3|letter"));
    const QCommandLineOption landscapeOption(QStringLiteral("landscape"),
                                             QStringLiteral("Turn the paper sideways."));
    const QCommandLineOption pagesOption(
        QStringLiteral("pages"),
        QStringLiteral("One page (fit), pages at a readable size, or one per department."),
        QStringLiteral("fit|readable|per-department"));
    const QCommandLineOption levelOption(
        QStringLiteral("level"),
        QStringLiteral("--pages per-department: the level of the departments (1 by default)."),
        QStringLiteral("N"));
    const CommandLine spec{
        "export",
        QStringLiteral("Usage: tavelo export FILE.org [--format md|png|svg|pdf] [-o OUT]\n"
                       "       [--direction LR|TB] [--theme light|dark] [--expand-all]\n"
                       "       [--paper a4|a3|letter] [--landscape]\n"
                       "       [--pages fit|readable|per-department] [--level N]\n"),
        QStringLiteral(
            "\nWrites the Markdown outline of a document: a summary table, the changes since\n"
            "the published version when the file has one, and the member tree. Without -o\n"
            "the file is named after the organisation (org-chart.md when it has no name;\n"
            "characters that cannot be in a file name become _) and written to the\n"
            "current folder, never over an existing file; -o - writes to standard output.\n"
            "Charts deeper than 1000 levels are refused.\n"
            "--format png, svg or pdf draws the whole chart instead (org-chart.png,\n"
            ".svg or .pdf without -o), in the document's direction unless --direction\n"
            "says otherwise, light unless --theme dark, and with branches folded as when\n"
            "the document is opened unless --expand-all. Text in SVG and PDF stays text.\n"
            "A PDF is one page the chart's size unless --paper or --pages asks for paper\n"
            "(A4 when only --pages is given): fit puts the chart on one page; readable\n"
            "spreads it over pages on which names print at least 7 pt, overlapping a\n"
            "little, labelled by column and row (A1, B1, ...), after an overview page;\n"
            "per-department prints the chart down to the departments of --level, then\n"
            "one page per department, each marked on the first page with its page.\n"
            "Exit status: 0 on success, 1 when the file is refused or cannot be written,\n"
            "2 for bad usage.\n"),
        {outputOption, formatOption, directionOption, themeOption, expandOption, paperOption,
         landscapeOption, pagesOption, levelOption}};
    QCommandLineParser parser;
    if (const auto done = parseCommandLine(parser, spec, args, io))
        return *done;
    const QString format = parser.value(formatOption);
    // "markdown" is accepted as another spelling of "md". The format is checked before the file is
    // read, so a bad format returns 2 without touching the file.
    if (format != QLatin1String("md") && format != QLatin1String("markdown")
        && !isPicture(format)) {
        io.err << "tavelo export: unsupported format '" << format << "' (md, png, svg or pdf)\n";
        return kExitUsage;
    }
    const auto parsed = readOrgFile(parser.positionalArguments().first(), io);
    if (!parsed)
        return kExitFailure;
    const OrgData &data = parsed->data;
    if (isPicture(format))
        return writePicture(data, format, parser.value(outputOption), parser, io);

    QString output = parser.value(outputOption);
    const bool toStdout = output == QLatin1String("-");
    const bool suggested = output.isEmpty();
    if (suggested) {
        // The name comes from `markdownFileName`, which is given the organisation name.
        output = markdownFileName(data.organizationName);
        if (refuseExisting(output, io))
            return kExitFailure;
    }
    OutputFile out(io);
    // Opened before any export work, so a refused or unopenable output stops with 1 before the
    // outline is built.
    if (!out.open(toStdout ? QString() : output,
                  suggested ? AtomicFile::Existing::Refuse : AtomicFile::Existing::Replace))
        return kExitFailure;
    // Each piece is converted to UTF-8 and handed to `OutputFile`, which buffers it. `written`
    // carries the export's own error, kept apart from the write errors `out` reports.
    const auto written = writeMarkdownExport(
        [&](const QString &piece) { return out.write(piece.toUtf8()); }, data.organizationName,
        data.members, data.levelNames, changesSincePublished(parsed->versions, data.members));
    if (!written) {
        // A failed write has been reported already; nothing is left behind either way.
        if (!out.failed())
            io.err << "tavelo export: " << written.error() << "\n";
        return kExitFailure;
    }
    // Committed only after the whole outline was written, so a file output is replaced only by a
    // complete result.
    if (!out.commit())
        return kExitFailure;
    if (!toStdout)
        io.out << "tavelo export: wrote " << output << "\n";
    return kExitOk;
}

} // namespace tavelo::cli
