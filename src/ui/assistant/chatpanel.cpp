/*
 * Implements the floating assistant panel: a stack of rounded cards (chat history, the message
 * list with its proposal card, a timed notice, and the input bar) placed at the bottom centre of
 * its parent widget. ChatStore and OrgStore signals, along with user actions, change a few flags
 * (m_historyShown, m_listOpen, m_dragOver, m_proposal, m_notice, the attachments). refresh() is
 * the single place that turns those flags into visibility, enabled state and geometry. send()
 * writes a private copy of the document, records the user's message and starts runClaude with a
 * StopSignal. onRunEnded() stores the reply, turns what the run left in its copy into a
 * ChangeProposal, and then carries out any document switch that was held back during the run.
 */
#include "chatpanel.h"

#include "chathistoryview.h"
#include "chatinput.h"
#include "chatmessagemodel.h"
#include "chatmessageview.h"
#include "core/document/ids.h"
#include "core/document/orgformat.h"
#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "host/assistant/assistanttexts.h"
#include "host/assistant/chatstore.h"
#include "host/assistant/runfiles.h"
#include "host/files/filecommands.h"
#include "proposalcard.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/common/dialogs.h"
#include "ui/widgets/iconbutton.h"

#include <QApplication>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavelo {

// A rounded card in the panel's colours; the input bar is highlighted while files are dragged
// over it, the notice is drawn in red tones.
class ChatCard : public QFrame
{
public:
    // Error cards always paint in red tones, even when highlighted, and have no shadow; only the
    // border width still follows m_highlighted.
    enum class Tone { Card, Error };
    ChatCard(const QString &objectName, Tone tone, QWidget *parent)
        : QFrame(parent)
        , m_tone(tone)
    {
        setObjectName(objectName);
    }
    void setHighlighted(bool on)
    {
        // refresh() calls this on every pass, so returning early when nothing changed avoids a
        // repaint each time.
        if (on == m_highlighted)
            return;
        m_highlighted = on;
        update();
    }
    bool isHighlighted() const { return m_highlighted; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Palette &pal = Palette::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = pal.card;
        QColor border = pal.border;
        if (m_tone == Tone::Error) {
            fill = pal.isDark ? withAlpha(pal.destructive, 0.15) : QColor(0xfe, 0xf2, 0xf2);
            border = withAlpha(pal.destructive, 0.35);
        } else if (m_highlighted) {
            fill = pal.accent;
            border = pal.primary;
        }
        // A soft shadow lifts the card off the chart below it.
        if (m_tone == Tone::Card) {
            // Three translucent layers are stacked, widest first, and the radius grows with i. For
            // i = 3 the rect is adjusted by (-1, 0, 1, 2), and for i = 1 by (1, 2, -1, 0). The
            // overlap is darkest just under the card, and parts outside the widget are clipped.
            for (int i = 3; i >= 1; --i) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0, 0, 0, pal.isDark ? 30 : 10));
                p.drawRoundedRect(QRectF(rect()).adjusted(2 - i, 3 - i, i - 2, i - 1),
                                  Palette::radius + i, Palette::radius + i);
            }
        }
        p.setPen(QPen(border, m_highlighted ? 2 : 1));
        p.setBrush(fill);
        // The half-pixel insets put a 1-pixel antialiased border on pixel centres, so it stays
        // sharp. The larger bottom inset (3.5) leaves room for the shadow drawn above.
        p.drawRoundedRect(QRectF(rect()).adjusted(2.5, 1.5, -2.5, -3.5), Palette::radius,
                          Palette::radius);
    }

private:
    Tone m_tone;
    bool m_highlighted = false;
};

namespace {

IconButton *makeButton(const QString &objectName, const QString &icon, QWidget *parent)
{
    // Every panel button is a 28-pixel IconButton; the object name is its only other setting.
    auto *button = new IconButton(icon, 28, parent);
    button->setObjectName(objectName);
    return button;
}

bool hasLocalFiles(const QMimeData *mime)
{
    // Returns true when at least one URL is a local file, so a drag that carries only web links is
    // not accepted by the input bar.
    if (!mime || !mime->hasUrls())
        return false;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            return true;
    return false;
}

} // namespace

// The default clock returns the current UTC time; setClock replaces it, for example with a fixed
// time.
ChatPanel::ChatPanel(OrgStore &store, ChatStore &chats, Dialogs &dialogs, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_chats(chats)
    , m_dialogs(dialogs)
    , m_environment(ClaudeEnvironment::system())
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    setObjectName(QStringLiteral("chat-panel"));
    // A translucent background lets the window show through the gaps between cards and around
    // their rounded corners and shadows.
    setAttribute(Qt::WA_TranslucentBackground);
    // Holds the keyboard focus while the input is disabled during a run.
    setFocusPolicy(Qt::ClickFocus);
    // build() must come first: retranslate() and applyTheme() write into the widgets it creates.
    build();
    retranslate();
    applyTheme();

    connect(&Catalog::instance(), &Catalog::languageChanged, this, [this] {
        // refresh() follows retranslate() because it sets the translated message-count text and
        // the title fallback.
        retranslate();
        refresh();
    });
    connect(&m_chats, &ChatStore::currentChanged, this, [this] {
        refreshMessages();
        refresh();
    });
    connect(&m_chats, &ChatStore::messagesChanged, this, [this] {
        refreshMessages();
        refresh();
    });
    connect(&m_chats, &ChatStore::indexChanged, this, [this] {
        // followDocument() returns early until the index is loaded, so this signal is what
        // attaches the open document's chat once loading finishes.
        followDocument();
        refresh();
    });
    connect(&m_store, &OrgStore::changed, this, [this](OrgStore::Changes changes) {
        // A proposal belongs to its document: another document (opened, new, reloaded)
        // drops it; saving, also the first save of an untitled document, keeps it.
        if ((changes & OrgStore::Members)
            && (changes & (OrgStore::FilePath | OrgStore::Versions))) {
            // Members together with FilePath or Versions means another document replaced the
            // current one. Bumping the serial makes a run still going treat its copy as stale,
            // because onRunEnded compares serials.
            ++m_documentSerial;
            if (m_proposal)
                setProposal(std::nullopt);
        }
        // A path change alone, as when saving under a new name, keeps the proposal but may still
        // need another chat.
        if (changes & OrgStore::FilePath) {
            followDocument();
            refresh();
        }
    });
    // The parent's resize events reach eventFilter, which moves the panel back to the bottom
    // centre.
    if (parent)
        parent->installEventFilter(this);

    // init() comes before followDocument() and refreshMessages(), which both read the store's
    // index and current session.
    m_chats.init();
    followDocument();
    refreshMessages();
    refresh();
}

