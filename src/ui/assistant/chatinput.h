#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>

namespace tavelo {

// The message box of the chat: one line that grows with its content up to 120 pixels and then
// scrolls. Enter sends and Shift+Enter starts a new line; the Enter that confirms an input-
// method conversion (and any Enter within 50 ms after one) never sends.
class ChatInput : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int kMaxHeight = 120;
    static constexpr int kCompositionGraceMs = 50;

    explicit ChatInput(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool isComposing() const { return m_composing; }

Q_SIGNALS:
    void submitRequested();
    void escapePressed();
    void focused();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    int contentHeight() const;
    void fitHeight();

    bool m_composing = false;
    QElapsedTimer m_compositionEnded;
};

} // namespace tavelo
