/*
 * A square icon-only button with an instant tooltip, an optional key hint inside that tooltip, a
 * red count badge and a focus ring shown only during Tab navigation. The tooltip is a separate
 * HintTooltip window, created on hover and deleted on leave, on hide, on a tip change and on
 * destruction. The badge is a widget in the button's parent, placed again whenever the button is
 * shown, moved or resized. A lazily installed application-wide filter records whether the last key
 * press was Tab, and focusInEvent consults it to decide on the ring.
 */
#include "iconbutton.h"

#include "render/icons.h"
#include "render/palette.h"

#include <QAction>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace tavelo {

namespace {

QFont hintFont(const QFont &base)
{
    // A fixed-width system font at 10 px is used for the hint; the base font is ignored.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(10);
    Q_UNUSED(base);
    return f;
}

QFont tipFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(12);
    return f;
}

// The red count on a button's corner: at least 16 high, 10 px white text.
class BadgeWidget : public QWidget
{
public:
    explicit BadgeWidget(QWidget *parent)
        : QWidget(parent)
    {
        // Clicks pass through the badge to whatever lies under the corner.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("button-badge"));
        QFont f = font();
        f.setPixelSize(10);
        f.setWeight(QFont::DemiBold);
        setFont(f);
    }
    void setText(const QString &text)
    {
        m_text = text;
        update();
    }
    QSize sizeHint() const override
    {
        const int h = 16;
        // The badge is at least square: a single digit stays a 16 px circle, and longer text
        // widens it into a pill with 4 px on each side.
        return QSize(qMax(h, fontMetrics().horizontalAdvance(m_text) + 8), h);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xef, 0x44, 0x44));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

constexpr int kTipPadX = 8;
constexpr int kTipPadY = 5;
constexpr int kHintGap = 6;
constexpr int kHintPadX = 4;

// Whether the user is moving through the controls with Tab. Qt also gives the Tab reason when
// a closing panel or dialog hands the focus on to the next control, which must not draw a ring.
class TabNavigation : public QObject
{
public:
    static bool active()
    {
        // Created on the first call and parented to the application, so one filter sees every
        // event for the rest of the program's life.
        static TabNavigation *watcher = [] {
            auto *w = new TabNavigation(qApp);
            qApp->installEventFilter(w);
            return w;
        }();
        return watcher->m_active;
    }

protected:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Any other key clears the flag, as does a mouse press; it stays set until the next
            // key or mouse press.
            m_active = key == Qt::Key_Tab || key == Qt::Key_Backtab;
        } else if (event->type() == QEvent::MouseButtonPress) {
            m_active = false;
        }
        // Events are only observed, never consumed.
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_active = false;
};

} // namespace

IconButton::IconButton(const QString &iconName, int size, QWidget *parent)
    : QAbstractButton(parent)
    , m_iconName(iconName)
    , m_size(size)
{
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    // Starts watching the keyboard before the first focus change.
    (void)TabNavigation::active();
}

IconButton::~IconButton()
{
    hideTip();
}

void IconButton::setAction(QAction *action, bool followEnabled)
{
    // The previous action is unlinked in both directions before a new one is linked; a null action
    // only unlinks.
    if (m_action) {
        disconnect(m_action, nullptr, this, nullptr);
        disconnect(this, &QAbstractButton::clicked, m_action, nullptr);
    }
    m_action = action;
    if (!action)
        return;
    // Using the action as the context object drops this link when the action is destroyed; the
    // action is triggered only while it is enabled.
    connect(this, &QAbstractButton::clicked, action, [this] {
        if (m_action && m_action->isEnabled())
            m_action->trigger();
    });
    if (!followEnabled)
        return;
    // With followEnabled, the button's enabled state copies the action's, now and on every later
    // change.
    connect(action, &QAction::changed, this, [this] { setEnabled(m_action->isEnabled()); });
    setEnabled(action->isEnabled());
}

