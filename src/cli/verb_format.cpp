#include "cli.h"
#include "core/document/orgformat.h"

namespace tavelo::cli {

int runFormat(const QStringList &args, Io &io)
{
    if (isHelp(args)) {
        io.out << "Usage: tavelo format FILE.org [-o OUT.org]\n\n"
                  "Writes the document in its canonical wrapped form, to standard output unless\n"
                  "-o names a file. Exit status: 0 on success, 1 when the file is refused or\n"
                  "cannot be written, 2 for bad usage.\n";
        return kExitOk;
    }
    QString input;
    QString output;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("-o") || args[i] == QLatin1String("--output")) {
            if (i + 1 >= args.size()) {
                io.err << "tavelo format: -o needs a file name\n";
                return kExitUsage;
            }
            output = args[++i];
        } else if (args[i].startsWith(QLatin1Char('-')) || !input.isEmpty()) {
            io.err << "Usage: tavelo format FILE.org [-o OUT.org]\n";
            return kExitUsage;
        } else {
            input = args[i];
        }
    }
    if (input.isEmpty()) {
        io.err << "Usage: tavelo format FILE.org [-o OUT.org]\n";
        return kExitUsage;
    }
    const auto parsed = readOrgFile(input, io);
    if (!parsed)
        return kExitFailure;
    const std::string formatted = formatOrgFile(parsed->data, parsed->versions);
    return writeOutput(output, QByteArray::fromStdString(formatted), io) ? kExitOk : kExitFailure;
}

} // namespace tavelo::cli
