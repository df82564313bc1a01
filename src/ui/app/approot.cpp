#include "approot.h"
#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "crashscreen.h"
#include "host/files/filecommands.h"
#include "readingfill.h"
#include "ui/common/appcommands.h"
#include "ui/common/commandregistry.h"
#include "ui/common/dialogs.h"
#include "ui/common/fileworkflow.h"
#include "ui/common/inlineeditor.h"
#include "ui/common/menubuilder.h"
#include "ui/common/readingcommand.h"
#include "ui/common/recentfiles.h"
#include "ui/common/uiconstants.h"
#include "ui/panels/addtypepicker.h"
#include "ui/panels/deleteconfirmdialog.h"
#include "ui/panels/memberform.h"
#include "ui/panels/nodecontextmenu.h"
#include "ui/widgets/popuplayer.h"
#include "unsavedchangesdialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavelo {

AppRoot::AppRoot(OrgStore &store, FileWorkflow &files, RecentFiles &recent, Dialogs &dialogs,
                 QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_files(files)
    , m_recent(recent)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("app-root"));

    m_loading = new QLabel(uitext::loading, this);
    m_loading->setObjectName(QStringLiteral("loading"));
    m_loading->setAlignment(Qt::AlignCenter);
    m_loading->setForegroundRole(QPalette::PlaceholderText);

    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("app-content"));
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_mainArea = new QStackedWidget(m_content);
    m_mainArea->setObjectName(QStringLiteral("main-area"));
    m_contentLayout->addWidget(m_mainArea, 1);

    m_crash = new CrashScreen(this);
    connect(m_crash, &CrashScreen::restartRequested, this, [this] {
        m_pages->setCurrentWidget(m_store.isLoading() ? static_cast<QWidget *>(m_loading)
                                                      : m_content);
    });
    connect(m_crash, &CrashScreen::homeRequested, this, [this] {
        // The start page may still hold unsaved work: ask first, like a reload.
        m_pages->setCurrentWidget(m_content);
        requestReload();
    });

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("root-pages"));
    m_pages->addWidget(m_loading);
    m_pages->addWidget(m_content);
    m_pages->addWidget(m_crash);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    connect(&m_store, &OrgStore::changed, this, [this](OrgStore::Changes changes) {
        if (changes & (OrgStore::Members | OrgStore::ViewMode | OrgStore::Loading))
            updateMainArea();
        if (changes & (OrgStore::Selection | OrgStore::Members))
            updateCommandStates();
    });
    updateMainArea();

    // Whoever asks for an editing widget (views, keys, menus), it opens here.
    connect(this, &AppRoot::addTypePickerRequested, this, &AppRoot::showAddTypePicker);
    connect(this, &AppRoot::memberFormRequested, this, &AppRoot::showMemberForm);
    connect(this, &AppRoot::deleteConfirmationRequested, this, &AppRoot::showDeleteConfirmation);
    connect(this, &AppRoot::contextMenuRequested, this, &AppRoot::showContextMenu);
    connect(this, &AppRoot::contextMenuCloseRequested, this, [this] {
        if (m_contextMenu)
            m_contextMenu->close();
    });
}

AppRoot::~AppRoot() = default;

void AppRoot::commitPendingEdits()
{
    InlineEditor::commitAll(window());
}

void AppRoot::setToolbar(QWidget *toolbar)
{
    if (m_toolbar) {
        m_contentLayout->removeWidget(m_toolbar);
        m_toolbar->deleteLater();
    }
    m_toolbar = toolbar;
    if (toolbar)
        m_contentLayout->insertWidget(0, toolbar);
}

void AppRoot::setListView(QWidget *view)
{
    m_listView = view;
    m_mainArea->addWidget(view);
    updateMainArea();
}

void AppRoot::setGraphView(QWidget *view)
{
    m_graphView = view;
    m_mainArea->addWidget(view);
    updateMainArea();
}

void AppRoot::setEmptyView(QWidget *view)
{
    m_emptyView = view;
    m_mainArea->addWidget(view);
    updateMainArea();
}

void AppRoot::updateMainArea()
{
    if (m_pages->currentWidget() != m_crash)
        m_pages->setCurrentWidget(m_store.isLoading() ? static_cast<QWidget *>(m_loading)
                                                      : m_content);
    QWidget *view = nullptr;
    if (m_store.members().empty() && m_emptyView)
        view = m_emptyView;
    else if (m_store.viewMode() == ViewMode::Graph && m_graphView)
        view = m_graphView;
    else
        view = m_listView ? m_listView : m_graphView;
    if (view)
        m_mainArea->setCurrentWidget(view);
}

