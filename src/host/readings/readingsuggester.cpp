#include "readingsuggester.h"

#include "core/document/memberreading.h"
#include "core/text/kana.h"

#include <mecab.h>

#include <QRegularExpression>

namespace tavelo {

namespace {

// The reading field of an IPA dictionary entry: part of speech (four fields), conjugation type
// and form, base form, then the reading in katakana.
constexpr int kReadingField = 7;

bool isKana(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= 0x3041 && u <= 0x30ff) || (u >= 0xff66 && u <= 0xff9f)))
            return false;
    }
    return !text.isEmpty();
}

} // namespace

struct ReadingSuggester::Analyser
{
    mecab_model_t *model = nullptr;
    mecab_t *tagger = nullptr;

    ~Analyser()
    {
        if (tagger)
            mecab_destroy(tagger);
        if (model)
            mecab_model_destroy(model);
    }

    // One word run through the analyser; empty when a piece of it has no reading.
    QString read(const QString &word) const
    {
        mecab_lattice_t *lattice = mecab_model_new_lattice(model);
        if (!lattice)
            return {};
        const QByteArray utf8 = word.toUtf8();
        mecab_lattice_set_sentence2(lattice, utf8.constData(), size_t(utf8.size()));
        QString reading;
        bool complete = mecab_parse_lattice(tagger, lattice);
        for (const mecab_node_t *node = complete ? mecab_lattice_get_bos_node(lattice) : nullptr;
             node && complete; node = node->next) {
            if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE)
                continue;
            const QString surface = QString::fromUtf8(node->surface, node->length);
            const QStringList features = QString::fromUtf8(node->feature).split(QLatin1Char(','));
            const QString known = features.value(kReadingField);
            if (!known.isEmpty() && known != QLatin1String("*"))
                reading += known;
            else if (isKana(surface))
                reading += surface; // already written as it sounds
            else
                complete = false;
        }
        mecab_lattice_destroy(lattice);
        return complete ? soundKey(reading) : QString();
    }
};

ReadingSuggester::ReadingSuggester()
    : m_analyser(std::make_unique<Analyser>())
{
    // The system's MeCab settings name the dictionary (Debian: mecab-ipadic-utf8).
    m_analyser->model = mecab_model_new2("");
    if (m_analyser->model)
        m_analyser->tagger = mecab_model_new_tagger(m_analyser->model);
    if (!m_analyser->tagger) {
        const char *why = mecab_strerror(nullptr);
        m_error = QStringLiteral("MeCab could not start: %1")
                      .arg(why && *why ? QString::fromUtf8(why) : QStringLiteral("no dictionary"));
        m_analyser.reset();
    }
}

ReadingSuggester::~ReadingSuggester() = default;

const ReadingSuggester &ReadingSuggester::instance()
{
    static const ReadingSuggester suggester;
    return suggester;
}

bool ReadingSuggester::isAvailable() const
{
    return m_analyser != nullptr;
}

QString ReadingSuggester::error() const
{
    return m_error;
}

QString ReadingSuggester::suggest(const QString &name) const
{
    if (!m_analyser)
        return {};
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList parts = name.split(space, Qt::SkipEmptyParts);
    QStringList readings;
    for (const QString &part : parts) {
        const QString reading = m_analyser->read(part);
        if (reading.isEmpty())
            return {};
        readings.append(reading);
    }
    return readings.join(QLatin1Char(' '));
}

std::vector<GuessedReading> guessMissingReadings(const MemberList &members,
                                                 const ReadingSuggester &suggester)
{
    std::vector<GuessedReading> guesses;
    for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].has(field::reading))
            continue;
        const QString reading = suggester.suggest(members[i].name());
        if (!reading.isEmpty())
            guesses.push_back({int(i), reading});
    }
    return guesses;
}

MemberList withReadings(MemberList members, const std::vector<GuessedReading> &guesses)
{
    for (const auto &g : guesses)
        members[size_t(g.index)]
            = members[size_t(g.index)].withField(field::reading, toJson(g.reading));
    return members;
}

} // namespace tavelo
