/*
 * Implements the readings verb. It reads a document, checks that the shared reading suggester is
 * available and asks it for readings of members that lack one. Each guess is printed as a
 * tab-separated line, and the counts go to standard error. Only with -o are the guesses stored
 * into the members and the document written.
 */
#include "cli.h"
#include "host/readings/readingsuggester.h"

namespace tavelo::cli {

int runReadings(const QStringList &args, Io &io)
{
    const QCommandLineOption outputOption({QStringLiteral("o"), QStringLiteral("output")},
                                          QStringLiteral("Write the filled document to OUT.org."),
                                          QStringLiteral("OUT.org"));
    const CommandLine spec{
        "readings",
        QStringLiteral("Usage: tavelo readings FILE.org [-o OUT.org]\n"),
        QStringLiteral(
            "\nGuesses the reading (kana) of every member name that has none, with MeCab, and\n"
            "lists each guess as \"id<TAB>name<TAB>reading\" on standard output. Readings\n"
            "already stored are kept, right or wrong. With -o the document is written there\n"
            "with the guesses stored; without it nothing is written. Names whose reading cannot\n"
            "be guessed are counted on standard error. Exit status: 0 on success, 1 when the\n"
            "file is refused, MeCab is missing or the output cannot be written, 2 for bad "
            "usage.\n"),
        {outputOption}};
    QCommandLineParser parser;
    if (const auto done = parseCommandLine(parser, spec, args, io))
        return *done;
    auto parsed = readOrgFile(parser.positionalArguments().first(), io);
    if (!parsed)
        return kExitFailure;
    const ReadingSuggester &suggester = ReadingSuggester::instance();
    if (!suggester.isAvailable()) {
        io.err << "tavelo readings: " << suggester.error() << "\n";
        return kExitFailure;
    }
    // A reference, so the assignment from withReadings later replaces the parsed document's
    // members in place before it is written.
    MemberList &members = parsed->data.members;
    const auto guesses = guessMissingReadings(members, suggester);
    // Counted before withReadings stores anything, so the guesses are measured against it: 10
    // missing and 7 guesses report 3 names not read.
    int missing = 0;
    for (const auto &m : members)
        missing += !m.has("reading");
    for (const auto &g : guesses) {
        // g.index indexes this same list, which stays unchanged until withReadings runs.
        const OrgMember &m = members[size_t(g.index)];
        io.out << m.id() << '\t' << m.name() << '\t' << g.reading << '\n';
    }
    io.err << "Guessed " << guesses.size() << " of " << missing << " missing readings";
    if (int(guesses.size()) < missing)
        io.err << "; " << (missing - int(guesses.size())) << " names could not be read";
    io.err << ".\n";
    // The listing is flushed before the optional write, so all of it is out even when writing then
    // fails.
    io.out.flush();
    const QString output = parser.value(outputOption);
    if (output.isEmpty())
        return kExitOk;
    members = withReadings(std::move(members), guesses);
    return writeOrgOutput(output, parsed->data, parsed->versions, io) ? kExitOk : kExitFailure;
}

} // namespace tavelo::cli
