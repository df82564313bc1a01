/*
 * Presents the store's pool as a flat, filterable list model. m_rows holds positions into
 * OrgStore::poolMembers(), and every row lookup goes through it. It is rebuilt with a full model
 * reset whenever the store reports a pool change or the filter text changes. Rows are draggable
 * and carry only the member's id under a custom mime type.
 */
#include "poollistmodel.h"
#include "core/document/orgstore.h"

#include <QMimeData>

namespace tavelo {

namespace {
// The format under which mimeData stores the member id. Any drop target that accepts pool rows
// must look for this exact string.
const QString kPoolMime = QStringLiteral("pool-member-id");
}

PoolListModel::PoolListModel(OrgStore &store, QObject *parent)
    : QAbstractListModel(parent)
    , m_store(store)
{
    // Other store changes leave the rows as they are.
    connect(&m_store, &OrgStore::changed, this, [this](OrgStore::Changes changes) {
        if (changes & OrgStore::Pool)
            rebuild();
    });
    // Builds the rows for the pool as it is now. Later rebuilds come from the store signal or from
    // setFilter.
    rebuild();
}

void PoolListModel::setFilter(const QString &filter)
{
    // An unchanged filter costs no model reset.
    if (filter == m_filter)
        return;
    m_filter = filter;
    rebuild();
}

int PoolListModel::poolSize() const
{
    return int(m_store.poolMembers().size());
}

void PoolListModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    const MemberList &pool = m_store.poolMembers();
    m_rows.reserve(pool.size());
    // The rows are positions, not copies, so they stay correct only until the pool changes; that
    // is why every pool change triggers a rebuild. Example: pool [Ann, Bob, Cara] with filter "a"
    // and no matching titles gives m_rows [0, 2], because the match ignores case.
    for (int i = 0; i < int(pool.size()); ++i) {
        const OrgMember &m = pool[size_t(i)];
        if (m_filter.isEmpty() || m.name().contains(m_filter, Qt::CaseInsensitive)
            || m.title().contains(m_filter, Qt::CaseInsensitive))
            m_rows.push_back(i);
    }
    endResetModel();
}

int PoolListModel::rowOf(const QString &id) const
{
    const MemberList &pool = m_store.poolMembers();
    // Searches only the listed rows, so a member hidden by the filter gives -1 even though it is
    // in the pool.
    for (int row = 0; row < int(m_rows.size()); ++row)
        if (pool[size_t(m_rows[size_t(row)])].id() == id)
            return row;
    return -1;
}

int PoolListModel::rowCount(const QModelIndex &parent) const
{
    // Flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString PoolListModel::detailText(const QString &title, const QString &department)
{
    if (title.isEmpty())
        return department;
    if (department.isEmpty())
        return title;
    // Example: "Lead" and "Design" give "Lead · Design"; when both are empty the result is an
    // empty string.
    return title + QStringLiteral(" · ") + department;
}

QVariant PoolListModel::data(const QModelIndex &index, int role) const
{
    // A row past the end of m_rows yields an empty variant instead of indexing out of range.
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const OrgMember &m = m_store.poolMembers()[size_t(m_rows[size_t(index.row())])];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return m.name();
    case IdRole:
        return m.id();
    case DetailRole:
        return detailText(m.title(), m.department());
    case ObjectNameRole:
        return QStringLiteral("pool-member-") + m.id();
    case Qt::AccessibleTextRole:
        return m.name();
    default:
        return {};
    }
}

Qt::ItemFlags PoolListModel::flags(const QModelIndex &index) const
{
    return QAbstractListModel::flags(index) | Qt::ItemIsDragEnabled;
}

QStringList PoolListModel::mimeTypes() const
{
    return {kPoolMime};
}

QMimeData *PoolListModel::mimeData(const QModelIndexList &indexes) const
{
    // Only the first index is encoded. The returned QMimeData is owned by whoever takes it, such
    // as the QDrag in the view.
    if (indexes.isEmpty())
        return nullptr;
    auto *mime = new QMimeData;
    mime->setData(kPoolMime, data(indexes.first(), IdRole).toString().toUtf8());
    return mime;
}

} // namespace tavelo
