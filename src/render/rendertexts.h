#pragma once

#include <QString>

// Texts drawn on chart cards; the same in every language.
namespace tavelo::rendertexts {

inline const QString StatusPlanned = QStringLiteral("採用予定");
inline const QString StatusLeave = QStringLiteral("休職中");
// "<first head> 他2名": the heads after the first one.
inline const QString FurtherHeadsBefore = QStringLiteral(" 他");
inline const QString FurtherHeadsAfter = QStringLiteral("名");
// "24 名": persons below a department.
inline const QString CountSuffix = QStringLiteral(" 名");
inline const QString HeadTitleSeparator = QStringLiteral(" / ");

} // namespace tavelo::rendertexts
