#include "settingspanels.h"
#include "core/i18n/catalog.h"
#include "core/settings/settingsstore.h"
#include "host/feedback/feedbackdelivery.h"
#include "ui/app/approot.h"
#include "ui/app/crashscreen.h"
#include "ui/feedback/feedbackdialog.h"
#include "ui/settings/keyboardhelpdialog.h"
#include "ui/settings/settingsdialog.h"
#include "ui/update/updatearea.h"
#include "ui/update/updatebackend.h"

#include <QLocale>
#include <QWidget>

namespace tavelo {

SettingsPanels::SettingsPanels(AppRoot &root, SettingsStore &settings, ThemeManager &theme,
                               RecentFiles &recent, OrgStore &store, QWidget *window)
    : QObject(window)
    , m_root(root)
    , m_settings(settings)
    , m_theme(theme)
    , m_recent(recent)
    , m_store(store)
    , m_window(window)
    , m_delivery(new FeedbackDelivery(this))
{
    setObjectName(QStringLiteral("settings-panels"));
    connect(&root, &AppRoot::panelRequested, this, [this](AppRoot::Panel panel) {
        switch (panel) {
        case AppRoot::Panel::Settings:
            openSettings();
            break;
        case AppRoot::Panel::KeyboardHelp:
            openKeyboardHelp();
            break;
        case AppRoot::Panel::Feedback:
            openFeedback();
            break;
        default:
            break;
        }
    });

    // A language chosen in the settings switches every open text at once.
    const auto applyLanguage = [this](const AppSettings &s) {
        Catalog::instance().setLanguage(s.language);
        m_window->setLocale(
            QLocale(s.language == Catalog::English ? QLocale::English : QLocale::Japanese));
    };
    connect(&settings, &SettingsStore::settingsChanged, this, applyLanguage);

    root.crashScreen()->setFeedbackDelivery(m_delivery);
}

SettingsPanels::~SettingsPanels() = default;

void SettingsPanels::track(QObject *dialog, int panel)
{
    connect(static_cast<QDialog *>(dialog), &QDialog::finished, this,
            [this, panel] { m_root.setPanelOpen(AppRoot::Panel(panel), false); });
}

SettingsDialog *SettingsPanels::settingsDialog()
{
    if (!m_settingsDialog) {
        m_settingsDialog = new SettingsDialog(m_settings, m_theme, m_recent, m_store, m_window);
        track(m_settingsDialog.data(), int(AppRoot::Panel::Settings));
    }
    return m_settingsDialog;
}

KeyboardHelpDialog *SettingsPanels::keyboardHelp()
{
    if (!m_keyboardHelp) {
        m_keyboardHelp = new KeyboardHelpDialog(m_window);
        track(m_keyboardHelp.data(), int(AppRoot::Panel::KeyboardHelp));
    }
    return m_keyboardHelp;
}

FeedbackDialog *SettingsPanels::feedbackDialog()
{
    if (!m_feedback) {
        m_feedback = new FeedbackDialog(*m_delivery, m_window);
        track(m_feedback.data(), int(AppRoot::Panel::Feedback));
    }
    return m_feedback;
}

void SettingsPanels::setUpdateBackend(const std::shared_ptr<UpdateBackend> &backend)
{
    if (backend && backend->isConfigured())
        settingsDialog()->setUpdateArea(new UpdateArea(backend));
}

void SettingsPanels::openSettings()
{
    m_root.setPanelOpen(AppRoot::Panel::Settings, true);
    settingsDialog()->openDialog();
}

void SettingsPanels::openKeyboardHelp()
{
    m_root.setPanelOpen(AppRoot::Panel::KeyboardHelp, true);
    keyboardHelp()->open();
}

void SettingsPanels::openFeedback()
{
    m_root.setPanelOpen(AppRoot::Panel::Feedback, true);
    feedbackDialog()->openDialog();
}

} // namespace tavelo
