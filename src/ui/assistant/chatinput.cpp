/*
 * A chat message box that resizes itself to its text. Each change in the document's size
 * recomputes a line-based height, capped at kMaxHeight, and sets it as the fixed height. Escape
 * becomes its own signal. Enter becomes a submit request unless an input method is composing or
 * has just finished.
 */
#include "chatinput.h"

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

#include <cmath>

namespace tavelo {

ChatInput::ChatInput(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("chat-input"));
    setFrameShape(QFrame::NoFrame);
    // Tab moves focus instead of inserting a tab character.
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Files dropped here go to the input bar, which attaches them.
    setAcceptDrops(false);
    // contentHeight reads this margin back and counts it twice, so another value here still yields
    // the right height.
    document()->setDocumentMargin(2);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ChatInput::fitHeight);
    // Sets the one-line height before any text arrives.
    fitHeight();
}

int ChatInput::contentHeight() const
{
    // A plain text layout counts lines; their height is the font's line spacing.
    const QFontMetrics fm(font());
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // Counts the document margin at top and bottom, the widget's contents margins, the frame on
    // both sides, and 2 px more. For example, margin 2 with no contents margins and no frame gives
    // 4 + 2 = 6, and one line at spacing 18 makes 24.
    const int margins = int(std::ceil(2 * document()->documentMargin())) + contentsMargins().top()
                        + contentsMargins().bottom() + 2 * frameWidth() + 2;
    return std::max(1, lines) * fm.lineSpacing() + margins;
}

void ChatInput::fitHeight()
{
    const int content = contentHeight();
    // Grows line by line until kMaxHeight, then stays there.
    const int height = std::min(content, kMaxHeight);
    // The scroll bar only once the box has stopped growing.
    setVerticalScrollBarPolicy(content > kMaxHeight ? Qt::ScrollBarAsNeeded
                                                    : Qt::ScrollBarAlwaysOff);
    if (height != this->height()) {
        // A fixed height keeps the layout from stretching the box; updateGeometry makes the parent
        // layout ask for the new hint.
        setFixedHeight(height);
        updateGeometry();
    }
}

QSize ChatInput::sizeHint() const
{
    return QSize(240, std::min(contentHeight(), kMaxHeight));
}

QSize ChatInput::minimumSizeHint() const
{
    return QSize(60, std::min(contentHeight(), kMaxHeight));
}

void ChatInput::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        Q_EMIT escapePressed();
        event->accept();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Keypad Enter carries KeypadModifier, which is masked out so it acts like Return.
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if (mods & Qt::ShiftModifier) {
            insertPlainText(QStringLiteral("\n"));
            event->accept();
            return;
        }
        // Ctrl or Meta with Enter falls through to the base class. Plain Enter submits unless a
        // composition is active or ended less than kCompositionGraceMs ago, and is consumed in
        // either case.
        if (!(mods & (Qt::ControlModifier | Qt::MetaModifier))) {
            const bool justComposed = m_compositionEnded.isValid()
                                      && m_compositionEnded.elapsed() < kCompositionGraceMs;
            if (!m_composing && !justComposed)
                Q_EMIT submitRequested();
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ChatInput::inputMethodEvent(QInputMethodEvent *event)
{
    const bool composing = !event->preeditString().isEmpty();
    // A composition ends when the preedit text turns empty; the timer marks that moment for the
    // grace window.
    if (m_composing && !composing)
        m_compositionEnded.start();
    m_composing = composing;
    QPlainTextEdit::inputMethodEvent(event);
}

void ChatInput::focusInEvent(QFocusEvent *event)
{
    // The base class runs first, so focus state is already updated when focused() is emitted.
    QPlainTextEdit::focusInEvent(event);
    Q_EMIT focused();
}

} // namespace tavelo
