#pragma once

#include <boost/json/object.hpp>

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavelo {

// The result of one assistant run.
struct ClaudeResult
{
    std::optional<QString> result;    // the reply, or the error message when isError
    std::optional<QString> sessionId; // conversation id to continue with
    bool isError = false;
    std::optional<QString> tempFilePath; // the scratch document, when the run worked on it

    static ClaudeResult failure(const QString &message)
    {
        ClaudeResult r;
        r.result = message;
        r.isError = true;
        return r;
    }

    // The assistant's JSON answer: every key optional, other keys ignored. Nothing when the
    // output is not one JSON object. Bytes that are not UTF-8 are replaced, not refused.
    static std::optional<ClaudeResult> fromAssistantOutput(const QByteArray &output);

    // The record as the interface receives it: "result", "session_id", "is_error",
    // "temp_file_path".
    boost::json::object toJson() const;

    bool operator==(const ClaudeResult &) const = default;
};

} // namespace tavelo
