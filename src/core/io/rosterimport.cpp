#include "rosterimport.h"

#include "iotexts.h"

#include "core/document/ids.h"
#include "core/document/orgstore.h"
#include "core/memory/documentarena.h"

#include <boost/json.hpp>

#include <QHash>
#include <QSet>
#include <QStringEncoder>
#include <QVarLengthArray>

namespace tavelo {

namespace {

const char *const kHierarchyKeys[] = {"parent_name", "path", "flat"};
const char *const kImportModeKeys[] = {"replace", "append", "pool"};

// Where a row's parent is: another row of the import, a member of the chart, or nowhere.
struct ParentRef
{
    int row = -1;
    QString memberId;
    bool found() const { return row >= 0 || !memberId.isEmpty(); }
};

// The roster read through a mapping: trimmed cells by field, and parents resolved by name.
class MappedRows
{
public:
    MappedRows(const ImportTable &table, const ColumnMapping &mapping)
        : m_table(table)
    {
        for (ImportField field : kImportFields) {
            const auto header = mapping.header(field);
            m_columns[size_t(field)] = header ? table.columnOf(*header) : -1;
        }
    }

    int count() const { return m_table.rowCount(); }
    bool mapped(ImportField field) const { return m_columns[size_t(field)] >= 0; }
    QString cell(int row, ImportField field) const
    {
        const int column = m_columns[size_t(field)];
        if (column < 0)
            return QString();
        return trimImportText(m_table.cell(row, column));
    }

    // Name -> row; a later row with the same name wins.
    void indexNames()
    {
        m_rowByName.reserve(count());
        for (int r = 0; r < count(); ++r) {
            const QString name = cell(r, ImportField::Name);
            if (!name.isEmpty())
                m_rowByName.insert(name, r);
        }
    }
    void indexChart(const MemberList &members)
    {
        m_memberByName.reserve(qsizetype(members.size()));
        for (const auto &member : members)
            m_memberByName.insert(member.name(), member.id());
    }

    // The parent's name for this row under the hierarchy mode, or empty.
    QString parentName(int row, HierarchyMode hierarchy) const
    {
        if (hierarchy == HierarchyMode::Path && mapped(ImportField::Path)) {
            const QString path = cell(row, ImportField::Path);
            QStringList pieces;
            for (const auto &piece : QStringView(path).split(QLatin1Char('/'))) {
                QString trimmed = trimImportText(piece);
                if (!trimmed.isEmpty())
                    pieces.append(std::move(trimmed));
            }
            return pieces.size() >= 2 ? pieces.at(pieces.size() - 2) : QString();
        }
        if (hierarchy == HierarchyMode::ParentName && mapped(ImportField::Parent))
            return cell(row, ImportField::Parent);
        return QString();
    }

