#pragma once

#include "core/io/onboardingstate.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace tavelo {

class CommandRegistry;
class KeyValueStorage;
class OrgStore;

// The checklist panel floating at the bottom-right of the window, above the chart's overview
// when that is shown. It ticks steps off as the
// document shows them done (a member, a child, a saved file) or as the user tries them (search,
// the assistant), keeps its progress in per-user storage, and closes itself for good a few
// seconds after everything is done — or at once with its close button.
class GettingStartedGuide : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 288;
    static constexpr int kMargin = 16;
    static constexpr int kAutoCloseMs = 4000;

    // `overlayHost` is the widget the panel floats over (the window's content).
    GettingStartedGuide(OrgStore &store, KeyValueStorage &storage, QWidget *overlayHost);

    // Where the steps' key hints come from: each names its command's key as the platform writes
    // it ("Ctrl+K" on Linux, "⌘K" on macOS). Without it the catalog's own text is shown.
    void setCommands(const CommandRegistry *commands);
    // A corner widget of the host (the chart's overview) the panel must not cover.
    void keepClearOf(QWidget *widget);

    const OnboardingState &state() const { return m_state; }
    bool isAutoClosePending() const;
    // Activating a step's row: marks it done; "search" and "ai_chat" also open their panel.
    void activateStep(const QString &stepId);
    void toggleCollapsed();
    void dismiss();

Q_SIGNALS:
    void openChatRequested();
    void openSearchRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void detect();
    void save();
    void refresh();
    void rebuildSteps();
    void updateVisibility();
    void updateAutoClose();
    void place();
    QString stepHint(const QString &stepId) const;

    OrgStore &m_store;
    KeyValueStorage &m_storage;
    QWidget *m_host;
    const CommandRegistry *m_commands = nullptr;
    QPointer<QWidget> m_keepClear;
    OnboardingState m_state;

    QWidget *m_header = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
    QToolButton *m_chevron = nullptr;
    QToolButton *m_close = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_progress = nullptr;
    QVBoxLayout *m_steps = nullptr;
    QLabel *m_autoClose = nullptr;
    QTimer *m_autoCloseTimer = nullptr;

    // What the auto-close timer was last started for: all done, member count, dismissed.
    struct AutoCloseKey
    {
        bool allDone = false;
        qsizetype members = -1;
        bool dismissed = false;
        bool operator==(const AutoCloseKey &) const = default;
    };
    AutoCloseKey m_autoCloseKey;
};

} // namespace tavelo
