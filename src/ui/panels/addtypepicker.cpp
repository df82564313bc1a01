/*
 * A two-row popup offering a department or a person, shown on a PopupLayer over the window. open
 * records the anchor, restyles, shows the layer, places the panel with placement and focuses the
 * first row. A row click or a layer dismissal hides the layer and then emits selected or
 * dismissed. PickerRow paints each row itself and lets the arrow keys move focus between the two
 * rows.
 */
#include "addtypepicker.h"

#include "editingtexts.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/widgets/popuplayer.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tavelo {

namespace {
constexpr int kGap = 10;
constexpr int kMargin = 8;
} // namespace

AddTypePicker::AddTypePicker(QWidget *window)
    : QObject(window)
{
    // The layer covers the window, and the fixed kWidth x kHeight panel is its only content.
    m_layer = new PopupLayer(window, false);
    m_layer->setObjectName(QStringLiteral("add-type-picker-layer"));
    m_panel = new QWidget;
    m_panel->setObjectName(QStringLiteral("AddTypePicker"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setFixedSize(kWidth, kHeight);
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);
    m_department
        = new PickerRow(QStringLiteral("building-2"), editingtext::addDepartment, true, m_panel);
    m_department->setObjectName(QStringLiteral("add-type-department"));
    m_person = new PickerRow(QStringLiteral("user"), editingtext::addPerson, false, m_panel);
    m_person->setObjectName(QStringLiteral("add-type-person"));
    column->addWidget(m_department);
    column->addWidget(m_person);
    m_layer->setPanel(m_panel);

    // The picker closes before the signal is emitted, so receivers already see isOpen() return
    // false.
    connect(m_department, &QAbstractButton::clicked, this, [this] {
        close();
        Q_EMIT selected(QStringLiteral("department"));
    });
    connect(m_person, &QAbstractButton::clicked, this, [this] {
        close();
        Q_EMIT selected(QStringLiteral("person"));
    });
    connect(m_layer, &PopupLayer::dismissed, this, [this] {
        close();
        Q_EMIT dismissed();
    });
    // When the window is resized, the panel is placed again for the same anchor.
    connect(m_layer, &PopupLayer::windowResized, this,
            [this] { m_panel->setGeometry(placement(m_anchor, m_layer->size())); });
}

// Centred on the anchor and 10 px above it, then kept 8 px from the left and right edges. If it
// would rise above the 8 px top margin, it drops to 10 px below the anchor. For example, anchor
// (50, 60) in an 800 px window gives left 50 - 96 = -46, raised to 8, and top 60 - 118 = -58, so
// it goes to 70. The right clamp runs last, so in a window narrower than kWidth + 16 it wins over
// the left one.
QRect AddTypePicker::placement(const QPoint &anchor, const QSize &windowSize)
{
    int left = anchor.x() - kWidth / 2;
    int top = anchor.y() - kHeight - kGap;
    if (left < kMargin)
        left = kMargin;
    if (left + kWidth > windowSize.width() - kMargin)
        left = windowSize.width() - kWidth - kMargin;
    if (top < kMargin)
        top = anchor.y() + kGap;
    return QRect(left, top, kWidth, kHeight);
}

void AddTypePicker::open(const QPoint &anchor)
{
    m_anchor = anchor;
    restyle();
    m_layer->showLayer();
    // Placement takes the layer's current size as the window size.
    m_panel->setGeometry(placement(anchor, m_layer->size()));
    m_department->setFocus(Qt::PopupFocusReason);
}

void AddTypePicker::close()
{
    m_layer->hide();
}

bool AddTypePicker::isOpen() const
{
    return m_layer->isVisible();
}

void AddTypePicker::restyle()
{
    // The stylesheet is rebuilt on every open so the panel follows the current theme.
    m_panel->setStyleSheet(popupPanelStyle(m_panel->objectName()));
}

// --- rows ----------------------------------------------------------------------------------

PickerRow::PickerRow(const QString &icon, const QString &label, bool department, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_department(department)
{
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setPixelSize(14);
    setFont(f);
}

QSize PickerRow::sizeHint() const
{
    // The panel width less its 6 px margins on each side, by 44 px.
    return QSize(AddTypePicker::kWidth - 12, 44);
}

void PickerRow::paintEvent(QPaintEvent *)
{
    const Palette &pal = Palette::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Hover or keyboard focus highlights the whole row.
    if (m_hover || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal.accent);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // A 28 px tile, centred vertically and 8 px from the left, holds the 16 px icon 6 px in from
    // its corner. Department rows use the department colours, other rows the muted ones.
    const QRectF tile(8, (height() - 28) / 2.0, 28, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(m_department ? pal.deptBg : pal.muted);
    p.drawRoundedRect(tile, 6, 6);
    const QColor iconColor = m_department ? pal.dept : pal.mutedForeground;
    const QPixmap icon = icons::pixmap(m_icon, iconColor, 16, devicePixelRatioF());
    p.drawPixmap(QPointF(tile.x() + 6, tile.y() + 6), icon);
    p.setPen(pal.popoverForeground);
    p.setFont(font());
    // The label starts 12 px after the tile and stops 4 px before the right edge.
    p.drawText(QRectF(tile.right() + 12, 0, width() - tile.right() - 16, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
}

void PickerRow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        click();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Two rows: either arrow moves to the other one.
        for (auto *row : parentWidget()->findChildren<PickerRow *>())
            if (row != this)
                row->setFocus(Qt::TabFocusReason);
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void PickerRow::enterEvent(QEnterEvent *event)
{
    // The hover flag drives the highlight in paintEvent, and update repaints the row at once.
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PickerRow::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace tavelo
