#include "rosterimport.h"
#include "core/document/memberreading.h"

#include "iotexts.h"

#include "core/document/ids.h"
#include "core/document/orgstore.h"
#include "core/memory/documentarena.h"

#include <boost/json.hpp>

#include <QHash>

#include <algorithm>
#include <string_view>

namespace tavelo {

namespace {

const char *const kHierarchyKeys[] = {"parent_name", "path", "flat"};
const char *const kImportModeKeys[] = {"replace", "append", "pool"};

// Where a row's parent is: another row of the import, a member of the chart, or nowhere.
struct ParentRef
{
    int row = -1;
    int member = -1; // position in the chart's member list
};

// Names to positions in a list whose texts live elsewhere (the table's cells, the chart's
// records): a slot holds a position and the hash of its name, never a copy of the name, so an
// index of 100,000 names costs about 1 MB.
class NameIndex
{
public:
    void reserve(size_t count)
    {
        size_t capacity = 16;
        while (capacity * 4 < count * 5)
            capacity *= 2;
        if (capacity > m_slots.size())
            rehash(capacity);
    }

    // The position entered under `name`, or -1. nameOf(position) gives the name of an entry.
    template<typename NameOf>
    int find(std::string_view name, NameOf nameOf) const
    {
        if (m_slots.empty())
            return -1;
        const quint32 hash = hashOf(name);
        for (size_t i = hash & mask();; i = (i + 1) & mask()) {
            const Slot &slot = m_slots[i];
            if (slot.position < 0)
                return -1;
            if (slot.hash == hash && nameOf(slot.position) == name)
                return slot.position;
        }
    }

    // Enters `position` under `name`, replacing an earlier entry of that name when `replace` is
    // set; returns the position that held the name before, or -1.
    template<typename NameOf>
    int insert(std::string_view name, int position, NameOf nameOf, bool replace = true)
    {
        if ((m_size + 1) * 5 > m_slots.size() * 4)
            rehash(std::max<size_t>(16, m_slots.size() * 2));
        const quint32 hash = hashOf(name);
        for (size_t i = hash & mask();; i = (i + 1) & mask()) {
            Slot &slot = m_slots[i];
            if (slot.position < 0) {
                slot = {hash, position};
                ++m_size;
                return -1;
            }
            if (slot.hash == hash && nameOf(slot.position) == name) {
                const int before = slot.position;
                if (replace)
                    slot.position = position;
                return before;
            }
        }
    }

private:
    struct Slot
    {
        quint32 hash = 0;
        int position = -1;
    };

