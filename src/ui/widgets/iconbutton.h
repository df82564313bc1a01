#pragma once

#include <QAbstractButton>
#include <QPointer>

class QAction;

namespace tavelo {

class HintTooltip;

// A square toolbar button showing a Lucide icon. It shows its tooltip as soon as the pointer
// is over it, with an optional shortcut hint in a small monospace box. Checked buttons are
// drawn pressed (secondary fill), a "filled" button in the primary colour, a disabled one at
// half opacity. An optional badge sits on the top-right corner.
class IconButton : public QAbstractButton
{
    Q_OBJECT

public:
    IconButton(const QString &iconName, int size, QWidget *parent = nullptr);
    ~IconButton() override;

    // Clicking runs `action`; the button is enabled while the action is, unless
    // `followEnabled` is false and its owner decides (an action that stays enabled in the
    // menu bar while the button shows there is nothing to do).
    void setAction(QAction *action, bool followEnabled = true);
    QAction *action() const { return m_action; }
    void setIconName(const QString &iconName);
    const QString &iconName() const { return m_iconName; }
    // The tooltip text (also the accessible name) and the shortcut hint shown beside it.
    void setTip(const QString &text, const QString &hint = {});
    const QString &shortcutHint() const { return m_hint; }
    void setFilled(bool filled);
    bool isFilled() const { return m_filled; }
    // Empty hides the badge.
    void setBadge(const QString &text);
    const QString &badge() const { return m_badge; }
    bool isTooltipShown() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showTip();
    void hideTip();
    void placeBadge();

    QString m_iconName;
    QString m_hint;
    QString m_badge;
    int m_size;
    bool m_filled = false;
    // The focus ring shows only for focus reached from the keyboard.
    bool m_focusVisible = false;
    QPointer<QAction> m_action;
    QPointer<HintTooltip> m_tip;
    // Drawn by a sibling so it can stick out over the button's corner.
    QPointer<QWidget> m_badgeWidget;
};

// The small inverted-colour label used as an instant tooltip.
class HintTooltip : public QWidget
{
    Q_OBJECT

public:
    HintTooltip(const QString &text, const QString &hint, QWidget *parent = nullptr);
    const QString &text() const { return m_text; }
    const QString &hint() const { return m_hint; }
    QSize sizeHint() const override;
    // Places the tooltip centred below `anchor`, kept on the anchor's screen.
    void showBelow(QWidget *anchor);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QString m_hint;
};

} // namespace tavelo
