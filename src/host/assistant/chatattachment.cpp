#include "chatattachment.h"

#include "core/chat/chatrecords.h"
#include "core/text/textdecoding.h"
#include "host/files/filecommands.h"

#include <QFile>
#include <QFileInfo>

namespace tavelo::attachments {

QStringList fileSuffixes()
{
    return {QStringLiteral("csv"), QStringLiteral("json"), QStringLiteral("txt"),
            QStringLiteral("md"),  QStringLiteral("org"),  QStringLiteral("tsv"),
            QStringLiteral("xml"), QStringLiteral("yaml"), QStringLiteral("yml")};
}

AttachmentReading read(const QStringList &paths)
{
    AttachmentReading reading;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.exists() && info.size() > kMaxBytes) {
            ++reading.skipped;
            continue;
        }
        // Regular files only (a pipe or a device is refused without waiting), held to the
        // limit also when the file grew since it was looked at.
        const auto read = FileCommands::readInputFile(path, kMaxBytes);
        if (!read) {
            if (QFileInfo(path).size() > kMaxBytes)
                ++reading.skipped;
            else
                ++reading.refused;
            continue;
        }
        const QByteArray &bytes = read.value();
        // Read in the encoding it was written in (UTF-8, UTF-16, Shift_JIS, EUC-JP): the
        // assistant gets the text, not U+FFFD for every byte that is not UTF-8.
        DecodedText decoded = decodeText(bytes);
        if (decoded.refusal != TextRefusal::None) {
            ++reading.refused;
            continue;
        }
        reading.attached.push_back({info.fileName(), std::move(decoded.text)});
    }
    return reading;
}

QString messageForAssistant(const QString &text, const std::vector<ChatAttachment> &files)
{
    if (files.empty())
        return text;
    QStringList parts;
    if (!text.isEmpty())
        parts << text;
    for (const auto &file : files)
        parts << QStringLiteral("--- ") + file.name + QStringLiteral(" ---\n") + file.text;
    return parts.join(QStringLiteral("\n\n"));
}

QString messageShown(const QString &text, const std::vector<ChatAttachment> &files)
{
    if (files.empty())
        return text;
    QString shown = text.isEmpty() ? QString::fromUtf8(chattext::kAttachmentOnly) : text;
    for (const auto &file : files)
        shown += QLatin1Char(' ') + QString::fromUtf8(chattext::kAttachmentMark) + file.name;
    return shown;
}

} // namespace tavelo::attachments
