#pragma once

#include "columnmapping.h"
#include "core/document/orgenums.h"
#include "core/document/orgmember.h"
#include "importtext.h"

#include <boost/json/object.hpp>

#include <QString>

#include <optional>
#include <vector>

namespace tavelo {

class OrgStore;

// How the rows form a tree: a column names each row's parent, a column holds a slash-separated
// path ending at the row, or every row is top-level.
enum class HierarchyMode { ParentName, Path, Flat };

QString hierarchyModeKey(HierarchyMode mode); // "parent_name", "path", "flat"
std::optional<HierarchyMode> hierarchyModeFromKey(QStringView key);
QString importModeKey(ImportMode mode); // "replace", "append", "pool"
std::optional<ImportMode> importModeFromKey(QStringView key);

// The mode a freshly read roster starts in: by path when a path column was found, else by
// parent name when a parent column was found, else flat.
HierarchyMode presetHierarchyMode(const ColumnMapping &mapping);

struct ImportIssue
{
    enum Severity { Error, Warning };

    int row = 0; // 1-based data row (header not counted); 0 when it belongs to no single row
    QString message;
    Severity severity = Error;

    QString severityKey() const; // "error" or "warning"
    bool operator==(const ImportIssue &other) const = default;
};

// Row problems in order of discovery: per row an empty name, a repeated name (warning) and an
// unknown type; then parent names that neither a row nor an existing member carries; then rows
// whose parent references lead back to themselves. Any error blocks the import.
std::vector<ImportIssue> validateImportRows(const ImportTable &table, const ColumnMapping &mapping,
                                            HierarchyMode hierarchy,
                                            const MemberList &existingMembers);
bool hasImportErrors(const std::vector<ImportIssue> &issues);

// The members the import hands to the store: one per row with a new id, the row's position as
// `order` and the parent resolved by name (rows first, then the chart). In append mode the
// existing members come first.
MemberList rowsToMembers(const ImportTable &table, const ColumnMapping &mapping,
                         HierarchyMode hierarchy, ImportMode mode,
                         const MemberList &existingMembers);
// The same, giving the table's memory back as the records are made (the table ends empty): the
// roster and its records need not be held whole at the same time.
MemberList rowsToMembers(ImportTable &&table, const ColumnMapping &mapping, HierarchyMode hierarchy,
                         ImportMode mode, const MemberList &existingMembers);

// The entries a pool import adds: each row as a flat member without id and time stamps.
std::vector<boost::json::object> rowsToPoolEntries(const ImportTable &table,
                                                   const ColumnMapping &mapping);

struct ImportRequest
{
    ImportTable table;
    ColumnMapping mapping;
    HierarchyMode hierarchy = HierarchyMode::Flat;
    ImportMode mode = ImportMode::Replace;
    // The organisation-name field; blank keeps the current name. Used only when replacing.
    QString organizationName;
};

// Commits an import through the store's actions, unless the rows have errors or there are none;
// returns whether anything was imported.
bool commitImport(OrgStore &store, const ImportRequest &request);
// The same, consuming the request's table as the records are made.
bool commitImport(OrgStore &store, ImportRequest &&request);

} // namespace tavelo
