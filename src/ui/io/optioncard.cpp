/*
 * Draws a clickable card from a title, a description and an optional icon tile, and sizes it by
 * height-for-width so that long text wraps instead of widening the card. heightForWidth and
 * paintEvent share the padding, tile and gap constants, the two fonts and wrappedHeight, so the
 * measured height and the painted layout agree. Each setter stores its value, then asks for a new
 * geometry and a repaint. Hover state comes from enter and leave events; checked and focus state
 * come from the base button.
 */
#include "optioncard.h"
#include "core/i18n/phrasebreak.h"
#include "render/icons.h"
#include "render/palette.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace tavelo {

namespace {

constexpr int kPadding = 12;
constexpr int kTile = 36;
constexpr int kGap = 10;

QFont titleFont(const QFont &base)
{
    QFont f = base;
    f.setBold(true);
    return f;
}

QFont descriptionFont(const QFont &base)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * 0.88);
    return f;
}

// Returns the height of the text wrapped to width, measured on the same keepPhrasesTogether string
// that paintEvent draws. The 10000 bound only leaves room so nothing is cut off. Empty text or a
// non-positive width counts as zero height, which lets heightForWidth drop the gap before a
// missing description.
int wrappedHeight(const QFont &font, const QString &text, int width, Qt::Alignment align)
{
    if (text.isEmpty() || width <= 0)
        return 0;
    return QFontMetrics(font)
        .boundingRect(QRect(0, 0, width, 10000), int(align) | Qt::TextWordWrap,
                      keepPhrasesTogether(text))
        .height();
}

} // namespace

OptionCard::OptionCard(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width lets a layout give the card more height when a narrower width makes the
    // text wrap onto more lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_Hover);
}

void OptionCard::setTitle(const QString &title)
{
    m_title = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

void OptionCard::setDescription(const QString &description)
{
    m_description = description;
    setAccessibleDescription(description);
    updateGeometry();
    update();
}

void OptionCard::setIcon(const QString &iconName, const QColor &color)
{
    m_iconName = iconName;
    m_iconColor = color;
    updateGeometry();
    update();
}

void OptionCard::setStacked(bool stacked)
{
    m_stacked = stacked;
    updateGeometry();
    update();
}

int OptionCard::textWidth(int width) const
{
    // Gives the space left for text: the padding comes off both sides and, for a side icon, so do
    // the tile and gap. At width 200 with a side icon that is 200 − 24 − 46 = 130. At width 80 it
    // would be 10, which is raised to the floor of 40.
    int w = width - 2 * kPadding;
    if (!m_iconName.isEmpty() && !m_stacked)
        w -= kTile + kGap;
    return qMax(40, w);
}

int OptionCard::heightForWidth(int width) const
{
    const Qt::Alignment align = m_stacked ? Qt::AlignHCenter : Qt::AlignLeft;
    const int tw = textWidth(width);
    const int title = wrappedHeight(titleFont(font()), m_title, tw, align);
    const int desc = wrappedHeight(descriptionFont(font()), m_description, tw, align);
    // The 4-pixel gap is added only when there is a description.
    int text = title + (desc ? 4 + desc : 0);
    if (m_iconName.isEmpty())
        return text + 2 * kPadding;
    // Stacked puts tile, gap and text one above the other: a title of 18 and a description of 30
    // give 36 + 10 + 52 + 24 = 122. Beside uses the taller of tile and text, so the same text
    // gives max(36, 52) + 24 = 76.
    if (m_stacked)
        return kTile + kGap + text + 2 * kPadding;
    return qMax(kTile, text) + 2 * kPadding;
}

QSize OptionCard::sizeHint() const
{
    const int w = m_stacked ? 150 : 200;
    return {w, heightForWidth(w)};
}

QSize OptionCard::minimumSizeHint() const
{
    return {100, heightForWidth(100)};
}

void OptionCard::paintEvent(QPaintEvent *)
{
    const Palette &pal = Palette::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a 1-pixel outline on pixel centres, so antialiasing keeps it sharp
    // and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, Palette::radius, Palette::radius);

    QColor fill = pal.card;
    QColor border = pal.border;
    // Checked takes priority over hover, and the hover tint applies only to an enabled card.
    if (isChecked()) {
        fill = withAlpha(pal.primary, pal.isDark ? 0.18 : 0.08);
        border = pal.primary;
    } else if (m_hover && isEnabled()) {
        fill = withAlpha(pal.accent, 0.9);
        border = withAlpha(pal.primary, 0.5);
    }
    p.fillPath(path, fill);
    p.setPen(QPen(border, isChecked() ? 2 : 1));
    p.drawPath(path);
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(pal.ring, 0.8), 2));
        // The focus ring is inset 2 pixels, with the radius shrunk by the same amount, so it stays
        // parallel to the border.
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), Palette::radius - 2, Palette::radius - 2);
    }
    // Opacity is set after the frame is drawn, so a disabled card dims only its icon and text.
    if (!isEnabled())
        p.setOpacity(0.5);

    QRect content = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    if (!m_iconName.isEmpty()) {
        QRect tile(content.topLeft(), QSize(kTile, kTile));
        if (m_stacked)
            tile.moveLeft(content.center().x() - kTile / 2);
        QPainterPath tilePath;
        tilePath.addRoundedRect(QRectF(tile), 8, 8);
        p.fillPath(tilePath, withAlpha(m_iconColor, pal.isDark ? 0.25 : 0.14));
        const int iconSize = 20;
        const QPixmap pm = icons::pixmap(m_iconName, m_iconColor, iconSize, devicePixelRatioF());
        p.drawPixmap(tile.center().x() - iconSize / 2 + 1, tile.center().y() - iconSize / 2 + 1,
                     pm);
        // QRect::bottom() and right() are one less than top plus height, hence the +1 before the
        // gap. The text area then starts below or beside the tile, matching what textWidth
        // subtracts.
        if (m_stacked)
            content.setTop(tile.bottom() + 1 + kGap);
        else
            content.setLeft(tile.right() + 1 + kGap);
    }

    const Qt::Alignment align = m_stacked ? Qt::AlignHCenter : Qt::AlignLeft;
    const QFont tf = titleFont(font());
    const int th = wrappedHeight(tf, m_title, content.width(), align);
    p.setFont(tf);
    p.setPen(isChecked() ? pal.primary : pal.cardForeground);
    p.drawText(QRect(content.left(), content.top(), content.width(), th),
               int(align) | Qt::TextWordWrap, keepPhrasesTogether(m_title));
    if (!m_description.isEmpty()) {
        const QFont df = descriptionFont(font());
        p.setFont(df);
        p.setPen(pal.mutedForeground);
        // The description takes whatever height remains below the title and its 4-pixel gap.
        p.drawText(QRect(content.left(), content.top() + th + 4, content.width(),
                         content.height() - th - 4),
                   int(align) | Qt::TextWordWrap, keepPhrasesTogether(m_description));
    }
}

void OptionCard::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter click the card; Space and all other keys go to QAbstractButton.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void OptionCard::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void OptionCard::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace tavelo