// --- start-up and the window's own requests ------------------------------------------------

void AppRoot::startUp()
{
    m_pages->setCurrentWidget(m_loading);
    m_store.loadData();
    m_recent.push();
    updateMainArea();
}

void AppRoot::reload()
{
    closeEditingWidgets();
    m_openPanels.clear();
    updateCommandStates();
    m_formTarget = MemberFormTarget();
    m_deleteTarget.reset();
    m_pickerAnchor.reset();
    setPendingWindowAction(WindowAction::None);
    m_store.resetToStartup();
    // A fresh interface shows the title the window started with.
    if (QWidget *w = window())
        w->setWindowTitle(uitext::appName);
    startUp();
}

void AppRoot::requestReload()
{
    commitPendingEdits();
    if (m_store.isDirty())
        setPendingWindowAction(WindowAction::Reload);
    else
        reload();
}

void AppRoot::handleCloseRequest()
{
    commitPendingEdits();
    if (m_store.isDirty())
        setPendingWindowAction(WindowAction::Close);
    else
        forceQuit();
}

void AppRoot::forceQuit()
{
    if (m_forceQuit)
        m_forceQuit();
    else
        QCoreApplication::exit(0);
}

void AppRoot::setPendingWindowAction(WindowAction action)
{
    m_pending = action;
    if (action == WindowAction::None) {
        if (m_unsavedDialog)
            m_unsavedDialog->hide();
        return;
    }
    if (!m_unsavedDialog) {
        m_unsavedDialog = new UnsavedChangesDialog(this);
        connect(m_unsavedDialog, &UnsavedChangesDialog::answered, this,
                [this](UnsavedChangesDialog::Answer answer) { onUnsavedAnswer(int(answer)); });
    }
    if (!m_unsavedDialog->isVisible())
        m_unsavedDialog->open();
}

void AppRoot::onUnsavedAnswer(int answer)
{
    const WindowAction action = m_pending;
    switch (UnsavedChangesDialog::Answer(answer)) {
    case UnsavedChangesDialog::Answer::Save:
        // A cancelled Save As or a failed write leaves the document dirty: stay here.
        if (!m_files.saveFile() || m_store.isDirty())
            return;
        setPendingWindowAction(WindowAction::None);
        carryOut(action);
        return;
    case UnsavedChangesDialog::Answer::Discard:
        setPendingWindowAction(WindowAction::None);
        carryOut(action);
        return;
    case UnsavedChangesDialog::Answer::Cancel:
        setPendingWindowAction(WindowAction::None);
        return;
    }
}

void AppRoot::carryOut(WindowAction action)
{
    if (action == WindowAction::Close)
        forceQuit();
    else if (action == WindowAction::Reload)
        reload();
}

void AppRoot::handleOpenFile(const QString &path)
{
    commitPendingEdits();
    if (m_store.isDirty() && !m_dialogs.confirm(window(), text("recentFiles.unsavedConfirm")))
        return;
    const auto content = FileCommands::readFileUtf8(path);
    if (!content) {
        qWarning().noquote() << QStringLiteral("Failed to open file:") << content.error();
        return;
    }
    m_files.loadFromFile(path, content.value());
}

void AppRoot::showCrash(const std::optional<AppError> &error, const QString &message,
                        const QString &stackTrace)
{
    qWarning().noquote() << QStringLiteral("[%1]").arg(getErrorCode(error))
                         << QStringLiteral("Unhandled error:") << message;
    m_crash->showError(error, message, stackTrace);
    m_pages->setCurrentWidget(m_crash);
}

// --- commands ----------------------------------------------------------------------------

void AppRoot::requestPanel(Panel panel)
{
    Q_EMIT panelRequested(panel);
}

void AppRoot::setPanelOpen(Panel panel, bool open)
{
    if (open)
        m_openPanels.insert(panel);
    else
        m_openPanels.remove(panel);
    updateCommandStates();
}

void AppRoot::setCommands(CommandRegistry *commands)
{
    m_commands = commands;
    connectCommands();
    updateCommandStates();
}

void AppRoot::updateCommandStates()
{
    if (!m_commands)
        return;
    const bool apply = memberKeysApply();
    // (Alt+arrows stay taken whatever the selection: they never mean anything else here.)
    for (const QString &id : {commandid::deleteSelected, commandid::editSelected}) {
        if (QAction *action = m_commands->action(id))
            action->setEnabled(apply);
    }
}

