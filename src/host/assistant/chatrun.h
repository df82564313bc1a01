#pragma once

#include "clauderunner.h"

#include <QObject>

#include <functional>

namespace tavelo {

// Fired by the chat panel's stop button.
class StopSignal : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    void fire()
    {
        if (m_fired)
            return;
        m_fired = true;
        Q_EMIT fired();
    }
    bool isFired() const { return m_fired; }

Q_SIGNALS:
    void fired();

private:
    bool m_fired = false;
};

// How one chat message's run ended, as the chat panel sees it.
struct ChatRunOutcome
{
    enum class Kind { Completed, Stopped, Failed };
    Kind kind = Kind::Completed;
    QString reply;                       // Completed: the assistant's reply (may be empty)
    std::optional<QString> sessionId;    // Completed: conversation id to continue with
    std::optional<QString> tempFilePath; // Completed: the scratch document to reload
    QString error;                       // Failed: the text; Stopped: "stopped"; Completed
                                         // after a permission failure: the original text
};

// Reads a run's result the way the chat shows it. A run that failed on a permission error
// (os error 13) counts as done: the assistant's edits are in the file and the chart is
// reloaded either way; the failure text stays in `error` for the log.
ChatRunOutcome interpretClaudeResult(const ClaudeResult &result);

// Claude Code no longer knows the conversation id it was given.
bool isLostConversation(const QString &error);

// Runs the assistant for one chat message. A conversation Claude Code no longer knows is
// started afresh with the same message; the outcome then carries the new conversation id. `done` is
// called exactly once, on `context`'s thread: with the outcome of the run, or as Stopped as soon as
// `stop` fires. Stopping also ends the assistant's processes; its late result is ignored.
void runClaude(const ClaudeRequest &request, StopSignal *stop, QObject *context,
               std::function<void(const ChatRunOutcome &)> done,
               ClaudeEnvironment environment = ClaudeEnvironment::system());

} // namespace tavelo
