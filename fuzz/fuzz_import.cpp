// Roster text to members: decoding, parsing, mapping, row checks and conversion must accept any
// bytes. When the checks find no error, the members must form no parent cycle.
#include "core/document/ids.h"
#include "core/document/orgformat.h"
#include "core/io/rosterimport.h"
#include "core/io/rostersource.h"

#include <QByteArray>
#include <QHash>

#include <cstdint>
#include <cstdlib>

using namespace tavelo;

namespace {

bool hasCycle(const MemberList &members)
{
    QHash<QString, QString> parentOf;
    for (const auto &m : members)
        if (auto p = m.parentId())
            parentOf.insert(m.id(), *p);
    for (const auto &m : members) {
        QString at = m.id();
        for (qsizetype steps = 0; parentOf.contains(at); ++steps) {
            if (steps > qsizetype(members.size()))
                return true;
            at = parentOf.value(at);
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool once = [] {
        setIdSourceForTesting([n = quint64(0)]() mutable { return QString::number(++n); });
        return true;
    }();
    (void)once;

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Pasted text arrives as UTF-16 that nobody cleaned: unpaired surrogates and all.
    const QString pasted(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
    const ImportTable raw = parseDelimitedText(pasted);
    const MemberList rawMembers = rowsToMembers(raw, detectColumnMapping(raw.headers),
                                                HierarchyMode::ParentName, ImportMode::Replace, {});
    if (int(rawMembers.size()) != raw.rowCount())
        std::abort();

    const ImportTable table = parseDelimitedText(decodeRosterFile(bytes));
    const ColumnMapping mapping = detectColumnMapping(table.headers);
    for (HierarchyMode hierarchy :
         {HierarchyMode::ParentName, HierarchyMode::Path, HierarchyMode::Flat}) {
        const auto issues = validateImportRows(table, mapping, hierarchy, {});
        const MemberList members
            = rowsToMembers(table, mapping, hierarchy, ImportMode::Replace, {});
        if (int(members.size()) != table.rowCount())
            std::abort();
        for (const auto &m : members)
            if (!isValidOrgMember(boost::json::value(m.json())))
                std::abort();
        if (!hasImportErrors(issues) && hasCycle(members))
            std::abort();
    }
    const auto pool = rowsToPoolEntries(table, mapping);
    if (int(pool.size()) != table.rowCount())
        std::abort();
    return 0;
}
