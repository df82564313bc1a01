/*
 * Holds fixed strings for the member editing popups: add-type picker labels, context-menu entries
 * with their key hints, tag-field words and sample placeholders. They are plain inline constants,
 * not catalog lookups, so they stay the same when the language changes. Being inline, each has one
 * definition shared by every file that includes this header.
 */
#pragma once

#include <QString>

// Fixed texts of the member editing popups: the same in every language.
namespace tavelo::editingtext {

// Add-type picker.
inline const QString addDepartment = QStringLiteral("部署を追加");
inline const QString addPerson = QStringLiteral("人を追加");

// Member context menu.
inline const QString addAbove = QStringLiteral("上に追加");
inline const QString addBelow = QStringLiteral("下に追加");
inline const QString addChild = QStringLiteral("子を追加");
inline const QString edit = QStringLiteral("編集");
inline const QString moveUp = QStringLiteral("上に移動");
inline const QString moveDown = QStringLiteral("下に移動");
inline const QString returnToPool = QStringLiteral("プールに戻す");
inline const QString remove = QStringLiteral("削除");
// Key hints shown next to their menu entries.
inline const QString editHint = QStringLiteral("⏎");
inline const QString moveUpHint = QStringLiteral("Alt+↑");
inline const QString moveDownHint = QStringLiteral("Alt+↓");
inline const QString removeHint = QStringLiteral("Del");

// Tag fields.
inline const QString removeTagSuffix = QStringLiteral("を削除");
// Sample values for empty fields; they are never stored.
inline const QString skillsPlaceholder = QStringLiteral("TypeScript, React");
inline const QString teamTagsPlaceholder = QStringLiteral("New venture TF, DX project");
inline const QString emailPlaceholder = QStringLiteral("taro@example.com");

} // namespace tavelo::editingtext
