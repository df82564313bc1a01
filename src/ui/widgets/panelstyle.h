#pragma once

#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

#include <QColor>
#include <QPixmap>

namespace tavelo {

struct Palette;

// Tells a widget's palette-change handler whether the theme really changed: setting a style
// sheet changes the widget's palette too, and restyling on that would never end.
class ThemeStamp
{
public:
    // True when the current theme differs from the one last seen; remembers it.
    bool update();

private:
    QColor m_background;
    bool m_dark = false;
};

// The look shared by the side panels and their dialogs: entries, and buttons marked with the
// dynamic property "kind" = "primary", "outline", "ghost", "link" or "destructive".
QString panelStyleSheet(const Palette &palette);

// A push button of the given kind with an optional Lucide icon in the kind's text colour.
QPushButton *panelButton(const QString &kind, const QString &text, const QString &iconName,
                         QWidget *parent);
void setButtonIcon(QPushButton *button, const QString &iconName);
// Redraws the icons of the panel buttons below `root` in the current palette's colours.
void refreshButtonIcons(QWidget *root);
// A widget replaced by a rebuilt one lives until the event loop deletes it: this hides it,
// takes its and its children's names away so that nothing finds it in place of the new one,
// and schedules its deletion.
void discardWidget(QWidget *widget);
// A Lucide icon as a pixmap, rendered once per name, colour, size and pixel ratio: list rows
// and chart cards draw the same few icons thousands of times.
const QPixmap &cachedIcon(const QString &name, const QColor &color, int size, qreal dpr);
// A text entry with a magnifier at its leading edge.
void addSearchIcon(QLineEdit *edit);
// The green of "done" and "connected" marks, readable on the current theme's background.
QColor successColor();

} // namespace tavelo
