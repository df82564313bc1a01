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

// Printed pages.
inline const QString Overview = QStringLiteral("全体図");
// "5ページ": a page number in a continuation mark or on the overview.
inline const QString PageNumber = QStringLiteral("%1ページ");
// Beside a department whose branch is printed on another page, and above that page.
inline const QString ContinuesOn = QStringLiteral("→ %1ページ");
inline const QString BackTo = QStringLiteral("← %1ページ");

} // namespace tavelo::rendertexts
