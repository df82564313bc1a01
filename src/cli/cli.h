#pragma once

#include "core/document/orgformat.h"

#include <optional>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

namespace tavelo::cli {

// Exit statuses of every verb.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

class StdoutDevice;

struct Io
{
    QTextStream &out; // writes to *stdoutDevice
    QTextStream &err;
    StdoutDevice *stdoutDevice;
};

// A verb's command line: the usage shown with --help and with every error, the description
// that --help adds, the options, and how many plain arguments the verb takes.
struct CommandLine
{
    const char *verb;
    QString usage;
    QString description;
    QList<QCommandLineOption> options;
    qsizetype minArguments = 1;
    qsizetype maxArguments = 1;
};

using VerbFunction = int (*)(const QStringList &args, Io &io);

struct Verb
{
    const char *name;
    const char *summary;
    VerbFunction run;
};

// All verbs, in the order `tavelo --help` lists them.
const QList<Verb> &verbs();
const Verb *findVerb(const QString &name);

// Runs `tavelo VERB ARGS...`; args excludes the program name.
int run(const QStringList &args, Io &io);
void printUsage(QTextStream &out);

// Shared helpers for verbs.

// Parses a verb's arguments into `parser`. Gives the exit status when the verb is done with
// already: 0 after --help (usage and description on standard output), kExitUsage after an
// error (the error and the usage on standard error).
std::optional<int> parseCommandLine(QCommandLineParser &parser, const CommandLine &spec,
                                    const QStringList &args, Io &io);
// Reads a whole input file (a regular file of at most 1 GB, or /dev/null); on failure prints
// "tavelo: cannot read PATH: reason" and returns nothing.
std::optional<QByteArray> readInput(const QString &path, Io &io);
// Parses a document read from `path`; says what is wrong on standard error when it cannot.
std::optional<OrgFile> parseInput(const QString &path, const QByteArray &text, Io &io);
// readInput and parseInput together.
std::optional<OrgFile> readOrgFile(const QString &path, Io &io);
// Writes a file atomically, or to standard output when path is empty or "-"; says on standard
// error what failed.
bool writeOutput(const QString &path, QByteArrayView bytes, Io &io);
// The same for a document, written piece by piece instead of as one text.
bool writeOrgOutput(const QString &path, const OrgData &data, const VersionList &versions, Io &io);

// `tavelo export ... --format png|pdf` draws, so it needs a GUI application (offscreen when
// there is no display); every other verb runs on a core application. `args` includes the verb.
bool exportNeedsGui(const QStringList &args);

// The verbs.
int runCheck(const QStringList &args, Io &io);
int runFormat(const QStringList &args, Io &io);
int runExport(const QStringList &args, Io &io);
int runDiff(const QStringList &args, Io &io);
int runImport(const QStringList &args, Io &io);
int runNew(const QStringList &args, Io &io);
int runMerge(const QStringList &args, Io &io);
int runReadings(const QStringList &args, Io &io);

} // namespace tavelo::cli
