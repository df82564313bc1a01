#pragma once

#include "apperror.h"
#include "core/result.h"
#include "memberindex.h"
#include "orgdata.h"
#include "orgenums.h"
#include "orgformat.h"
#include "treeops.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tavelo {

// The single state of the window: the open document, where it lives, its versions, selection,
// collapsed branches, filters, view mode, undo history and dirty flag. Views read it; every
// change goes through one of its actions, each of which applies its whole change and then
// emits `changed` once with the state fields that changed (`Changes`): `Members` exactly when
// the member list holds other records than before, `Pool` exactly when the pool does. Views
// rebuild what they show from the store (a relayout or a level table of 100,000 members takes
// a few milliseconds). Actions that change nothing emit nothing.
class OrgStore : public QObject
{
    Q_OBJECT

public:
    enum Change {
        Members = 1 << 0,
        Pool = 1 << 1,
        OrganizationName = 1 << 2,
        LevelNames = 1 << 3,
        LayoutDirection = 1 << 4,
        FilePath = 1 << 5,
        Versions = 1 << 6,
        CurrentVersion = 1 << 7,
        Selection = 1 << 8,
        Collapsed = 1 << 9,
        Filters = 1 << 10,
        ViewMode = 1 << 11,
        DiffTarget = 1 << 12,
        Dirty = 1 << 13,
        Loading = 1 << 14,
        History = 1 << 15,
        DataVersion = 1 << 16,
    };
    Q_DECLARE_FLAGS(Changes, Change)
    Q_FLAG(Changes)

    static constexpr int kHistoryLimit = 50;

    struct VersionPair
    {
        OrgVersion from;
        OrgVersion to;
    };

    // Reads a document file for loadData and syncFromTempFile; nothing when unreadable.
    using FileReader = std::function<std::optional<QByteArray>(const QString &path)>;

    explicit OrgStore(QObject *parent = nullptr);

    // --- state ---
    const OrgData &data() const { return m_data; }
    const MemberList &members() const { return m_data.members; }
    const MemberList &poolMembers() const { return m_data.poolMembers; }
    const QString &organizationName() const { return m_data.organizationName; }
    QString layoutDirection() const { return m_data.direction(); }
    QString compactLayout() const { return m_data.compactLayout(); }
    const MemberIndex &index() const { return m_index; }
    const std::optional<QString> &currentFilePath() const { return m_currentFilePath; }
    const VersionList &versions() const { return m_versions; }
    const std::optional<QString> &currentVersionId() const { return m_currentVersionId; }
    const std::optional<QString> &currentVersionName() const { return m_currentVersionName; }
    const std::optional<VersionState> &currentVersionState() const { return m_currentVersionState; }
    const std::optional<QString> &selectedNodeId() const { return m_selectedNodeId; }
    const QSet<QString> &collapsedNodeIds() const { return m_collapsedNodeIds; }
    const std::optional<QString> &skillFilter() const { return m_skillFilter; }
    // Whether the chart draws dotted-line (secondary) reporting; a view state, not saved.
    bool showDottedLines() const { return m_showDottedLines; }
    const std::optional<QString> &teamTagFilter() const { return m_teamTagFilter; }
    tavelo::ViewMode viewMode() const { return m_viewMode; }
    const std::optional<VersionPair> &diffTarget() const { return m_diffTarget; }
    bool isDirty() const { return m_isDirty; }
    bool isLoading() const { return m_isLoading; }
    int pastCount() const { return int(m_past.size()); }
    int futureCount() const { return int(m_future.size()); }
    bool canUndo() const { return !m_past.empty(); }
    bool canRedo() const { return !m_future.empty(); }
    quint64 dataVersion() const { return m_dataVersion; }

    // --- document content ---
    // `fields` must hold parentId, order, type and name. Returns the new id.
    QString addMember(boost::json::object fields);
    void updateMember(const QString &id, const MemberFields &fields);
    void deleteMember(const QString &id);
    void moveMember(const QString &id, const std::optional<QString> &newParentId);
    void reorderMember(const QString &id, treeops::Direction direction);
    // `mode` Replace or Append (the pool has importToPool).
    void importMembers(MemberList members, ImportMode mode,
                       const std::optional<QString> &organizationName);
    void setOrganizationName(const QString &name);
    // Takes the members, the pool and the name of an assistant's proposal as the user chose
    // it: one undo step for the tree, on top of whatever the user did meanwhile.
    void applyAssistantChanges(const OrgData &proposed);
    void setLevelName(int depth, const QString &name);
    void setLayoutDirection(const QString &direction);
    // "auto", "always" or "never"; saved with the document and reported as a LayoutDirection
    // change (the chart lays itself out again, without refitting).
    void setCompactLayout(const QString &mode);

    // --- pool ---
    QString addToPool(boost::json::object fields);
    // Adds every entry to the pool as one undo step (nothing for an empty list).
    void importToPool(std::vector<boost::json::object> entries);
    void updatePoolMember(const QString &id, const MemberFields &fields);
    void removeFromPool(const QString &id);
    void returnToPool(const QString &id);
    void placeFromPool(const QString &poolId, const std::optional<QString> &parentId);

    // --- view state ---
    void selectNode(const std::optional<QString> &id);
    void toggleCollapse(const QString &id);
    void collapseAll();
    void expandAll();
    void setViewMode(tavelo::ViewMode mode);
    void setSkillFilter(const std::optional<QString> &skill);
    void setShowDottedLines(bool show); // a Filters change
    void setTeamTagFilter(const std::optional<QString> &tag);
    void setDiffTarget(const std::optional<VersionPair> &target);

    // --- history ---
    void undo();
    void redo();