void AppRoot::connectCommands()
{
    CommandRegistry &commands = *m_commands;
    auto panel = [this](Panel panel) {
        return [this, panel] {
            requestPanel(panel);
        };
    };
    auto theme = [this](const QString &name) {
        return [this, name] {
            Q_EMIT themeRequested(name);
        };
    };
    // A reload or close from the keyboard only asks when there is something to lose: a clean
    // document is neither reloaded nor closed by these keys.
    auto askIfDirty = [this](WindowAction action) {
        return [this, action] {
            commitPendingEdits();
            if (m_store.isDirty())
                setPendingWindowAction(action);
        };
    };
    auto move = [this](treeops::Direction direction) {
        return [this, direction] {
            if (memberKeysApply())
                m_store.reorderMember(*m_store.selectedNodeId(), direction);
        };
    };

    commands.setHandler(menuid::fileNew, [this] { m_files.newFile(); });
    commands.setHandler(menuid::fileOpen, [this] { m_files.openFile(); });
    commands.setHandler(menuid::fileSave, [this] { m_files.saveFile(); });
    commands.setHandler(menuid::fileSaveAs, [this] { m_files.saveFileAs(); });
    commands.setHandler(menuid::fileImport, panel(Panel::Import));
    commands.setHandler(menuid::fileExport, panel(Panel::Export));
    commands.setHandler(menuid::editFind, panel(Panel::Search));
    commands.setHandler(menuid::editFillReadings,
                        [this] { fillMissingReadings(m_store, m_dialogs, window()); });
    commands.setHandler(menuid::themeLight, theme(QStringLiteral("light")));
    commands.setHandler(menuid::themeDark, theme(QStringLiteral("dark")));
    commands.setHandler(menuid::themeSystem, theme(QStringLiteral("system")));
    commands.setHandler(menuid::viewReload, [this] { requestReload(); });
    commands.setHandler(menuid::helpShortcuts, panel(Panel::KeyboardHelp));
    commands.setHandler(menuid::settings, panel(Panel::Settings));

    commands.setHandler(commandid::poolOpen, panel(Panel::Pool));
    commands.setHandler(commandid::templateOpen, panel(Panel::Templates));
    commands.setHandler(commandid::versionsOpen, panel(Panel::Versions));
    commands.setHandler(commandid::feedbackOpen, panel(Panel::Feedback));

    commands.setHandler(commandid::reloadIfDirty, askIfDirty(WindowAction::Reload));
    commands.setHandler(commandid::closeIfDirty, askIfDirty(WindowAction::Close));
    commands.setHandler(commandid::clearSelection, [this] {
        m_store.selectNode(std::nullopt);
        Q_EMIT contextMenuCloseRequested();
    });
    commands.setHandler(commandid::deleteSelected, [this] {
        if (memberKeysApply()) {
            m_deleteTarget = m_store.selectedNodeId();
            Q_EMIT deleteConfirmationRequested(*m_deleteTarget);
        }
    });
    commands.setHandler(commandid::editSelected, [this] {
        if (memberKeysApply())
            openMemberFormToEdit(m_store.selectedNodeId());
    });
    commands.setHandler(commandid::moveSelectedUp, move(treeops::Direction::Up));
    commands.setHandler(commandid::moveSelectedDown, move(treeops::Direction::Down));
}

void AppRoot::requestAdd(const QPoint &anchor)
{
    requestAddMember(m_store.selectedNodeId(), std::nullopt, anchor);
}

// --- member editing ------------------------------------------------------------------------

void AppRoot::requestAddMember(const std::optional<QString> &parentId,
                               const std::optional<double> &insertOrder, const QPoint &anchor)
{
    m_formTarget = MemberFormTarget();
    m_formTarget.parentId = parentId;
    m_formTarget.insertOrder = insertOrder;
    m_pickerAnchor = anchor;
    Q_EMIT addTypePickerRequested(anchor);
}

void AppRoot::requestAddChild(const QString &parentId, const QPoint &anchor)
{
    requestAddMember(parentId, std::nullopt, anchor);
}

void AppRoot::requestEditMember(const QString &memberId, const QPoint &anchor)
{
    m_formTarget = MemberFormTarget();
    m_formTarget.editingId = memberId;
    m_formTarget.anchor = anchor;
    setPanelOpen(Panel::MemberForm, true);
    Q_EMIT memberFormRequested();
}

