#include "rosterload.h"
#include "core/io/rostersource.h"

#include <QFile>
#include <QFileInfo>

namespace tavelo::rosterload {

LoadedRosterPtr parse(const QString &text, const QString &sourceName)
{
    auto roster = std::make_shared<LoadedRoster>();
    roster->table = parseDelimitedText(text);
    roster->mapping = detectColumnMapping(roster->table.headers);
    roster->hierarchy = presetHierarchyMode(roster->mapping);
    roster->sourceName = sourceName;
    return roster;
}

bool looksLikeText(QStringView text)
{
    qsizetype replaced = 0;
    for (const QChar c : text) {
        if (c.unicode() == 0)
            return false;
        if (c == QChar::ReplacementCharacter)
            ++replaced;
    }
    return replaced <= qMax<qsizetype>(8, text.size() / 100);
}

RosterLoadError checkFile(const QString &path)
{
    const QFileInfo info(path);
    if (!isAcceptedRosterFile(info.fileName()))
        return {RosterLoadError::NotCsv, {}};
    if (info.exists() && !info.isFile())
        return {RosterLoadError::NotCsv, {}};
    if (info.size() > kMaxFileBytes)
        return {RosterLoadError::TooLarge, {}};
    return {};
}

RosterLoadResult readFile(const QString &path)
{
    RosterLoadResult result;
    result.error = checkFile(path);
    if (result.error.kind != RosterLoadError::None)
        return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = {RosterLoadError::Unreadable, file.errorString()};
        return result;
    }
    // Read at most one byte past the limit: the file may have grown since it was checked.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        result.error = {RosterLoadError::TooLarge, {}};
        return result;
    }
    if (file.error() != QFileDevice::NoError) {
        result.error = {RosterLoadError::Unreadable, file.errorString()};
        return result;
    }
    const QString text = decodeRosterFile(bytes);
    if (!looksLikeText(text)) {
        result.error = {RosterLoadError::NotText, {}};
        return result;
    }
    result.roster = parse(text, QFileInfo(path).fileName());
    return result;
}

} // namespace tavelo::rosterload