    // --- replacing the document ---
    // The empty untitled document ("new file" once the user has agreed).
    void newFile();
    // Opens a file's text bound to `path`; a refused text is FILE-001 and changes nothing.
    std::optional<AppError> loadFromFile(const QString &path, const QByteArray &text);
    // Re-reads the open file (start-up, after an assistant run).
    void loadData();
    // Takes the content of another .org file (the assistant's scratch copy) as unsaved edits.
    void syncFromTempFile(const QString &path);
    // Shows a version's snapshot as the document and makes it the current version; the file is
    // not written. A record without its snapshot (as the version panel lists them) is looked
    // up by id in `versions`.
    void loadVersion(const OrgVersion &version);
    // Every field back to its start-up value, loading included (the window restarting its
    // interface); the caller then runs the start-up steps again, beginning with loadData.
    void resetToStartup();

    // --- saving ---
    // The text a save writes now.
    std::string fileText() const;
    // The same text handed to `sink` in pieces (see writeOrgFile); false when the sink failed.
    bool writeFileText(const TextSink &sink) const;
    // A write of the text taken at `savedRevision` to `path` completed.
    void markSaved(const QString &path, quint64 savedRevision);
    // Counts every content change; a save clears the dirty flag only when nothing changed
    // while it was writing.
    quint64 revision() const { return m_revision; }

    // --- versions (the workflow around them lives with the version actions) ---
    void setCurrentVersion(const std::optional<OrgVersion> &version);

    // Version actions. Each one that changes the version list marks the document dirty and
    // then emits saveRequested(): every change of the list is written to the file at once.
    // The file workflow connects saveRequested() to its save (Save As for an untitled
    // document); if that save fails or is cancelled the change stays in memory, dirty, and
    // the next successful save writes it.
    //
    // A new draft from the published version's snapshot (else from the document as it is
    // now), based on the current version (else the published one). Returns its id.
    QString createDraftVersion(const QString &name,
                               const std::optional<QString> &description = std::nullopt);
    // The version becomes published and current; the published one before it is archived.
    // The editor's document is not replaced. False (and nothing changes) for an unknown id.
    bool publishVersion(const QString &id);
    // Removes the version; deleting the current one clears the current-version fields.
    // False (and nothing changes) for an unknown id.
    bool deleteVersion(const QString &id);
    // Shows the comparison chosen for a version (see comparisonPair in versions.h) in the diff
    // view; false when there is nothing to compare.
    bool compareVersion(const QString &id);
    // The conflicts recorded by the document's last merge were looked at: the record goes,
    // and the document has a change to save. False when there was no record.
    bool clearMergeConflicts();

    void setFileReader(FileReader reader) { m_fileReader = std::move(reader); }
    // Members at depth 2 or deeper that have children, walking from the roots.
    static QSet<QString> computeInitialCollapsed(const MemberList &members);
    // The same with the list's index at hand.
    static QSet<QString> computeInitialCollapsed(const MemberList &members,
                                                 const MemberIndex &index);

Q_SIGNALS:
    void changed(tavelo::OrgStore::Changes changes);
    // The version list changed and must be written to the file now.
    void saveRequested();

private:
    // Pool edits are not undo steps, so history holds the tree only, plus the pool entries
    // that a step moved between tree and pool (or a roster import brought in): undo and redo
    // move just those entries back or forth, and pool edits made in between survive.
    struct PoolEntryAt
    {
        OrgMember entry;     // the pool entry as the step left it (toPool) or found it
        size_t position = 0; // its place in the pool
    };
    struct PoolMove
    {
        bool toPool = false;              // returnToPool, importToPool; otherwise placeFromPool
        std::vector<PoolEntryAt> entries; // in ascending pool order
    };
    struct Snapshot
    {
        MemberList members;
        std::optional<PoolMove> poolMove;
    };

    void recordUndoStep();
    void pushUndoStep(MemberList members);
    void markDirty(Changes &changes);
    void emitChanged(Changes changes);
    // Steps from one history list to the other; `forward` for redo.
    void travel(std::vector<Snapshot> &from, std::vector<Snapshot> &to, bool forward);
    // Moves a step's pool entry: into the pool when `intoPool`, else out of it. False when
    // nothing moved.
    bool applyPoolMove(const PoolMove &move, bool intoPool);
    // Brings the index in line with members after an edit, cheaply when possible.
    void syncIndex(const MemberList &before);
    void replaceDocument(OrgData data);
    // Replaces the document by one that belongs to no file: no versions, selection, folds or
    // history, and nothing unsaved.
    void startUnsavedDocument(OrgData data);

    OrgData m_data;
    MemberIndex m_index;
    std::optional<QString> m_currentFilePath;
    VersionList m_versions;
    std::optional<QString> m_currentVersionId;
    std::optional<QString> m_currentVersionName;
    std::optional<VersionState> m_currentVersionState;
    std::optional<QString> m_selectedNodeId;
    QSet<QString> m_collapsedNodeIds;
    std::optional<QString> m_skillFilter;
    bool m_showDottedLines = true;
    std::optional<QString> m_teamTagFilter;
    tavelo::ViewMode m_viewMode = tavelo::ViewMode::Graph;
    std::optional<VersionPair> m_diffTarget;
    bool m_isDirty = false;
    bool m_isLoading = true;
    std::vector<Snapshot> m_past;
    std::vector<Snapshot> m_future;
    quint64 m_dataVersion = 0;
    quint64 m_revision = 0;
    FileReader m_fileReader;
};

} // namespace tavelo

Q_DECLARE_OPERATORS_FOR_FLAGS(tavelo::OrgStore::Changes)
