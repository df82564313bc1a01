#pragma once

#include "core/document/apperror.h"
#include "host/feedback/feedbackreport.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tavelo {

class FeedbackDelivery;
class Spinner;

// What the window shows when drawing it failed with an error nothing else handled: the error's
// user message and code, a comment box, the trace when there is one, copying the log, and ways
// back (draw again, or restart at the start page). The report goes to the makers through the
// feedback delivery; without one that can deliver, the send button says sending is not set up.
class CrashScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxCommentLength = 500;

    explicit CrashScreen(QWidget *parent = nullptr);

    // `error` is set for AppErrors; anything else shows as SYS-001.
    void showError(const std::optional<AppError> &error, const QString &message,
                   const QString &stackTrace);
    // The text "ログをコピー" puts on the clipboard.
    QString logText() const;

    enum class SendState { Idle, Sending, Sent, Failed };
    // Not owned; null means sending is not set up.
    void setFeedbackDelivery(FeedbackDelivery *delivery);
    SendState sendState() const { return m_sendState; }
    // The report "クラッシュレポートを送信" sends for the error shown and the comment typed.
    FeedbackReport crashReport() const;
    void sendReport();

Q_SIGNALS:
    void restartRequested();
    void homeRequested();

private:
    void copyLog();
    void setSendState(SendState state);
    void updateSendButton();
    void restyle();

    QString m_code;
    QString m_message;
    QString m_stackTrace;
    QLabel *m_icon = nullptr;
    QLabel *m_userMessage = nullptr;
    QLabel *m_codeLabel = nullptr;
    QPlainTextEdit *m_comment = nullptr;
    QPushButton *m_detailsToggle = nullptr;
    QPlainTextEdit *m_details = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_resend = nullptr;
    Spinner *m_spinner = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_sent = nullptr;
    QWidget *m_failed = nullptr;
    FeedbackDelivery *m_delivery = nullptr;
    SendState m_sendState = SendState::Idle;
    // Tells a reply for an earlier error from the current one.
    int m_generation = 0;
};

} // namespace tavelo
