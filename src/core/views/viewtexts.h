#pragma once

// Fixed texts of the chart and table views that are not in the catalogs: they stand as they are
// in both languages.

namespace tavelo::viewtext {

// Default names of the first hierarchy levels; deeper levels are kLevelPrefix + number.
inline constexpr const char *kLevelNames[] = {"トップ", "部署", "部門", "チーム", "グループ"};
inline constexpr char kLevelPrefix[] = "レベル";

// What the search palette matches a group or skill entry against, before its value.
inline constexpr char kGroupMatchPrefix[] = "team:";
inline constexpr char kSkillMatchPrefix[] = "skill:";

} // namespace tavelo::viewtext