void AppRoot::requestDelete(const QString &memberId)
{
    m_deleteTarget = memberId;
    Q_EMIT deleteConfirmationRequested(memberId);
}

void AppRoot::requestContextMenu(const QString &memberId, const QPoint &windowPos)
{
    Q_EMIT contextMenuRequested(memberId, windowPos);
}

NodeContextMenu *AppRoot::contextMenu() const
{
    return static_cast<NodeContextMenu *>(m_contextMenu.data());
}

void AppRoot::showAddTypePicker(const QPoint &anchor)
{
    m_pickerAnchor = anchor;
    if (!m_picker) {
        m_picker = new AddTypePicker(window());
        connect(m_picker, &AddTypePicker::selected, this, [this](const QString &kind) {
            // The form takes the picker's place: same anchor, the chosen kind.
            m_formTarget.initialType = kind;
            m_formTarget.anchor = m_pickerAnchor;
            m_pickerAnchor.reset();
            setPanelOpen(Panel::MemberForm, true);
            Q_EMIT memberFormRequested();
        });
        connect(m_picker, &AddTypePicker::dismissed, this, [this] { m_pickerAnchor.reset(); });
    }
    m_picker->open(anchor);
}

void AppRoot::showMemberForm()
{
    if (!m_memberForm) {
        m_memberForm = new MemberForm(m_store, window());
        connect(m_memberForm, &MemberForm::closed, this,
                [this] { setPanelOpen(Panel::MemberForm, false); });
    }
    setPanelOpen(Panel::MemberForm, true);
    m_memberForm->open(m_formTarget);
}

void AppRoot::showDeleteConfirmation(const QString &memberId)
{
    if (!m_deleteDialog) {
        m_deleteDialog = new DeleteConfirmDialog(m_store, window());
        connect(m_deleteDialog, &DeleteConfirmDialog::closed, this,
                [this] { m_deleteTarget.reset(); });
    }
    m_deleteTarget = memberId;
    if (!m_deleteDialog->open(memberId))
        m_deleteTarget.reset();
}

void AppRoot::showContextMenu(const QString &memberId, const QPoint &windowPos)
{
    if (m_contextMenu)
        m_contextMenu->close();
    m_store.selectNode(memberId);
    auto *menu = new NodeContextMenu(m_store, memberId, windowPos, window());
    connect(menu, &NodeContextMenu::addRequested, this, &AppRoot::requestAddMember);
    connect(menu, &NodeContextMenu::editRequested, this, &AppRoot::requestEditMember);
    connect(menu, &NodeContextMenu::deleteRequested, this, &AppRoot::requestDelete);
    m_contextMenu = menu;
    if (!menu->showAtPoint())
        menu->deleteLater();
}

void AppRoot::closeEditingWidgets()
{
    if (m_contextMenu)
        m_contextMenu->close();
    if (m_picker)
        m_picker->close();
    if (m_memberForm)
        m_memberForm->close();
    if (m_deleteDialog)
        m_deleteDialog->close();
}

// --- the level table and the member keys ----------------------------------------------------

bool AppRoot::memberKeysApply() const
{
    return m_store.selectedNodeId() && !isPanelOpen(Panel::MemberForm)
           && !isPanelOpen(Panel::Search);
}

void AppRoot::onStartFromScratch(const QString &memberId)
{
    m_store.selectNode(memberId);
    openMemberFormToEdit(memberId);
}

void AppRoot::onTableClicked(const QString &memberId)
{
    m_store.selectNode(memberId);
}

void AppRoot::onTableDoubleClicked(const QString &memberId)
{
    openMemberFormToEdit(memberId);
}

void AppRoot::onTableContextMenu(const QString &memberId, const QPoint &windowPos)
{
    Q_EMIT contextMenuRequested(memberId, windowPos);
}

void AppRoot::showMember(const QString &memberId)
{
    m_store.selectNode(memberId);
    if (m_store.viewMode() == ViewMode::Graph)
        Q_EMIT centerOnMemberRequested(memberId);
}

void AppRoot::openMemberFormToEdit(const std::optional<QString> &memberId)
{
    m_formTarget = MemberFormTarget();
    m_formTarget.editingId = memberId;
    m_formTarget.anchor = window()->rect().center();
    setPanelOpen(Panel::MemberForm, true);
    Q_EMIT memberFormRequested();
}

} // namespace tavelo