    static quint32 hashOf(std::string_view name) { return seededHash(name); }
    size_t mask() const { return m_slots.size() - 1; }
    void rehash(size_t capacity)
    {
        std::vector<Slot> old(capacity);
        old.swap(m_slots);
        for (const Slot &slot : old) {
            if (slot.position < 0)
                continue;
            size_t i = slot.hash & mask();
            while (m_slots[i].position >= 0)
                i = (i + 1) & mask();
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_size = 0;
};

// The parent's name in a path: the second-to-last of its trimmed, non-empty pieces.
std::string_view parentInPath(std::string_view path)
{
    std::string_view last;
    std::string_view beforeLast;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string_view piece = trimImportUtf8(path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (!piece.empty()) {
            beforeLast = last;
            last = piece;
        }
        if (slash == std::string_view::npos)
            return beforeLast;
        start = slash + 1;
    }
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The roster read through a mapping: trimmed cells by field, as views into the table, and
// parents resolved by name.
class MappedRows
{
    // How the indexes read back the name of an entry.
    auto rowName() const
    {
        return [this](int r) {
            return cell(r, ImportField::Name);
        };
    }
    auto memberName() const
    {
        return [this](int i) {
            return (*m_members)[size_t(i)].textView(field::name);
        };
    }

public:
    // The trimmed cells of one row by field; "" where unmapped or beyond the row's cells.
    struct Row
    {
        std::array<std::string_view, kImportFieldCount> cells{};
        std::string_view operator[](ImportField field) const { return cells[size_t(field)]; }
    };

    MappedRows(const ImportTable &table, const ColumnMapping &mapping)
        : m_table(table)
    {
        for (ImportField field : kImportFields) {
            const auto header = mapping.header(field);
            const int column = header ? table.columnOf(*header) : -1;
            m_columns[size_t(field)] = column;
            m_lastColumn = std::max(m_lastColumn, column);
        }
    }

    int count() const { return m_table.rowCount(); }
    bool mapped(ImportField field) const { return m_columns[size_t(field)] >= 0; }

    // All mapped cells of a row, in one walk over it.
    Row row(int r) const
    {
        Row out;
        m_table.forEachCell(r, [&](int column, std::string_view text) {
            if (column > m_lastColumn)
                return false;
            for (size_t f = 0; f < m_columns.size(); ++f)
                if (m_columns[f] == column)
                    out.cells[f] = trimImportUtf8(text);
            return true;
        });
        return out;
    }
    std::string_view cell(int r, ImportField field) const
    {
        const int column = m_columns[size_t(field)];
        return column < 0 ? std::string_view() : trimImportUtf8(m_table.cellUtf8(r, column));
    }

    // Name -> row; a later row with the same name wins. Returns whether an earlier row had the
    // name.
    bool indexName(int r, std::string_view name)
    {
        return m_rowByName.insert(name, r, rowName()) >= 0;
    }
    void indexNames()
    {
        m_rowByName.reserve(size_t(count()));
        for (int r = 0; r < count(); ++r) {
            const std::string_view name = cell(r, ImportField::Name);
            if (!name.empty())
                indexName(r, name);
        }
    }
    void reserveNames() { m_rowByName.reserve(size_t(count())); }
    int findRow(std::string_view name) const { return m_rowByName.find(name, rowName()); }

    // Name -> member of the chart; a later member wins.
    void indexChart(const MemberList &members)
    {
        m_members = &members;
        m_memberByName.reserve(members.size());
        for (size_t i = 0; i < members.size(); ++i)
            m_memberByName.insert(members[i].textView(field::name), int(i), memberName());
    }
    int findMember(std::string_view name) const
    {
        return m_members ? m_memberByName.find(name, memberName()) : -1;
    }

    // Whether rows have parents under the hierarchy mode: its column is mapped.
    bool resolvesParents(HierarchyMode hierarchy) const
    {
        return (hierarchy == HierarchyMode::ParentName && mapped(ImportField::Parent))
               || (hierarchy == HierarchyMode::Path && mapped(ImportField::Path));
    }

    // The parent's name for this row under the hierarchy mode, or empty.
    std::string_view parentName(const Row &row, HierarchyMode hierarchy) const
    {
        if (hierarchy == HierarchyMode::Path && mapped(ImportField::Path))
            return parentInPath(row[ImportField::Path]);
        if (hierarchy == HierarchyMode::ParentName && mapped(ImportField::Parent))
            return row[ImportField::Parent];
        return {};
    }

    ParentRef resolveParent(const Row &row, HierarchyMode hierarchy) const
    {
        ParentRef ref;
        const std::string_view name = parentName(row, hierarchy);
        if (name.empty())
            return ref;
        ref.row = findRow(name);
        if (ref.row < 0)
            ref.member = findMember(name);
        return ref;
    }

private:
    const ImportTable &m_table;
    std::array<int, kImportFieldCount> m_columns{};
    int m_lastColumn = -1;
    NameIndex m_rowByName;
    NameIndex m_memberByName;
    const MemberList *m_members = nullptr;
};

// Rows whose chain of parents within the import comes back to them.
std::vector<bool> rowsOnCycles(const std::vector<int> &parentRow)
{
    const size_t n = parentRow.size();
    std::vector<bool> onCycle(n, false);
    enum : unsigned char { Unvisited, OnWalk, Done };
    std::vector<unsigned char> state(n, Unvisited);
    std::vector<int> walk;
    for (size_t start = 0; start < n; ++start) {
        if (state[start] != Unvisited)
            continue;
        walk.clear();
        int at = int(start);
        while (at >= 0 && state[size_t(at)] == Unvisited) {
            state[size_t(at)] = OnWalk;
            walk.push_back(at);
            at = parentRow[size_t(at)];
        }
        if (at >= 0 && state[size_t(at)] == OnWalk) {
            // The walk closed a loop: everything from `at` to the end of the walk is on it.
            for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
                onCycle[size_t(*it)] = true;
                if (*it == at)
                    break;
            }
        }
        for (int r : walk)
            state[size_t(r)] = Done;
    }
    return onCycle;
}

// A record being made is either a JSON object (whose texts are made in `storage`) or a
// record builder (which keeps its texts in the record).
void put(boost::json::object &record, std::string_view key, boost::json::value value)
{
    record[key] = std::move(value);
}

void put(MemberRecordBuilder &record, std::string_view key, boost::json::value value)
{
    record.set(key, std::move(value));
}

void putText(boost::json::object &record, std::string_view key, std::string_view text,
             const boost::json::storage_ptr &storage)
{
    record[key] = boost::json::string(text, storage);
}

void putText(MemberRecordBuilder &record, std::string_view key, std::string_view text,
             const boost::json::storage_ptr &)
{
    record.setText(key, text);
}

template<typename Record>
void putTextIfAny(Record &record, std::string_view key, std::string_view text,
                  const boost::json::storage_ptr &storage)
{
    if (!text.empty())
        putText(record, key, text, storage);
}

// One row's fields after `id` and before the time stamps, added to `record`; a parent id of
// none is written as null.
template<typename Record>
void addRowFields(Record &record, const MappedRows::Row &row, int position,
                  std::optional<std::string_view> parentId, const boost::json::storage_ptr &storage)
{
    if (parentId)
        putText(record, field::parentId, *parentId, storage);
    else
        put(record, field::parentId, nullptr);
    put(record, field::order, position);
    putText(record, field::type, row[ImportField::Type] == "department" ? "department" : "person",
            storage);
    putText(record, field::name, row[ImportField::Name], storage);
    putTextIfAny(record, field::reading, row[ImportField::Reading], storage);
    putTextIfAny(record, field::title, row[ImportField::Title], storage);
    putTextIfAny(record, field::department, row[ImportField::Department], storage);
    putTextIfAny(record, field::email, row[ImportField::Email], storage);
    putTextIfAny(record, field::phone, row[ImportField::Phone], storage);
    putTextIfAny(record, field::notes, row[ImportField::Notes], storage);
}

} // namespace

QString hierarchyModeKey(HierarchyMode mode)
{
    return QString::fromLatin1(kHierarchyKeys[int(mode)]);
}

std::optional<HierarchyMode> hierarchyModeFromKey(QStringView key)
{
    for (int i = 0; i < 3; ++i)
        if (key == QLatin1String(kHierarchyKeys[i]))
            return HierarchyMode(i);
    return std::nullopt;
}

QString importModeKey(ImportMode mode)
{
    return QString::fromLatin1(kImportModeKeys[int(mode)]);
}

std::optional<ImportMode> importModeFromKey(QStringView key)
{
    for (int i = 0; i < 3; ++i)
        if (key == QLatin1String(kImportModeKeys[i]))
            return ImportMode(i);
    return std::nullopt;
}

HierarchyMode presetHierarchyMode(const ColumnMapping &mapping)
{
    if (mapping.has(ImportField::Path))
        return HierarchyMode::Path;
    if (mapping.has(ImportField::Parent))
        return HierarchyMode::ParentName;
    return HierarchyMode::Flat;
}

QString ImportIssue::severityKey() const
{
    return severity == Error ? QStringLiteral("error") : QStringLiteral("warning");
}

std::vector<ImportIssue> validateImportRows(const ImportTable &table, const ColumnMapping &mapping,
                                            HierarchyMode hierarchy,
                                            const MemberList &existingMembers)
{
    std::vector<ImportIssue> issues;
    MappedRows rows(table, mapping);
    const bool checksParents
        = hierarchy == HierarchyMode::ParentName && mapping.has(ImportField::Parent);
    const bool checksTypes = mapping.has(ImportField::Type);

    // Parent names as the rows that referenced them first, in that order.
    NameIndex referenced;
    std::vector<int> referencingRows;
    const auto parentOfRow = [&rows](int r) {
        return rows.cell(r, ImportField::Parent);
    };
    rows.reserveNames();
    for (int r = 0; r < rows.count(); ++r) {
        const int rowNumber = r + 1;
        const MappedRows::Row row = rows.row(r);
        const std::string_view name = row[ImportField::Name];
        if (name.empty()) {
            issues.push_back(
                {rowNumber, QString::fromUtf8(iotext::kEmptyName), ImportIssue::Error});
        } else if (rows.indexName(r, name)) {
            issues.push_back({rowNumber,
                              QString::fromUtf8(iotext::kDuplicateNameBefore) + fromUtf8(name)
                                  + QString::fromUtf8(iotext::kDuplicateNameAfter),
                              ImportIssue::Warning});
        }
        if (checksTypes) {
            const std::string_view type = row[ImportField::Type];
            if (!type.empty() && type != "person" && type != "department")
                issues.push_back({rowNumber,
                                  QString::fromUtf8(iotext::kBadTypeBefore) + fromUtf8(type)
                                      + QString::fromUtf8(iotext::kBadTypeAfter),
                                  ImportIssue::Error});
        }
        if (checksParents) {
            const std::string_view parent = row[ImportField::Parent];
            if (!parent.empty() && referenced.insert(parent, r, parentOfRow, false) < 0)
                referencingRows.push_back(r);
        }
    }

    if (checksParents && !referencingRows.empty()) {
        rows.indexChart(existingMembers);
        for (int r : referencingRows) {
            const std::string_view parent = parentOfRow(r);
            if (rows.findRow(parent) < 0 && rows.findMember(parent) < 0)
                issues.push_back({0,
                                  QString::fromUtf8(iotext::kMissingParentBefore) + fromUtf8(parent)
                                      + QString::fromUtf8(iotext::kMissingParentAfter),
                                  ImportIssue::Error});
        }
    }

    // A parent chain that returns to its start would put a cycle into the chart, which no tree
    // walk survives; such rows are refused until the roster is fixed.
    if (rows.resolvesParents(hierarchy)) {
        std::vector<int> parentRow(size_t(rows.count()), -1);
        for (int r = 0; r < rows.count(); ++r) {
            const std::string_view parent = rows.parentName(rows.row(r), hierarchy);
            if (!parent.empty())
                parentRow[size_t(r)] = rows.findRow(parent);
        }
        const std::vector<bool> onCycle = rowsOnCycles(parentRow);
        for (int r = 0; r < rows.count(); ++r)
            if (onCycle[size_t(r)])
                issues.push_back({r + 1,
                                  QString::fromUtf8(iotext::kParentCycleBefore)
                                      + fromUtf8(rows.cell(r, ImportField::Name))
                                      + QString::fromUtf8(iotext::kParentCycleAfter),
                                  ImportIssue::Error});
    }
    return issues;
}

bool hasImportErrors(const std::vector<ImportIssue> &issues)
{
    for (const auto &issue : issues)
        if (issue.severity == ImportIssue::Error)
            return true;
    return false;
}

namespace {

// The parent of every row, found while every row is there; the name indexes go on return.
std::vector<ParentRef> resolveParents(const ImportTable &table, const ColumnMapping &mapping,
                                      HierarchyMode hierarchy, const MemberList &existingMembers)
{
    MappedRows rows(table, mapping);
    std::vector<ParentRef> parents(size_t(rows.count()));
    if (!rows.resolvesParents(hierarchy))
        return parents;
    rows.indexNames();
    rows.indexChart(existingMembers);
    for (int r = 0; r < rows.count(); ++r)
        parents[size_t(r)] = rows.resolveParent(rows.row(r), hierarchy);
    return parents;
}

// `consumed`, when given, is `table` itself: its rows are given back as their records are made.
MemberList buildMembers(const ImportTable &table, const ColumnMapping &mapping,
                        HierarchyMode hierarchy, ImportMode mode, const MemberList &existingMembers,
                        ImportTable *consumed)
{
    // Every new record has the same time stamps; they are kept once for all of them.
    const auto now = boost::intrusive_ptr<const SharedText>(
        new SharedText(nowTimestamp().toUtf8().toStdString()));
    const std::vector<ParentRef> parents
        = resolveParents(table, mapping, hierarchy, existingMembers);
    const MappedRows rows(table, mapping);

    const NewIds ids(size_t(rows.count()));
    NewIds::Text idText;

    MemberList out;
    out.reserve((mode == ImportMode::Append ? existingMembers.size() : 0) + ids.size());
    if (mode == ImportMode::Append)
        out = existingMembers;
    MemberRecordBuilder record;
    for (int r = 0; r < rows.count(); ++r) {
        const MappedRows::Row row = rows.row(r);
        const ParentRef parent = parents[size_t(r)];
        // The builder copies each text as it is set, so one buffer serves both ids.
        record.setText(field::id, ids.at(size_t(r), idText));
        std::optional<std::string_view> parentId;
        if (parent.row >= 0)
            parentId = ids.at(size_t(parent.row), idText);
        else if (parent.member >= 0 && !existingMembers[size_t(parent.member)].idView().empty())
            parentId = existingMembers[size_t(parent.member)].idView();
        addRowFields(record, row, r, parentId, {});
        record.setText(field::createdAt, now);
        record.setText(field::updatedAt, now);
        out.push_back(record.build());
        if (consumed)
            consumed->releaseRowsBefore(r + 1);
    }
    return out;
}

} // namespace

MemberList rowsToMembers(const ImportTable &table, const ColumnMapping &mapping,
                         HierarchyMode hierarchy, ImportMode mode,
                         const MemberList &existingMembers)
{
    return buildMembers(table, mapping, hierarchy, mode, existingMembers, nullptr);
}

MemberList rowsToMembers(ImportTable &&table, const ColumnMapping &mapping, HierarchyMode hierarchy,
                         ImportMode mode, const MemberList &existingMembers)
{
    MemberList out = buildMembers(table, mapping, hierarchy, mode, existingMembers, &table);
    table = ImportTable();
    return out;
}

std::vector<boost::json::object> rowsToPoolEntries(const ImportTable &table,
                                                   const ColumnMapping &mapping)
{
    MappedRows rows(table, mapping);
    std::vector<boost::json::object> entries;
    entries.reserve(size_t(rows.count()));
    const boost::json::storage_ptr arena = boost::json::make_shared_resource<DocumentArena>();
    for (int r = 0; r < rows.count(); ++r) {
        boost::json::object record(arena);
        record.reserve(10);
        addRowFields(record, rows.row(r), r, std::nullopt, arena);
        entries.push_back(std::move(record));
    }
    return entries;
}

namespace {

// `consumed`, when given, is the request's own table, given back as the records are made.
bool commit(OrgStore &store, const ImportRequest &request, ImportTable *consumed)
{
    if (request.table.isEmpty())
        return false;
    if (hasImportErrors(
            validateImportRows(request.table, request.mapping, request.hierarchy, store.members())))
        return false;
    if (request.mode == ImportMode::Pool) {
        store.importToPool(rowsToPoolEntries(request.table, request.mapping));
        return true;
    }
    std::optional<QString> name;
    if (request.mode == ImportMode::Replace)
        name = request.organizationName.isEmpty() ? store.organizationName()
                                                  : request.organizationName;
    store.importMembers(consumed ? rowsToMembers(std::move(*consumed), request.mapping,
                                                 request.hierarchy, request.mode, store.members())
                                 : rowsToMembers(request.table, request.mapping, request.hierarchy,
                                                 request.mode, store.members()),
                        request.mode, name);
    return true;
}

} // namespace

bool commitImport(OrgStore &store, const ImportRequest &request)
{
    return commit(store, request, nullptr);
}

bool commitImport(OrgStore &store, ImportRequest &&request)
{
    return commit(store, request, &request.table);
}

} // namespace tavelo
