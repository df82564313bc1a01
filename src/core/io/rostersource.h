#pragma once

#include "core/text/textdecoding.h"
#include "importtext.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace tavelo {

// Whether a chosen or dropped file is taken as a roster: its name ends in ".csv" or its declared
// type is "text/csv".
bool isAcceptedRosterFile(const QString &fileName, const QString &mimeType = QString());

// The text of a roster file in the encoding it was written in (see decodeText: UTF-8, UTF-16,
// Shift_JIS / code page 932 or EUC-JP, detected); the byte-order mark is removed and stray
// undecodable bytes become U+FFFD. A file in none of them reads as UTF-8 as far as it can.
QString decodeRosterFile(const QByteArray &bytes);

// A roster file read and parsed, or why it was refused (binary, or an encoding not read).
struct RosterFileReading
{
    ImportTable table;
    TextEncoding encoding = TextEncoding::Utf8;
    TextRefusal refusal = TextRefusal::None;
};
// A file in strict UTF-8 (the usual case) is parsed where it lies, so its bytes, a decoded
// copy and the table never exist together.
RosterFileReading readRosterFile(const QByteArray &bytes);

// The table of readRosterFile, or of decodeRosterFile's text when the file was refused.
ImportTable parseRosterFile(const QByteArray &bytes);

// The text of a downloaded sheet: UTF-8 with a leading byte-order mark removed.
QString decodeUtf8Text(const QByteArray &bytes);

// The CSV export address of a Google Sheets share link found anywhere in the text, keeping the
// sheet's gid; nothing when the text holds no such link.
std::optional<QString> toSheetsCsvUrl(QStringView linkText);

// The roster template offered for download: the header line and four example lines, LF between
// lines and none after the last.
inline constexpr char kCsvTemplateFileName[] = "org-template.csv";
inline constexpr char kCsvTemplateMimeType[] = "text/csv;charset=utf-8;";
QByteArray csvTemplateText();

} // namespace tavelo
