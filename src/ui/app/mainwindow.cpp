#include "mainwindow.h"
#include "approot.h"
#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "core/settings/settingsstore.h"
#include "externalchangewatcher.h"
#include "host/assistant/chatstore.h"
#include "host/files/filecommands.h"
#include "host/startup/appstate.h"
#include "host/storage/paths.h"
#include "host/storage/userstorage.h"
#include "recoverycontroller.h"
#include "ui/app/iopanels.h"
#include "ui/app/panelhost.h"
#include "ui/app/settingspanels.h"
#include "ui/assistant/chatpanel.h"
#include "ui/common/appcommands.h"
#include "ui/common/appicon.h"
#include "ui/common/commandregistry.h"
#include "ui/common/dialogs.h"
#include "ui/common/fileworkflow.h"
#include "ui/common/menubuilder.h"
#include "ui/common/recentfiles.h"
#include "ui/common/systemappearance.h"
#include "ui/common/theme.h"
#include "ui/common/uiconstants.h"
#include "ui/panels/toolbar.h"
#include "ui/settings/settingsdialog.h"
#include "ui/update/updatearea.h"
#include "ui/update/updatebackend.h"
#include "ui/update/updatebanner.h"
#include "ui/views/chartview.h"
#include "ui/views/leveltableview.h"

#include <QCloseEvent>
#include <QDebug>
#include <QMenuBar>