    ParentRef resolveParent(int row, HierarchyMode hierarchy) const
    {
        ParentRef ref;
        const QString name = parentName(row, hierarchy);
        if (name.isEmpty())
            return ref;
        const auto r = m_rowByName.constFind(name);
        if (r != m_rowByName.cend()) {
            ref.row = *r;
            return ref;
        }
        const auto m = m_memberByName.constFind(name);
        if (m != m_memberByName.cend())
            ref.memberId = *m;
        return ref;
    }

private:
    const ImportTable &m_table;
    std::array<int, kImportFieldCount> m_columns{};
    QHash<QString, int> m_rowByName;
    QHash<QString, QString> m_memberByName;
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

// A JSON text straight from UTF-16, without an intermediate byte array (imports make millions).
boost::json::string jsonText(QStringView text, boost::json::storage_ptr storage = {})
{
    size_t bytes = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // An unpaired surrogate is written as U+FFFD (3 bytes); a pair takes 4 of the 6.
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    }
    // Encoded on the stack first, so the record's text is allocated once at its exact size.
    QVarLengthArray<char, 512> buffer(qsizetype(bytes) + 1);
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    char *end = encoder.appendToBuffer(buffer.data(), text);
    return boost::json::string(std::string_view(buffer.data(), size_t(end - buffer.data())),
                               std::move(storage));
}

void put(boost::json::object &record, std::string_view key, boost::json::value value)
{
    record[key] = std::move(value);
}

void put(MemberRecordBuilder &record, std::string_view key, boost::json::value value)
{
    record.set(key, std::move(value));
}

template <typename Record>
void putText(Record &record, std::string_view key, const QString &value,
             const boost::json::storage_ptr &storage)
{
    if (!value.isEmpty())
        put(record, key, jsonText(value, storage));
}

// One row's fields after `id` and before the time stamps, added to `record`; texts are made in
// `storage`.
template <typename Record>
void addRowFields(Record &record, const MappedRows &rows, int row, boost::json::value parentId,
                  const boost::json::storage_ptr &storage)
{
    put(record, field::parentId, std::move(parentId));
    put(record, field::order, row);
    put(record, field::type,
        boost::json::value(rows.cell(row, ImportField::Type) == QLatin1String("department")
                               ? "department"
                               : "person",
                           storage));
    put(record, field::name, jsonText(rows.cell(row, ImportField::Name), storage));
    putText(record, field::title, rows.cell(row, ImportField::Title), storage);
    putText(record, field::department, rows.cell(row, ImportField::Department), storage);
    putText(record, field::email, rows.cell(row, ImportField::Email), storage);
    putText(record, field::phone, rows.cell(row, ImportField::Phone), storage);
    putText(record, field::notes, rows.cell(row, ImportField::Notes), storage);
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
    const bool checksParents = hierarchy == HierarchyMode::ParentName
                               && mapping.has(ImportField::Parent);

    QSet<QString> seen;
    QSet<QString> referenced;
    QStringList referencedInOrder;
    seen.reserve(rows.count());
    for (int r = 0; r < rows.count(); ++r) {
        const int rowNumber = r + 1;
        const QString name = rows.cell(r, ImportField::Name);
        if (name.isEmpty()) {
            issues.push_back({rowNumber, QString::fromUtf8(iotext::kEmptyName), ImportIssue::Error});
        } else if (seen.contains(name)) {
            issues.push_back({rowNumber, QString::fromUtf8(iotext::kDuplicateNameBefore) + name
                                                  + QString::fromUtf8(iotext::kDuplicateNameAfter),
                              ImportIssue::Warning});
        } else {
            seen.insert(name);
        }
        if (mapping.has(ImportField::Type)) {
            const QString type = rows.cell(r, ImportField::Type);
            if (!type.isEmpty() && type != QLatin1String("person")
                && type != QLatin1String("department"))
                issues.push_back({rowNumber,
                                  QString::fromUtf8(iotext::kBadTypeBefore) + type
                                      + QString::fromUtf8(iotext::kBadTypeAfter),
                                  ImportIssue::Error});
        }
        if (checksParents) {
            const QString parent = rows.cell(r, ImportField::Parent);
            if (!parent.isEmpty() && !referenced.contains(parent)) {
                referenced.insert(parent);
                referencedInOrder.append(parent);
            }
        }
    }

    if (checksParents && !referencedInOrder.isEmpty()) {
        QSet<QString> existingNames;
        existingNames.reserve(qsizetype(existingMembers.size()));
        for (const auto &member : existingMembers)
            existingNames.insert(member.name());
        for (const QString &parent : std::as_const(referencedInOrder))
            if (!seen.contains(parent) && !existingNames.contains(parent))
                issues.push_back({0, QString::fromUtf8(iotext::kMissingParentBefore) + parent
                                      + QString::fromUtf8(iotext::kMissingParentAfter),
                                  ImportIssue::Error});
    }

    // A parent chain that returns to its start would put a cycle into the chart, which no tree
    // walk survives; such rows are refused until the roster is fixed.
    const bool resolvesParents =
        (hierarchy == HierarchyMode::ParentName && mapping.has(ImportField::Parent))
        || (hierarchy == HierarchyMode::Path && mapping.has(ImportField::Path));
    if (resolvesParents) {
        rows.indexNames();
        std::vector<int> parentRow(size_t(rows.count()), -1);
        for (int r = 0; r < rows.count(); ++r)
            parentRow[size_t(r)] = rows.resolveParent(r, hierarchy).row;
        const std::vector<bool> onCycle = rowsOnCycles(parentRow);
        for (int r = 0; r < rows.count(); ++r)
            if (onCycle[size_t(r)])
                issues.push_back({r + 1,
                                  QString::fromUtf8(iotext::kParentCycleBefore)
                                      + rows.cell(r, ImportField::Name)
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

MemberList rowsToMembers(const ImportTable &table, const ColumnMapping &mapping,
                         HierarchyMode hierarchy, ImportMode mode,
                         const MemberList &existingMembers)
{
    const QString now = nowTimestamp();
    const boost::json::value nowJson = toJson(now);
    MappedRows rows(table, mapping);
    rows.indexNames();
    rows.indexChart(existingMembers);

    const std::vector<QString> ids = newUuids(size_t(rows.count()));

    MemberList out;
    out.reserve((mode == ImportMode::Append ? existingMembers.size() : 0) + ids.size());
    if (mode == ImportMode::Append)
        out = existingMembers;
    // The new records share one arena, as the records of an opened file do: no allocation per
    // text, and the whole import is freed at once when its last record goes.
    const boost::json::storage_ptr arena =
        boost::json::make_shared_resource<DocumentArena>();
    MemberRecordBuilder record;
    for (int r = 0; r < rows.count(); ++r) {
        const ParentRef parent = rows.resolveParent(r, hierarchy);
        boost::json::value parentId = nullptr;
        if (parent.row >= 0)
            parentId = jsonText(ids[size_t(parent.row)], arena);
        else if (!parent.memberId.isEmpty())
            parentId = jsonText(parent.memberId, arena);
        record.set(field::id, jsonText(ids[size_t(r)], arena));
        addRowFields(record, rows, r, std::move(parentId), arena);
        record.set(field::createdAt, boost::json::value(nowJson, arena));
        record.set(field::updatedAt, boost::json::value(nowJson, arena));
        out.push_back(record.build());
    }
    return out;
}

std::vector<boost::json::object> rowsToPoolEntries(const ImportTable &table,
                                                   const ColumnMapping &mapping)
{
    MappedRows rows(table, mapping);
    std::vector<boost::json::object> entries;
    entries.reserve(size_t(rows.count()));
    const boost::json::storage_ptr arena =
        boost::json::make_shared_resource<DocumentArena>();
    for (int r = 0; r < rows.count(); ++r) {
        boost::json::object record(arena);
        record.reserve(10);
        addRowFields(record, rows, r, nullptr, arena);
        entries.push_back(std::move(record));
    }
    return entries;
}

bool commitImport(OrgStore &store, const ImportRequest &request)
{
    if (request.table.isEmpty())
        return false;
    if (hasImportErrors(validateImportRows(request.table, request.mapping, request.hierarchy,
                                           store.members())))
        return false;
    if (request.mode == ImportMode::Pool) {
        store.importToPool(rowsToPoolEntries(request.table, request.mapping));
        return true;
    }
    std::optional<QString> name;
    if (request.mode == ImportMode::Replace)
        name = request.organizationName.isEmpty() ? store.organizationName()
                                                  : request.organizationName;
    store.importMembers(rowsToMembers(request.table, request.mapping, request.hierarchy,
                                      request.mode, store.members()),
                        request.mode, name);
    return true;
}

} // namespace tavelo
