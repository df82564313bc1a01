#include "panelhost.h"
#include "core/document/orgstore.h"
#include "ui/app/approot.h"
#include "ui/panels/memberpoolpanel.h"
#include "ui/panels/mergeconflictnote.h"
#include "ui/panels/versionpanel.h"
#include "ui/views/diffview.h"
#include "ui/views/searchpalette.h"

namespace tavelo {

PanelHost::PanelHost(OrgStore &store, AppRoot &root, FileWorkflow &files, Dialogs &dialogs)
    : QObject(&root)
    , m_pool(new MemberPoolPanel(store, &root))
    , m_search(new SearchPalette(store, &root))
    , m_versions(new VersionPanel(store, files, dialogs, &root))
    , m_diff(new DiffView(store, &root))
    , m_mergeNote(new MergeConflictNote(store, &root))
{
    connect(&root, &AppRoot::panelRequested, this, [this](AppRoot::Panel panel) {
        switch (panel) {
        case AppRoot::Panel::Pool:
            m_pool->open();
            break;
        case AppRoot::Panel::Search:
            m_search->open();
            break;
        case AppRoot::Panel::Versions:
            m_versions->open();
            break;
        default:
            break;
        }
    });
    AppRoot *r = &root;
    connect(m_pool, &SideSheet::openChanged, r,
            [r](bool open) { r->setPanelOpen(AppRoot::Panel::Pool, open); });
    connect(m_versions, &SideSheet::openChanged, r,
            [r](bool open) { r->setPanelOpen(AppRoot::Panel::Versions, open); });
    connect(m_search, &SearchPalette::openChanged, r,
            [r](bool open) { r->setPanelOpen(AppRoot::Panel::Search, open); });
    connect(m_search, &SearchPalette::memberPicked, r, &AppRoot::showMember);
}

} // namespace tavelo
