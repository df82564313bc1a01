#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>
#include <vector>

namespace tavelo {

// Member fields a roster column can feed, in the order the import dialog lists them.
enum class ImportField {
    Name,
    Type,
    Parent,
    Path,
    Title,
    Department,
    Email,
    Phone,
    Notes,
    Id,
    Reading
};
inline constexpr int kImportFieldCount = 11;

inline constexpr std::array<ImportField, kImportFieldCount> kImportFields = {
    ImportField::Name,  ImportField::Reading, ImportField::Type,       ImportField::Parent,
    ImportField::Path,  ImportField::Title,   ImportField::Department, ImportField::Email,
    ImportField::Phone, ImportField::Notes,   ImportField::Id,
};

// "name", "type", ... as the catalogs and the command line name them.
QString importFieldKey(ImportField field);

// Which header feeds which field. A header feeds at most one field.
class ColumnMapping
{
public:
    std::optional<QString> header(ImportField field) const { return m_headers[index(field)]; }
    bool has(ImportField field) const { return m_headers[index(field)].has_value(); }
    // A choice by hand: the header is taken away from any other field first.
    void set(ImportField field, const QString &header);
    // Maps the field to the header and nothing else (the automatic guess).
    void assign(ImportField field, const QString &header) { m_headers[index(field)] = header; }
    void clear(ImportField field) { m_headers[index(field)].reset(); }
    bool isEmpty() const;

    bool operator==(const ColumnMapping &other) const = default;

private:
    static size_t index(ImportField field) { return size_t(field); }
    std::array<std::optional<QString>, kImportFieldCount> m_headers;
};

struct ColumnSynonyms
{
    ImportField field;
    QStringList alternatives;
};

// The column-name synonyms, in the order headers are tested against them. In an alternative
// ".?" is any one character or none, "?" makes the character or group before it optional,
// "(a|b)" offers either text, and everything else stands for itself; letter case is ignored.
const std::vector<ColumnSynonyms> &columnSynonyms();

// For each header in column order, the first field in synonym order that is still free and
// matches it; so the leftmost matching column wins a field. Headers are stored as given.
ColumnMapping detectColumnMapping(const QStringList &headers);

} // namespace tavelo
