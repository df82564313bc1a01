/*
 * Paints one clickable, checkable template card and reports how tall it must be at a given width.
 * heightForWidth and paintEvent use the same padding, gaps and font scales: a bold title, the
 * description at 0.9 and the footer at 0.85. The layout therefore reserves exactly the space the
 * painting fills, and a gap changed in one must be changed in the other. Return and Enter click
 * the card as well.
 */
#include "templatecard.h"
#include "core/i18n/phrasebreak.h"
#include "core/io/iotexts.h"
#include "render/icons.h"
#include "render/palette.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavelo {

namespace {

constexpr int kPadding = 14;
constexpr int kFooterIcon = 14;

// Returns a copy of base with its point size scaled; for example, 10 pt at 0.9 gives 9 pt.
QFont smaller(const QFont &base, qreal factor)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * factor);
    return f;
}

} // namespace

TemplateCard::TemplateCard(const OrgTemplateMeta &meta, QWidget *parent)
    : QAbstractButton(parent)
    , m_meta(meta)
{
    setObjectName(QStringLiteral("template-card-") + meta.id);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(meta.name);
    setAccessibleDescription(meta.description);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Height-for-width lets the grid give each card the height its wrapped description needs at
    // the column's width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int TemplateCard::heightForWidth(int width) const
{
    // The text width is the card width less both paddings, never under 80 px. The 10000 px tall
    // rectangle leaves the height open, so boundingRect returns the full wrapped height.
    const int inner = qMax(80, width - 2 * kPadding);
    QFont bold = font();
    bold.setBold(true);
    const int title = QFontMetrics(bold).height();
    const int desc = QFontMetrics(smaller(font(), 0.9))
                         .boundingRect(QRect(0, 0, inner, 10000), Qt::TextWordWrap,
                                       keepPhrasesTogether(m_meta.description))
                         .height();
    const int footer = qMax(kFooterIcon, QFontMetrics(smaller(font(), 0.85)).height());
    // Padding, the title line, a 6 px gap, the description, a 10 px gap, the footer row and
    // padding. The gaps match descTop and the footer position in paintEvent.
    return kPadding + title + 6 + desc + 10 + footer + kPadding;
}

QSize TemplateCard::sizeHint() const
{
    // The preferred width of 300 with its matching height.
    return {300, heightForWidth(300)};
}

void TemplateCard::paintEvent(QPaintEvent *)
{
    const Palette &pal = Palette::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel so the 2 px checked border is not cut off at the widget edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(box, Palette::radius, Palette::radius);
    // A checked card gets a primary tint, stronger in dark themes (16% against 6% alpha). Its
    // border is 2 px primary; an unchecked card shows half-alpha primary on hover and the plain
    // border otherwise.
    p.fillPath(path, isChecked() ? withAlpha(pal.primary, pal.isDark ? 0.16 : 0.06) : pal.card);
    p.setPen(
        QPen(isChecked() ? pal.primary : (underMouse() ? withAlpha(pal.primary, 0.5) : pal.border),
             isChecked() ? 2 : 1));
    p.drawPath(path);
    // The focus ring is drawn 2 px inside the border.
    if (hasFocus()) {
        p.setPen(QPen(withAlpha(pal.ring, 0.8), 2));
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), Palette::radius - 2, Palette::radius - 2);
    }

    const QRect inner = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // The category pill at the right of the name.
    const QFont pillFont = smaller(font(), 0.8);
    const QString pillText = templateCategoryLabel(m_meta.category);
    const QFontMetrics pfm(pillFont);
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics bfm(bold);
    // The pill is the text width plus 7 px a side and the text height plus 4. It is right-aligned
    // to the inner edge and centred on the title line.
    const int pillW = pfm.horizontalAdvance(pillText) + 14;
    const int pillH = pfm.height() + 4;
    const QRect pill(inner.right() - pillW + 1, inner.top() + (bfm.height() - pillH) / 2, pillW,
                     pillH);
    QPainterPath pillPath;
    pillPath.addRoundedRect(QRectF(pill), pillH / 2.0, pillH / 2.0);
    p.fillPath(pillPath, pal.secondary);
    p.setFont(pillFont);
    p.setPen(pal.secondaryForeground);
    p.drawText(pill, Qt::AlignCenter, pillText);

    p.setFont(bold);
    p.setPen(pal.cardForeground);
    // The title gets the width left after the pill and an 8 px gap; a longer name is elided at the
    // right.
    const QRect titleRect(inner.left(), inner.top(), inner.width() - pillW - 8, bfm.height());
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
               bfm.elidedText(m_meta.name, Qt::ElideRight, titleRect.width()));

    const QFont descFont = smaller(font(), 0.9);
    p.setFont(descFont);
    p.setPen(pal.mutedForeground);
    // The description starts 6 px below the title line and its box ends 10 px above the footer
    // row.
    const int descTop = titleRect.bottom() + 1 + 6;
    const QFont footFont = smaller(font(), 0.85);
    const int footH = qMax(kFooterIcon, QFontMetrics(footFont).height());
    p.drawText(QRect(inner.left(), descTop, inner.width(), inner.bottom() - footH - 10 - descTop),
               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
               keepPhrasesTogether(m_meta.description));

    // Footer: people, levels and the first tag.
    p.setFont(footFont);
    const QFontMetrics ffm(footFont);
    int x = inner.left();
    const int footTop = inner.bottom() - footH + 1;
    // Draws an icon and its label at x, then moves x past them plus a 14 px gap. An empty label
    // draws nothing, so a template without tags shows only two items.
    auto item = [&](const QString &iconName, const QString &label) {
        if (label.isEmpty())
            return;
        const QPixmap pm
            = icons::pixmap(iconName, pal.mutedForeground, kFooterIcon, devicePixelRatioF());
        p.drawPixmap(x, footTop + (footH - kFooterIcon) / 2, pm);
        x += kFooterIcon + 4;
        p.drawText(QRect(x, footTop, ffm.horizontalAdvance(label) + 2, footH),
                   Qt::AlignLeft | Qt::AlignVCenter, label);
        x += ffm.horizontalAdvance(label) + 14;
    };
    item(QStringLiteral("users"),
         QString::number(m_meta.memberCount) + QString::fromUtf8(iotext::kPeopleSuffix));
    item(QStringLiteral("layers"),
         QString::number(m_meta.maxDepth) + QString::fromUtf8(iotext::kLevelsSuffix));
    item(QStringLiteral("building-2"),
         m_meta.tags.isEmpty() ? QString() : m_meta.tags.constFirst());
}

// Return and Enter click the card, which toggles it and emits clicked. Other keys go to the button
// base class.
void TemplateCard::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace tavelo
