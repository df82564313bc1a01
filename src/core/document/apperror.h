#pragma once

#include <QString>

#include <optional>

namespace tavelo {

// The fixed table of error codes; the user sees "[CODE] user message".
enum class ErrorKey {
    ORG_001,
    ORG_002,
    ORG_003,
    ORG_004,
    API_001,
    API_002,
    API_003,
    API_004,
    FILE_001,
    FILE_002,
    FILE_003,
    TMPL_001,
    TMPL_002,
    VER_001,
    VER_002,
    VER_003,
    VER_004,
    VER_005,
    SYS_001,
    SYS_002,
    SYS_003,
};

struct ErrorCodeEntry
{
    ErrorKey key;
    const char *keyName;     // "FILE_001"
    const char *code;        // "FILE-001"
    const char *message;     // developer message
    const char *userMessage; // what the user is shown
};

// ERROR_CODES, in table order.
const ErrorCodeEntry *errorCodes(int *count);
const ErrorCodeEntry &errorEntry(ErrorKey key);

class AppError
{
public:
    explicit AppError(ErrorKey key, const QString &detail = QString(),
                      const QString &cause = QString());

    static QString name() { return QStringLiteral("AppError"); }
    ErrorKey key() const { return m_key; }
    QString code() const;
    // The table's message, followed by ": " and the detail when one was given.
    QString message() const { return m_message; }
    QString userMessage() const;
    QString cause() const { return m_cause; }
    // "[FILE-001] ファイルを読み込めませんでした。…", as shown in message boxes.
    QString displayText() const;

private:
    ErrorKey m_key;
    QString m_message;
    QString m_cause;
};

// Any error: an AppError gives its own code and text; anything else is SYS-001.
QString getErrorCode(const std::optional<AppError> &error);
QString getUserMessage(const std::optional<AppError> &error);

} // namespace tavelo
