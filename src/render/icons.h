#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tavelo::icons {

// A Lucide line icon (":/icons/<name>.svg") drawn in `color`. The SVGs stroke with
// currentColor, so the colour follows the theme instead of a fixed black.
QIcon icon(const QString &name, const QColor &color);
QPixmap pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio = 1.0,
               bool filled = false);
// The same pixmap, kept after the first request: cards draw the same few icons many times.
QPixmap cachedPixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio,
                     bool filled = false);
bool exists(const QString &name);

} // namespace tavelo::icons
