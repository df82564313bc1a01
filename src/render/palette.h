#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace tavelo {

// The named colours of one theme. Corners are rounded with `radius`.
struct Palette
{
    QColor background, foreground;
    QColor card, cardForeground;
    QColor popover, popoverForeground;
    QColor primary, primaryForeground;
    QColor secondary, secondaryForeground;
    QColor muted, mutedForeground;
    QColor accent, accentForeground;
    QColor destructive;
    QColor border, input, ring;
    QColor dept, deptBg, deptBorder, deptText;
    QColor nodeSelected, nodeDrop;
    // Skill (blue) and group (violet) pills and tag chips: fill, text, border, and the filled
    // look of the one matching the active filter.
    QColor skillBg, skillText, skillBorder, skillActive;
    QColor groupBg, groupText, groupBorder, groupActive;
    // The connection dots on a person's and a department's card edges.
    QColor handle, deptHandle;
    bool isDark = false;

    static constexpr int radius = 8;

    static const Palette &light();
    static const Palette &dark();
    static const Palette &forTheme(const QString &resolvedTheme);
    // The current theme's palette (light until a theme is applied).
    static const Palette &current();
    static void setCurrent(const QString &resolvedTheme);

    // A role by the name the product uses ("muted-foreground", "dept-bg", ...); invalid if unknown.
    QColor role(const QString &name) const;
    // The widget palette that goes with these colours.
    QPalette toQPalette() const;
};

// `color` with `alpha` (0..1) of its opacity, e.g. a 10 % tint of the primary colour.
QColor withAlpha(QColor color, qreal alpha);

} // namespace tavelo
