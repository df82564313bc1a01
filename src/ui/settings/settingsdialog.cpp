#include "settingsdialog.h"
#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "core/settings/settingsstore.h"
#include "host/assistant/mcpconfigcleaner.h"
#include "host/storage/paths.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/common/recentfiles.h"
#include "ui/common/theme.h"
#include "ui/common/uiconstants.h"
#include "ui/widgets/spinner.h"

#include <QEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace tavelo {

namespace {

// A filled button for the current choice, outlined for the others.
void setChosen(QPushButton *button, bool chosen)
{
    const QString kind = chosen ? QStringLiteral("primary") : QStringLiteral("outline");
    button->setChecked(chosen);
    if (button->property("kind").toString() == kind)
        return;
    button->setProperty("kind", kind);
    button->style()->unpolish(button);
    button->style()->polish(button);
    setButtonIcon(button, button->property("iconName").toString());
}

QHBoxLayout *row()
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}

} // namespace

SettingsDialog::SettingsDialog(SettingsStore &settings, ThemeManager &theme, RecentFiles &recent,
                               OrgStore &store, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_theme(theme)
    , m_recent(recent)
    , m_store(store)
{
    setObjectName(QStringLiteral("SettingsDialog"));
    setModal(true);
    setFixedWidth(kWidth);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("settings-title"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("settings-tabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->tabBar()->setDrawBase(false);
    m_tabs->addTab(buildGeneralTab(), QString());
    m_tabs->addTab(buildIntegrationsTab(), QString());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    layout->addWidget(m_title);
    layout->addWidget(m_tabs);

    connect(&m_settings, &SettingsStore::settingsChanged, this, &SettingsDialog::refresh);
    connect(&m_theme, &ThemeManager::settingChanged, this, &SettingsDialog::refresh);
    connect(&m_recent, &RecentFiles::changed, this, &SettingsDialog::refresh);
    connect(&m_store, &OrgStore::changed, this, [this] {
        if (isVisible())
            refresh();
    });
    connect(&Catalog::instance(), &Catalog::languageChanged, this, &SettingsDialog::retranslate);
    retranslate();
    applyStyle();
}

QLabel *SettingsDialog::heading(const QString &name)
{
    auto *label = new QLabel;
    label->setObjectName(name);
    label->setProperty("heading", true);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel *SettingsDialog::iconLabel(const QString &icon, bool success, int size)
{
    auto *label = new QLabel;
    label->setFixedSize(size, size);
    m_icons.append({label, icon, success, size});
    return label;
}

QPushButton *SettingsDialog::choiceButton(const QString &name, const QString &icon)
{
    auto *button = panelButton(QStringLiteral("outline"), QString(), icon, nullptr);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

QWidget *SettingsDialog::buildGeneralTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("settings-general-tab"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 16, 0, 0);
    layout->setSpacing(8);

    // Appearance: three equal buttons.
    m_appearance = heading(QStringLiteral("settings-appearance"));
    m_themeLight = choiceButton(QStringLiteral("settings-theme-light"), QStringLiteral("sun"));
    m_themeDark = choiceButton(QStringLiteral("settings-theme-dark"), QStringLiteral("moon"));
    m_themeSystem
        = choiceButton(QStringLiteral("settings-theme-system"), QStringLiteral("monitor"));
    auto *themes = row();
    for (auto [button, value] : {std::pair{m_themeLight, "light"}, std::pair{m_themeDark, "dark"},
                                 std::pair{m_themeSystem, "system"}}) {
        themes->addWidget(button, 1);
        const QString theme = QString::fromLatin1(value);
        connect(button, &QPushButton::clicked, this, [this, theme] {
            m_theme.setTheme(theme);
            refresh();
        });
    }
    layout->addWidget(m_appearance);
    layout->addLayout(themes);
    layout->addSpacing(8);

    // General: language and default view mode.
    m_general = heading(QStringLiteral("settings-general"));
    layout->addWidget(m_general);
    m_languageLabel = new QLabel;
    m_languageJa = choiceButton(QStringLiteral("settings-language-ja"), QString());
    m_languageEn = choiceButton(QStringLiteral("settings-language-en"), QString());
    auto *language = row();
    language->addWidget(m_languageLabel, 1);
    language->addWidget(m_languageJa);
    language->addWidget(m_languageEn);
    layout->addLayout(language);
    for (auto [button, value] : {std::pair{m_languageJa, "ja"}, std::pair{m_languageEn, "en"}}) {
        const QString lang = QString::fromLatin1(value);
        connect(button, &QPushButton::clicked, this, [this, lang] {
            AppSettingsPatch patch;
            patch.language = lang;
            m_settings.updateSettings(patch);
            refresh();
        });
    }
    m_viewModeLabel = new QLabel;
    m_viewGraph
        = choiceButton(QStringLiteral("settings-view-graph"), QStringLiteral("layout-grid"));
    m_viewList = choiceButton(QStringLiteral("settings-view-list"), QStringLiteral("list"));
    auto *viewMode = row();
    viewMode->addWidget(m_viewModeLabel, 1);
    viewMode->addWidget(m_viewGraph);
    viewMode->addWidget(m_viewList);
    layout->addLayout(viewMode);
    for (auto [button, mode] :
         {std::pair{m_viewGraph, ViewMode::Graph}, std::pair{m_viewList, ViewMode::List}}) {
        connect(button, &QPushButton::clicked, this, [this, mode] {
            AppSettingsPatch patch;
            patch.defaultViewMode = mode;
            m_settings.updateSettings(patch);
            refresh();
        });
    }

    // Recent files: how many, and clearing them without asking.
    auto *recentText = new QVBoxLayout;
    recentText->setSpacing(0);
    m_recentLabel = new QLabel;
    m_recentCount = new QLabel;
    m_recentCount->setObjectName(QStringLiteral("settings-recent-count"));
    m_recentCount->setProperty("muted", true);
    recentText->addWidget(m_recentLabel);
    recentText->addWidget(m_recentCount);
    m_clearHistory
        = panelButton(QStringLiteral("outline"), QString(), QStringLiteral("trash-2"), nullptr);
    m_clearHistory->setObjectName(QStringLiteral("settings-clear-history"));
    connect(m_clearHistory, &QPushButton::clicked, this, [this] { m_recent.clear(); });
    auto *recent = row();
    recent->addLayout(recentText, 1);
    recent->addWidget(m_clearHistory);
    layout->addSpacing(4);
    layout->addLayout(recent);
    layout->addSpacing(8);

    // About: name, version, description, then the update area.
    m_about = heading(QStringLiteral("settings-about"));
    layout->addWidget(m_about);
    auto *name = new QLabel(uitext::appName);
    name->setObjectName(QStringLiteral("settings-product-name"));
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::DemiBold);
    nameFont.setPixelSize(15);
    name->setFont(nameFont);
    m_version = new QLabel;
    m_version->setObjectName(QStringLiteral("settings-version"));
    m_version->setProperty("muted", true);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_description = new QLabel;
    m_description->setObjectName(QStringLiteral("settings-app-description"));
    m_description->setProperty("muted", true);
    m_description->setWordWrap(true);
    layout->addWidget(name);
    layout->addWidget(m_version);
    layout->addWidget(m_description);

    auto *updateHolder = new QWidget;
    updateHolder->setObjectName(QStringLiteral("settings-update-slot"));
    m_updateSlot = new QVBoxLayout(updateHolder);
    m_updateSlot->setContentsMargins(0, 4, 0, 0);
    m_updateNotConfigured = new QLabel;
    m_updateNotConfigured->setObjectName(QStringLiteral("settings-update-not-configured"));
    m_updateNotConfigured->setProperty("muted", true);
    m_updateNotConfigured->setProperty("small", true);
    m_updateNotConfigured->setWordWrap(true);
    m_updateSlot->addWidget(m_updateNotConfigured);
    layout->addWidget(updateHolder);
    layout->addStretch();
    return page;
}

QWidget *SettingsDialog::buildIntegrationsTab()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("settings-integrations-tab"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 16, 0, 0);
    layout->setSpacing(8);

    // The assistant chat panel switch.
    m_aiChat = heading(QStringLiteral("settings-ai-chat"));
    auto *aiHeading = row();
    aiHeading->addWidget(iconLabel(QStringLiteral("message-circle"), false));
    aiHeading->addWidget(m_aiChat, 1);
    layout->addLayout(aiHeading);
    auto *chatText = new QVBoxLayout;
    chatText->setSpacing(0);
    m_chatPanel = new QLabel;
    m_chatPanelDesc = new QLabel;
    m_chatPanelDesc->setProperty("muted", true);
    m_chatPanelDesc->setProperty("small", true);
    m_chatPanelDesc->setWordWrap(true);
    chatText->addWidget(m_chatPanel);
    chatText->addWidget(m_chatPanelDesc);
    m_chatToggle = choiceButton(QStringLiteral("settings-chat-toggle"), QString());
    m_chatToggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_chatToggle->setMinimumWidth(56);
    connect(m_chatToggle, &QPushButton::clicked, this, [this] {
        AppSettingsPatch patch;
        patch.chatEnabled = !m_settings.settings().chatEnabled;
        m_settings.updateSettings(patch);
        refresh();
    });
    auto *chat = row();
    chat->addLayout(chatText, 1);
    chat->addWidget(m_chatToggle, 0, Qt::AlignVCenter);
    layout->addLayout(chat);
    layout->addSpacing(12);

    // The assistant's file connection.
    m_mcpTitle = heading(QStringLiteral("settings-mcp-title"));
    auto *mcpHeading = row();
    mcpHeading->addWidget(iconLabel(QStringLiteral("plug"), false));
    mcpHeading->addWidget(m_mcpTitle, 1);
    layout->addLayout(mcpHeading);

    m_targetFileLabel = new QLabel;
    m_targetFileIcon = iconLabel(QStringLiteral("check"), true, 14);
    m_targetFile = new QLabel;
    m_targetFile->setObjectName(QStringLiteral("settings-target-file"));
    m_targetFile->setTextFormat(Qt::PlainText);
    auto *target = row();
    target->addWidget(m_targetFileLabel, 1);
    target->addWidget(m_targetFileIcon);
    target->addWidget(m_targetFile);
    layout->addLayout(target);

    m_mcpConfigLabel = new QLabel;
    m_mcpConfig = new QLabel;
    m_mcpConfig->setObjectName(QStringLiteral("settings-mcp-config"));
    m_mcpConfig->setProperty("success", true);
    auto *config = row();
    config->addWidget(m_mcpConfigLabel, 1);
    config->addWidget(iconLabel(QStringLiteral("check"), true, 14));
    config->addWidget(m_mcpConfig);
    layout->addLayout(config);

    m_mcpHint = new QLabel;
    m_mcpHint->setObjectName(QStringLiteral("settings-mcp-hint"));
    m_mcpHint->setProperty("muted", true);
    m_mcpHint->setProperty("small", true);
    m_mcpHint->setWordWrap(true);
    m_mcpDone = new QWidget;
    m_mcpDone->setObjectName(QStringLiteral("settings-mcp-reset-done"));
    auto *done = row();
    m_mcpDone->setLayout(done);
    m_mcpDoneText = new QLabel;
    m_mcpDoneText->setProperty("success", true);
    m_mcpDoneText->setProperty("small", true);
    m_mcpDoneText->setWordWrap(true);
    done->addWidget(iconLabel(QStringLiteral("check"), true, 14), 0, Qt::AlignTop);
    done->addWidget(m_mcpDoneText, 1);
    m_mcpDone->hide();
    m_mcpReset
        = panelButton(QStringLiteral("outline"), QString(), QStringLiteral("refresh-cw"), nullptr);
    m_mcpReset->setObjectName(QStringLiteral("settings-mcp-reset"));
    m_mcpSpinner = new Spinner(14, m_mcpReset);
    m_mcpSpinner->hide();
    connect(m_mcpReset, &QPushButton::clicked, this, &SettingsDialog::resetMcpConfig);
    auto *reset = row();
    reset->addWidget(m_mcpHint, 1);
    reset->addWidget(m_mcpDone, 1);
    reset->addWidget(m_mcpReset, 0, Qt::AlignVCenter);
    layout->addLayout(reset);
    layout->addStretch();
    return page;
}

void SettingsDialog::setUpdateArea(QWidget *area)
{
    if (m_updateArea == area)
        return;
    if (m_updateArea)
        m_updateArea->deleteLater();
    m_updateArea = area;
    m_updateNotConfigured->setVisible(area == nullptr);
    if (area) {
        m_updateSlot->addWidget(area);
        area->show();
    }
}

void SettingsDialog::openDialog()
{
    refresh();
    m_tabs->setCurrentIndex(0);
    open();
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    refresh();
    QDialog::showEvent(event);
}

void SettingsDialog::resetMcpConfig()
{
    if (m_resetting)
        return;
    m_resetting = true;
    m_mcpReset->setEnabled(false);
    m_mcpReset->setIcon(QIcon());
    m_mcpSpinner->move(12, (m_mcpReset->height() - m_mcpSpinner->height()) / 2);
    m_mcpSpinner->show();
    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_resetting = false;
        m_mcpSpinner->hide();
        m_mcpReset->setEnabled(true);
        setButtonIcon(m_mcpReset, QStringLiteral("refresh-cw"));
        // Whatever the outcome, the user is told to restart the assistant.
        m_mcpHint->hide();
        m_mcpDone->show();
        const int generation = ++m_resetGeneration;
        QTimer::singleShot(kResetDoneMs, this, [this, generation] {
            if (generation != m_resetGeneration)
                return;
            m_mcpDone->hide();
            m_mcpHint->show();
        });
    });
    watcher->setFuture(QtConcurrent::run([] { (void)cleanMcpConfig(paths::homeFolder()); }));
}

