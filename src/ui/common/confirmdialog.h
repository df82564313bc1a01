#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tavelo {

// How a button of the window's own dialogs is drawn: filled with the primary colour, outlined,
// or plain text.
enum class DialogButtonLook { Primary, Outlined, Plain };
void styleDialogButton(QPushButton *button, DialogButtonLook look);

// The window's own question box: the question, an outlined cancel and a primary OK button (or
// the OK button alone for a message), drawn like the unsaved-changes dialog rather than as a
// platform message box. Escape and the close control answer cancel.
class ConfirmDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Kind { Question, Message };

    ConfirmDialog(Kind kind, const QString &text, QWidget *parent = nullptr);

    QPushButton *acceptButton() const { return m_accept; }
    // Nothing for a message.
    QPushButton *rejectButton() const { return m_reject; }
    // Texts that say what the answers do; empty keeps OK / キャンセル.
    void setButtonTexts(const QString &accept, const QString &reject);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void retranslate();
    void applyPalette();

    QLabel *m_text = nullptr;
    QPushButton *m_accept = nullptr;
    QPushButton *m_reject = nullptr;
    QString m_acceptText;
    QString m_rejectText;
};

} // namespace tavelo
