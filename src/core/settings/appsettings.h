#pragma once

#include "core/document/orgenums.h"
#include "keyvaluestorage.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavelo {

// The user's preferences, stored as one JSON object under "tavelo-settings".
struct AppSettings
{
    ViewMode defaultViewMode = ViewMode::Graph;
    bool chatEnabled = false;
    QString language = QStringLiteral("ja"); // "ja" or "en"

    bool operator==(const AppSettings &) const = default;
};

// A partial record for updates: only the fields that are set change.
struct AppSettingsPatch
{
    std::optional<ViewMode> defaultViewMode;
    std::optional<bool> chatEnabled;
    std::optional<QString> language;
};

// Lays the stored JSON over the defaults field by field. A text that is not a JSON object
// gives the defaults; a field of the wrong type or with an unknown value keeps its default.
AppSettings parseAppSettings(const QString &json);
QString appSettingsToJson(const AppSettings &settings);
// Fields of the patch with values that are not allowed (a language other than "ja" and "en")
// are ignored.
AppSettings applySettingsPatch(AppSettings settings, const AppSettingsPatch &patch);

// Theme setting: "light", "dark" or "system" (the default, also for anything unknown).
QString parseThemeSetting(const std::optional<QString> &stored);
// The effective theme: the setting, or for "system" the desktop's appearance.
QString resolveTheme(const QString &setting, bool systemIsDark);

} // namespace tavelo
