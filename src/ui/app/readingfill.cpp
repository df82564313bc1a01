#include "readingfill.h"

#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "host/readings/readingsuggester.h"
#include "ui/common/dialogs.h"

#include <QCursor>
#include <QGuiApplication>

namespace tavelo {

namespace {

// Guesses listed in the question; the rest are counted.
constexpr int kListed = 10;

} // namespace

void fillMissingReadings(OrgStore &store, Dialogs &dialogs, QWidget *parent)
{
    const ReadingSuggester &suggester = ReadingSuggester::instance();
    if (!suggester.isAvailable()) {
        dialogs.message(
            parent, text("reading.unavailable", {{QStringLiteral("error"), suggester.error()}}));
        return;
    }
    const MemberList members = store.members();
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const auto guesses = guessMissingReadings(members, suggester);
    QGuiApplication::restoreOverrideCursor();
    if (guesses.empty()) {
        dialogs.message(parent, text("reading.fillNone"));
        return;
    }
    QStringList lines;
    lines << text("reading.fillConfirm",
                  {{QStringLiteral("count"), QString::number(guesses.size())}})
          << QString();
    for (size_t i = 0; i < guesses.size() && i < size_t(kListed); ++i)
        lines << members[size_t(guesses[i].index)].name() + QStringLiteral(" → ")
                     + guesses[i].reading;
    if (guesses.size() > size_t(kListed))
        lines << text("reading.fillMore",
                      {{QStringLiteral("count"), QString::number(guesses.size() - kListed)}});
    if (!dialogs.confirm(parent, lines.join(QLatin1Char('\n'))))
        return;
    // One step: undo takes every guess back at once.
    store.importMembers(withReadings(members, guesses), ImportMode::Append, std::nullopt);
}

} // namespace tavelo
