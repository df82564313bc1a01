#include "rosterload.h"
#include "core/io/rostersource.h"

#include <QFile>
#include <QFileInfo>

namespace tavelo::rosterload {

namespace {

LoadedRosterPtr withMapping(ImportTable table, const QString &sourceName)
{
    auto roster = std::make_shared<LoadedRoster>();
    roster->table = std::move(table);
    roster->mapping = detectColumnMapping(roster->table.headers);
    roster->hierarchy = presetHierarchyMode(roster->mapping);
    roster->sourceName = sourceName;
    return roster;
}

} // namespace

LoadedRosterPtr parse(const QString &text, const QString &sourceName)
{
    return withMapping(parseDelimitedText(text), sourceName);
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

bool looksLikeText(const QByteArray &fileBytes)
{
    const QByteArrayView view(fileBytes);
    if (!view.startsWith("\xFF\xFE") && !view.startsWith("\xFE\xFF")) {
        const QByteArrayView utf8 = view.startsWith("\xEF\xBB\xBF") ? view.sliced(3) : view;
        if (utf8.isValidUtf8()) {
            if (utf8.contains('\0'))
                return false;
            // The length the decoded text would have: one unit per character, two beyond the
            // basic plane (four-byte sequences).
            qsizetype units = 0;
            for (const char c : utf8) {
                const auto b = static_cast<unsigned char>(c);
                units += qsizetype((b & 0xC0) != 0x80) + qsizetype(b >= 0xF0);
            }
            return utf8.count("\xEF\xBF\xBD") <= qMax<qsizetype>(8, units / 100);
        }
    }
    return looksLikeText(decodeRosterFile(fileBytes));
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

RosterLoadResult readFile(const QString &path, const std::optional<MemberList> &existingMembers)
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
    if (!looksLikeText(bytes)) {
        result.error = {RosterLoadError::NotText, {}};
        return result;
    }
    ImportTable table = parseRosterFile(bytes);
    if (table.tooManyColumns) {
        result.error = {RosterLoadError::TooManyColumns, {}};
        return result;
    }
    result.roster = withMapping(std::move(table), QFileInfo(path).fileName());
    if (existingMembers)
        result.issues = validateImportRows(result.roster->table, result.roster->mapping,
                                           result.roster->hierarchy, *existingMembers);
    return result;
}

} // namespace tavelo::rosterload
