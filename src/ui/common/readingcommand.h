#pragma once

#include <QString>

namespace tavelo::menuid {
// Edit menu: guess the missing readings of member names.
inline const QString editFillReadings = QStringLiteral("edit_fill_readings");
} // namespace tavelo::menuid
