#pragma once

#include <QString>

#include <optional>

namespace tavelo {

// One report for the makers: a problem ("bug"), a feature request ("feature"), another remark
// ("other") or a crash report ("crash", from the crash screen only).
struct FeedbackReport
{
    QString type = QStringLiteral("bug");
    QString title;
    QString body;
    std::optional<QString> errorCode;
    std::optional<QString> stackTrace;
    std::optional<QString> appVersion;
};

} // namespace tavelo
