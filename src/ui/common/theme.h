#pragma once

#include "render/palette.h"

#include <QObject>
#include <QString>

namespace tavelo {

class KeyValueStorage;
class SystemAppearance;

// The light/dark/system theme: the setting stored under "theme", its effective value, and
// applying it to the application (widget palette, the "theme" property that marks the
// content light or dark, and the palette custom-drawn widgets read).
class ThemeManager : public QObject
{
    Q_OBJECT

public:
    // `appearance` reports the desktop's light/dark mode; it is not owned.
    ThemeManager(KeyValueStorage &storage, SystemAppearance &appearance, QObject *parent = nullptr);

    // "light", "dark" or "system".
    const QString &theme() const { return m_theme; }
    // "light" or "dark".
    const QString &resolvedTheme() const { return m_resolved; }
    const Palette &palette() const { return Palette::forTheme(m_resolved); }

    // Stores the setting and applies it.
    void setTheme(const QString &theme);
    // Applies the current effective theme to the application; call once before the first
    // window is shown so it never flashes the other theme.
    void apply();

    // The theme the cycling toolbar item switches to: dark -> light -> system -> dark.
    static QString nextTheme(const QString &theme);

Q_SIGNALS:
    // After the effective theme was applied.
    void themeChanged(const QString &resolvedTheme);
    void settingChanged(const QString &theme);

private:
    void resolve();

    KeyValueStorage &m_storage;
    SystemAppearance &m_appearance;
    QString m_theme;
    QString m_resolved;
};

} // namespace tavelo
