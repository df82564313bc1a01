/*
 * Builds and drives the crash card. The constructor lays out the icon, heading, message and code,
 * then a form (comment, foldable trace, send/resend/copy buttons, failure notice), a sent pane,
 * and restart and home buttons that only emit signals. showError loads an error, resets the form
 * and bumps a generation counter before returning to Idle. sendReport passes crashReport() to the
 * feedback delivery, and its reply counts only while the widget lives and no newer error was
 * shown. setSendState picks the visible parts; updateSendButton sets the send button's text,
 * enabled state and spinner.
 */
#include "crashscreen.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "host/feedback/feedbackdelivery.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/common/uiconstants.h"
#include "ui/widgets/panelstyle.h"
#include "ui/widgets/spinner.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tavelo {

CrashScreen::CrashScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("crash-screen"));

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("crash-card"));
    card->setFrameShape(QFrame::StyledPanel);
    // The card grows with the row's stretch factor up to 520 px, and the stretches on both sides
    // of it keep it centred in wider windows.
    card->setMaximumWidth(520);

    m_icon = new QLabel(card);
    m_icon->setObjectName(QStringLiteral("crash-icon"));
    m_icon->setAlignment(Qt::AlignCenter);
    auto *heading = new QLabel(uitext::crashHeading, card);
    heading->setObjectName(QStringLiteral("crash-heading"));
    QFont headingFont = heading->font();
    // The heading is 1.3 times the default point size, so 10 pt becomes 13 pt.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setAlignment(Qt::AlignCenter);
    m_userMessage = new QLabel(card);
    m_userMessage->setObjectName(QStringLiteral("crash-message"));
    m_userMessage->setWordWrap(true);
    m_userMessage->setAlignment(Qt::AlignCenter);
    m_codeLabel = new QLabel(card);
    m_codeLabel->setObjectName(QStringLiteral("crash-code"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system fixed font keeps its family but takes 85% of the label's default size, and the
    // trace view reuses it.
    mono.setPointSizeF(m_codeLabel->font().pointSizeF() * 0.85);
    m_codeLabel->setFont(mono);
    m_codeLabel->setAlignment(Qt::AlignCenter);

    // The comment, the trace and the send and copy buttons; a sent report replaces them.
    m_form = new QWidget(card);
    m_form->setObjectName(QStringLiteral("crash-form"));
    auto *commentLabel = new QLabel(uitext::crashCommentLabel, m_form);
    m_comment = new QPlainTextEdit(m_form);
    m_comment->setObjectName(QStringLiteral("crash-comment"));
    m_comment->setPlaceholderText(uitext::crashCommentPlaceholder);
    const int lineHeight = m_comment->fontMetrics().lineSpacing();
    // Room for three lines plus both frame edges and 10 px of padding: with 16 px line spacing and
    // a 1 px frame that is 48 + 2 + 10 = 60 px.
    m_comment->setFixedHeight(lineHeight * 3 + 2 * m_comment->frameWidth() + 10);
    // Typing or pasting past the limit keeps only the first 500 characters. setPlainText re-emits
    // textChanged, but the text is then at the limit, so it does not loop. The cursor is moved to
    // the end because setPlainText puts it back at the start.
    connect(m_comment, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_comment->toPlainText();
        if (text.size() > kMaxCommentLength) {
            m_comment->setPlainText(text.left(kMaxCommentLength));
            m_comment->moveCursor(QTextCursor::End);
        }
    });

    m_detailsToggle = new QPushButton(m_form);
    m_detailsToggle->setObjectName(QStringLiteral("crash-details-toggle"));
    m_detailsToggle->setProperty("kind", QStringLiteral("link"));
    m_details = new QPlainTextEdit(m_form);
    m_details->setObjectName(QStringLiteral("crash-details"));
    m_details->setReadOnly(true);
    m_details->setFont(mono);
    m_details->setMaximumHeight(160);
    m_details->hide();
    // The label is the toggle text plus the word for the next action, chosen from the visibility
    // just set.
    connect(m_detailsToggle, &QPushButton::clicked, this, [this] {
        m_details->setVisible(!m_details->isVisible());
        m_detailsToggle->setText(
            uitext::crashDetailsToggle
            + (m_details->isVisible() ? uitext::crashDetailsHide : uitext::crashDetailsShow));
    });

    m_send = new QPushButton(uitext::crashSend, m_form);
    m_send->setObjectName(QStringLiteral("crash-send"));
    m_send->setProperty("kind", QStringLiteral("primary"));
    connect(m_send, &QPushButton::clicked, this, &CrashScreen::sendReport);
    // The spinner is a child of the send button so it can sit inside it; updateSendButton places
    // it at the left edge while sending.
    m_spinner = new Spinner(14, m_send);
    m_spinner->hide();
    m_resend = new QPushButton(uitext::crashResend, m_form);
    m_resend->setObjectName(QStringLiteral("crash-resend"));
    m_resend->setProperty("kind", QStringLiteral("primary"));
    m_resend->hide();
    // Resend does not send by itself. It returns to Idle so the send button and the editable
    // comment come back.
    connect(m_resend, &QPushButton::clicked, this, [this] { setSendState(SendState::Idle); });
    m_copy = new QPushButton(uitext::crashCopyLog, m_form);
    m_copy->setObjectName(QStringLiteral("crash-copy-log"));
    m_copy->setProperty("kind", QStringLiteral("outline"));
    m_copy->setToolTip(uitext::crashCopyLogTooltip);
    connect(m_copy, &QPushButton::clicked, this, &CrashScreen::copyLog);

    auto *restart = new QPushButton(uitext::crashRestart, card);
    restart->setObjectName(QStringLiteral("crash-restart"));
    restart->setProperty("kind", QStringLiteral("outline"));
    connect(restart, &QPushButton::clicked, this, &CrashScreen::restartRequested);
    auto *home = new QPushButton(uitext::crashHome, card);
    home->setObjectName(QStringLiteral("crash-home"));
    home->setProperty("kind", QStringLiteral("ghost"));
    connect(home, &QPushButton::clicked, this, &CrashScreen::homeRequested);

    // The failure notice lives inside the form, so the comment stays visible beside it after a
    // failed send.
    m_failed = new QWidget(m_form);
    m_failed->setObjectName(QStringLiteral("crash-send-failed"));
    auto *failedTitle = new QLabel(uitext::crashSendFailed, m_failed);
    QFont failedFont = failedTitle->font();
    failedFont.setBold(true);
    failedTitle->setFont(failedFont);
    failedTitle->setForegroundRole(QPalette::BrightText);
    auto *failedHint = new QLabel(keepPhrasesTogether(uitext::crashSendFailedHint), m_failed);
    failedHint->setWordWrap(true);
    auto *failedLayout = new QVBoxLayout(m_failed);
    failedLayout->setContentsMargins(0, 0, 0, 0);
    failedLayout->setSpacing(2);
    failedLayout->addWidget(failedTitle);
    failedLayout->addWidget(failedHint);
    m_failed->hide();

    auto *actions = new QHBoxLayout;
    actions->addWidget(m_send);
    actions->addWidget(m_resend);
    actions->addWidget(m_copy);

    auto *formLayout = new QVBoxLayout(m_form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(10);
    formLayout->addWidget(commentLabel);
    formLayout->addWidget(m_comment);
    formLayout->addWidget(m_detailsToggle, 0, Qt::AlignLeft);
    formLayout->addWidget(m_details);
    formLayout->addWidget(m_failed);
    formLayout->addLayout(actions);

    // The sent pane is the form's sibling; setSendState shows the one or the other, never both.
    m_sent = new QWidget(card);
    m_sent->setObjectName(QStringLiteral("crash-sent"));
    auto *sentIcon = new QLabel(m_sent);
    sentIcon->setPixmap(
        icons::pixmap(QStringLiteral("circle-check"), successColor(), 32, devicePixelRatioF()));
    sentIcon->setAlignment(Qt::AlignCenter);
    auto *sentTitle = new QLabel(uitext::crashSent, m_sent);
    sentTitle->setAlignment(Qt::AlignCenter);
    QFont sentFont = sentTitle->font();
    sentFont.setBold(true);
    sentTitle->setFont(sentFont);
    auto *sentThanks = new QLabel(keepPhrasesTogether(uitext::crashSentThanks), m_sent);
    sentThanks->setAlignment(Qt::AlignCenter);
    sentThanks->setWordWrap(true);
    auto *sentLayout = new QVBoxLayout(m_sent);
    sentLayout->setContentsMargins(0, 8, 0, 8);
    sentLayout->addWidget(sentIcon);
    sentLayout->addWidget(sentTitle);
    sentLayout->addWidget(sentThanks);
    m_sent->hide();
    auto *footer = new QHBoxLayout;
    footer->addStretch();
    footer->addWidget(restart);
    footer->addWidget(home);

    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(24, 24, 24, 20);
    cardLayout->setSpacing(10);
    cardLayout->addWidget(m_icon);
    cardLayout->addWidget(heading);
    cardLayout->addWidget(m_userMessage);
    cardLayout->addWidget(m_codeLabel);
    cardLayout->addSpacing(6);
    cardLayout->addWidget(m_form);
    cardLayout->addWidget(m_sent);
    cardLayout->addSpacing(6);
    cardLayout->addLayout(footer);

    auto *outer = new QVBoxLayout(this);
    outer->addStretch();
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(card, 1);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();

    // Re-running updateSendButton on a language change lets the not-configured text, which it
    // looks up through text(), follow the new language.
    connect(&Catalog::instance(), &Catalog::languageChanged, this, &CrashScreen::updateSendButton);
    updateSendButton();
    // No delivery is set yet, so this first pass shows the not-configured text on a disabled send
    // button.
    restyle();
}

void CrashScreen::restyle()
{
    // The window's own buttons and card rather than the platform's grey ones.
    const Palette &pal = Palette::current();
    // HexArgb keeps the alpha channel in the stylesheet, as #AARRGGBB.
    const auto c = [](const QColor &color) {
        return color.name(QColor::HexArgb);
    };
    // The panel style comes first, then rules scoped by the object names set in the constructor;
    // %2 (the card colour) is used both for the card and for the text boxes.
    setStyleSheet(panelStyleSheet(pal)
                  + QStringLiteral("#crash-screen { background: %1; }"
                                   "#crash-card { background: %2; border: 1px solid %3;"
                                   " border-radius: 8px; }"
                                   "#crash-card QLabel { background: transparent; }"
                                   "#crash-message, #crash-code { color: %4; }"
                                   "QPlainTextEdit { border: 1px solid %5; border-radius: 6px;"
                                   " padding: 4px; background: %2; color: %6; }"
                                   "QPlainTextEdit:focus { border: 1px solid %7; }")
                        .arg(c(pal.background), c(pal.card), c(pal.border), c(pal.mutedForeground),
                             c(pal.input), c(pal.foreground), c(pal.ring)));
    // Without this attribute a plain QWidget would not paint the #crash-screen background from its
    // stylesheet.
    setAttribute(Qt::WA_StyledBackground);
    m_icon->setPixmap(
        icons::pixmap(QStringLiteral("circle-alert"), pal.destructive, 40, devicePixelRatioF()));
}

void CrashScreen::setFeedbackDelivery(FeedbackDelivery *delivery)
{
    m_delivery = delivery;
    updateSendButton();
}

FeedbackReport CrashScreen::crashReport() const
{
    FeedbackReport report;
    report.type = QStringLiteral("crash");
    // With code "E-12" and an empty message the title is "[E-12] " followed by the untitled text.
    report.title = QStringLiteral("[%1] ").arg(m_code)
                   + (m_message.isEmpty() ? uitext::crashUntitled : m_message);
    // The body holds the trimmed comment and the prefixed message, each only when non-empty. For
    // example, "froze" and "x" give "froze\n\n---\n" plus the prefix and "x"; when both are empty
    // the body is empty.
    const QString comment = m_comment->toPlainText().trimmed();
    QStringList parts;
    if (!comment.isEmpty())
        parts.append(comment);
    if (!m_message.isEmpty())
        parts.append(uitext::crashReportMessagePrefix + m_message);
    report.body = parts.join(QStringLiteral("\n\n---\n"));
    report.errorCode = m_code;
    if (!m_stackTrace.isEmpty())
        report.stackTrace = m_stackTrace;
    report.appVersion = uitext::appVersion;
    return report;
}

void CrashScreen::sendReport()
{
    // Clicks with no delivery, an unconfigured one, or a send already under way are ignored, so a
    // double click sends only once.
    if (!m_delivery || !m_delivery->isConfigured() || m_sendState == SendState::Sending)
        return;
    setSendState(SendState::Sending);
    // The reply may come after the widget is gone or after showError loaded another error. The
    // QPointer and the captured generation let the callback drop such replies.
    const int generation = m_generation;
    QPointer<CrashScreen> self(this);
    m_delivery->send(crashReport(), [self, generation](Result<Ok> outcome) {
        if (!self || generation != self->m_generation)
            return;
        self->setSendState(outcome.ok() ? SendState::Sent : SendState::Failed);
    });
}

void CrashScreen::setSendState(SendState state)
{
    m_sendState = state;
    // Idle and Sending show the form with send; Failed shows the form with the failure notice and
    // resend; Sent shows only the sent pane.
    m_form->setVisible(state != SendState::Sent);
    m_sent->setVisible(state == SendState::Sent);
    m_failed->setVisible(state == SendState::Failed);
    m_send->setVisible(state != SendState::Failed);
    m_resend->setVisible(state == SendState::Failed);
    updateSendButton();
}

void CrashScreen::updateSendButton()
{
    const bool configured = m_delivery && m_delivery->isConfigured();
    const bool sending = m_sendState == SendState::Sending;
    m_send->setEnabled(configured && !sending);
    m_spinner->setVisible(sending);
    if (!configured) {
        // Say so rather than offering a button that cannot deliver.
        m_send->setText(text("feedback.notConfigured"));
        m_send->setToolTip(text("feedback.notConfigured"));
    } else if (sending) {
        // The four leading spaces leave room for the spinner at x = 8, centred vertically: a 30 px
        // button and a 14 px spinner give y = 8.
        m_send->setText(QStringLiteral("    ") + uitext::crashSending);
        m_spinner->move(8, (m_send->height() - m_spinner->height()) / 2);
    } else {
        m_send->setText(uitext::crashSend);
        // Clears the not-configured tooltip left over from before a delivery was set.
        m_send->setToolTip(QString());
    }
}

void CrashScreen::showError(const std::optional<AppError> &error, const QString &message,
                            const QString &stackTrace)
{
    m_code = getErrorCode(error);
    m_message = message;
    m_stackTrace = stackTrace;
    m_userMessage->setText(keepPhrasesTogether(getUserMessage(error)));
    m_codeLabel->setText(uitext::crashCodePrefix + m_code);
    // A new error starts from a blank comment and a hidden trace. The trace toggle is shown only
    // when there is a trace, and the copy label is reset in case its two-second timer has not
    // fired yet.
    m_comment->clear();
    m_details->setPlainText(stackTrace);
    m_details->hide();
    m_detailsToggle->setVisible(!stackTrace.isEmpty());
    m_detailsToggle->setText(uitext::crashDetailsToggle + uitext::crashDetailsShow);
    m_copy->setText(uitext::crashCopyLog);
    // The theme may have changed since the screen was made.
    restyle();
    // Bumping the generation before going to Idle drops any late reply for the previous error. It
    // also ends a Sending state, so the new error can be sent.
    ++m_generation;
    setSendState(SendState::Idle);
}

QString CrashScreen::logText() const
{
    // The log is the code line, the message line, then each non-blank trace line. A trace "a\n\n
    // \nb" adds only "a" and "b".
    QStringList lines{uitext::crashCodePrefix + m_code, uitext::crashMessagePrefix + m_message};
    for (const QString &line : m_stackTrace.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

void CrashScreen::copyLog()
{
    QApplication::clipboard()->setText(logText());
    m_copy->setText(QStringLiteral("✓ ") + uitext::crashCopied);
    // The timer's context is the button, so the reset does not run once the button is destroyed.
    QTimer::singleShot(2000, m_copy, [this] { m_copy->setText(uitext::crashCopyLog); });
}

} // namespace tavelo
