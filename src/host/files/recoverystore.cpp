/*
 * Keeps one crash-recovery pair per process in a folder: session-<pid>.org holds the text and
 * session-<pid>.json a compact record with the document path, the save time in UTC and the pid.
 * write puts the text first and the record second, both as private files. orphans scans for
 * records whose pid is neither this process nor a live run of this program and whose copy exists,
 * and builds entries sorted newest first. read and discard then act on a chosen entry, and remove
 * on this process's own pair.
 */
#include "recoverystore.h"
#include "filecommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace tavelo {

namespace {

const QString kCopyPrefix = QStringLiteral("session-");
const QString kCopySuffix = QStringLiteral(".org");
const QString kRecordSuffix = QStringLiteral(".json");
constexpr qint64 kMaxRecordBytes = 64 * 1024;

// A process id can be reused after a restart, so a live process only counts when it runs the
// same program as this one.
bool isOurProcessRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    // Signal 0 only checks that the process exists; EPERM means it exists under another user and
    // still counts as running.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QString other = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    // When either executable link cannot be read, the process is taken to be ours, so its copy is
    // kept rather than offered.
    if (self.isEmpty() || other.isEmpty())
        return true;
    // Only file names are compared, so the same program installed in two places counts as ours.
    return QFileInfo(self).fileName() == QFileInfo(other).fileName();
}

} // namespace

QString RecoveryStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/tavelo/recovery");
}

qint64 RecoveryStore::currentProcessId()
{
    return qint64(::getpid());
}

RecoveryStore::RecoveryStore(QString folder, qint64 processId)
    : m_folder(std::move(folder))
    , m_processId(processId)
{
}

QString RecoveryStore::copyPath(qint64 processId) const
{
    return m_folder + QLatin1Char('/') + kCopyPrefix + QString::number(processId) + kCopySuffix;
}

QString RecoveryStore::recordPath(qint64 processId) const
{
    return m_folder + QLatin1Char('/') + kCopyPrefix + QString::number(processId) + kRecordSuffix;
}

Result<Ok> RecoveryStore::write(const std::optional<QString> &documentPath, const QByteArray &text,
                                const QDateTime &savedAt) const
{
    return write(
        documentPath,
        [&](const FileCommands::PieceSink &sink) {
            return sink(std::string_view(text.constData(), size_t(text.size())));
        },
        savedAt);
}

Result<Ok> RecoveryStore::write(const std::optional<QString> &documentPath,
                                const FileCommands::PieceWriter &text,
                                const QDateTime &savedAt) const
{
    // The copy holds the user's chart: only the user may read it.
    FileCommands::makePrivateFolder(m_folder);
    // The copy is written before the record, and a failed copy leaves any earlier record
    // untouched.
    if (auto written = FileCommands::writePrivateFileInPieces(copyPath(m_processId), text);
        !written)
        return written;
    QJsonObject record;
    record.insert(QStringLiteral("documentPath"),
                  documentPath ? QJsonValue(*documentPath) : QJsonValue(QJsonValue::Null));
    // ISO format with milliseconds, in UTC; orphans parses it back with the same format.
    record.insert(QStringLiteral("savedAt"), savedAt.toUTC().toString(Qt::ISODateWithMs));
    record.insert(QStringLiteral("pid"), m_processId);
    return FileCommands::writePrivateFile(recordPath(m_processId),
                                          QJsonDocument(record).toJson(QJsonDocument::Compact));
}

void RecoveryStore::remove() const
{
    QFile::remove(copyPath(m_processId));
    QFile::remove(recordPath(m_processId));
}

QList<RecoveryStore::Entry> RecoveryStore::orphans() const
{
    QList<Entry> entries;
    // Looked at once at start-up: copies written before the folder was kept private are
    // tightened now.
    if (QFileInfo::exists(m_folder))
        FileCommands::makePrivateFolder(m_folder);
    const QDir dir(m_folder);
    const auto names
        = dir.entryList({kCopyPrefix + QStringLiteral("*") + kRecordSuffix}, QDir::Files);
    for (const QString &name : names) {
        bool ok = false;
        // For "session-1234.json" the prefix is 8 characters and the suffix 5, so mid(8, 17 - 8 -
        // 5) gives "1234"; a name that is not a number fails toLongLong and is skipped.
        const qint64 pid
            = name.mid(kCopyPrefix.size(), name.size() - kCopyPrefix.size() - kRecordSuffix.size())
                  .toLongLong(&ok);
        if (!ok || pid == m_processId || isOurProcessRunning(pid))
            continue;
        // A record without its copy is skipped, not removed.
        if (!QFileInfo::exists(copyPath(pid)))
            continue;
        // A record that is a link, not UTF-8 or over 64 KiB is skipped. Malformed JSON gives an
        // empty object, so the entry is still offered, untitled and dated from its copy.
        const auto text = FileCommands::readPrivateFile(dir.filePath(name), kMaxRecordBytes);
        if (!text)
            continue;
        const QJsonObject record = QJsonDocument::fromJson(text.value()).object();
        Entry entry;
        entry.copyPath = copyPath(pid);
        entry.processId = pid;
        const QJsonValue documentPath = record.value(QStringLiteral("documentPath"));
        // An empty path counts as an untitled document.
        if (documentPath.isString() && !documentPath.toString().isEmpty())
            entry.documentPath = documentPath.toString();
        entry.savedAt = QDateTime::fromString(record.value(QStringLiteral("savedAt")).toString(),
                                              Qt::ISODateWithMs);
        if (!entry.savedAt.isValid())
            entry.savedAt = QFileInfo(entry.copyPath).lastModified().toUTC();
        entries.append(entry);
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.savedAt > b.savedAt; });
    return entries;
}

Result<QByteArray> RecoveryStore::read(const Entry &entry) const
{
    // The copy is a document, so it gets the document limit rather than kMaxPrivateBytes.
    return FileCommands::readPrivateFile(entry.copyPath, FileCommands::kMaxInputBytes);
}

void RecoveryStore::discard(const Entry &entry) const
{
    // Both paths are rebuilt from the pid, so the record goes along with the copy.
    QFile::remove(copyPath(entry.processId));
    QFile::remove(recordPath(entry.processId));
}

} // namespace tavelo
