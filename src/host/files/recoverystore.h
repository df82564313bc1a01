#pragma once

#include "core/result.h"
#include "filecommands.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tavelo {

// Copies of unsaved documents kept in the user's data folder, so that a crash, a kill or a power
// cut loses at most the last few seconds of work. Each running process keeps one copy, named by
// its process id; copies whose process is gone are what the next start offers to restore.
class RecoveryStore
{
public:
    struct Entry
    {
        QString copyPath;
        // The file the document belonged to; none for an untitled document.
        std::optional<QString> documentPath;
        QDateTime savedAt;
        qint64 processId = 0;
    };

    // "<user data folder>/tavelo/recovery".
    static QString defaultFolder();

    explicit RecoveryStore(QString folder = defaultFolder(), qint64 processId = currentProcessId());

    const QString &folder() const { return m_folder; }

    // Replaces this process's copy atomically: the document text, then a small record naming the
    // document's file and the time. Safe to call from a worker thread.
    Result<Ok> write(const std::optional<QString> &documentPath, const QByteArray &text,
                     const QDateTime &savedAt = QDateTime::currentDateTimeUtc()) const;
    // The same with the text written piece by piece (see FileCommands::writeFileInPieces).
    Result<Ok> write(const std::optional<QString> &documentPath,
                     const FileCommands::PieceWriter &text,
                     const QDateTime &savedAt = QDateTime::currentDateTimeUtc()) const;
    // Removes this process's copy (the document was saved or closed cleanly).
    void remove() const;

    // Copies left behind by processes that no longer run, newest first.
    QList<Entry> orphans() const;
    // Reads a copy's document text.
    Result<QByteArray> read(const Entry &entry) const;
    // Removes a copy that was restored or declined.
    void discard(const Entry &entry) const;

    static qint64 currentProcessId();

private:
    QString copyPath(qint64 processId) const;
    QString recordPath(qint64 processId) const;

    QString m_folder;
    qint64 m_processId;
};

} // namespace tavelo
