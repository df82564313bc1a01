#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tavelo {

// A text file attached to a chat message.
struct ChatAttachment
{
    QString name;
    QString text;
    bool operator==(const ChatAttachment &) const = default;
};

struct AttachmentReading
{
    std::vector<ChatAttachment> attached;
    // Files that could not be read, hold binary data (a NUL character) or are in an encoding
    // that is not read (see decodeText).
    int refused = 0;
    // Files over the size limit, left out without a word.
    int skipped = 0;
};

namespace attachments {

inline constexpr qint64 kMaxBytes = 500000;
// What the file chooser offers.
QStringList fileSuffixes();

// Reads the chosen files in order.
AttachmentReading read(const QStringList &paths);

// The text the assistant is sent: the typed text (left out when empty), then one block per
// file, "--- name ---" and its content, all separated by blank lines.
QString messageForAssistant(const QString &text, const std::vector<ChatAttachment> &files);
// The text shown and stored: the typed text (or "(ファイル添付)"), then " 📎name" per file.
QString messageShown(const QString &text, const std::vector<ChatAttachment> &files);

} // namespace attachments

} // namespace tavelo