void SettingsDialog::refresh()
{
    const AppSettings &settings = m_settings.settings();
    const QString theme = m_theme.theme();
    setChosen(m_themeLight, theme == QLatin1String("light"));
    setChosen(m_themeDark, theme == QLatin1String("dark"));
    setChosen(m_themeSystem, theme == QLatin1String("system"));
    setChosen(m_languageJa, settings.language == Catalog::Japanese);
    setChosen(m_languageEn, settings.language == Catalog::English);
    setChosen(m_viewGraph, settings.defaultViewMode == ViewMode::Graph);
    setChosen(m_viewList, settings.defaultViewMode == ViewMode::List);
    setChosen(m_chatToggle, settings.chatEnabled);
    m_chatToggle->setText(settings.chatEnabled ? QStringLiteral("ON") : QStringLiteral("OFF"));

    const qsizetype count = m_recent.paths().size();
    m_recentCount->setText(
        text("settings.recentFilesCount", {{QStringLiteral("count"), QString::number(count)}}));
    m_clearHistory->setEnabled(count > 0);

    const auto &path = m_store.currentFilePath();
    m_targetFile->setText(path ? QFileInfo(*path).fileName()
                               : text("settings.integrations.tempFile"));
    m_targetFile->setProperty("success", path.has_value());
    m_targetFileIcon->setVisible(path.has_value());
    m_targetFile->style()->unpolish(m_targetFile);
    m_targetFile->style()->polish(m_targetFile);
}

