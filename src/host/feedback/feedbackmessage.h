#pragma once

#include "feedbackreport.h"

#include <QString>

namespace tavelo {

// A stack trace in the chat message is cut to this many bytes of UTF-8.
inline constexpr int kFeedbackStackTraceBytes = 500;

// The label a report type carries in the chat channel; unknown types count as "other".
QString feedbackTypeLabel(const QString &type);

// The text posted to the makers' chat channel, lines joined by "\n": the bold label and the
// title; the body when there is one; the error code; the version; and the stack trace, cut to
// kFeedbackStackTraceBytes on a character boundary, inside a code fence. Optional fields that
// are absent or empty leave their line out.
QString feedbackChatMessage(const FeedbackReport &report);

} // namespace tavelo
