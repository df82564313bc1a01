/*
 * Keeps the recent-file list as one serialized value under storageKey. Each change reads the
 * stored list, derives a new one with the recentfiles helpers, writes it back and emits its paths.
 */
#include "recentfiles.h"
#include "core/document/ids.h"
#include "core/settings/keyvaluestorage.h"

namespace tavelo {

RecentFiles::RecentFiles(KeyValueStorage &storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
{
}

RecentFileList RecentFiles::entries() const
{
    return recentfiles::parse(m_storage.value(storageKey));
}

void RecentFiles::add(const QString &path)
{
    store(recentfiles::withAdded(entries(), path, nowTimestamp()));
}

void RecentFiles::remove(const QString &path)
{
    store(recentfiles::withRemoved(entries(), path));
}

void RecentFiles::clear()
{
    // The key is removed instead of storing an empty list.
    m_storage.remove(storageKey);
    Q_EMIT changed({});
}

void RecentFiles::store(const RecentFileList &list)
{
    m_storage.setValue(storageKey, recentfiles::serialize(list));
    Q_EMIT changed(recentfiles::paths(list));
}

} // namespace tavelo
