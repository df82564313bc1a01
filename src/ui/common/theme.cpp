#include "theme.h"

#include "core/settings/appsettings.h"
#include "core/settings/keyvaluestorage.h"
#include "systemappearance.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace tavelo {

ThemeManager::ThemeManager(KeyValueStorage &storage, SystemAppearance &appearance, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_appearance(appearance)
    , m_theme(parseThemeSetting(storage.value(storagekeys::Theme)))
{
    m_resolved = resolveTheme(m_theme, m_appearance.isDark());
    connect(&m_appearance, &SystemAppearance::changed, this, [this] {
        if (m_theme == QLatin1String("system"))
            resolve();
    });
}

void ThemeManager::setTheme(const QString &theme)
{
    const QString next = parseThemeSetting(theme);
    m_storage.setValue(storagekeys::Theme, next);
    if (next != m_theme) {
        m_theme = next;
        Q_EMIT settingChanged(m_theme);
    }
    resolve();
}

void ThemeManager::resolve()
{
    const QString resolved = resolveTheme(m_theme, m_appearance.isDark());
    if (resolved == m_resolved)
        return;
    m_resolved = resolved;
    apply();
}

void ThemeManager::apply()
{
    Palette::setCurrent(m_resolved);
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qApp->setProperty("theme", m_resolved);
        QApplication::setPalette(palette().toQPalette());
        // Custom-drawn widgets pick their colours from Palette::current() on the next paint.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            w->setProperty("theme", m_resolved);
            w->update();
        }
        // A widget styled by a style sheet keeps the palette its sheet gave it, so Qt tells it
        // nothing about the new one. Every widget already made hears of the change here; those
        // that style themselves restyle once (ThemeStamp), the rest just repaint.
        // A restyle may rebuild children, so each widget is checked for life before it hears.
        QList<QPointer<QWidget>> widgets;
        for (QWidget *w : QApplication::allWidgets())
            widgets.append(w);
        for (const QPointer<QWidget> &w : widgets) {
            QEvent notice(QEvent::PaletteChange);
            if (w)
                QCoreApplication::sendEvent(w, &notice);
        }
    }
    Q_EMIT themeChanged(m_resolved);
}

QString ThemeManager::nextTheme(const QString &theme)
{
    if (theme == QLatin1String("dark"))
        return QStringLiteral("light");
    if (theme == QLatin1String("light"))
        return QStringLiteral("system");
    return QStringLiteral("dark");
}

} // namespace tavelo
