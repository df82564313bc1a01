#include "cli.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace tavelo::cli {

const QList<Verb> &verbs()
{
    static const QList<Verb> list = {
        {"check", "Validate a .org file and list what is wrong in it", &runCheck},
        {"format", "Rewrite a .org file in its canonical form", &runFormat},
        {"export", "Write the Markdown outline of a .org file", &runExport},
        {"diff", "Print the member changes between versions or files as Markdown", &runDiff},
        {"import", "Make a document from a roster (CSV or tab-separated)", &runImport},
        {"new", "Make a document from a template or the sample data", &runNew},
    };
    return list;
}

const Verb *findVerb(const QString &name)
{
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
    for (const auto &verb : verbs())
        out << "  " << QString::fromLatin1(verb.name).leftJustified(10) << " "
            << QString::fromLatin1(verb.summary) << "\n";
    out << "\nRun 'tavelo VERB --help' for the options of a verb.\n";
}

int run(const QStringList &args, Io &io)
{
    if (args.isEmpty() || args.first() == QLatin1String("--help")
        || args.first() == QLatin1String("-h")) {
        printUsage(args.isEmpty() ? io.err : io.out);
        return args.isEmpty() ? kExitUsage : kExitOk;
    }
    if (args.first() == QLatin1String("--version")) {
        io.out << "tavelo " << TAVELO_VERSION << "\n";
        return kExitOk;
    }
    const Verb *verb = findVerb(args.first());
    if (!verb) {
        io.err << "tavelo: unknown verb '" << args.first() << "'\n";
        printUsage(io.err);
        return kExitUsage;
    }
    return verb->run(args.mid(1), io);
}

bool isHelp(const QStringList &args)
{
    return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
}

std::optional<QByteArray> readInput(const QString &path, Io &io)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        io.err << "tavelo: cannot read " << path << ": " << file.errorString() << "\n";
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<OrgFile> parseInput(const QString &path, const QByteArray &text, Io &io)
{
    auto parsed = parseOrgFile(text);
    if (!parsed) {
        io.err << path << ": " << parsed.error() << "\n";
        return std::nullopt;
    }
    return std::move(parsed).value();
}

std::optional<OrgFile> readOrgFile(const QString &path, Io &io)
{
    const auto text = readInput(path, io);
    if (!text)
        return std::nullopt;
    return parseInput(path, *text, io);
}

bool writeOutput(const QString &path, const QByteArray &bytes, Io &io)
{
    if (path.isEmpty()) {
        io.out.flush();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
        return true;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        io.err << "tavelo: cannot write " << path << ": " << file.errorString() << "\n";
        return false;
    }
    return true;
}

} // namespace tavelo::cli
