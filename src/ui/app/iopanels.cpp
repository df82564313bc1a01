/*
 * Builds and wires the window's start screen and getting-started guide at construction, then opens
 * the import, export and template dialogs whenever the start screen, the root's panelRequested
 * signal or a drop asks for them. Each dialog is created lazily on first request and held through
 * a QPointer, so a destroyed dialog is rebuilt on the next request. Opening a panel marks it open
 * on the root first, and the dialog's finished signal marks it closed again through trackOpen. The
 * object filters the window's own events to accept URL drags and route the first dropped item.
 */
#include "iopanels.h"
#include "host/net/templateservice.h"
#include "ui/app/approot.h"
#include "ui/common/commandregistry.h"
#include "ui/common/fileworkflow.h"
#include "ui/common/menubuilder.h"
#include "ui/io/emptystate.h"
#include "ui/io/exportdialog.h"
#include "ui/io/gettingstartedguide.h"
#include "ui/io/importdialog.h"
#include "ui/io/templatepicker.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace tavelo {

IoPanels::IoPanels(AppRoot &root, OrgStore &store, FileWorkflow &files, RecentFiles &recent,
                   Dialogs &dialogs, KeyValueStorage &storage, QWidget *window)
    : QObject(window)
    , m_root(root)
    , m_store(store)
    , m_files(files)
    , m_dialogs(dialogs)
    , m_storage(storage)
    , m_window(window)
{
    // The start screen is parented to the root and handed over as its empty view. Its requests go
    // straight to the file workflow, to the root, or through this object.
    m_emptyState = new EmptyState(store, recent, &root);
    connect(m_emptyState, &EmptyState::startFromScratchDone, &root, &AppRoot::onStartFromScratch);
    connect(m_emptyState, &EmptyState::importRequested, this, &IoPanels::openImport);
    connect(m_emptyState, &EmptyState::chatRequested, &root,
            [this] { m_root.openPanel(AppRoot::Panel::Chat); });
    connect(m_emptyState, &EmptyState::templateRequested, this, &IoPanels::openTemplates);
    connect(m_emptyState, &EmptyState::openFileRequested, &files, &FileWorkflow::openFile);
    connect(m_emptyState, &EmptyState::recentFileRequested, &files, &FileWorkflow::openRecentFile);
    root.setEmptyView(m_emptyState);

    m_guide = new GettingStartedGuide(store, storage, &root);
    // The window's one command registry gives the steps their key hints.
    m_guide->setCommands(
        window->findChild<CommandRegistry *>(QString(), Qt::FindDirectChildrenOnly));
    // The chart's overview sits in the same corner; the guide stays clear of it.
    m_guide->keepClearOf(root.findChild<QWidget *>(QStringLiteral("chart-minimap")));
    connect(m_guide, &GettingStartedGuide::openChatRequested, &root,
            [this] { m_root.openPanel(AppRoot::Panel::Chat); });
    connect(m_guide, &GettingStartedGuide::openSearchRequested, &root,
            [this] { m_root.openPanel(AppRoot::Panel::Search); });

    // Only import, export and templates are handled here; any other panel value is ignored by this
    // handler.
    connect(&root, &AppRoot::panelRequested, this, [this](AppRoot::Panel panel) {
        switch (panel) {
        case AppRoot::Panel::Import:
            openImport();
            break;
        case AppRoot::Panel::Export:
            openExport();
            break;
        case AppRoot::Panel::Templates:
            openTemplates();
            break;
        default:
            break;
        }
    });

    // Accepting drops, together with the event filter below, lets the window's drag and drop
    // events reach importDroppedFile.
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

IoPanels::~IoPanels() = default;

TemplateService &IoPanels::templateService()
{
    // The template service is built only when first asked for, here by the template picker, and
    // lives as long as this object.
    if (!m_templateService)
        m_templateService = std::make_unique<TemplateService>();
    return *m_templateService;
}

template<typename D>
void IoPanels::trackOpen(D *dialog, int panel)
{
    // However the dialog ends, accepted or rejected, the root's record of that panel goes back to
    // closed. The panel travels as an int and is cast back to AppRoot::Panel.
    connect(dialog, &QDialog::finished, this,
            [this, panel] { m_root.setPanelOpen(AppRoot::Panel(panel), false); });
}

ImportDialog *IoPanels::importDialog()
{
    if (!m_import) {
        m_import = new ImportDialog(m_store, m_dialogs, m_window);
        trackOpen(m_import.data(), int(AppRoot::Panel::Import));
    }
    return m_import;
}

ExportDialog *IoPanels::exportDialog()
{
    if (!m_export) {
        m_export = new ExportDialog(m_store, m_dialogs, m_window);
        // A dialog made after setVisibleArea was called still gets the latest area.
        m_export->setVisibleArea(m_visibleArea);
        trackOpen(m_export.data(), int(AppRoot::Panel::Export));
    }
    return m_export;
}

TemplatePicker *IoPanels::templatePicker()
{
    if (!m_templates) {
        m_templates = new TemplatePicker(m_store, m_dialogs, templateService(), m_window);
        trackOpen(m_templates.data(), int(AppRoot::Panel::Templates));
    }
    return m_templates;
}

void IoPanels::setVisibleArea(VisibleChartArea area)
{
    m_visibleArea = std::move(area);
    // An export dialog not yet made receives the stored area when exportDialog creates it.
    if (m_export)
        m_export->setVisibleArea(m_visibleArea);
}

void IoPanels::openImport()
{
    m_root.setPanelOpen(AppRoot::Panel::Import, true);
    importDialog()->openDialog();
}

void IoPanels::openExport()
{
    m_root.setPanelOpen(AppRoot::Panel::Export, true);
    exportDialog()->openDialog();
}

void IoPanels::openTemplates()
{
    m_root.setPanelOpen(AppRoot::Panel::Templates, true);
    templatePicker()->openDialog();
}

void IoPanels::importDroppedFile(const QString &path)
{
    // A document dropped on the window opens like one handed over by the system.
    if (path.endsWith(QLatin1String(".org"))) {
        m_root.handleOpenFile(path);
        return;
    }
    // Any other extension, or none, goes to the import dialog, which is marked open and shown
    // first and then given the path.
    openImport();
    importDialog()->loadFile(path);
}

bool IoPanels::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Drag enter and drag move are both QDropEvent subclasses, so one cast serves both. A drag
        // without URLs is left unhandled, and the window's default handling applies.
        auto *drag = static_cast<QDropEvent *>(event);
        if (!drag->mimeData()->hasUrls())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const auto urls = drop->mimeData()->urls();
        if (urls.isEmpty())
            return false;
        drop->acceptProposedAction();
        const QUrl &first = urls.constFirst();
        // When several items are dropped, only the first is used. A local file becomes its path,
        // and anything else is passed on as its URL text.
        importDroppedFile(first.isLocalFile() ? first.toLocalFile() : first.toString());
        return true;
    }
    default:
        return false;
    }
}

} // namespace tavelo
