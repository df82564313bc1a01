#pragma once

#include <QString>

// Texts of the views that are the same in every language.
namespace tavelo::viewtexts {

inline const QString RenameLevel = QStringLiteral("クリックして名前を変更");

} // namespace tavelo::viewtexts

// The chart canvas.
namespace tavelo::viewtexts {

// "<name> を移動しました": after a card was dragged under another card.
inline const QString MovedSuffix = QStringLiteral(" を移動しました");
inline const QString UndoMove = QStringLiteral("取り消す");
inline const QString ZoomIn = QStringLiteral("ズームイン");
inline const QString ZoomOut = QStringLiteral("ズームアウト");
inline const QString FitView = QStringLiteral("全体を表示");
inline const QString LockCards = QStringLiteral("カードを固定");

} // namespace tavelo::viewtexts
