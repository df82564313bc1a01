#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tavelo {

// Asks what to do with unsaved changes before the window closes or reloads. Three answers;
// dismissing the dialog any other way counts as cancel. The owner decides when it closes: a
// save that did not complete leaves it open.
class UnsavedChangesDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Answer { Save, Discard, Cancel };
    Q_ENUM(Answer)

    explicit UnsavedChangesDialog(QWidget *parent = nullptr);
    QPushButton *saveButton() const { return m_save; }

Q_SIGNALS:
    void answered(tavelo::UnsavedChangesDialog::Answer answer);

protected:
    void reject() override;
    void showEvent(QShowEvent *event) override;

private:
    void retranslate();
    void applyPalette();

    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    QPushButton *m_discard = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace tavelo
