#pragma once

#include <QObject>

namespace tavelo {

class AppRoot;
class DiffView;
class Dialogs;
class FileWorkflow;
class MemberPoolPanel;
class MergeConflictNote;
class OrgStore;
class SearchPalette;
class VersionPanel;

// Builds the pool panel, the search palette, the version panel, the diff view and the note
// about a merge's conflicts over the application root, opens them on the root's panel requests
// (toolbar, menu, keys) and keeps the root's open flags in step with them.
class PanelHost : public QObject
{
    Q_OBJECT

public:
    PanelHost(OrgStore &store, AppRoot &root, FileWorkflow &files, Dialogs &dialogs);

    MemberPoolPanel *pool() const { return m_pool; }
    SearchPalette *search() const { return m_search; }
    VersionPanel *versions() const { return m_versions; }
    DiffView *diff() const { return m_diff; }
    MergeConflictNote *mergeNote() const { return m_mergeNote; }

private:
    MemberPoolPanel *m_pool;
    SearchPalette *m_search;
    VersionPanel *m_versions;
    DiffView *m_diff;
    MergeConflictNote *m_mergeNote;
};

} // namespace tavelo