ChatPanel::~ChatPanel()
{
    // A run still going ends here; its answer has nobody left to take it.
    if (m_stop)
        m_stop->disconnect();
}

void ChatPanel::setEnvironment(ClaudeEnvironment environment)
{
    // Only read when a run starts: its tempFolder in startRunCopy and the whole environment in
    // send().
    m_environment = std::move(environment);
}

void ChatPanel::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    // The history model gets the same clock, and the list is rebuilt at once so its times use it.
    m_historyModel->setClock(m_clock);
    refreshHistory();
}

// --- building ------------------------------------------------------------------------------

void ChatPanel::build()
{
    // History.
    m_historyCard = new ChatCard(QStringLiteral("chat-history"), ChatCard::Tone::Card, this);
    m_historyTitle = new QLabel(m_historyCard);
    m_historyTitle->setObjectName(QStringLiteral("chat-history-title"));
    QFont heading = m_historyTitle->font();
    heading.setWeight(QFont::DemiBold);
    // This bold font is also given to the message card's title.
    m_historyTitle->setFont(heading);
    m_historyNew = makeButton(QStringLiteral("chat-history-new"),
                              QStringLiteral("message-square-plus"), m_historyCard);
    m_historyClose
        = makeButton(QStringLiteral("chat-history-close"), QStringLiteral("x"), m_historyCard);
    m_historyModel = new ChatHistoryModel(this);
    m_historyModel->setClock(m_clock);
    m_historyView = new ChatHistoryView(m_historyCard);
    m_historyView->setModel(m_historyModel);
    m_historyEmpty = new QLabel(m_historyCard);
    m_historyEmpty->setObjectName(QStringLiteral("chat-history-empty"));
    m_historyEmpty->setAlignment(Qt::AlignCenter);
    // A minimum height keeps the empty-history message readable when the card has no rows to size
    // it.
    m_historyEmpty->setMinimumHeight(56);
    auto *historyHeader = new QHBoxLayout;
    historyHeader->setContentsMargins(12, 0, 0, 0);
    historyHeader->addWidget(m_historyTitle);
    historyHeader->addStretch();
    historyHeader->addWidget(m_historyNew);
    historyHeader->addWidget(m_historyClose);
    auto *historyLayout = new QVBoxLayout(m_historyCard);
    historyLayout->setContentsMargins(8, 8, 8, 10);
    historyLayout->setSpacing(4);
    historyLayout->addLayout(historyHeader);
    historyLayout->addWidget(m_historyView);
    historyLayout->addWidget(m_historyEmpty);

    // Messages.
    m_messagesCard = new ChatCard(QStringLiteral("chat-messages"), ChatCard::Tone::Card, this);
    m_historyButton = makeButton(QStringLiteral("chat-history-button"), QStringLiteral("clock"),
                                 m_messagesCard);
    m_title = new QLabel(m_messagesCard);
    m_title->setObjectName(QStringLiteral("chat-title"));
    m_title->setFont(heading);
    // An Ignored horizontal policy lets the title shrink below its text's width; updateTitle()
    // then elides the text to whatever width it gets.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_newChat = makeButton(QStringLiteral("chat-new"), QStringLiteral("message-square-plus"),
                           m_messagesCard);
    m_closeList
        = makeButton(QStringLiteral("chat-close"), QStringLiteral("chevron-down"), m_messagesCard);
    m_messageModel = new ChatMessageModel(this);
    m_messageView = new ChatMessageView(m_messagesCard);
    m_messageView->setModel(m_messageModel);
    auto *messagesHeader = new QHBoxLayout;
    messagesHeader->setContentsMargins(0, 0, 0, 0);
    messagesHeader->setSpacing(4);
    messagesHeader->addWidget(m_historyButton);
    messagesHeader->addWidget(m_title, 1);
    messagesHeader->addWidget(m_newChat);
    messagesHeader->addWidget(m_closeList);
    auto *messagesLayout = new QVBoxLayout(m_messagesCard);
    messagesLayout->setContentsMargins(8, 6, 8, 10);
    messagesLayout->setSpacing(4);
    messagesLayout->addLayout(messagesHeader);
    messagesLayout->addWidget(m_messageView);
    // The proposal card sits under the message list inside the same card. It stays hidden until
    // refresh() sees a proposal.
    m_proposalCard = new ProposalCard(m_messagesCard);
    m_proposalCard->hide();
    messagesLayout->addWidget(m_proposalCard);
    connect(m_proposalCard, &ProposalCard::applyRequested, this, &ChatPanel::applyProposal);
    connect(m_proposalCard, &ProposalCard::discardRequested, this, &ChatPanel::discardProposal);
    connect(m_proposalCard, &ProposalCard::diffRequested, this, &ChatPanel::showProposalDiff);

    // Attachment notice.
    m_noticeCard
        = new ChatCard(QStringLiteral("chat-attachment-notice"), ChatCard::Tone::Error, this);
    m_noticeIcon = new QLabel(m_noticeCard);
    m_noticeIcon->setFixedSize(16, 16);
    m_noticeText = new QLabel(m_noticeCard);
    m_noticeText->setObjectName(QStringLiteral("chat-attachment-notice-text"));
    m_noticeText->setWordWrap(true);
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setObjectName(QStringLiteral("chat-attachment-notice-timer"));
    // The timer is single-shot and restarted by each showNotice(), so a newer notice gets the full
    // kNoticeMs again. On timeout the notice is cleared and refresh() hides the card.
    m_noticeTimer->setSingleShot(true);
    m_noticeTimer->setInterval(kNoticeMs);
    connect(m_noticeTimer, &QTimer::timeout, this, [this] {
        m_notice.reset();
        refresh();
    });
    auto *noticeLayout = new QHBoxLayout(m_noticeCard);
    noticeLayout->setContentsMargins(14, 8, 14, 10);
    noticeLayout->setSpacing(8);
    noticeLayout->addWidget(m_noticeIcon, 0, Qt::AlignTop);
    noticeLayout->addWidget(m_noticeText, 1);

    // Input bar.
    m_inputBar = new ChatCard(QStringLiteral("chat-input-bar"), ChatCard::Tone::Card, this);
    m_inputBar->setAcceptDrops(true);
    // Drag-and-drop on the bar is handled in eventFilter, not by a subclass, which is why the
    // filter is installed here.
    m_inputBar->installEventFilter(this);
    m_chips = new QWidget(m_inputBar);
    m_chips->setObjectName(QStringLiteral("chat-attachments"));
    auto *chipsLayout = new QHBoxLayout(m_chips);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    chipsLayout->setSpacing(6);
    m_dropHint = new QLabel(m_inputBar);
    m_dropHint->setObjectName(QStringLiteral("chat-drop-hint"));
    m_inputIcon = new QLabel(m_inputBar);
    m_inputIcon->setObjectName(QStringLiteral("chat-input-icon"));
    m_inputIcon->setFixedSize(18, 18);
    m_input = new ChatInput(m_inputBar);
    m_countButton = new QToolButton(m_inputBar);
    m_countButton->setObjectName(QStringLiteral("chat-count-button"));
    m_countButton->setCursor(Qt::PointingHandCursor);
    m_attach = makeButton(QStringLiteral("chat-attach"), QStringLiteral("paperclip"), m_inputBar);
    m_send = makeButton(QStringLiteral("chat-send"), QStringLiteral("arrow-up"), m_inputBar);
    m_send->setFilled(true);
    // The stop button takes the send button's place while a run is going, as refresh() decides.
    m_stopButton = makeButton(QStringLiteral("chat-stop"), QStringLiteral("square"), m_inputBar);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_inputIcon, 0, Qt::AlignVCenter);
    row->addWidget(m_input, 1, Qt::AlignVCenter);
    row->addWidget(m_countButton, 0, Qt::AlignVCenter);
    row->addWidget(m_attach, 0, Qt::AlignVCenter);
    row->addWidget(m_send, 0, Qt::AlignVCenter);
    row->addWidget(m_stopButton, 0, Qt::AlignVCenter);
    auto *barLayout = new QVBoxLayout(m_inputBar);
    barLayout->setContentsMargins(14, 8, 10, 11);
    barLayout->setSpacing(6);
    barLayout->addWidget(m_chips);
    barLayout->addWidget(m_dropHint);
    barLayout->addLayout(row);

    // The cards stack top to bottom as history, messages, notice, input bar. refresh() hides the
    // ones not needed, and reposition() sizes the panel to what remains.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_historyCard);
    layout->addWidget(m_messagesCard);
    layout->addWidget(m_noticeCard);
    layout->addWidget(m_inputBar);

    connect(m_historyNew, &IconButton::clicked, this, &ChatPanel::newChat);
    connect(m_historyClose, &IconButton::clicked, this, [this] { setHistoryShown(false); });
    connect(m_historyView, &ChatHistoryView::chatChosen, this, [this](const QString &id) {
        // The chat stays fixed while a run is going, just as followDocument() defers while
        // running.
        if (isRunning())
            return;
        // An unreadable chat cannot be opened: nothing happens.
        if (!m_chats.switchSession(id))
            return;
        setHistoryShown(false);
        openList();
    });
    connect(m_historyView, &ChatHistoryView::deleteRequested, this, [this](const QString &id) {
        // Only the current chat is protected during a run; any other chat can still be deleted.
        if (isRunning() && m_chats.currentSession() && m_chats.currentSession()->id == id)
            return;
        m_chats.deleteSession(id);
    });
    connect(m_historyButton, &IconButton::clicked, this,
            [this] { setHistoryShown(!m_historyShown); });
    connect(m_newChat, &IconButton::clicked, this, &ChatPanel::newChat);
    connect(m_closeList, &IconButton::clicked, this, &ChatPanel::closeList);
    connect(m_messageView, &ChatMessageView::rowsRelaidOut, this, [this] {
        // Real row heights can differ from the delegate's estimates, so the list is fitted again.
        // The panel, whose height depends on the list, is then placed again.
        fitMessageList();
        reposition();
    });
    connect(m_countButton, &QToolButton::clicked, this, &ChatPanel::openList);
    connect(m_attach, &IconButton::clicked, this, &ChatPanel::chooseFiles);
    connect(m_send, &IconButton::clicked, this, &ChatPanel::send);
    connect(m_stopButton, &IconButton::clicked, this, &ChatPanel::stop);
    connect(m_input, &ChatInput::submitRequested, this, &ChatPanel::send);
    connect(m_input, &ChatInput::escapePressed, this, &ChatPanel::closeList);
    connect(m_input, &ChatInput::focused, this, [this] {
        // Focusing the input of a chat that already has messages opens the list; an empty chat
        // stays closed.
        const auto &chat = m_chats.currentSession();
        if (!m_listOpen && chat && !chat->messages.empty())
            openList();
    });
    connect(m_input, &QPlainTextEdit::textChanged, this, &ChatPanel::updateSendState);
}

