#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>

namespace tavelo {

class AppRoot;
class CommandRegistry;
class ChatPanel;
class ChatStore;
class Dialogs;
class ExternalChangeWatcher;
class RecoveryController;
class FileWorkflow;
class IoPanels;
class OrgStore;
class RecentFiles;
class KeyValueStorage;
class SettingsStore;
class SystemAppearance;
class ThemeManager;
class UpdateBackend;
class UpdateBanner;
struct AppState;

// The one application window ("main"): the menu bar, the shell state behind it, the store, and
// the application root as its content. A close request never closes it directly; the root
// decides and ends the application through forceQuit.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kInitialWidth = 1280;
    static constexpr int kInitialHeight = 800;
    static constexpr int kMinimumWidth = 800;
    static constexpr int kMinimumHeight = 600;

    // `dialogs` defaults to the platform's; `storage` to the user's own; `appearance` to the
    // desktop's light/dark mode.
    explicit MainWindow(Dialogs *dialogs = nullptr, KeyValueStorage *storage = nullptr,
                        SystemAppearance *appearance = nullptr, QWidget *parent = nullptr);
    ~MainWindow() override;

    OrgStore &store() { return *m_store; }
    AppRoot &root() { return *m_root; }
    FileWorkflow &files() { return *m_files; }
    RecentFiles &recentFiles() { return *m_recent; }
    AppState &appState() { return *m_appState; }
    KeyValueStorage &storage() { return *m_storage; }
    SettingsStore &settings() { return *m_settings; }
    ThemeManager &theme() { return *m_theme; }
    CommandRegistry &commands() { return *m_commands; }
    ChatStore &chats() { return *m_chats; }
    // The assistant panel while the setting that enables it is on; null otherwise.
    ChatPanel *chatPanel() const { return m_chat; }
    Dialogs &dialogs() { return *m_dialogs; }
    RecoveryController &recovery() { return *m_recovery; }
    ExternalChangeWatcher &externalChanges() { return *m_externalChanges; }
    IoPanels &io() { return *m_io; }
    // The platform's updater, shared by the banner and the settings dialog's update area.
    std::shared_ptr<UpdateBackend> updateBackend() const { return m_updateBackend; }
    // Null when the build has no release feed.
    UpdateBanner *updateBanner() const { return m_updateBanner; }

    // An item of the recent-files menu was chosen (an entry, or clearing the list); any other
    // id runs the registered command of that id, if there is one.
    void onMenuChosen(const QString &id);
    // Replaces ending the application (tests).
    void setForceQuit(std::function<void()> forceQuit);

Q_SIGNALS:
    // A document to open arrived (system, command line or recent menu).
    void openFileRequested(const QString &path);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void mountChat(bool mounted);

    std::unique_ptr<Dialogs> m_ownDialogs;
    Dialogs *m_dialogs;
    KeyValueStorage *m_storage;
    std::unique_ptr<SystemAppearance> m_ownAppearance;
    SystemAppearance *m_appearance;
    SettingsStore *m_settings = nullptr;
    ThemeManager *m_theme = nullptr;
    std::unique_ptr<AppState> m_appState;
    OrgStore *m_store = nullptr;
    RecentFiles *m_recent = nullptr;
    FileWorkflow *m_files = nullptr;
    AppRoot *m_root = nullptr;
    CommandRegistry *m_commands = nullptr;
    ChatStore *m_chats = nullptr;
    ChatPanel *m_chat = nullptr;
    QString m_chatDraft; // the chat input's text while the panel is switched off
    // Asked for while the panel was switched off: it shows open once switched on.
    bool m_chatOpenPending = false;
    RecoveryController *m_recovery = nullptr;
    ExternalChangeWatcher *m_externalChanges = nullptr;
    IoPanels *m_io = nullptr;
    std::shared_ptr<UpdateBackend> m_updateBackend;
    UpdateBanner *m_updateBanner = nullptr;
};

} // namespace tavelo
