#pragma once

#include "importtext.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace tavelo {

// Whether a chosen or dropped file is taken as a roster: its name ends in ".csv" or its declared
// type is "text/csv".
bool isAcceptedRosterFile(const QString &fileName, const QString &mimeType = QString());

// The text of a roster file: UTF-8 unless a byte-order mark selects UTF-8, UTF-16LE or
// UTF-16BE; the mark is removed and undecodable bytes (and unpaired surrogates) become U+FFFD.
QString decodeRosterFile(const QByteArray &bytes);

// A roster file decoded as decodeRosterFile does and parsed as parseDelimitedText does. A file in
// valid UTF-8 (the usual case) is parsed where it lies, so its bytes, a decoded copy and the
// table never exist together.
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
