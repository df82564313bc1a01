#pragma once

#include "ui/widgets/panelstyle.h"

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace tavelo {

class SpinningIcon;
class UpdateBackend;
class UpdateState;

// The update part of the settings dialog's About section. With an update available: a tinted
// box naming the version and a button that installs it. Otherwise: a line saying that a check
// runs, that the application is up to date, or why the last check failed, with a button that
// checks again. A build without a release feed says in one line that checking is not set up.
class UpdateArea : public QWidget
{
    Q_OBJECT

public:
    explicit UpdateArea(std::shared_ptr<UpdateBackend> backend, QWidget *parent = nullptr,
                        int firstCheckDelayMs = -1);
    ~UpdateArea() override;

    UpdateState &state() { return *m_state; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void applyTheme();

    UpdateState *m_state;
    ThemeStamp m_theme;

    QLabel *m_notConfigured = nullptr;
    QWidget *m_availableBox = nullptr;
    QLabel *m_availableText = nullptr;
    QPushButton *m_install = nullptr;
    SpinningIcon *m_installIcon = nullptr;
    QWidget *m_statusRow = nullptr;
    QLabel *m_statusIcon = nullptr;
    SpinningIcon *m_statusSpin = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_check = nullptr;
    SpinningIcon *m_checkIcon = nullptr;
    QLabel *m_error = nullptr;
};

} // namespace tavelo