void SettingsDialog::retranslate()
{
    setWindowTitle(text("settings.title"));
    setAccessibleDescription(text("settings.description"));
    m_title->setText(text("settings.title"));
    m_tabs->setTabText(0, text("settings.tabs.general"));
    m_tabs->setTabText(1, text("settings.tabs.integrations"));
    m_appearance->setText(text("settings.appearance"));
    m_themeLight->setText(text("settings.theme.light"));
    m_themeDark->setText(text("settings.theme.dark"));
    m_themeSystem->setText(text("settings.theme.system"));
    m_general->setText(text("settings.general"));
    m_languageLabel->setText(text("settings.language"));
    m_languageJa->setText(text("settings.languageOptions.ja"));
    m_languageEn->setText(text("settings.languageOptions.en"));
    m_viewModeLabel->setText(text("settings.defaultViewMode"));
    m_viewGraph->setText(text("settings.viewMode.graph"));
    m_viewList->setText(text("settings.viewMode.list"));
    m_recentLabel->setText(text("settings.recentFiles"));
    m_clearHistory->setText(text("settings.clearHistory"));
    m_about->setText(text("settings.about"));
    m_version->setText(text("settings.version", {{QStringLiteral("version"), uitext::appVersion}}));
    m_description->setText(keepPhrasesTogether(text("settings.appDescription")));
    m_updateNotConfigured->setText(keepPhrasesTogether(text("settings.updateNotConfigured")));
    m_aiChat->setText(text("settings.integrations.aiChat"));
    m_chatPanel->setText(text("settings.integrations.chatPanel"));
    m_chatPanelDesc->setText(keepPhrasesTogether(text("settings.integrations.chatPanelDesc")));
    m_mcpTitle->setText(text("settings.integrations.mcpTitle"));
    m_targetFileLabel->setText(text("settings.integrations.targetFile"));
    m_mcpConfigLabel->setText(text("settings.integrations.mcpConfig"));
    m_mcpConfig->setText(text("settings.integrations.mcpConfigAuto"));
    m_mcpHint->setText(keepPhrasesTogether(text("settings.integrations.mcpResetHint")));
    m_mcpDoneText->setText(keepPhrasesTogether(text("settings.integrations.mcpResetDone")));
    m_mcpReset->setText(text("settings.integrations.mcpReset"));
    refresh();
}