namespace tavelo {

MainWindow::MainWindow(Dialogs *dialogs, KeyValueStorage *storage, SystemAppearance *appearance,
                       QWidget *parent)
    : QMainWindow(parent)
    , m_ownDialogs(dialogs ? nullptr : std::make_unique<Dialogs>())
    , m_dialogs(dialogs ? dialogs : m_ownDialogs.get())
    , m_storage(storage ? storage : &UserStorage::instance())
    , m_ownAppearance(appearance ? nullptr : std::make_unique<DesktopAppearance>())
    , m_appearance(appearance ? appearance : m_ownAppearance.get())
    , m_appState(std::make_unique<AppState>())
{
    m_settings = new SettingsStore(*m_storage, this);
    m_theme = new ThemeManager(*m_storage, *m_appearance, this);
    // The theme is in place before anything is drawn.
    m_theme->apply();

    setObjectName(QStringLiteral("main"));
    setWindowTitle(uitext::appName);
    setWindowIcon(appIcon());
    resize(kInitialWidth, kInitialHeight);
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    m_store = new OrgStore(this);
    m_store->setFileReader([](const QString &path) -> std::optional<QByteArray> {
        auto text = FileCommands::readFileUtf8(path);
        if (!text)
            return std::nullopt;
        return std::move(text).value();
    });
    m_recent = new RecentFiles(*m_storage, this);
    m_files = new FileWorkflow(*m_store, *m_dialogs, *m_recent, this, this);
    m_root = new AppRoot(*m_store, *m_files, *m_recent, *m_dialogs, this);
    m_recovery = new RecoveryController(*m_store, *m_files, RecoveryStore(),
                                        RecoveryController::kDefaultIntervalMs, this);
    m_externalChanges = new ExternalChangeWatcher(*m_store, *m_files, *m_dialogs, this, this);
    setCentralWidget(m_root);

    m_commands = new CommandRegistry(this);
    registerAppCommands(*m_commands, *m_store);
    m_commands->attachTo(this);
    m_root->setCommands(m_commands);

    buildMenuBar(
        menuBar(), *m_appState, *m_commands, [this](const QString &id) { onMenuChosen(id); },
        PlatformMenuHandlers{
            // Quitting goes through the same unsaved-changes guard as closing.
            [this] { close(); },
            [this] { m_dialogs->about(this); },
        });
    connect(m_recent, &RecentFiles::changed, this, [this](const QStringList &paths) {
        const auto result = setRecentFilesMenu(*m_appState, paths);
        if (!result)
            qWarning().noquote() << QStringLiteral("set_recent_files_menu failed:")
                                 << result.error();
    });
    connect(this, &MainWindow::openFileRequested, m_root, &AppRoot::handleOpenFile);

    auto *toolbar = new Toolbar(*m_store, *m_commands, m_theme, m_root);
    connect(toolbar, &Toolbar::addRequested, m_root, &AppRoot::requestAdd);
    m_root->setToolbar(toolbar);

    auto *table = new LevelTableView(*m_store, m_root);
    connect(table, &LevelTableView::nodeClicked, m_root, &AppRoot::onTableClicked);
    connect(table, &LevelTableView::nodeDoubleClicked, m_root, &AppRoot::onTableDoubleClicked);
    connect(table, &LevelTableView::contextMenuRequested, m_root, &AppRoot::onTableContextMenu);
    m_root->setListView(table);

    auto *chart = new ChartView(*m_store, m_root);
    connect(chart, &ChartView::editRequested, m_root, &AppRoot::requestEditMember);
    connect(chart, &ChartView::addChildRequested, m_root, &AppRoot::requestAddChild);
    connect(chart, &ChartView::contextMenuRequested, m_root, &AppRoot::onTableContextMenu);
    chart->setChartPalette(m_theme->palette());
    connect(m_theme, &ThemeManager::themeChanged, chart,
            [this, chart] { chart->setChartPalette(m_theme->palette()); });
    m_root->setGraphView(chart);
    // A member picked in the search palette is brought to the centre of the chart.
    connect(m_root, &AppRoot::centerOnMemberRequested, chart, &ChartView::centerOnMember);
    // The zoom keys act on the chart while it is shown.
    auto zoom = [this, chart](void (ChartView::*step)()) {
        return [this, chart, step] {
            if (m_store->viewMode() == ViewMode::Graph)
                (chart->*step)();
        };
    };
    m_commands->setHandler(commandid::zoomIn, zoom(&ChartView::zoomIn));
    m_commands->setHandler(commandid::zoomOut, zoom(&ChartView::zoomOut));
    m_commands->setHandler(commandid::zoomFit, zoom(&ChartView::fitWhole));
    m_io = new IoPanels(*m_root, *m_store, *m_files, *m_recent, *m_dialogs, *m_storage, this);
    // Exports draw the chart from the store; "what is in view" is the chart's visible part.
    m_io->setVisibleArea([this]() -> std::optional<QRectF> {
        for (ChartView *chart : m_root->contentArea()->findChildren<ChartView *>())
            if (chart->isVisible())
                return chart->mapToScene(chart->viewport()->rect()).boundingRect();
        return std::nullopt;
    });
    connect(m_root, &AppRoot::themeRequested, m_theme, &ThemeManager::setTheme);
    // The pool, search, version panels and the diff view lie over the root's content.
    new PanelHost(*m_store, *m_root, *m_files, *m_dialogs);
    // Settings, keyboard help and feedback, and crash reports.
    auto *settingsPanels
        = new SettingsPanels(*m_root, *m_settings, *m_theme, *m_recent, *m_store, this);

    m_chats = new ChatStore(paths::chatFolder(), this);
    connect(m_settings, &SettingsStore::settingsChanged, this,
            [this](const AppSettings &settings) { mountChat(settings.chatEnabled); });
    connect(m_root, &AppRoot::panelRequested, this, [this](AppRoot::Panel panel) {
        if (panel != AppRoot::Panel::Chat)
            return;
        if (m_chat)
            m_chat->openList();
        else
            m_chatOpenPending = true;
    });
    mountChat(m_settings->settings().chatEnabled);

    // Updates: the banner and the settings dialog's update area only when this build has a
    // release feed and key; both are made now, and each checks on its own a little later.
    // Relaunching closes the window the usual way, so unsaved changes are asked about first.
    m_updateBackend = std::make_shared<HostUpdateBackend>(Updater::builtConfig(uitext::appVersion),
                                                          [this] { close(); });
    if (m_updateBackend->isConfigured()) {
        m_updateBanner = new UpdateBanner(m_updateBackend, m_root);
        settingsPanels->setUpdateBackend(m_updateBackend);
    }
}

void MainWindow::mountChat(bool mounted)
{
    if (mounted == (m_chat != nullptr))
        return;
    if (!mounted) {
        // A run in progress is stopped only when the user agrees; its exchange is stored.
        if (m_chat->isRunning()) {
            if (!m_dialogs->confirm(this, text("chat.confirmHideRunning"))) {
                AppSettingsPatch patch;
                patch.chatEnabled = true;
                m_settings->updateSettings(patch);
                return;
            }
            m_chat->stop();
        }
        m_chatDraft = m_chat->draft();
        m_externalChanges->setHeld(false);
        delete m_chat;
        m_chat = nullptr;
        return;
    }
    m_chat = new ChatPanel(*m_store, *m_chats, *m_dialogs, m_root);
    connect(m_chat, &ChatPanel::runningChanged, m_externalChanges, &ExternalChangeWatcher::setHeld);
    m_chat->setDraft(std::exchange(m_chatDraft, QString()));
    m_chat->show();
    m_chat->reposition();
    if (std::exchange(m_chatOpenPending, false))
        m_chat->openList();
}

MainWindow::~MainWindow() = default;

void MainWindow::setForceQuit(std::function<void()> forceQuit)
{
    // Ending on purpose (a clean document, or the user chose not to save) leaves no recovery copy.
    m_root->setForceQuit([this, forceQuit = std::move(forceQuit)] {
        m_recovery->discardOwnCopy();
        forceQuit();
    });
}

void MainWindow::onMenuChosen(const QString &id)
{
    if (id == menuid::fileClearRecent) {
        m_recent->clear();
    } else if (id.startsWith(menuid::fileOpenRecentPrefix)) {
        if (const auto path = pathFromRecentEntryId(id))
            Q_EMIT openFileRequested(*path);
    } else {
        // Every other item is a registered command, run by its own handler.
        m_commands->run(id);
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The root answers: it ends the application itself, or asks about unsaved changes first.
    event->ignore();
    if (m_chat && m_chat->isRunning()) {
        if (!m_dialogs->confirm(this, text("chat.confirmCloseRunning")))
            return;
        m_chat->stop();
    }
    m_root->handleCloseRequest();
}

} // namespace tavelo
