#pragma once

#include "ui/widgets/panelstyle.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace tavelo {

class OrgStore;
class RecentFiles;
class SettingsStore;
class Spinner;
class ThemeManager;

// The user's preferences in two tabs. General: theme, language, default view mode, the recent
// files history and what this application is (with the update area). Integrations: the
// assistant chat switch and the state of the assistant's file connection. Every choice applies
// and is stored at once; the dialog keeps no state of its own.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 448;
    // How long "reconfigured" replaces the hint after resetting the assistant's configuration.
    static constexpr int kResetDoneMs = 4000;

    SettingsDialog(SettingsStore &settings, ThemeManager &theme, RecentFiles &recent,
                   OrgStore &store, QWidget *parent = nullptr);

    // Puts `area` where the update check shows its state; it replaces the line saying that
    // checking for updates is not set up. The dialog takes ownership.
    void setUpdateArea(QWidget *area);
    QWidget *updateArea() const { return m_updateArea; }

    void openDialog();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildGeneralTab();
    QWidget *buildIntegrationsTab();
    QPushButton *choiceButton(const QString &name, const QString &icon);
    QLabel *heading(const QString &name);
    // An icon label redrawn with each theme; `success` draws it in the success colour.
    QLabel *iconLabel(const QString &icon, bool success, int size = 16);
    void resetMcpConfig();
    void refresh();
    void retranslate();
    void applyStyle();

    SettingsStore &m_settings;
    ThemeManager &m_theme;
    RecentFiles &m_recent;
    OrgStore &m_store;
    ThemeStamp m_themeStamp;
    struct IconSpot
    {
        QLabel *label;
        QString icon;
        bool success;
        int size;
    };
    QList<IconSpot> m_icons;

    QLabel *m_title = nullptr;
    QTabWidget *m_tabs = nullptr;
    QLabel *m_appearance = nullptr;
    QPushButton *m_themeLight = nullptr;
    QPushButton *m_themeDark = nullptr;
    QPushButton *m_themeSystem = nullptr;
    QLabel *m_general = nullptr;
    QLabel *m_languageLabel = nullptr;
    QPushButton *m_languageJa = nullptr;
    QPushButton *m_languageEn = nullptr;
    QLabel *m_viewModeLabel = nullptr;
    QPushButton *m_viewGraph = nullptr;
    QPushButton *m_viewList = nullptr;
    QLabel *m_recentLabel = nullptr;
    QLabel *m_recentCount = nullptr;
    QPushButton *m_clearHistory = nullptr;
    QLabel *m_about = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_description = nullptr;
    QVBoxLayout *m_updateSlot = nullptr;
    QWidget *m_updateArea = nullptr;
    QLabel *m_updateNotConfigured = nullptr;

    QLabel *m_aiChat = nullptr;
    QLabel *m_chatPanel = nullptr;
    QLabel *m_chatPanelDesc = nullptr;
    QPushButton *m_chatToggle = nullptr;
    QLabel *m_mcpTitle = nullptr;
    QLabel *m_targetFileLabel = nullptr;
    QLabel *m_targetFile = nullptr;
    QLabel *m_mcpConfigLabel = nullptr;
    QLabel *m_mcpConfig = nullptr;
    QLabel *m_mcpHint = nullptr;
    QWidget *m_mcpDone = nullptr;
    QWidget *m_targetFileRow = nullptr;
    QLabel *m_targetFileIcon = nullptr;
    QLabel *m_mcpDoneText = nullptr;
    QPushButton *m_mcpReset = nullptr;
    Spinner *m_mcpSpinner = nullptr;
    bool m_resetting = false;
    int m_resetGeneration = 0;
};

} // namespace tavelo