void ChatPanel::retranslate()
{
    // The notice keeps its stored text; only its phrase wrapping is redone. Chips are rebuilt
    // because each remove button's tooltip is translated.
    m_historyTitle->setText(text("chat.history"));
    m_historyNew->setTip(text("chat.newChat"));
    m_historyClose->setTip(text("chat.close"));
    m_historyEmpty->setText(text("chat.historyEmpty"));
    m_historyView->retranslate();
    m_historyButton->setTip(text("chat.history"));
    m_newChat->setTip(text("chat.newChat"));
    m_closeList->setTip(text("chat.close"));
    m_dropHint->setText(text("chat.dropHint"));
    m_input->setPlaceholderText(text("chat.placeholder"));
    m_attach->setTip(text("chat.attach"));
    m_send->setTip(text("chat.send"));
    m_stopButton->setTip(text("chat.stop"));
    m_proposalCard->retranslate();
    if (m_notice)
        m_noticeText->setText(keepPhrasesTogether(*m_notice));
    rebuildChips();
}

void ChatPanel::applyTheme()
{
    const Palette &pal = Palette::current();
    // Changes one role of a widget's own palette and leaves its other colours as they are.
    const auto colour = [](QWidget *w, QPalette::ColorRole role, const QColor &c) {
        QPalette p = w->palette();
        p.setColor(role, c);
        w->setPalette(p);
    };
    colour(m_historyEmpty, QPalette::WindowText, pal.mutedForeground);
    colour(m_dropHint, QPalette::WindowText, pal.primary);
    colour(m_noticeText, QPalette::WindowText, pal.destructive);
    QPalette inputPalette = m_input->palette();
    // A transparent base lets the input blend into the input bar's card fill.
    inputPalette.setColor(QPalette::Base, Qt::transparent);
    inputPalette.setColor(QPalette::Text, pal.foreground);
    inputPalette.setColor(QPalette::PlaceholderText, pal.mutedForeground);
    m_input->setPalette(inputPalette);
    m_noticeIcon->setPixmap(
        icons::pixmap(QStringLiteral("circle-alert"), pal.destructive, 16, devicePixelRatioF()));
    m_inputIcon->setPixmap(
        icons::pixmap(QStringLiteral("sparkles"), pal.primary, 18, devicePixelRatioF()));
    // Colours are written as HexArgb so that any alpha in the palette survives into the style
    // sheet.
    m_countButton->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 10px; padding: 2px 8px; "
                       "background: %1; color: %2; } QToolButton:hover { background: %3; }")
            .arg(pal.muted.name(QColor::HexArgb), pal.mutedForeground.name(QColor::HexArgb),
                 pal.accent.name(QColor::HexArgb)));
    // Thin scroll bars that stay out of the way of the bubbles.
    const QString bars
        = QStringLiteral(
              "QScrollBar:vertical { width: 8px; background: transparent; margin: 2px; }"
              "QScrollBar::handle:vertical { background: %1; border-radius: 2px; "
              "min-height: 24px; }"
              "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
              "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { "
              "background: transparent; }")
              .arg(withAlpha(pal.mutedForeground, 0.45).name(QColor::HexArgb));
    m_messageView->verticalScrollBar()->setStyleSheet(bars);
    m_historyView->verticalScrollBar()->setStyleSheet(bars);
    m_proposalCard->applyTheme();
    // Chips are rebuilt because each chip's style sheet contains the palette colours as literal
    // values.
    rebuildChips();
    update();
}

void ChatPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // Our own palette edits arrive here too; only the application's theme matters.
        static bool applying = false;
        if (!applying) {
            applying = true;
            applyTheme();
            applying = false;
        }
    }
    QWidget::changeEvent(event);
}

// --- state ---------------------------------------------------------------------------------

void ChatPanel::refresh()
{
    // Every state change ends here; it derives all visibility and enabled states from the flags
    // and the current session.
    const auto &chat = m_chats.currentSession();
    const bool hasMessages = chat && !chat->messages.empty();
    const bool running = isRunning();

    m_historyCard->setVisible(m_historyShown);
    // History and messages are never shown together. The message card needs the list open and at
    // least one message.
    m_messagesCard->setVisible(m_listOpen && hasMessages && !m_historyShown);
    m_proposalCard->setVisible(m_proposal.has_value());
    m_noticeCard->setVisible(m_notice.has_value());
    m_dropHint->setVisible(m_dragOver);
    m_inputBar->setHighlighted(m_dragOver);
    m_chips->setVisible(!m_attachments.empty());

    updateTitle();
    m_countButton->setText(
        text("chat.messageCount",
             {{QStringLiteral("count"), QString::number(chat ? chat->messages.size() : 0)}}));
    // The count button is the way back into a closed list, so it appears only when there are
    // messages to show.
    m_countButton->setVisible(!m_listOpen && hasMessages);

    m_input->setEnabled(!running);
    m_attach->setEnabled(!running);
    m_send->setVisible(!running);
    m_stopButton->setVisible(running);
    m_historyNew->setEnabled(!running);
    m_newChat->setEnabled(!running);
    updateSendState();

    if (m_historyShown)
        refreshHistory();
    // The list's height must be fixed before reposition() asks the layout for the panel's height.
    fitMessageList();
    reposition();
}

