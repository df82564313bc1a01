#pragma once

#include "host/assistant/chatattachment.h"
#include "host/assistant/chatrun.h"
#include "host/assistant/claudeenvironment.h"

#include "core/document/changeproposal.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QTimer;
class QToolButton;

namespace tavelo {

class ChatCard;
class ChatHistoryModel;
class ChatHistoryView;
class ChatInput;
class ChatMessageModel;
class ChatMessageView;
class ChatStore;
class Dialogs;
class IconButton;
class OrgStore;
class ProposalCard;

// The assistant chat at the bottom centre of the window: the input bar is always there; above
// it, the message list when opened, or the history of the document's chats. Each message runs
// Claude Code on a private copy of the document as the window shows it; the user's file is
// never written by a run, and the user keeps editing meanwhile. What the assistant changed
// comes back as a proposal in the chat, which the user applies (as one undo step), picks
// from, compares side by side or discards.
class ChatPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 560;
    static constexpr int kWindowMargin = 16;
    static constexpr int kListMaxHeight = 288;
    static constexpr int kHistoryMaxHeight = 240;
    static constexpr int kNoticeMs = 5000;
    static constexpr int kFocusDelayMs = 100;
    // The message list shrinks to this while a proposal is shown under it.
    static constexpr int kListWithProposalHeight = 150;
    // A stored reply keeps at most this many characters, and says so.
    static constexpr int kReplyLimit = 100000;

    ChatPanel(OrgStore &store, ChatStore &chats, Dialogs &dialogs, QWidget *parent);
    ~ChatPanel() override;

    // Where runs take the user's folders and tools from (tests point it at temporary ones).
    void setEnvironment(ClaudeEnvironment environment);
    // The clock behind the history's relative times.
    void setClock(std::function<QDateTime()> clock);

    bool isListOpen() const { return m_listOpen; }
    bool isHistoryShown() const { return m_historyShown; }
    bool isRunning() const { return m_stop != nullptr; }
    const std::vector<ChatAttachment> &attachments() const { return m_attachments; }
    std::optional<QString> notice() const { return m_notice; }

    void openList();
    void closeList();
    void setHistoryShown(bool shown);
    // A new chat for the open document; the history closes.
    void newChat();
    // Sends the input and the attachments (Enter or the send button).
    void send();
    // Stops the run in progress.
    void stop();
    // Attaches files (the file chooser's choice, or files dropped on the input bar).
    void attachFiles(const QStringList &paths);
    void removeAttachment(int index);
    void chooseFiles();

    // The change set of the last run, until the user applies or discards it.
    const std::optional<ChangeProposal> &proposal() const { return m_proposal; }
    ProposalCard *proposalCard() const { return m_proposalCard; }
    // Takes the chosen changes into the document as one undo step.
    void applyProposal();
    void discardProposal();
    // The document now and with the chosen changes, side by side in the diff view.
    void showProposalDiff();

    // A reply as the chat stores it: cut to kReplyLimit characters, with a note.
    static QString cappedReply(const QString &reply);

    // What is typed in the input (kept while the panel is switched off and on).
    QString draft() const;
    void setDraft(const QString &text);

    // Keeps the panel at the bottom centre of its parent.
    void reposition();

Q_SIGNALS:
    // A run ended and the document was refreshed.
    void runFinished();
    // A run started (true) or ended (false).
    void runningChanged(bool running);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void retranslate();
    void applyTheme();
    void refresh();
    void refreshHistory();
    void refreshMessages();
    void updateTitle();
    void fitMessageList();
    void rebuildChips();
    void updateSendState();
    void showNotice(const QString &text);
    void followDocument();
    bool startRunCopy();
    void finishRunCopy(bool propose);
    void setProposal(std::optional<ChangeProposal> proposal);
    void keepFocusOffToolbar();
    void onRunEnded(const ChatRunOutcome &outcome);
    QString failureMessage(const QString &error) const;

    OrgStore &m_store;
    ChatStore &m_chats;
    Dialogs &m_dialogs;
    ClaudeEnvironment m_environment;
    std::function<QDateTime()> m_clock;

    ChatCard *m_historyCard = nullptr;
    QLabel *m_historyTitle = nullptr;
    IconButton *m_historyNew = nullptr;
    IconButton *m_historyClose = nullptr;
    ChatHistoryView *m_historyView = nullptr;
    ChatHistoryModel *m_historyModel = nullptr;
    QLabel *m_historyEmpty = nullptr;

    ChatCard *m_messagesCard = nullptr;
    IconButton *m_historyButton = nullptr;
    QLabel *m_title = nullptr;
    IconButton *m_newChat = nullptr;
    IconButton *m_closeList = nullptr;
    ChatMessageView *m_messageView = nullptr;
    ChatMessageModel *m_messageModel = nullptr;

    ProposalCard *m_proposalCard = nullptr;

    ChatCard *m_noticeCard = nullptr;
    QLabel *m_noticeIcon = nullptr;
    QLabel *m_noticeText = nullptr;
    QTimer *m_noticeTimer = nullptr;

    ChatCard *m_inputBar = nullptr;
    QWidget *m_chips = nullptr;
    QLabel *m_dropHint = nullptr;
    QLabel *m_inputIcon = nullptr;
    ChatInput *m_input = nullptr;
    QToolButton *m_countButton = nullptr;
    IconButton *m_attach = nullptr;
    IconButton *m_send = nullptr;
    IconButton *m_stopButton = nullptr;

    bool m_listOpen = false;
    bool m_historyShown = false;
    bool m_dragOver = false;
    bool m_followPending = false;
    std::vector<ChatAttachment> m_attachments;
    std::optional<QString> m_notice;
    QPointer<StopSignal> m_stop;

    // The copy a run works on, and the document as it was when the message was sent.
    struct RunCopy
    {
        QString path;
        OrgData base;
        quint64 documentSerial = 0;
    };
    std::optional<RunCopy> m_runCopy;
    std::optional<ChangeProposal> m_proposal;
    quint64 m_documentSerial = 0; // counts documents replaced in the window
};

} // namespace tavelo
