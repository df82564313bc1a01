/*
 * Turns a Claude Code run into what the chat shows, and runs the assistant for one message.
 * runClaude starts a ClaudeRunner owned by `context`, passes its finished result through
 * interpretClaudeResult, and restarts once without a session id when the conversation is lost.
 * Both endings, the finished result and the stop signal, report through one callback with a shared
 * flag, so `done` runs once.
 */
#include "chatrun.h"

#include "assistanttexts.h"

#include <QPointer>

#include <memory>

namespace tavelo {

ChatRunOutcome interpretClaudeResult(const ClaudeResult &result)
{
    ChatRunOutcome outcome;
    if (result.isError) {
        // A failed run that carries no text is reported as "unknown error".
        const QString text = result.result.value_or(QString::fromUtf8(assistant::kUnknownError));
        if (text.contains(QLatin1String("os error 13"), Qt::CaseInsensitive)
            || text.contains(QLatin1String("Permission denied"), Qt::CaseInsensitive)) {
            // The permission case keeps the session id and scratch path so that the chat can
            // continue and reload, unlike a plain failure.
            outcome.kind = ChatRunOutcome::Kind::Completed;
            outcome.reply = QString::fromUtf8(assistant::kOperationDone);
            outcome.sessionId = result.sessionId;
            outcome.tempFilePath = result.tempFilePath;
            outcome.error = text;
            return outcome;
        }
        outcome.kind = ChatRunOutcome::Kind::Failed;
        outcome.error = text;
        return outcome;
    }
    // Success keeps the default Completed kind and an empty error; a missing result gives an empty
    // reply.
    outcome.reply = result.result.value_or(QString());
    outcome.sessionId = result.sessionId;
    outcome.tempFilePath = result.tempFilePath;
    return outcome;
}

bool isLostConversation(const QString &error)
{
    return error.contains(QLatin1String("No conversation found"), Qt::CaseInsensitive);
}

void runClaude(const ClaudeRequest &request, StopSignal *stop, QObject *context,
               std::function<void(const ChatRunOutcome &)> done, ClaudeEnvironment environment)
{
    auto *runner = new ClaudeRunner(environment, context);
    // Shared by both endings so that `done` runs once, whichever comes first.
    auto answered = std::make_shared<bool>(false);
    auto answer = [answered, done](const ChatRunOutcome &outcome) {
        if (*answered)
            return;
        *answered = true;
        done(outcome);
    };
    QObject::connect(runner, &ClaudeRunner::finished, context,
                     [runner, answer, request, stop = QPointer<StopSignal>(stop), context,
                      environment](const ClaudeResult &result) {
                         runner->deleteLater();
                         const ChatRunOutcome outcome = interpretClaudeResult(result);
                         // Claude Code forgets conversations (cleared, expired, another machine):
                         // the chat starts a fresh one instead of failing every later message.
                         if (outcome.kind == ChatRunOutcome::Kind::Failed && request.sessionId
                             && isLostConversation(outcome.error) && !(stop && stop->isFired())) {
                             ClaudeRequest fresh = request;
                             fresh.sessionId.reset();
                             // Passing `answer` rather than `done` shares the answered flag with
                             // the retry. The fresh request has no session id, so the retry cannot
                             // start a further retry.
                             runClaude(fresh, stop, context, answer, environment);
                             return;
                         }
                         answer(outcome);
                     });
    if (stop) {
        // The runner may already have been deleted by the finished handler when stop fires later.
        const QPointer<ClaudeRunner> guard(runner);
        auto onStop = [guard, answer] {
            ChatRunOutcome stopped;
            stopped.kind = ChatRunOutcome::Kind::Stopped;
            stopped.error = QString::fromUtf8(assistant::kStopped);
            answer(stopped);
            if (guard)
                guard->stop();
        };
        QObject::connect(stop, &StopSignal::fired, runner, onStop);
        // fire() emits only once, so a stop that has already fired never reaches the connection.
        // It is answered here, and the runner is never started.
        if (stop->isFired()) {
            onStop();
            return;
        }
    }
    runner->start(request);
}

} // namespace tavelo
