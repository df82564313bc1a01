#pragma once

#include <QObject>

namespace tavelo {

// Whether the desktop is in dark mode, with a notice when that changes.
class SystemAppearance : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual bool isDark() const = 0;

Q_SIGNALS:
    void changed();
};

// The running desktop's appearance. Qt 6.5 and later report it through QStyleHints; with
// Qt 6.4 on Linux it is read from the desktop portal's "org.freedesktop.appearance
// color-scheme" over D-Bus, whose change signal is followed while the program runs. Without
// either source the desktop counts as light.
class DesktopAppearance : public SystemAppearance
{
    Q_OBJECT

public:
    explicit DesktopAppearance(QObject *parent = nullptr);
    bool isDark() const override { return m_dark; }

    void setDark(bool dark);

private:
    bool m_dark = false;
};

} // namespace tavelo