void SettingsDialog::applyStyle()
{
    const Palette &pal = Palette::current();
    const auto c = [](const QColor &color) {
        return color.name(QColor::HexArgb);
    };
    setStyleSheet(
        panelStyleSheet(pal)
        + QStringLiteral("QDialog#SettingsDialog { background: %1; }"
                         "QLabel[heading=\"true\"] { color: %2; }"
                         "QLabel[muted=\"true\"] { color: %3; }"
                         "QLabel[small=\"true\"] { font-size: 12px; }"
                         "QLabel[success=\"true\"] { color: %4; }"
                         "QTabWidget::pane { border: none; }"
                         "QTabBar { border-bottom: 1px solid %5; }"
                         "QTabBar::tab { padding: 6px 16px; color: %3; background: transparent;"
                         " border: none; border-bottom: 2px solid transparent; }"
                         "QTabBar::tab:selected { color: %2; border-bottom-color: %6; }"
                         "QPushButton[kind=\"primary\"]:checked { background: %6; }")
              .arg(c(pal.background), c(pal.foreground), c(pal.mutedForeground), c(successColor()),
                   c(pal.border), c(pal.primary)));
    for (const IconSpot &spot : m_icons) {
        const QColor color = spot.success ? successColor() : pal.foreground;
        spot.label->setPixmap(
            icons::pixmap(spot.icon, color, spot.size, spot.label->devicePixelRatioF()));
    }
    m_mcpSpinner->setColor(pal.foreground);
    refreshButtonIcons(this);
}

void SettingsDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange && m_tabs && m_themeStamp.update())
        applyStyle();
    QDialog::changeEvent(event);
}

} // namespace tavelo