void ChatPanel::fitMessageList()
{
    // With a proposal the list gets a smaller limit, leaving room for the proposal card. It never
    // drops below 40 pixels.
    const int limit = m_proposal ? kListWithProposalHeight : kListMaxHeight;
    if (m_messagesCard->isVisible())
        m_messageView->setFixedHeight(std::max(40, m_messageView->contentHeight(limit)));
}

void ChatPanel::updateTitle()
{
    const auto &chat = m_chats.currentSession();
    const QString title = chat ? chat->title : text("chat.title");
    m_title->setText(
        m_title->fontMetrics().elidedText(title, Qt::ElideRight, std::max(40, m_title->width())));
    m_title->setToolTip(title);
}

void ChatPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The title is elided again for the new width.
    updateTitle();
}

void ChatPanel::refreshHistory()
{
    // Only the chats of the document open now are listed.
    const auto sessions = m_chats.sessionsFor(m_store.currentFilePath());
    m_historyModel->setSessions(sessions);
    const auto &chat = m_chats.currentSession();
    m_historyModel->setCurrentId(chat ? std::optional<QString>(chat->id) : std::nullopt);
    m_historyView->setVisible(!sessions.empty());
    m_historyEmpty->setVisible(sessions.empty());
    const int rows = int(sessions.size());
    // Each row adds kRowHeight, plus 2 for the frame, counting at least one row and capped at
    // kHistoryMaxHeight. Three chats give 3 × kRowHeight + 2 when that is under the cap.
    m_historyView->setFixedHeight(
        std::min(kHistoryMaxHeight, std::max(1, rows) * ChatHistoryDelegate::kRowHeight + 2));
}

void ChatPanel::refreshMessages()
{
    const auto &chat = m_chats.currentSession();
    // With no session the model receives an empty list, which clears the bubbles.
    m_messageModel->setMessages(chat ? chat->messages : std::vector<ChatMessage>{});
}

void ChatPanel::updateSendState()
{
    // Text that is only whitespace does not count, matching send(). Attachments alone are enough
    // to send.
    const bool hasText = !m_input->toPlainText().trimmed().isEmpty();
    m_send->setEnabled(!isRunning() && (hasText || !m_attachments.empty()));
}

void ChatPanel::reposition()
{
    QWidget *host = parentWidget();
    if (!host)
        return;
    // Activating the layout makes heightForWidth() reflect the visibility changes refresh() just
    // made.
    if (QLayout *l = layout())
        l->activate();
    // The width is the smaller of kMaxWidth and the parent's width less a margin on each side. A
    // narrow parent therefore gets a panel inset by kWindowMargin on both sides.
    const int width = std::min(kMaxWidth, host->width() - 2 * kWindowMargin);
    // heightForWidth() is not positive when no child's height depends on width; sizeHint() is then
    // used. Either way the height is capped at the parent's height.
    const int height = std::min(
        heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height(), host->height());
    // The panel is centred horizontally and sits kWindowMargin above the parent's bottom edge.
    setGeometry((host->width() - width) / 2, host->height() - height - kWindowMargin, width,
                height);
    // The panel is raised so it stays above its sibling widgets after each move.
    raise();
}

bool ChatPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        reposition();
        // Returning false lets the parent handle its own resize as usual.
        return false;
    }
    if (watched != m_inputBar)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        // A drag without local files, or during a run, is refused. Qt then sends no Drop for it,
        // and DragMove returns false because m_dragOver stays false.
        if (!hasLocalFiles(drag->mimeData()) || isRunning())
            return false;
        drag->acceptProposedAction();
        m_dragOver = true;
        refresh();
        return true;
    }
    case QEvent::DragMove:
        if (m_dragOver)
            static_cast<QDragMoveEvent *>(event)->acceptProposedAction();
        // Consuming move events only while a drag was accepted keeps other drags going to the
        // bar's default handling.
        return m_dragOver;
    case QEvent::DragLeave:
        m_dragOver = false;
        refresh();
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        m_dragOver = false;
        QStringList paths;
        // Only local files are collected; other URLs in the same drop are ignored.
        for (const QUrl &url : drop->mimeData()->urls())
            if (url.isLocalFile())
                paths << url.toLocalFile();
        drop->acceptProposedAction();
        // attachFiles() reads the files and shows a notice for any it refuses.
        attachFiles(paths);
        refresh();
        return true;
    }
    default:
        return false;
    }
}

void ChatPanel::openList()
{
    m_listOpen = true;
    refresh();
    // The list has just appeared, so it jumps to the newest message instead of animating there.
    m_messageView->scrollToNewest(false);
    // The focus is given after kFocusDelayMs, with m_input as the context so the callback is
    // dropped if the input is gone. During a run the input is disabled, so the focus is not moved.
    QTimer::singleShot(kFocusDelayMs, m_input, [this] {
        if (m_input->isEnabled())
            m_input->setFocus(Qt::OtherFocusReason);
    });
}

