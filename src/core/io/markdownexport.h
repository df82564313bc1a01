#pragma once

#include "core/document/memberdiff.h"
#include "core/document/orgdata.h"
#include "core/result.h"

#include <boost/json/value.hpp>

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace tavelo {

// The changes of the members since a version, for the export's changes section.
struct MarkdownChanges
{
    MemberDiff diff;
    QString versionName;
};

// The changes from the published version (the first in that state) to `current`; nothing
// when no version is published.
std::optional<MarkdownChanges> changesSincePublished(const VersionList &versions,
                                                     const MemberList &current);

// The outline indents two spaces per level, so its size grows with members times depth; a
// chart deeper than this is refused instead of producing gigabytes of spaces.
inline constexpr int kMaxMarkdownLevels = 1000;

// Receives the export piece by piece (whole lines with their LF); false stops the export.
using MarkdownSink = std::function<bool(const QString &)>;

// The outline of the organisation: a summary table, the changes section when given, and the
// tree as a nested list. LF line ends, ending with one; `today` is the export date shown.
// Written line by line to `sink`. Fails, before anything is written, for a chart deeper than
// kMaxMarkdownLevels, and when the sink stops.
Result<Ok> writeMarkdownExport(const MarkdownSink &sink, const QString &organizationName,
                               const MemberList &members, const boost::json::value &levelNames,
                               const std::optional<MarkdownChanges> &changes,
                               const QDate &today = QDate::currentDate());

// The same export as one text; empty for a chart deeper than kMaxMarkdownLevels.
QString buildMarkdownExport(const QString &organizationName, const MemberList &members,
                            const boost::json::value &levelNames,
                            const std::optional<MarkdownChanges> &changes,
                            const QDate &today = QDate::currentDate());

// The changes section alone ("## 前バージョンからの変更" ...), ending with LF. Parent names are
// looked up in `current`.
QString buildMarkdownChangesSection(const MemberDiff &diff, const QString &versionName,
                                    const MemberList &current);

// The suggested file name: the organisation name (or "org-chart" when empty) plus ".md", made
// safe to use as a single file name in any folder: path separators, characters that file
// systems refuse and control characters become "_", and a leading dot is replaced.
QString markdownFileName(const QString &organizationName);

} // namespace tavelo
