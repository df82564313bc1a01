/*
 * Helpers that give the side panels one look: a style sheet filled from the palette, push buttons
 * tagged with a "kind" property and an icon tinted to match that kind, a process-wide icon pixmap
 * cache, and a way to retire a replaced widget. Each button's "iconName" property remembers its
 * icon, so refreshButtonIcons can tint it again after a theme change. ThemeStamp tells a palette
 * handler when that is really needed.
 */
#include "panelstyle.h"
#include "render/icons.h"
#include "render/palette.h"

#include <QAction>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>

namespace tavelo {

bool ThemeStamp::update()
{
    const Palette &pal = Palette::current();
    // The stored background starts invalid, so the first call always returns true.
    if (m_background.isValid() && pal.background == m_background && pal.isDark == m_dark)
        return false;
    m_background = pal.background;
    m_dark = pal.isDark;
    return true;
}

QString panelStyleSheet(const Palette &pal)
{
    // Colours are written as #AARRGGBB so alpha survives, as in the half-transparent disabled
    // primary.
    const auto c = [](const QColor &color) {
        return color.name(QColor::HexArgb);
    };
    // The first arg call replaces %1 through %9 in order and leaves %10 untouched; the second call
    // fills %10 with the ring colour.
    return QStringLiteral(
               "QLineEdit { border: 1px solid %1; border-radius: 6px; padding: 4px 8px;"
               " background: %2; color: %3; selection-background-color: %4; }"
               "QLineEdit:focus { border-color: %4; }"
               "QLineEdit[invalid=\"true\"] { border-color: %5; }"
               "QPushButton { border-radius: 6px; padding: 5px 12px; min-height: 20px; }"
               "QPushButton[kind=\"primary\"] { background: %4; color: %6; border: none; }"
               "QPushButton[kind=\"primary\"]:disabled { background: %7; }"
               "QPushButton[kind=\"outline\"] { background: %2; color: %3;"
               " border: 1px solid %1; }"
               "QPushButton[kind=\"outline\"]:hover { background: %8; }"
               "QPushButton[kind=\"ghost\"] { background: transparent; color: %3; border: none; }"
               "QPushButton[kind=\"ghost\"]:hover { background: %8; }"
               "QPushButton[kind=\"link\"] { background: transparent; color: %4; border: none;"
               " text-decoration: underline; padding: 2px; }"
               "QPushButton[kind=\"destructive\"] { background: %5; color: #ffffff; border: none; }"
               "QPushButton:disabled { color: %9; }"
               // No square focus rectangle inside the rounded shape: the outlined buttons
               // show the focus as a ring-coloured border instead.
               "QPushButton:focus { outline: none; }"
               "QPushButton[kind=\"outline\"]:focus { border-color: %10; }"
               "QLabel { color: %3; }"
               "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 4px;"
               " min-height: 24px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {"
               " background: transparent; }")
        .arg(c(pal.input), c(pal.background), c(pal.foreground), c(pal.primary), c(pal.destructive),
             c(pal.primaryForeground), c(withAlpha(pal.primary, 0.5)), c(pal.accent),
             c(pal.mutedForeground))
        .arg(c(pal.ring));
}

namespace {

// Matches each kind's text colour in panelStyleSheet; any other kind, or none, gets the
// foreground.
QColor iconColor(const QPushButton *button)
{
    const Palette &pal = Palette::current();
    const QString kind = button->property("kind").toString();
    if (kind == QLatin1String("primary"))
        return pal.primaryForeground;
    if (kind == QLatin1String("destructive"))
        return Qt::white;
    if (kind == QLatin1String("link"))
        return pal.primary;
    return pal.foreground;
}

} // namespace

void setButtonIcon(QPushButton *button, const QString &iconName)
{
    // Stored so refreshButtonIcons can rebuild the same icon later. An empty name clears the icon,
    // and the refresh skips that button.
    button->setProperty("iconName", iconName);
    if (iconName.isEmpty())
        button->setIcon(QIcon());
    else
        button->setIcon(icons::icon(iconName, iconColor(button)));
    button->setIconSize(QSize(16, 16));
}

QPushButton *panelButton(const QString &kind, const QString &text, const QString &iconName,
                         QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // Must be set before setButtonIcon, which reads this property to choose the tint.
    button->setProperty("kind", kind);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    setButtonIcon(button, iconName);
    return button;
}

void refreshButtonIcons(QWidget *root)
{
    // findChildren searches recursively, so buttons inside nested containers are tinted again too,
    // in the current palette's colours.
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        const QString name = button->property("iconName").toString();
        if (!name.isEmpty())
            setButtonIcon(button, name);
    }
}

QColor successColor()
{
    return Palette::current().isDark ? QColor(0x4a, 0xde, 0x80) : QColor(0x16, 0xa3, 0x4a);
}

void addSearchIcon(QLineEdit *edit)
{
    // Tinted once with the muted colour at call time; refreshButtonIcons only covers push buttons,
    // so this action keeps that colour.
    auto *action
        = edit->addAction(icons::icon(QStringLiteral("search"), Palette::current().mutedForeground),
                          QLineEdit::LeadingPosition);
    action->setObjectName(QStringLiteral("search-icon"));
}

} // namespace tavelo

namespace tavelo {

const QPixmap &cachedIcon(const QString &name, const QColor &color, int size, qreal dpr)
{
    // Shared by all callers and never emptied. The key joins every input, so "search" in opaque
    // black at 16 px and ratio 2 becomes search|#ff000000|16@2, and each combination is rendered
    // only once.
    static QHash<QString, QPixmap> cache;
    const QString key = name + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|')
                        + QString::number(size) + QLatin1Char('@') + QString::number(dpr);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.insert(key, icons::pixmap(name, color, size, dpr));
    return *it;
}

void discardWidget(QWidget *widget)
{
    widget->hide();
    widget->setObjectName(QString());
    // findChildren is recursive, so descendants at every depth lose their names as well.
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->setObjectName(QString());
    widget->deleteLater();
}

} // namespace tavelo
