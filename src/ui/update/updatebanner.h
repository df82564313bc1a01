#pragma once

#include "ui/widgets/panelstyle.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class QToolButton;

namespace tavelo {

class SpinningIcon;
class ThinProgressBar;
class UpdateBackend;
class UpdateState;

// The floating notice at the bottom-right of the window that offers a newer version: its
// button downloads and installs it (showing the progress), its close button hides it for the
// rest of the run, and a failed install shows why. It lies over the getting-started guide,
// which shares the corner.
class UpdateBanner : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMargin = 16;
    static constexpr int kMinimumWidth = 260;
    static constexpr int kSlideMs = 200;

    // `overlayHost` is the widget the banner floats over (the window's content).
    UpdateBanner(std::shared_ptr<UpdateBackend> backend, QWidget *overlayHost,
                 int firstCheckDelayMs = -1);
    ~UpdateBanner() override;

    UpdateState &state() { return *m_state; }
    bool isClosedForRun() const { return m_closed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void applyTheme();
    void place(bool animate);
    QPoint restingPosition() const;
    void watchGuide(QObject *child);
    void closeForRun();

    UpdateState *m_state;
    QWidget *m_host;
    bool m_closed = false;
    bool m_wasShown = false;
    ThemeStamp m_theme;

    QLabel *m_text = nullptr;
    QPushButton *m_button = nullptr;
    SpinningIcon *m_buttonIcon = nullptr;
    QToolButton *m_close = nullptr;
    ThinProgressBar *m_progress = nullptr;
    QLabel *m_size = nullptr;
    QLabel *m_error = nullptr;
    QPropertyAnimation *m_slide = nullptr;
    QPointer<QWidget> m_guide;
};

} // namespace tavelo
