/*
 * Tracks whether the desktop prefers a dark color scheme and emits changed when that preference
 * flips. With Qt 6.5 or later and style hints available, Qt's color scheme is read and followed.
 * Otherwise, where D-Bus support is built in, the freedesktop settings portal is read once at
 * construction. Its change signal is then routed through PortalListener to setDark.
 */
#include "systemappearance.h"

#include <QGuiApplication>
#include <QStyleHints>

#ifdef TAVELO_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#endif

namespace tavelo {

namespace {

#ifdef TAVELO_HAVE_DBUS
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// The portal answers 1 for "prefer dark", 2 for "prefer light", 0 for no preference. Read()
// wraps the value in one more variant than the change signal does.
std::optional<bool> darkFromPortalValue(QVariant value)
{
    // Each pass strips one QDBusVariant layer and stops at the first value that is not one. This
    // lets one function handle both Read's extra wrapping and the signal's single layer.
    while (value.canConvert<QDBusVariant>()
           && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // A value that is not a number leaves the current setting alone; 0 and 2 both count as light.
    if (!ok)
        return std::nullopt;
    return scheme == 1;
}

// Receives the portal's change signal (D-Bus signals connect to named slots only).
class PortalListener : public QObject
{
    Q_OBJECT

public:
    // The listener is parented to the owner, so it is destroyed along with the DesktopAppearance
    // it calls.
    explicit PortalListener(DesktopAppearance *owner)
        : QObject(owner)
        , m_owner(owner)
    {
    }

public Q_SLOTS:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
    {
        if (group != kAppearance || key != kColorScheme)
            return;
        if (auto dark = darkFromPortalValue(value.variant()))
            m_owner->setDark(*dark);
    }

private:
    DesktopAppearance *m_owner;
};
#endif

} // namespace

DesktopAppearance::DesktopAppearance(QObject *parent)
    : SystemAppearance(parent)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (auto *hints = QGuiApplication::styleHints()) {
        m_dark = hints->colorScheme() == Qt::ColorScheme::Dark;
        connect(hints, &QStyleHints::colorSchemeChanged, this,
                [this](Qt::ColorScheme scheme) { setDark(scheme == Qt::ColorScheme::Dark); });
        // Returning here skips the portal, so the two sources are never both connected.
        return;
    }
#endif
#ifdef TAVELO_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings,
                                                       QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    // Short time-out: start-up must not wait on a desktop without a portal.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        if (auto dark = darkFromPortalValue(reply.arguments().constFirst()))
            m_dark = *dark;
    }
    // The change signal is subscribed to even when Read failed, so a later portal change still
    // arrives.
    bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"),
                new PortalListener(this), SLOT(settingChanged(QString, QString, QDBusVariant)));
#endif
}

void DesktopAppearance::setDark(bool dark)
{
    // Comparing first keeps repeated identical notifications from emitting changed.
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT changed();
}

} // namespace tavelo

#ifdef TAVELO_HAVE_DBUS
#include "systemappearance.moc"
#endif