void ChatPanel::closeList()
{
    m_listOpen = false;
    refresh();
}

void ChatPanel::setHistoryShown(bool shown)
{
    m_historyShown = shown;
    refresh();
}

void ChatPanel::newChat()
{
    // A new chat cannot replace the current one while a run is writing into it.
    if (isRunning())
        return;
    m_chats.createSession(m_store.currentFilePath());
    // Hiding the history shows the new, empty chat's input without a list, since an empty chat has
    // no bubbles.
    m_historyShown = false;
    refresh();
}

// The chat belongs to the open document: another document brings its latest chat, or a new
// one. A run in progress keeps its chat until it has ended.
void ChatPanel::followDocument()
{
    // Before the index has loaded nothing can be looked up. The indexChanged signal calls this
    // again later.
    if (!m_chats.indexLoaded())
        return;
    if (isRunning()) {
        // onRunEnded() checks this flag and repeats the follow once the run is over.
        m_followPending = true;
        return;
    }
    m_followPending = false;
    const auto &path = m_store.currentFilePath();
    const auto &chat = m_chats.currentSession();
    if (chat && chat->orgFilePath == path)
        return;
    // Only the first index entry for this path is tried. If it cannot be opened, the loop breaks
    // and a new chat is made, without trying older entries.
    for (const auto &entry : m_chats.sessionIndex()) {
        if (entry.orgFilePath != path)
            continue;
        if (m_chats.switchSession(entry.id))
            return;
        break;
    }
    m_chats.createSession(path);
}

// --- attachments ---------------------------------------------------------------------------

void ChatPanel::chooseFiles()
{
    if (isRunning())
        return;
    const QStringList paths = m_dialogs.openChatAttachments(window());
    // A cancelled dialog returns an empty list, and nothing changes.
    if (!paths.isEmpty())
        attachFiles(paths);
}

void ChatPanel::attachFiles(const QStringList &paths)
{
    const AttachmentReading reading = attachments::read(paths);
    // Readable files are appended to those already attached; adding the same path twice gives two
    // chips.
    m_attachments.insert(m_attachments.end(), reading.attached.begin(), reading.attached.end());
    // A single notice covers any number of refused files.
    if (reading.refused > 0)
        showNotice(text("chat.binaryRefused"));
    rebuildChips();
    refresh();
}

void ChatPanel::removeAttachment(int index)
{
    // An index outside the list is ignored.
    if (index < 0 || size_t(index) >= m_attachments.size())
        return;
    // Chips are rebuilt after each removal, so the indices their buttons captured always match the
    // list again.
    m_attachments.erase(m_attachments.begin() + index);
    rebuildChips();
    refresh();
}

void ChatPanel::showNotice(const QString &text)
{
    // The raw text is kept so retranslate() can wrap it again. The timer restarts, so the notice
    // lasts kNoticeMs from now.
    m_notice = text;
    m_noticeText->setText(keepPhrasesTogether(text));
    m_noticeTimer->start();
    refresh();
}

