#pragma once

#include "ui/widgets/panelstyle.h"

#include <QDialog>

#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace tavelo {

class FeedbackDelivery;
class Spinner;

// Sends a problem report, a feature request or another remark to the makers: a type, a title
// and optional details. It stays alive for the whole run, so text that was not sent is still
// there when it is opened again; after a report went out, closing it empties the form.
class FeedbackDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Status { Idle, Sending, Done, Error };
    Q_ENUM(Status)

    static constexpr int kWidth = 448;
    static constexpr int kMaxTitleLength = 100;
    static constexpr int kMaxBodyLength = 1000;
    // After closing a sent report, the form is emptied this much later.
    static constexpr int kResetDelayMs = 300;

    // "bug", "feature", "other", in button order.
    static const std::array<QString, 3> &types();

    explicit FeedbackDialog(FeedbackDelivery &delivery, QWidget *parent = nullptr);

    void openDialog();
    Status status() const { return m_status; }
    const QString &selectedType() const { return m_type; }
    void selectType(const QString &type);
    // Sends the form, when the trimmed title is not empty and nothing is being sent.
    void submit();

Q_SIGNALS:
    void statusChanged(tavelo::FeedbackDialog::Status status);

protected:
    void changeEvent(QEvent *event) override;

private:
    void setStatus(Status status);
    void reset();
    void refresh();
    void retranslate();
    void applyStyle();

    FeedbackDelivery &m_delivery;
    ThemeStamp m_themeStamp;
    Status m_status = Status::Idle;
    QString m_type = QStringLiteral("bug");

    QLabel *m_heading = nullptr;
    QStackedWidget *m_pages = nullptr;
    std::array<QPushButton *, 3> m_typeButtons{};
    std::array<QLabel *, 3> m_typeIcons{};
    std::array<QLabel *, 3> m_typeLabels{};
    std::array<QLabel *, 3> m_typeDescs{};
    QLabel *m_titleLabel = nullptr;
    QLineEdit *m_title = nullptr;
    QLabel *m_bodyLabel = nullptr;
    QPlainTextEdit *m_body = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_send = nullptr;
    Spinner *m_spinner = nullptr;
    QLabel *m_doneIcon = nullptr;
    QLabel *m_doneTitle = nullptr;
    QLabel *m_doneDesc = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace tavelo
