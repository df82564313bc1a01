/*
 * Holds and changes the window's whole state: the document, the pool of unplaced entries, view
 * settings and undo/redo history. Each content action follows the same order: snapshot the member
 * list into `m_past`, edit `m_data`, bring `m_index` in line, call markDirty, then emit `changed`
 * once with the collected flags. Undo and redo go through travel, which swaps member snapshots
 * between `m_past` and `m_future` and replays any recorded pool move. Loading, new-file and
 * version paths all go through replaceDocument, which rebuilds the index. They then reset history,
 * folds and version fields as each path needs.
 */
#include "orgstore.h"
#include "ids.h"
#include "orgformat.h"

#include <boost/json.hpp>

#include <QDebug>

#include <unordered_map>

namespace tavelo {

namespace {

// Passes absence through unchanged. The view reads the bytes held inside `utf8`, so placeFromPool
// keeps the converted optional in a local for as long as the tree call uses the view.
std::optional<std::string_view> optionalView(const std::optional<QByteArray> &utf8)
{
    return utf8 ? std::optional<std::string_view>(toView(*utf8)) : std::nullopt;
}

// A missing QString stays missing rather than becoming an empty byte array, so a root placement
// (no parent) keeps its meaning.
std::optional<QByteArray> optionalUtf8(const std::optional<QString> &text)
{
    return text ? std::optional<QByteArray>(text->toUtf8()) : std::nullopt;
}

// The same records in the same places.
bool sameRecords(const MemberList &a, const MemberList &b)
{
    // Differing lengths return early, so the pairwise loop never reads past the shorter list. A
    // pure reordering still counts as different.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!a[i].sameRecord(b[i]))
            return false;
    return true;
}

} // namespace

OrgStore::OrgStore(QObject *parent)
    : QObject(parent)
{
}

void OrgStore::emitChanged(Changes changes)
{
    // Callers collect flags and always call this. An empty set is dropped here, e.g. deleteMember
    // of an unknown id while nothing is selected.
    if (changes)
        Q_EMIT changed(changes);
}

void OrgStore::markDirty(Changes &changes)
{
    // Every content edit bumps `m_revision`, so a save that started before the edit no longer
    // matches in markSaved. Callers must call this before emitChanged, because it adds `Dirty` to
    // their flag set.
    m_isDirty = true;
    ++m_revision;
    changes |= Dirty;
}

void OrgStore::recordUndoStep()
{
    // Copies the list as it is now, so it must run before the edit it makes undoable.
    pushUndoStep(m_data.members);
}

void OrgStore::pushUndoStep(MemberList members)
{
    m_past.push_back({std::move(members), std::nullopt});
    // With the limit of 50, the 51st push drops the oldest step and 50 remain.
    if (m_past.size() > size_t(kHistoryLimit))
        m_past.erase(m_past.begin());
    // A new step makes the redo steps unreachable, so they are dropped.
    m_future.clear();
}

void OrgStore::syncIndex(const MemberList &before)
{
    // `before` is the list prior to the edit and `m_data.members` the list after it; the index
    // works out from the pair what to update.
    m_index.follow(before, m_data.members);
}

// --- document content -------------------------------------------------------------------

QString OrgStore::addMember(boost::json::object fields)
{
    const QString id = newUuid();
    const QString now = nowTimestamp();
    recordUndoStep();
    treeops::insertMember(m_data.members, std::move(fields), id, now);
    // The step just pushed by recordUndoStep is the pre-edit list, so it serves as `before`
    // without a second copy.
    syncIndex(m_past.back().members);
    Changes changes = Members | History;
    markDirty(changes);
    emitChanged(changes);
    return id;
}

void OrgStore::updateMember(const QString &id, const MemberFields &fields)
{
    // The UTF-8 bytes are kept in a local so the view passed to positionOf stays valid for the
    // call.
    const QByteArray key = id.toUtf8();
    const int pos = m_index.positionOf(toView(key));
    // An unknown id returns before any snapshot is taken, so no empty undo step is recorded.
    if (pos < 0)
        return;
    recordUndoStep();
    MemberFields all = fields;
    // The caller's fields are copied and a fresh `updatedAt` is appended, so every update stamps
    // the time even if the caller did not.
    all.emplace_back("updatedAt", toJson(nowTimestamp()));
    m_data.members[size_t(pos)] = m_data.members[size_t(pos)].with(all);
    // Only one slot changed, so the index is told about that position alone instead of being
    // rebuilt.
    m_index.replaced(m_data.members, pos);
    Changes changes = Members | History;
    markDirty(changes);
    emitChanged(changes);
}

void OrgStore::deleteMember(const QString &id)
{
    const QByteArray key = id.toUtf8();
    // removeBranch edits the list in place, so the whole pre-delete list is copied first. It
    // becomes the undo step only if the delete actually changed something.
    MemberList before = m_data.members;
    std::vector<char> removedAt;
    std::vector<int> updatedAt;
    const auto removed
        = treeops::removeBranch(m_data.members, toView(key), &m_index, &removedAt, &updatedAt);
    Changes changes;
    // A delete that removes nothing and drops no head reference is no step and no edit.
    if (m_data.members.size() != before.size() || !updatedAt.empty()) {
        // removeBranch reports the positions it dropped (`removedAt`) and the positions it rewrote
        // (`updatedAt`). Both are passed to the index here, instead of rebuilding it.
        m_index.removedPositions(m_data.members, removedAt);
        for (int pos : updatedAt)
            m_index.replaced(m_data.members, pos);
        pushUndoStep(std::move(before));
        changes = Members | History;
        markDirty(changes);
    }
    // Checked even when nothing was removed. `removed` is then empty and the selection stays.
    if (m_selectedNodeId && removed.count(m_selectedNodeId->toStdString())) {
        m_selectedNodeId.reset();
        changes |= Selection;
    }
    emitChanged(changes);
}

void OrgStore::moveMember(const QString &id, const std::optional<QString> &newParentId)
{
    const QByteArray key = id.toUtf8();
    const int pos = m_index.positionOf(toView(key));
    // Making a member its own parent is refused outright, before any lookup.
    if (pos < 0 || (newParentId && *newParentId == id))
        return;
    if (newParentId) {
        // Refused when the new parent lies below the member: that would close a loop.
        const QByteArray parentKey = newParentId->toUtf8();
        const int parentPos = m_index.positionOf(toView(parentKey));
        // A parent id that is not in the index is not refused; the member then points at a parent
        // the index cannot find.
        if (parentPos >= 0 && m_index.isBelow(parentPos, pos))
            return;
    }
    recordUndoStep();
    m_data.members[size_t(pos)] = m_data.members[size_t(pos)].with(
        {{"parentId", toJson(newParentId)}, {"updatedAt", toJson(nowTimestamp())}});
    m_index.replaced(m_data.members, pos);
    Changes changes = Members | History;
    markDirty(changes);
    emitChanged(changes);
}

void OrgStore::reorderMember(const QString &id, treeops::Direction direction)
{
    const QByteArray key = id.toUtf8();
    const int pos = m_index.positionOf(toView(key));
    if (pos < 0)
        return;
    // Siblings by parent position; members whose parent is missing share one marker, so those
    // are told apart by the parent id itself.
    const auto &members = m_data.members;
    const auto &parents = m_index.parentPositions();
    const OrgMember &x = members[size_t(pos)];
    // The sibling test compares parent positions, so two members under the same parent match
    // without comparing id strings.
    const int parent = parents[size_t(pos)];
    const double order = x.order();
    int target = -1;
    for (size_t i = 0; i < members.size(); ++i) {
        if (int(i) == pos || parents[i] != parent
            || (parent == MemberIndex::kDangling && members[i].parentIdView() != x.parentIdView()))
            continue;
        const double o = members[i].order();
        // "up": the nearest smaller order, the last such in list order on ties (stable sort);
        // "down": the nearest larger order, the first such.
        if (direction == treeops::Direction::Up) {
            // Example: siblings with orders 1, 2, 2, 3 and `x` at 3 moving up. The first 2 sets
            // `target`, and the second 2 passes `o >= 2`, so the later one in list order wins.
            // Moving down from 1, `<` keeps the first 2.
            if (o < order && (target < 0 || o >= members[size_t(target)].order()))
                target = int(i);
        } else if (o > order && (target < 0 || o < members[size_t(target)].order())) {
            target = int(i);
        }
    }
    // A member already first (up) or last (down) among its siblings changes nothing and records no
    // step.
    if (target < 0)
        return;
    recordUndoStep();
    const QString now = nowTimestamp();
    // `x` refers into the list and is overwritten on the next statement, so both order values are
    // read first. Copying the JSON values swaps them exactly as stored.
    const boost::json::value xOrder = x.value("order")->json();
    const boost::json::value tOrder = members[size_t(target)].value("order")->json();
    m_data.members[size_t(pos)]
        = m_data.members[size_t(pos)].with({{"order", tOrder}, {"updatedAt", toJson(now)}});
    m_data.members[size_t(target)]
        = m_data.members[size_t(target)].with({{"order", xOrder}, {"updatedAt", toJson(now)}});
    m_index.replaced(m_data.members, pos);
    m_index.replaced(m_data.members, target);
    Changes changes = Members | History;
    markDirty(changes);
    emitChanged(changes);
}

void OrgStore::importMembers(MemberList members, ImportMode mode,
                             const std::optional<QString> &organizationName)
{
    recordUndoStep();
    // In either mode the list passed in becomes the whole member list; only Replace with a name
    // also renames the organization.
    m_data.members = std::move(members);
    m_index.rebuild(m_data.members);
    Changes changes = Members | History | DataVersion;
    if (mode == ImportMode::Replace && organizationName) {
        m_data.organizationName = *organizationName;
        changes |= OrganizationName;
    }
    // `DataVersion` is bumped only where the document is replaced wholesale, not on single-member
    // edits.
    ++m_dataVersion;
    markDirty(changes);
    emitChanged(changes);
}

void OrgStore::applyAssistantChanges(const OrgData &proposed)
{
    // `DataVersion` is the baseline, so `changes == DataVersion` below means the proposal matched
    // the current members, pool and name.
    Changes changes = DataVersion;
    if (proposed.members.size() != m_data.members.size()
        || !std::equal(proposed.members.begin(), proposed.members.end(), m_data.members.begin(),
                       [](const OrgMember &a, const OrgMember &b) { return a.sameRecord(b); })) {
        // Only a differing tree becomes an undo step; the pool and name changes are applied
        // without history.
        recordUndoStep();
        m_data.members = proposed.members;
        m_index.rebuild(m_data.members);
        changes |= Members | History;
    }
    if (proposed.poolMembers.size() != m_data.poolMembers.size()
        || !std::equal(proposed.poolMembers.begin(), proposed.poolMembers.end(),
                       m_data.poolMembers.begin(),
                       [](const OrgMember &a, const OrgMember &b) { return a.sameRecord(b); })) {
        m_data.poolMembers = proposed.poolMembers;
        changes |= Pool;
    }
    if (proposed.organizationName != m_data.organizationName) {
        m_data.organizationName = proposed.organizationName;
        changes |= OrganizationName;
    }
    if (changes == DataVersion)
        return;
    ++m_dataVersion;
    markDirty(changes);
    emitChanged(changes);
}

void OrgStore::setOrganizationName(const QString &name)
{
    m_data.organizationName = name;
    Changes changes = OrganizationName;
    markDirty(changes);
    emitChanged(changes);
}

void OrgStore::setLevelName(int depth, const QString &name)
{
    if (depth < 0)
        return;
    // A `levelNames` value that is not an array is discarded and replaced with a fresh array.
    boost::json::array names
        = m_data.levelNames.is_array() ? m_data.levelNames.get_array() : boost::json::array();
    // Pads with JSON nulls up to `depth`. Example: a one-entry array and depth 3 gain nulls at 1,
    // 2 and 3, then index 3 gets the name.
    while (names.size() <= size_t(depth))
        names.push_back(nullptr);
    names[size_t(depth)] = toJson(name);
    m_data.levelNames = std::move(names);
    Changes changes = LevelNames;
    markDirty(changes);
    emitChanged(changes);
}

void OrgStore::setLayoutDirection(const QString &direction)
{
    // There is no equality check here, so setting the same direction still marks the document
    // dirty.
    m_data.layoutDirection = toJson(direction);
    Changes changes = LayoutDirection;
    markDirty(changes);
    emitChanged(changes);
}

void OrgStore::setCompactLayout(const QString &mode)
{
    // An unchanged mode returns early, so it neither dirties the document nor emits anything.
    if (mode == m_data.compactLayout())
        return;
    // Stored among the document's other fields, so it is saved with the file without a field of
    // its own.
    m_data.otherFields[kCompactLayoutKey] = toJson(mode);
    Changes changes = LayoutDirection;
    markDirty(changes);
    emitChanged(changes);
}

// --- pool -------------------------------------------------------------------------------

QString OrgStore::addToPool(boost::json::object fields)
{
    const QString id = newUuid();
    // Not an undo step; pool-only edits are never recorded in history.
    m_data.poolMembers.push_back(treeops::makePoolEntry(std::move(fields), id, nowTimestamp()));
    Changes changes = Pool;
    markDirty(changes);
    emitChanged(changes);
    return id;
}

void OrgStore::importToPool(std::vector<boost::json::object> entries)
{
    if (entries.empty())
        return;
    // A whole roster arriving in the pool is one step the user can take back, unlike the
    // pool's single-entry edits.
    recordUndoStep();
    const QString now = nowTimestamp();
    PoolMove imported{true, {}};
    for (auto &fields : entries) {
        const QString id = newUuid();
        m_data.poolMembers.push_back(treeops::makePoolEntry(std::move(fields), id, now));
        // Each entry is appended, so the recorded positions ascend, as applyPoolMove needs when
        // reinserting.
        imported.entries.push_back({m_data.poolMembers.back(), m_data.poolMembers.size() - 1});
    }
    // Attaches the move to the step that recordUndoStep just pushed.
    m_past.back().poolMove = std::move(imported);
    Changes changes = Pool | History;
    markDirty(changes);
    emitChanged(changes);
}

void OrgStore::updatePoolMember(const QString &id, const MemberFields &fields)
{
    const QByteArray key = id.toUtf8();
    // A false result from treeops::update leaves the store untouched and silent.
    if (!treeops::update(m_data.poolMembers, toView(key), fields, nowTimestamp()))
        return;
    Changes changes = Pool;
    markDirty(changes);
    emitChanged(changes);
}

void OrgStore::removeFromPool(const QString &id)
{
    const QByteArray key = id.toUtf8();
    const int pos = findMember(m_data.poolMembers, toView(key));
    if (pos < 0)
        return; // nothing removed, nothing to save
    // Not an undo step; undo and redo of earlier steps skip ids that are no longer in the pool.
    m_data.poolMembers.erase(m_data.poolMembers.begin() + pos);
    Changes changes = Pool;
    markDirty(changes);
    emitChanged(changes);
}

void OrgStore::returnToPool(const QString &id)
{
    const QByteArray key = id.toUtf8();
    // An id that is not in the tree returns before a snapshot is taken.
    if (m_index.positionOf(toView(key)) < 0)
        return;
    recordUndoStep();
    treeops::returnToPool(m_data.members, m_data.poolMembers, toView(key), nowTimestamp());
    syncIndex(m_past.back().members);
    // Records the pool's last entry and its position as the entry this move put there, so undo can
    // take it out again and redo reinsert it at the same place.
    m_past.back().poolMove
        = PoolMove{true, {{m_data.poolMembers.back(), m_data.poolMembers.size() - 1}}};
    Changes changes = Members | Pool | History;
    markDirty(changes);
    emitChanged(changes);
}

void OrgStore::placeFromPool(const QString &poolId, const std::optional<QString> &parentId)
{
    const QByteArray key = poolId.toUtf8();
    const int poolPos = findMember(m_data.poolMembers, toView(key));
    if (poolPos < 0)
        return;
    const auto parent = optionalUtf8(parentId);
    recordUndoStep();
    // Recorded before the tree call, which takes the entry out of the pool. The entry and its
    // position are needed for undo to put it back where it stood.
    m_past.back().poolMove
        = PoolMove{false, {{m_data.poolMembers[size_t(poolPos)], size_t(poolPos)}}};
    treeops::placeFromPool(m_data.members, m_data.poolMembers, toView(key), optionalView(parent),
                           nowTimestamp());
    syncIndex(m_past.back().members);
    Changes changes = Members | Pool | History;
    markDirty(changes);
    emitChanged(changes);
}

// --- view state -------------------------------------------------------------------------

void OrgStore::selectNode(const std::optional<QString> &id)
{
    // Emits even when the id is unchanged.
    m_selectedNodeId = id;
    emitChanged(Selection);
}

void OrgStore::toggleCollapse(const QString &id)
{
    // QSet::remove reports whether the id was present, so one lookup decides between unfolding and
    // folding.
    if (!m_collapsedNodeIds.remove(id))
        m_collapsedNodeIds.insert(id);
    emitChanged(Collapsed);
}

void OrgStore::collapseAll()
{
    // Pushes a copy of the unchanged member list. The fold counts as a history step and clears
    // redo, but undoing it changes no members and the fold set stays as it is.
    recordUndoStep();
    QSet<QString> collapsed;
    const auto &members = m_data.members;
    const auto &parents = m_index.parentPositions();
    std::vector<char> hasChild(members.size(), 0);
    // A member has children when some member's parent position points at it. Negative markers
    // (root, dangling) point at no one.
    for (int p : parents)
        if (p >= 0)
            hasChild[size_t(p)] = 1;
    for (size_t i = 0; i < members.size(); ++i)
        if (hasChild[i] && members[i].isDepartment())
            collapsed.insert(members[i].id());
    m_collapsedNodeIds = std::move(collapsed);
    emitChanged(Collapsed | History);
}

void OrgStore::expandAll()
{
    recordUndoStep();
    m_collapsedNodeIds.clear();
    emitChanged(Collapsed | History);
}

void OrgStore::setViewMode(tavelo::ViewMode mode)
{
    m_viewMode = mode;
    emitChanged(ViewMode);
}

void OrgStore::setShowDottedLines(bool show)
{
    // An unchanged value emits nothing.
    if (show == m_showDottedLines)
        return;
    m_showDottedLines = show;
    emitChanged(Filters);
}

void OrgStore::setSkillFilter(const std::optional<QString> &skill)
{
    m_skillFilter = skill;
    emitChanged(Filters);
}

void OrgStore::setTeamTagFilter(const std::optional<QString> &tag)
{
    m_teamTagFilter = tag;
    emitChanged(Filters);
}

void OrgStore::setDiffTarget(const std::optional<VersionPair> &target)
{
    m_diffTarget = target;
    emitChanged(DiffTarget);
}

// --- history ----------------------------------------------------------------------------

void OrgStore::undo()
{
    travel(m_past, m_future, false);
}

void OrgStore::redo()
{
    travel(m_future, m_past, true);
}

void OrgStore::travel(std::vector<Snapshot> &from, std::vector<Snapshot> &to, bool forward)
{
    // An empty list (nothing to undo or redo) returns silently.
    if (from.empty())
        return;
    Snapshot step = std::move(from.back());
    from.pop_back();
    Changes changes = History;
    bool poolChanged = false;
    if (step.poolMove) {
        // Undoing a return to the pool takes the entry out again; redoing puts it back.
        const bool intoPool = step.poolMove->toPool == forward;
        if (!intoPool) {
            // Pool edits are not history: an entry renamed or otherwise edited in the pool since
            // the step enters the tree as the pool shows it, at its place there, and the step
            // keeps that version for the way back.
            for (auto &moved : step.poolMove->entries) {
                const int at = findMember(m_data.poolMembers, moved.entry.idView());
                // Entries gone from the pool are skipped, as are entries unchanged since the step
                // was taken.
                if (at < 0 || m_data.poolMembers[size_t(at)].sameRecord(moved.entry))
                    continue;
                const OrgMember current = m_data.poolMembers[size_t(at)];
                const int inTree = findMember(step.members, current.idView());
                if (inTree >= 0) {
                    const OrgMember &placed = step.members[size_t(inTree)];
                    MemberFields place;
                    // The tree record takes the pool's current fields but keeps the step's
                    // `parentId` and `order`, so it returns to the same place in the chart. A
                    // field the step lacked is passed as absent.
                    for (const std::string_view key : {field::parentId, field::order}) {
                        const auto value = placed.value(key);
                        place.emplace_back(std::string(key),
                                           value ? std::optional(value->json()) : std::nullopt);
                    }
                    step.members[size_t(inTree)] = current.with(place);
                }
                // The step carries the edited version onward into `to`, so the opposite travel
                // puts back the pool's edited entry rather than the old one.
                moved.entry = current;
            }
        }
        poolChanged = applyPoolMove(*step.poolMove, intoPool);
    }
    // `Members` is flagged only when the restored list really differs, which is not the case for
    // fold-only steps from collapseAll or expandAll.
    if (!sameRecords(m_data.members, step.members))
        changes |= Members;
    if (poolChanged)
        changes |= Pool;
    // No trimming: every step that reaches `to` came from it, so it never exceeds the limit.
    to.push_back({std::move(m_data.members), std::move(step.poolMove)});
    m_data.members = std::move(step.members);
    if (changes & Members)
        syncIndex(to.back().members);
    // Every undo and redo marks the document dirty and bumps the revision, fold-only steps
    // included.
    markDirty(changes);
    emitChanged(changes);
}

bool OrgStore::applyPoolMove(const PoolMove &move, bool intoPool)
{
    bool moved = false;
    auto &pool = m_data.poolMembers;
    if (intoPool) {
        // Ascending positions: each insert lands where it stood when the step was taken.
        for (const auto &[entry, position] : move.entries) {
            // An id already in the pool is not inserted twice, so repeated travel cannot duplicate
            // entries.
            if (findMember(pool, entry.idView()) >= 0)
                continue;
            // The position is clamped to the pool's current size. Example: position 5 in a pool
            // now holding 3 entries appends at 3.
            pool.insert(pool.begin() + qsizetype(std::min(position, pool.size())), entry);
            moved = true;
        }
        return moved;
    }
    for (const auto &entry : move.entries) {
        // Entries no longer in the pool, such as one removed through removeFromPool, are skipped.
        const int at = findMember(pool, entry.entry.idView());
        if (at < 0)
            continue;
        pool.erase(pool.begin() + at);
        moved = true;
    }
    return moved;
}

// --- replacing the document -------------------------------------------------------------

void OrgStore::replaceDocument(OrgData data)
{
    // `layoutDirection` is deliberately not taken here; each caller sets it (or keeps it) before
    // calling. History, selection and folds are also left for the caller.
    m_data.members = std::move(data.members);
    m_data.poolMembers = std::move(data.poolMembers);
    m_data.organizationName = std::move(data.organizationName);
    m_data.levelNames = std::move(data.levelNames);
    m_data.otherFields = std::move(data.otherFields);
    m_data.otherPoolEntries = std::move(data.otherPoolEntries);
    m_data.poolMembersNotList = std::move(data.poolMembersNotList);
    m_data.envelope = std::move(data.envelope);
    // Rebuilt from scratch because the new list has no relation to the old one.
    m_index.rebuild(m_data.members);
}

void OrgStore::startUnsavedDocument(OrgData data)
{
    // Emits nothing itself; newFile and resetToStartup each emit their own flag set afterwards.
    replaceDocument(std::move(data));
    m_currentFilePath.reset();
    m_versions.clear();
    m_currentVersionId.reset();
    m_currentVersionName.reset();
    m_currentVersionState.reset();
    m_selectedNodeId.reset();
    m_collapsedNodeIds.clear();
    m_past.clear();
    m_future.clear();
    m_isDirty = false;
    // The revision is bumped even though the document is clean. A save started on the old document
    // then fails the check in markSaved.
    ++m_revision;
    ++m_dataVersion;
}

void OrgStore::newFile()
{
    startUnsavedDocument(OrgData()); // the layout direction stays as it is
    emitChanged(Members | Pool | OrganizationName | LevelNames | FilePath | Versions
                | CurrentVersion | Selection | Collapsed | History | Dirty | DataVersion);
}

std::optional<AppError> OrgStore::loadFromFile(const QString &path, const QByteArray &text)
{
    // A refused text returns before any field is touched, so the open document stays as it was.
    auto parsed = parseOrgFile(text);
    if (!parsed) {
        AppError error(ErrorKey::FILE_001, parsed.error());
        qWarning().noquote() << QStringLiteral("[%1]").arg(error.code()) << error.message();
        return error;
    }
    OrgFile file = std::move(parsed).value();
    // Set before replaceDocument, which does not copy the layout direction.
    m_data.layoutDirection = file.data.layoutDirection;
    replaceDocument(std::move(file.data));
    m_currentFilePath = path;
    m_versions = std::move(file.versions);
    m_currentVersionId.reset();
    m_currentVersionName.reset();
    m_currentVersionState.reset();
    m_selectedNodeId.reset();
    // Runs after replaceDocument so it uses the index rebuilt for the new members.
    m_collapsedNodeIds = computeInitialCollapsed(m_data.members, m_index);
    m_past.clear();
    m_future.clear();
    m_isDirty = false;
    ++m_revision;
    ++m_dataVersion;
    emitChanged(Members | Pool | OrganizationName | LevelNames | LayoutDirection | FilePath
                | Versions | CurrentVersion | Selection | Collapsed | History | Dirty
                | DataVersion);
    return std::nullopt;
}

void OrgStore::loadData()
{
    std::optional<QByteArray> text;
    // No file path or no reader leaves `text` empty, and the branch below loads an empty document.
    if (m_currentFilePath && m_fileReader)
        text = m_fileReader(*m_currentFilePath);
    std::optional<OrgFile> file;
    if (text) {
        auto parsed = parseOrgFile(*text);
        if (parsed)
            file = std::move(parsed).value();
    }
    Changes changes
        = Members | Pool | OrganizationName | LevelNames | Versions | Dirty | Loading | DataVersion;
    // On success the current version fields, folds and history are kept. A read or parse failure
    // silently yields an empty document instead and resets them.
    if (file) {
        m_data.layoutDirection = file->data.layoutDirection;
        replaceDocument(std::move(file->data));
        m_versions = std::move(file->versions);
        changes |= LayoutDirection;
    } else {
        OrgData empty;
        // The empty document keeps the layout direction already in use.
        empty.layoutDirection = m_data.layoutDirection;
        replaceDocument(std::move(empty));
        m_currentVersionId.reset();
        m_currentVersionName.reset();
        m_currentVersionState.reset();
        m_collapsedNodeIds.clear();
        m_past.clear();
        m_future.clear();
        changes |= CurrentVersion | Collapsed | History;
    }
    m_isDirty = false;
    ++m_revision;
    // Both branches end the loading state that resetToStartup turned on.
    m_isLoading = false;
    ++m_dataVersion;
    emitChanged(changes);
}

void OrgStore::syncFromTempFile(const QString &path)
{
    std::optional<QByteArray> text;
    if (m_fileReader)
        text = m_fileReader(path);
    // An unreadable file returns without touching any state, loading flag included.
    if (!text)
        return;
    auto parsed = parseOrgFile(*text);
    if (!parsed) {
        qWarning().noquote() << QStringLiteral("syncFromTempFile failed:") << parsed.error();
        return;
    }
    // Only the document content is taken; the temp file's version list, layout direction, file
    // path and history are left as they are.
    OrgData data = std::move(parsed).value().data;
    replaceDocument(std::move(data));
    m_isLoading = false;
    Changes changes = Members | Pool | OrganizationName | LevelNames | Loading;
    // The content differs from the saved file, so it is marked dirty as unsaved edits.
    markDirty(changes);
    emitChanged(changes);
}

void OrgStore::loadVersion(const OrgVersion &version)
{
    auto data = version.data();
    // A record without a snapshot (`hasData` false) is looked up by id in the stored list. If that
    // lookup also yields nothing, a warning is logged and nothing changes.
    if (!data && !version.hasData()) {
        const QString id = version.id();
        for (const auto &stored : m_versions)
            if (stored.id() == id) {
                data = stored.data();
                break;
            }
    }
    if (!data) {
        qWarning().noquote() << QStringLiteral("[VER-001]") << version.id();
        return;
    }
    m_data.layoutDirection = data->layoutDirection;
    // Keeps the open file's envelope, so saving while a version is shown writes the file's own
    // envelope.
    data->envelope = m_data.envelope; // the file's, whichever version is shown
    replaceDocument(std::move(*data));
    m_currentVersionId = version.id();
    m_currentVersionName = version.name();
    m_currentVersionState = versionStateFromText(version.state());
    m_collapsedNodeIds = computeInitialCollapsed(m_data.members, m_index);
    // History is cleared because undo steps taken on the old content do not apply to the version
    // shown.
    m_past.clear();
    m_future.clear();
    m_isDirty = false;
    ++m_revision;
    m_isLoading = false;
    ++m_dataVersion;
    emitChanged(Members | Pool | OrganizationName | LevelNames | LayoutDirection | CurrentVersion
                | Collapsed | History | Dirty | Loading | DataVersion);
}

void OrgStore::resetToStartup()
{
    startUnsavedDocument(OrgData());
    // Unlike newFile, the layout direction returns to left-to-right.
    m_data.layoutDirection = boost::json::string(kLayoutLR);
    m_skillFilter.reset();
    m_teamTagFilter.reset();
    m_viewMode = tavelo::ViewMode::Graph;
    m_diffTarget.reset();
    // Left on until loadData, which the caller runs next, clears it.
    m_isLoading = true;
    emitChanged(Members | Pool | OrganizationName | LevelNames | LayoutDirection | FilePath
                | Versions | CurrentVersion | Selection | Collapsed | Filters | ViewMode
                | DiffTarget | Dirty | Loading | History | DataVersion);
}

// --- saving and versions ----------------------------------------------------------------

std::string OrgStore::fileText() const
{
    return formatOrgFile(m_data, m_versions);
}

bool OrgStore::writeFileText(const TextSink &sink) const
{
    return writeOrgFile(m_data, m_versions, sink);
}

void OrgStore::markSaved(const QString &path, quint64 savedRevision)
{
    Changes changes;
    // A save to a new path (Save As) rebinds the store to that path.
    if (m_currentFilePath != path) {
        m_currentFilePath = path;
        changes |= FilePath;
    }
    // Example: a save takes the text at revision 7 and the user edits during the write, bringing
    // the revision to 8. The save then completes without clearing the dirty flag, because 7 no
    // longer matches.
    if (savedRevision == m_revision) {
        m_isDirty = false;
        changes |= Dirty;
    }
    // The title follows every completed save, even when nothing else changed.
    emitChanged(changes | FilePath);
}

void OrgStore::setCurrentVersion(const std::optional<OrgVersion> &version)
{
    if (version) {
        // Only the version fields change; the document, history and dirty flag are left alone.
        m_currentVersionId = version->id();
        m_currentVersionName = version->name();
        m_currentVersionState = versionStateFromText(version->state());
    } else {
        m_currentVersionId.reset();
        m_currentVersionName.reset();
        m_currentVersionState.reset();
    }
    emitChanged(CurrentVersion);
}

QSet<QString> OrgStore::computeInitialCollapsed(const MemberList &members)
{
    // Builds a throwaway index for callers that have a member list but no index.
    MemberIndex index;
    index.rebuild(members);
    return computeInitialCollapsed(members, index);
}

QSet<QString> OrgStore::computeInitialCollapsed(const MemberList &members, const MemberIndex &index)
{
    const auto &parents = index.parentPositions();
    const size_t n = members.size();
    // Children of each position in one flat array (their order does not matter here).
    std::vector<int> childStart(n + 1, 0);
    // Counting pass: `childStart[p + 1]` counts the children of position p. The prefix sum below
    // turns these counts into start offsets, so the children of p occupy `children[childStart[p]
    // .. childStart[p + 1])`.
    for (size_t i = 0; i < n; ++i)
        if (parents[i] >= 0)
            ++childStart[size_t(parents[i]) + 1];
    for (size_t i = 0; i < n; ++i)
        childStart[i + 1] += childStart[i];
    std::vector<int> children(static_cast<size_t>(childStart[n]));
    std::vector<int> walk;
    walk.reserve(n);
    {
        // `fill` is a moving write cursor per parent, copied from the start offsets so
        // `childStart` stays intact for the walk.
        std::vector<int> fill(childStart.begin(), childStart.end() - 1);
        for (size_t i = 0; i < n; ++i) {
            if (parents[i] >= 0)
                children[size_t(fill[size_t(parents[i])]++)] = int(i);
            else if (parents[i] == MemberIndex::kRoot)
                walk.push_back(int(i));
        }
    }
    // Breadth-first from the roots: every member has one parent, so none is met twice, and
    // members caught in a cycle are never reached.
    QSet<QString> collapsed;
    std::vector<int> depth(n, 0);
    for (size_t head = 0; head < walk.size(); ++head) {
        const int pos = walk[head];
        const int first = childStart[size_t(pos)];
        const int last = childStart[size_t(pos) + 1];
        // Example: roots A > B > C > D. A is depth 0, B 1, C 2. C has a child, so it is folded; D
        // at depth 3 has none and is not folded.
        if (depth[size_t(pos)] >= 2 && first < last)
            collapsed.insert(members[size_t(pos)].id());
        for (int c = first; c < last; ++c) {
            depth[size_t(children[size_t(c)])] = depth[size_t(pos)] + 1;
            walk.push_back(children[size_t(c)]);
        }
    }
    return collapsed;
}

} // namespace tavelo
