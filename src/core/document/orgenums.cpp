/*
 * Converts the editor's enums to and from the texts that files and settings use; unknown texts
 * give nothing.
 */
#include "orgenums.h"

namespace tavelo {

namespace {
// The order must match VersionState: versionStateText indexes this table by the enum value, and
// versionStateFromText casts an index back.
constexpr std::string_view kVersionStates[] = {"draft", "scheduled", "published", "archived"};
} // namespace

QString viewModeText(ViewMode mode)
{
    return mode == ViewMode::List ? QStringLiteral("list") : QStringLiteral("graph");
}

std::optional<ViewMode> viewModeFromText(QStringView text)
{
    // The match is exact and case-sensitive.
    if (text == QLatin1String("graph"))
        return ViewMode::Graph;
    if (text == QLatin1String("list"))
        return ViewMode::List;
    return std::nullopt;
}

std::string_view versionStateText(VersionState state)
{
    return kVersionStates[int(state)];
}

std::optional<VersionState> versionStateFromText(std::string_view text)
{
    // Four is the size of kVersionStates.
    for (int i = 0; i < 4; ++i)
        if (text == kVersionStates[i])
            return VersionState(i);
    return std::nullopt;
}

std::optional<VersionState> versionStateFromText(const QString &text)
{
    // The text is compared as UTF-8 against the table of byte strings.
    const QByteArray utf8 = text.toUtf8();
    return versionStateFromText(std::string_view(utf8.constData(), size_t(utf8.size())));
}

} // namespace tavelo
