#pragma once

#include "core/document/orgformat.h"

#include <QStringList>
#include <QTextStream>

namespace tavelo::cli {

// Exit statuses of every verb.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Io
{
    QTextStream &out;
    QTextStream &err;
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
bool isHelp(const QStringList &args);
// Reads a whole file; on failure prints "tavelo: cannot read PATH: reason" and returns nothing.
std::optional<QByteArray> readInput(const QString &path, Io &io);
// Parses a document read from `path`; says what is wrong on standard error when it cannot.
std::optional<OrgFile> parseInput(const QString &path, const QByteArray &text, Io &io);
// readInput and parseInput together.
std::optional<OrgFile> readOrgFile(const QString &path, Io &io);
// Writes a file atomically, or to standard output when path is empty.
bool writeOutput(const QString &path, const QByteArray &bytes, Io &io);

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

} // namespace tavelo::cli
