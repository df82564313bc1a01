#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <string_view>

namespace tavelo {

// The editor's two views: the chart or the level table. Not saved in documents; the settings
// file writes it as "graph" or "list".
enum class ViewMode { Graph, List };
QString viewModeText(ViewMode mode);
std::optional<ViewMode> viewModeFromText(QStringView text);

// Life-cycle state of a version, written in files as "draft", "scheduled", "published" or
// "archived".
enum class VersionState { Draft, Scheduled, Published, Archived };
std::string_view versionStateText(VersionState state);
// Nothing for a text the program does not know (files from elsewhere).
std::optional<VersionState> versionStateFromText(std::string_view text);
std::optional<VersionState> versionStateFromText(const QString &text);

// What an import does with the chart: replace its members, append to them, or fill the pool.
// Written as "replace", "append" and "pool" on the command line.
enum class ImportMode { Replace, Append, Pool };

} // namespace tavelo
