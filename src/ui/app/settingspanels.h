#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace tavelo {

class AppRoot;
class FeedbackDelivery;
class FeedbackDialog;
class KeyboardHelpDialog;
class OrgStore;
class RecentFiles;
class SettingsDialog;
class SettingsStore;
class ThemeManager;
class UpdateBackend;

// The window's settings, keyboard help and feedback dialogs, opened on the root's requests
// (menu, toolbar, keys), and the delivery that feedback and crash reports go through. It also
// makes a language chosen in the settings apply to the whole window at once.
class SettingsPanels : public QObject
{
    Q_OBJECT

public:
    SettingsPanels(AppRoot &root, SettingsStore &settings, ThemeManager &theme, RecentFiles &recent,
                   OrgStore &store, QWidget *window);
    ~SettingsPanels() override;

    // The dialogs are made on first use.
    SettingsDialog *settingsDialog();
    KeyboardHelpDialog *keyboardHelp();
    FeedbackDialog *feedbackDialog();
    FeedbackDelivery &delivery() { return *m_delivery; }

    // With a build that checks for updates, the settings dialog is made now and shows the
    // update state in its About section, running its own first check like the banner does.
    void setUpdateBackend(const std::shared_ptr<UpdateBackend> &backend);

    void openSettings();
    void openKeyboardHelp();
    void openFeedback();

private:
    void track(QObject *dialog, int panel);

    AppRoot &m_root;
    SettingsStore &m_settings;
    ThemeManager &m_theme;
    RecentFiles &m_recent;
    OrgStore &m_store;
    QWidget *m_window;
    FeedbackDelivery *m_delivery;
    QPointer<SettingsDialog> m_settingsDialog;
    QPointer<KeyboardHelpDialog> m_keyboardHelp;
    QPointer<FeedbackDialog> m_feedback;
};

} // namespace tavelo
