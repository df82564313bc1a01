#pragma once

#include "core/document/orgmember.h"

#include <QString>

#include <memory>
#include <vector>

namespace tavelo {

// Guesses how a name is read, with the MeCab morphological analyser and its IPA dictionary.
// A guess is only ever a suggestion: names are read many ways, and the person who knows says
// which. The analyser is loaded once, on first use; guessing is safe from several threads.
class ReadingSuggester
{
public:
    // The suggester of the program; not available when MeCab or its dictionary is missing.
    static const ReadingSuggester &instance();

    bool isAvailable() const;
    // Why it is not available.
    QString error() const;
    // The reading of a name in hiragana, its parts separated as the name's are ("佐藤 太郎" →
    // "さとう たろう"); empty when some part has no known reading.
    QString suggest(const QString &name) const;

    ~ReadingSuggester();
    ReadingSuggester(const ReadingSuggester &) = delete;
    ReadingSuggester &operator=(const ReadingSuggester &) = delete;

private:
    ReadingSuggester();
    struct Analyser;
    std::unique_ptr<Analyser> m_analyser;
    QString m_error;
};

struct GuessedReading
{
    int index = 0; // into the member list
    QString reading;
};

// Readings guessed for the members that have none (a stored reading, right or wrong, is never
// replaced); members whose name cannot be read are left out.
std::vector<GuessedReading> guessMissingReadings(const MemberList &members,
                                                 const ReadingSuggester &suggester);

// The list with the guessed readings stored, each record otherwise unchanged.
MemberList withReadings(MemberList members, const std::vector<GuessedReading> &guesses);

} // namespace tavelo