void IconButton::focusInEvent(QFocusEvent *event)
{
    // Coming back to the window keeps whatever the ring showed before.
    if (event->reason() != Qt::ActiveWindowFocusReason)
        m_focusVisible
            = (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
              && TabNavigation::active();
    QAbstractButton::focusInEvent(event);
}

void IconButton::focusOutEvent(QFocusEvent *event)
{
    // Losing focus to a window switch or a popup keeps the ring, so it reappears when focus
    // returns.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        m_focusVisible = false;
    QAbstractButton::focusOutEvent(event);
}

void IconButton::setIconName(const QString &iconName)
{
    if (iconName == m_iconName)
        return;
    m_iconName = iconName;
    update();
}

void IconButton::setTip(const QString &text, const QString &hint)
{
    setToolTip(text);
    setAccessibleName(text);
    m_hint = hint;
    // The text of a HintTooltip is fixed when it is created, so an open tooltip is destroyed and
    // recreated to show the new text.
    if (m_tip) {
        hideTip();
        if (underMouse())
            showTip();
    }
}

void IconButton::setFilled(bool filled)
{
    if (filled == m_filled)
        return;
    m_filled = filled;
    update();
}

void IconButton::setBadge(const QString &text)
{
    if (text == m_badge)
        return;
    m_badge = text;
    // The badge is created lazily in the parent so it can overhang the button's own bounds;
    // without a parent, no badge is shown.
    if (!m_badgeWidget && parentWidget())
        m_badgeWidget = new BadgeWidget(parentWidget());
    if (m_badgeWidget)
        static_cast<BadgeWidget *>(m_badgeWidget.data())->setText(text);
    placeBadge();
}

void IconButton::placeBadge()
{
    if (!m_badgeWidget)
        return;
    const QSize size = m_badgeWidget->sizeHint();
    // Centred on the top-right corner, a little inside so the toolbar does not clip it.
    m_badgeWidget->setGeometry(x() + width() - size.width() + 5, y() - 5, size.width(),
                               size.height());
    // The badge is visible only while it has text and the button itself is visible.
    m_badgeWidget->setVisible(!m_badge.isEmpty() && isVisible());
    // Raised so siblings laid out after the button do not cover the badge.
    m_badgeWidget->raise();
}

void IconButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    placeBadge();
}

void IconButton::moveEvent(QMoveEvent *event)
{
    QAbstractButton::moveEvent(event);
    placeBadge();
}

void IconButton::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeBadge();
}

bool IconButton::isTooltipShown() const
{
    return m_tip && m_tip->isVisible();
}

QSize IconButton::sizeHint() const
{
    return QSize(m_size, m_size);
}

void IconButton::paintEvent(QPaintEvent *)
{
    const Palette &pal = Palette::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);

    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = Qt::transparent;
    QColor fg = pal.foreground;
    // The fill is chosen in a fixed order: filled, then checked or pressed, then hover; a filled
    // button only lightens to 90% on hover.
    if (m_filled) {
        fill = pal.primary;
        fg = pal.primaryForeground;
        if (underMouse() && isEnabled())
            fill = withAlpha(pal.primary, 0.9);
    } else if (isChecked() || isDown()) {
        fill = pal.secondary;
    } else if (underMouse() && isEnabled()) {
        fill = pal.accent;
        fg = pal.accentForeground;
    }
    // A fully transparent fill is not drawn at all.
    if (fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 6, 6);
    }
    // The ring shows only while the button has focus and the last focus change came from Tab
    // navigation.
    if (hasFocus() && m_focusVisible) {
        p.setPen(QPen(pal.ring, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
    }

    const int iconSize = 16;
    const QPixmap pm = icons::pixmap(m_iconName, fg, iconSize, devicePixelRatioF());
    // The 16 px icon is centred: in a 28 px button it is drawn at 6,6.
    p.drawPixmap(QPoint((width() - iconSize) / 2, (height() - iconSize) / 2), pm);
}

bool IconButton::event(QEvent *event)
{
    // The delayed platform tooltip is replaced by the instant one.
    if (event->type() == QEvent::ToolTip)
        return true;
    return QAbstractButton::event(event);
}

void IconButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    showTip();
}

void IconButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    hideTip();
}

void IconButton::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    hideTip();
    if (m_badgeWidget)
        m_badgeWidget->hide();
}

void IconButton::showTip()
{
    // No tooltip is shown without tooltip text or while the button is disabled.
    if (toolTip().isEmpty() || !isEnabled())
        return;
    // Created on the first hover and reused until hideTip deletes it.
    if (!m_tip)
        m_tip = new HintTooltip(toolTip(), m_hint, this);
    m_tip->showBelow(this);
}

void IconButton::hideTip()
{
    if (m_tip) {
        m_tip->hide();
        m_tip->deleteLater();
        m_tip = nullptr;
    }
}

HintTooltip::HintTooltip(const QString &text, const QString &hint, QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint)
    , m_text(text)
    , m_hint(hint)
{
    // A translucent frameless window, so only the rounded rectangle shows; it never takes clicks
    // or activation away from the window.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("instant-tooltip"));
}

QSize HintTooltip::sizeHint() const
{
    const QFontMetrics fm(tipFont(font()));
    // Example: 60 px of text and a 20 px hint give 60 + 16 + 6 + 20 + 8 = 110 px wide.
    int w = fm.horizontalAdvance(m_text) + 2 * kTipPadX;
    int h = fm.height() + 2 * kTipPadY;
    if (!m_hint.isEmpty()) {
        const QFontMetrics hm(hintFont(font()));
        w += kHintGap + hm.horizontalAdvance(m_hint) + 2 * kHintPadX;
        // The height is the larger of the text row and the hint box, which is 2 px taller than the
        // hint text.
        h = qMax(h, hm.height() + 2 * kTipPadY + 2);
    }
    return QSize(w, h);
}

void HintTooltip::showBelow(QWidget *anchor)
{
    resize(sizeHint());
    // Centred below the anchor with a 6 px gap, in global coordinates because the tooltip is its
    // own window.
    QPoint pos
        = anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, anchor->height() + 6));
    if (QScreen *screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // Kept inside the screen's available area with a 4 px margin, so the tip of a button near
        // the edge is not cut off.
        pos.setX(qBound(area.left() + 4, pos.x(), area.right() - width() - 4));
    }
    move(pos);
    show();
    raise();
}

void HintTooltip::paintEvent(QPaintEvent *)
{
    const Palette &pal = Palette::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Colours are inverted: the foreground colour fills the bubble and the background colour draws
    // the text.
    p.setBrush(pal.foreground);
    p.drawRoundedRect(QRectF(rect()), 6, 6);

    const QFont tf = tipFont(font());
    const QFontMetrics fm(tf);
    p.setFont(tf);
    p.setPen(pal.background);
    const QRect textRect(kTipPadX, 0, fm.horizontalAdvance(m_text), height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, m_text);

    if (!m_hint.isEmpty()) {
        const QFont hf = hintFont(font());
        const QFontMetrics hm(hf);
        const int bw = hm.horizontalAdvance(m_hint) + 2 * kHintPadX;
        const int bh = hm.height() + 2;
        // The hint box starts one gap after the text's right edge and is centred vertically, on an
        // 18% tint of the text colour.
        const QRectF box(textRect.right() + 1 + kHintGap, (height() - bh) / 2.0, bw, bh);
        QColor boxFill = pal.background;
        boxFill.setAlphaF(0.18);
        p.setBrush(boxFill);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(box, 3, 3);
        p.setFont(hf);
        p.setPen(pal.background);
        p.drawText(box, Qt::AlignCenter, m_hint);
    }
}

} // namespace tavelo