void ChatPanel::rebuildChips()
{
    // retranslate() and applyTheme() call this; the check covers a call that arrives before
    // build() has created m_chips.
    if (!m_chips)
        return;
    auto *chipsLayout = static_cast<QHBoxLayout *>(m_chips->layout());
    // This removes every item, including the stretch added last time. deleteLater is used because
    // the click on a chip's remove button is still being handled when its chip is rebuilt.
    while (QLayoutItem *item = chipsLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const Palette &pal = Palette::current();
    for (int i = 0; i < int(m_attachments.size()); ++i) {
        const QString &name = m_attachments[size_t(i)].name;
        auto *chip = new QFrame(m_chips);
        chip->setObjectName(QStringLiteral("chat-attachment-chip"));
        chip->setStyleSheet(QStringLiteral("#chat-attachment-chip { background: %1; border-radius: "
                                           "6px; } QLabel { color: %2; }")
                                .arg(pal.secondary.name(QColor::HexArgb),
                                     pal.secondaryForeground.name(QColor::HexArgb)));
        auto *icon = new QLabel(chip);
        icon->setPixmap(icons::pixmap(QStringLiteral("paperclip"), pal.mutedForeground, 12,
                                      devicePixelRatioF()));
        auto *label = new QLabel(chip);
        label->setObjectName(QStringLiteral("chat-attachment-name"));
        // Eliding in the middle at 160 pixels keeps both the start and the extension of a long
        // name.
        label->setText(label->fontMetrics().elidedText(name, Qt::ElideMiddle, 160));
        label->setToolTip(name);
        auto *remove = new IconButton(QStringLiteral("x"), 18, chip);
        remove->setObjectName(QStringLiteral("chat-attachment-remove"));
        remove->setTip(text("chat.removeAttachment", {{QStringLiteral("name"), name}}));
        // The lambda captures the chip's position at build time, which is why every removal
        // rebuilds all the chips.
        connect(remove, &IconButton::clicked, this, [this, i] { removeAttachment(i); });
        auto *chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(6, 2, 2, 2);
        chipLayout->setSpacing(4);
        chipLayout->addWidget(icon);
        chipLayout->addWidget(label);
        chipLayout->addWidget(remove);
        chipsLayout->addWidget(chip);
    }
    // The stretch keeps the chips packed at the left.
    chipsLayout->addStretch();
}

// --- running -------------------------------------------------------------------------------

// The run gets a private copy of the document as the window shows it (with a pending
// proposal's chosen changes, which the assistant believes made), so nothing needs saving first
// and the user's file is never written by the run.
bool ChatPanel::startRunCopy()
{
    // The base is the window's document without the proposal. It is kept for finishRunCopy, so a
    // new proposal built against it also carries the earlier proposal's chosen changes.
    const OrgData base = m_store.data();
    const OrgData sent
        = m_proposal ? tavelo::applyProposal(base, *m_proposal, m_proposalCard->choice()) : base;
    const runfiles::Folder folder = runfiles::folder(m_environment.tempFolder);
    // The folder's error is reported if the folder is unusable; otherwise a failed write replaces
    // it as the reason.
    QString why = folder.error;
    // A fresh UUID in the name, and exclusive creation, mean an existing file is never reused or
    // overwritten.
    const QString path = folder.path + QStringLiteral("/run-") + newUuid() + QStringLiteral(".org");
    if (folder.usable()) {
        const auto written
            = runfiles::createExclusive(path, QByteArray::fromStdString(formatOrgFile(sent, {})));
        if (written) {
            // The serial is recorded so that onRunEnded can tell whether another document was
            // opened during the run.
            m_runCopy = RunCopy{path, base, m_documentSerial};
            return true;
        }
        why = written.error();
    }
    qWarning().noquote() << QStringLiteral("Failed to write the run's copy:") << why;
    // On failure, send() stops before any message is recorded, so the typed text and attachments
    // stay in place.
    showNotice(QString::fromUtf8(chattext::kErrorPrefix) + why);
    return false;
}

// What the assistant left in its copy becomes the proposal, checked against the window's
// document as it is now; the copy is removed either way.
void ChatPanel::finishRunCopy(bool propose)
{
    if (!m_runCopy)
        return;
    // The copy is moved out and m_runCopy cleared first, so it is empty on every path below.
    const RunCopy copy = std::move(*m_runCopy);
    m_runCopy.reset();
    if (propose) {
        QFile file(copy.path);
        if (file.open(QIODevice::ReadOnly)) {
            auto parsed = parseOrgFile(file.readAll());
            if (parsed) {
                ChangeProposal proposal
                    = buildProposal(copy.base, std::move(parsed).value().data, m_store.data());
                // An empty result clears any earlier proposal. A copy that cannot be opened or
                // parsed leaves the earlier proposal in place.
                setProposal(proposal.isEmpty()
                                ? std::nullopt
                                : std::optional<ChangeProposal>(std::move(proposal)));
            } else {
                qWarning().noquote() << QStringLiteral("Unreadable run copy:") << parsed.error();
            }
        }
    }
    QFile::remove(copy.path);
}

void ChatPanel::setProposal(std::optional<ChangeProposal> proposal)
{
    m_proposal = std::move(proposal);
    // The card is given the current document so it can show each change against what the window
    // holds.
    if (m_proposal)
        m_proposalCard->setProposal(*m_proposal, m_store.data());
    refresh();
}

void ChatPanel::applyProposal()
{
    if (!m_proposal)
        return;
    const std::vector<bool> take = m_proposalCard->choice();
    // This counts the changes ticked in the card; a choice of {true, false, true} reports 2.
    const auto count = std::count(take.begin(), take.end(), true);
    m_store.applyAssistantChanges(tavelo::applyProposal(m_store.data(), *m_proposal, take));
    // The proposal is cleared before the message is added, so the card is hidden by the time the
    // chat updates.
    setProposal(std::nullopt);
    m_chats.addMessage(ChatMessage::assistant(
        text("chat.proposal.applied", {{QStringLiteral("count"), QString::number(count)}})));
    // A failed save is only logged; the message stays in the session in memory.
    if (const auto saved = m_chats.save(); !saved)
        qWarning().noquote() << QStringLiteral("Failed to save chat:") << saved.error();
}

void ChatPanel::discardProposal()
{
    if (!m_proposal)
        return;
    setProposal(std::nullopt);
    m_chats.addMessage(ChatMessage::assistant(text("chat.proposal.discarded")));
    if (const auto saved = m_chats.save(); !saved)
        qWarning().noquote() << QStringLiteral("Failed to save chat:") << saved.error();
}

void ChatPanel::showProposalDiff()
{
    if (!m_proposal)
        return;
    // Each side becomes an unsaved draft OrgVersion with a fixed id and a translated name, built
    // through JSON.
    const auto version = [](const char *id, const QString &name, const OrgData &data) {
        boost::json::object object;
        object["id"] = id;
        object["name"] = toJson(name);
        object["state"] = "draft";
        object["data"] = orgDataToJson(data);
        return OrgVersion(std::move(object));
    };
    // The proposed side follows the card's current ticks, so the diff shows only the changes that
    // would be applied.
    const OrgData proposed
        = tavelo::applyProposal(m_store.data(), *m_proposal, m_proposalCard->choice());
    m_store.setDiffTarget(OrgStore::VersionPair{
        version("assistant-current", text("chat.proposal.diffCurrent"), m_store.data()),
        version("assistant-proposal", text("chat.proposal.diffProposal"), proposed)});
}

QString ChatPanel::draft() const
{
    return m_input->toPlainText();
}

void ChatPanel::setDraft(const QString &text)
{
    m_input->setPlainText(text);
}

// A disabled input loses the focus to the next widget in the chain, the toolbar, where Space
// and Enter would open its menus; the panel holds it instead.
void ChatPanel::keepFocusOffToolbar()
{
    QWidget *focused = QApplication::focusWidget();
    // The focus is taken only when it is nowhere, on the input, or inside the panel. Focus the
    // user placed elsewhere is left alone; the panel's ClickFocus policy allows it to take the
    // focus.
    if (!focused || focused == m_input || isAncestorOf(focused))
        setFocus(Qt::OtherFocusReason);
}

void ChatPanel::send()
{
    if (isRunning())
        return;
    const QString typed = m_input->toPlainText().trimmed();
    if (typed.isEmpty() && m_attachments.empty())
        return;
    // The copy is made first, so a failure leaves the input, the attachments and the chat
    // untouched.
    if (!startRunCopy())
        return;
    if (!m_chats.currentSession())
        m_chats.createSession(m_store.currentFilePath());

    // What the assistant receives and what the chat shows are built separately from the same text
    // and attachments.
    const QString forAssistant = attachments::messageForAssistant(typed, m_attachments);
    const QString shown = attachments::messageShown(typed, m_attachments);
    m_input->clear();
    m_attachments.clear();
    rebuildChips();
    m_listOpen = true;
    // The list is marked open before the user's message is added.
    m_chats.addMessage(ChatMessage::user(shown));

    // m_stop is parented to the panel and marks the run as going. keepFocusOffToolbar() runs
    // before refresh() disables the input.
    m_stop = new StopSignal(this);
    m_messageModel->setRunning(true);
    keepFocusOffToolbar();
    refresh();
    openList();
    Q_EMIT runningChanged(true);

    // The session's Claude id continues the earlier conversation, and the run works on the copy's
    // path, not the user's file.
    ClaudeRequest request{forAssistant, m_chats.currentSession()->claudeSessionId, m_runCopy->path};
    // The callback checks this pointer against m_stop. A StopSignal already deleted or replaced
    // means an older run, and its outcome is dropped.
    QPointer<StopSignal> stop = m_stop;
    runClaude(
        request, m_stop, this,
        [this, stop](const ChatRunOutcome &outcome) {
            // Only the run in progress answers; a stopped one has already.
            if (stop && stop == m_stop)
                onRunEnded(outcome);
        },
        m_environment);
}

void ChatPanel::stop()
{
    if (m_stop)
        m_stop->fire();
}

// A reply of several megabytes would make every later opening of the chat slow; it is kept
// up to a limit, with a note saying so.
QString ChatPanel::cappedReply(const QString &reply)
{
    // kReplyLimit counts UTF-16 units. If unit kReplyLimit − 1 is a high surrogate, the cut moves
    // one unit earlier; with a limit of 10 and a surrogate pair at units 9–10, 9 units are kept.
    if (reply.size() <= kReplyLimit)
        return reply;
    qsizetype cut = kReplyLimit;
    if (reply.at(cut - 1).isHighSurrogate())
        --cut;
    return reply.left(cut) + QStringLiteral("\n\n")
           + text("chat.replyCut", {{QStringLiteral("count"), QString::number(kReplyLimit)}});
}

QString ChatPanel::failureMessage(const QString &error) const
{
    // The checks run in order and are case-insensitive; the first match decides. Any other error
    // is shown in full after the error prefix.
    if (error.contains(QLatin1String("not found"), Qt::CaseInsensitive))
        return QString::fromUtf8(assistant::kNotInstalled);
    if (error.contains(QLatin1String("parse error"), Qt::CaseInsensitive))
        return QString::fromUtf8(chattext::kUnreadableReply);
    if (error.contains(QLatin1String("nul byte"), Qt::CaseInsensitive))
        return QString::fromUtf8(chattext::kBinaryRefused);
    return QString::fromUtf8(chattext::kErrorPrefix) + error;
}

void ChatPanel::onRunEnded(const ChatRunOutcome &outcome)
{
    switch (outcome.kind) {
    case ChatRunOutcome::Kind::Completed:
        // Storing the returned session id lets the next send() continue the same conversation.
        m_chats.updateClaudeSessionId(outcome.sessionId);
        // An empty reply is recorded as the fixed "done" text, so every run leaves a bubble.
        m_chats.addMessage(ChatMessage::assistant(outcome.reply.isEmpty()
                                                      ? QString::fromUtf8(assistant::kOperationDone)
                                                      : cappedReply(outcome.reply)));
        break;
    case ChatRunOutcome::Kind::Stopped:
        m_chats.addMessage(ChatMessage::assistant(QString::fromUtf8(chattext::kStopped)));
        break;
    case ChatRunOutcome::Kind::Failed:
        m_chats.addMessage(ChatMessage::assistant(failureMessage(outcome.error)));
        break;
    }
    // The chat is saved once, after the outcome's message has been added.
    if (const auto saved = m_chats.save(); !saved)
        qWarning().noquote() << QStringLiteral("Failed to save chat:") << saved.error();

    // The StopSignal is deleted later rather than now, and m_stop is cleared. Together with the
    // model's running flag, this ends the working bubble.
    if (m_stop)
        m_stop->deleteLater();
    m_stop = nullptr;
    m_messageModel->setRunning(false);

    // What the assistant did is offered as a proposal, unless another document was opened
    // meanwhile (saving keeps it the same document); a stopped run proposes nothing.
    finishRunCopy(outcome.kind != ChatRunOutcome::Kind::Stopped && m_runCopy
                  && m_runCopy->documentSerial == m_documentSerial);
    // A document switch held back during the run happens now, after the reply was saved into the
    // run's own chat.
    if (m_followPending)
        followDocument();
    refresh();
    // The input was disabled during the run, which took the focus away; give it back.
    if (m_listOpen)
        m_input->setFocus(Qt::OtherFocusReason);
    // The signals are sent last, once the panel already shows the finished state.
    Q_EMIT runningChanged(false);
    Q_EMIT runFinished();
}

} // namespace tavelo
