#include "updatearea.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "render/palette.h"
#include "spinningicon.h"
#include "updatestate.h"
#include "updatestyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tavelo {

UpdateArea::UpdateArea(std::shared_ptr<UpdateBackend> backend, QWidget *parent,
                       int firstCheckDelayMs)
    : QWidget(parent)
    , m_state(new UpdateState(std::move(backend), this,
                              firstCheckDelayMs < 0 ? UpdateState::kFirstCheckDelayMs
                                                    : firstCheckDelayMs))
{
    setObjectName(QStringLiteral("update-area"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    m_notConfigured = new QLabel(this);
    m_notConfigured->setObjectName(QStringLiteral("update-not-configured"));
    m_notConfigured->setProperty("muted", true);
    m_notConfigured->setWordWrap(true);

    m_availableBox = new QWidget(this);
    m_availableBox->setObjectName(QStringLiteral("update-available-box"));
    m_availableBox->setAttribute(Qt::WA_StyledBackground, true);
    m_availableText = new QLabel(m_availableBox);
    m_availableText->setObjectName(QStringLiteral("update-available-text"));
    m_install = panelButton(QStringLiteral("primary"), QString(), QString(), m_availableBox);
    m_install->setObjectName(QStringLiteral("update-install-button"));
    m_install->setProperty("compact", true);
    m_installIcon = new SpinningIcon(m_install, 14);
    connect(m_install, &QPushButton::clicked, m_state, &UpdateState::installUpdate);
    auto *boxLayout = new QHBoxLayout(m_availableBox);
    boxLayout->setContentsMargins(12, 8, 8, 8);
    boxLayout->addWidget(m_availableText, 1);
    boxLayout->addWidget(m_install);

    m_statusRow = new QWidget(this);
    m_statusIcon = new QLabel(m_statusRow);
    m_statusIcon->setObjectName(QStringLiteral("update-status-icon"));
    m_statusSpin = new SpinningIcon(m_statusIcon, 14);
    m_status = new QLabel(m_statusRow);
    m_status->setObjectName(QStringLiteral("update-status"));
    m_status->setProperty("muted", true);
    m_status->setWordWrap(true);
    m_check = panelButton(QStringLiteral("outline"), QString(), QString(), m_statusRow);
    m_check->setObjectName(QStringLiteral("update-check-button"));
    m_check->setProperty("compact", true);
    m_checkIcon = new SpinningIcon(m_check, 14);
    connect(m_check, &QPushButton::clicked, m_state, &UpdateState::checkUpdate);
    auto *statusLayout = new QHBoxLayout(m_statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(6);
    statusLayout->addWidget(m_statusIcon);
    statusLayout->addWidget(m_status, 1);
    statusLayout->addWidget(m_check);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("update-error"));
    m_error->setProperty("destructive", true);
    m_error->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_notConfigured);
    layout->addWidget(m_availableBox);
    layout->addWidget(m_statusRow);
    layout->addWidget(m_error);

    connect(m_state, &UpdateState::changed, this, &UpdateArea::refresh);
    connect(&Catalog::instance(), &Catalog::languageChanged, this, &UpdateArea::refresh);
    applyTheme();
}

UpdateArea::~UpdateArea() = default;

void UpdateArea::refresh()
{
    const UpdateState &s = *m_state;
    const Palette &pal = Palette::current();
    const bool configured = s.isConfigured();
    m_notConfigured->setVisible(!configured);
    m_notConfigured->setText(keepPhrasesTogether(text("settings.updateNotConfigured")));
    m_availableBox->setVisible(configured && s.available());
    m_statusRow->setVisible(configured && !s.available());
    if (!configured) {
        m_error->hide();
        return;
    }

    m_availableText->setText(QStringLiteral("v") + s.version() + QLatin1Char(' ')
                             + text("settings.updateAvailable"));
    if (s.installed())
        m_availableText->setText(
            text("updateBanner.installed", {{QStringLiteral("version"), s.version()}}));
    m_install->setText(s.downloading() ? text("settings.updating")
                       : s.installed() ? text("updateBanner.restart")
                                       : text("settings.update"));
    m_installIcon->set(s.downloading() ? QStringLiteral("loader-circle")
                                       : QStringLiteral("download"),
                       pal.primaryForeground, s.downloading());
    m_install->setEnabled(!s.downloading());

    // A failed check is said as such: "up to date" would claim a result the check never had.
    const bool failedCheck = !s.available() && !s.checking() && !s.error().isEmpty();
    m_statusIcon->setVisible(s.checking());
    m_statusSpin->set(QStringLiteral("refresh-cw"), pal.mutedForeground, s.checking());
    const QString failure = text("updateBanner.error", {{QStringLiteral("error"), s.error()}});
    m_status->setText(
        keepPhrasesTogether(s.checking() ? text("settings.checkingUpdate")
                                         : (failedCheck ? failure : text("settings.upToDate"))));
    if (m_status->property("destructive").toBool() != failedCheck) {
        m_status->setProperty("destructive", failedCheck);
        m_status->setProperty("muted", !failedCheck);
        m_status->style()->unpolish(m_status);
        m_status->style()->polish(m_status);
    }
    m_check->setText(text("settings.checkUpdate"));
    m_checkIcon->set(QStringLiteral("refresh-cw"), pal.foreground, s.checking());
    m_check->setEnabled(!s.checking());
    // An install that failed: the update stays offered, with the reason below it.
    m_error->setVisible(s.available() && !s.error().isEmpty());
    m_error->setText(keepPhrasesTogether(failure));
}

void UpdateArea::applyTheme()
{
    m_theme.update();
    const Palette &pal = Palette::current();
    setStyleSheet(updateStyleSheet(pal));
    refresh();
}

void UpdateArea::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange && m_check && m_theme.update())
        applyTheme();
    QWidget::changeEvent(event);
}

} // namespace tavelo
