#pragma once

#include "core/document/recentfilelist.h"

#include <QObject>

namespace tavelo {

class KeyValueStorage;

// The recently opened files, kept in the user's storage under "tavelo-recent-files" as JSON
// text. Every change notifies listeners with the new paths (the native menu mirrors them).
class RecentFiles : public QObject
{
    Q_OBJECT

public:
    static inline const QString storageKey = QStringLiteral("tavelo-recent-files");

    explicit RecentFiles(KeyValueStorage &storage, QObject *parent = nullptr);

    RecentFileList entries() const;
    QStringList paths() const { return recentfiles::paths(entries()); }

    void add(const QString &path);
    void remove(const QString &path);
    void clear();
    // Tells listeners the current list again (the menu at start-up).
    void push() { Q_EMIT changed(paths()); }

Q_SIGNALS:
    void changed(const QStringList &paths);

private:
    void store(const RecentFileList &list);

    KeyValueStorage &m_storage;
};

} // namespace tavelo
