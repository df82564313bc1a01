#include "chartoverlays.h"
#include "chartview.h"
#include "fixedtexts.h"
#include "render/icons.h"
#include "render/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavelo {

namespace {

// Shared set-up for the four buttons; NoFocus leaves keyboard focus on the chart when one is
// clicked.
QToolButton *makeButton(QWidget *parent, const char *objectName)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(objectName));
    b->setAutoRaise(true);
    b->setFixedSize(28, 28);
    b->setIconSize(QSize(16, 16));
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

ChartControls::ChartControls(ChartView &view)
    : QFrame(&view)
    , m_view(view)
{
    setObjectName(QStringLiteral("chart-controls"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    m_zoomIn = makeButton(this, "chart-zoom-in");
    m_zoomOut = makeButton(this, "chart-zoom-out");
    m_fit = makeButton(this, "chart-fit");
    m_lock = makeButton(this, "chart-lock");
    // setChecked in updateStates emits toggled only when the state differs, and then calls
    // setLocked with the value the view already reports.
    m_lock->setCheckable(true);
    m_zoomIn->setAccessibleName(viewtexts::ZoomIn);
    m_zoomOut->setAccessibleName(viewtexts::ZoomOut);
    m_fit->setAccessibleName(viewtexts::FitView);
    m_lock->setAccessibleName(viewtexts::LockCards);
    for (QToolButton *b : {m_zoomIn, m_zoomOut, m_fit, m_lock})
        layout->addWidget(b);
    connect(m_zoomIn, &QToolButton::clicked, &view, &ChartView::zoomIn);
    connect(m_zoomOut, &QToolButton::clicked, &view, &ChartView::zoomOut);
    connect(m_fit, &QToolButton::clicked, &view, &ChartView::fitWhole);
    connect(m_lock, &QToolButton::toggled, &view, &ChartView::setLocked);
    adjustSize();
}

void ChartControls::updateStates()
{
    const qreal z = m_view.zoom();
    // The tolerance disables zoom-in once the zoom is within rounding of the maximum, e.g. at
    // kMaxZoom - 1e-9.
    m_zoomIn->setEnabled(z < ChartView::kMaxZoom - 1e-6);
    // A relative tolerance, since the minimum zoom depends on the view.
    m_zoomOut->setEnabled(z > m_view.minZoom() * (1 + 1e-6));
    m_lock->setChecked(m_view.isLocked());
}

void ChartControls::applyPalette(const Palette &palette)
{
    m_zoomIn->setIcon(icons::icon(QStringLiteral("plus"), palette.foreground));
    m_zoomOut->setIcon(icons::icon(QStringLiteral("minus"), palette.foreground));
    m_fit->setIcon(icons::icon(QStringLiteral("maximize"), palette.foreground));
    // Two pixmaps keyed on check state: the open lock while unchecked, the closed lock while
    // checked.
    QIcon lock;
    lock.addPixmap(icons::pixmap(QStringLiteral("lock-open"), palette.foreground, 16, 2),
                   QIcon::Normal, QIcon::Off);
    lock.addPixmap(icons::pixmap(QStringLiteral("lock"), palette.foreground, 16, 2), QIcon::Normal,
                   QIcon::On);
    m_lock->setIcon(lock);
    setStyleSheet(QStringLiteral("#chart-controls { background: %1; border: 1px solid %2;"
                                 " border-radius: 6px; }"
                                 "QToolButton { border: none; border-radius: 4px; }"
                                 "QToolButton:hover { background: %3; }"
                                 "QToolButton:disabled { background: transparent; }")
                      .arg(palette.card.name(QColor::HexArgb), palette.border.name(QColor::HexArgb),
                           palette.muted.name(QColor::HexArgb)));
    // Disabled buttons show a faded icon.
    for (QToolButton *b : {m_zoomIn, m_zoomOut}) {
        // Starts from the icon just set, so calling applyPalette again replaces the faded pixmap
        // rather than adding to an old one; this loop must run after the setIcon calls.
        QIcon icon = b->icon();
        icon.addPixmap(
            icons::pixmap(b == m_zoomIn ? QStringLiteral("plus") : QStringLiteral("minus"),
                          withAlpha(palette.foreground, 0.3), 16, 2),
            QIcon::Disabled);
        b->setIcon(icon);
    }
}

ChartMinimap::ChartMinimap(ChartView &view)
    : QWidget(&view)
    , m_view(view)
{
    setObjectName(QStringLiteral("chart-minimap"));
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
}

void ChartMinimap::invalidate()
{
    // Only marks stale; any number of invalidations before a paint cost a single rebuild.
    m_dirty = true;
    update();
}

void ChartMinimap::applyPalette(const Palette &palette)
{
    // Stored as a pointer, so the palette must outlive the minimap.
    m_palette = &palette;
    invalidate();
}

void ChartMinimap::rebuild()
{
    m_dirty = false;
    // Before any applyPalette call, the light palette is used.
    const Palette &pal = m_palette ? *m_palette : Palette::light();
    QRectF chart;
    // The extent comes from the laid-out boxes at a fixed width, 56 high for departments and 72
    // otherwise, while the rectangles drawn below use the scene's current card rectangles.
    for (const ChartCardBox &box : m_view.m_model.boxes())
        chart |= QRectF(box.topLeft, QSizeF(kCardWidth, box.isDepartment ? 56 : 72));
    m_chart = chart;
    const qreal dpr = devicePixelRatioF();
    // Sized in device pixels so the overview stays sharp on high-density screens.
    m_cards = QImage(QSize(kWidth, kHeight) * dpr, QImage::Format_ARGB32_Premultiplied);
    m_cards.setDevicePixelRatio(dpr);
    m_cards.fill(Qt::transparent);
    // An empty chart leaves a transparent image and the previous scale and offset; panTo and
    // paintEvent check m_chart first.
    if (chart.isEmpty())
        return;
    const qreal pad = 8;
    // One scale for both axes fits the chart in the 184 × 124 area inside the padding. A 2000 ×
    // 500 chart gives min(0.092, 0.248) = 0.092, so it fills the width and is 46 high.
    m_scale = std::min((kWidth - 2 * pad) / chart.width(), (kHeight - 2 * pad) / chart.height());
    // Centres the scaled chart in the padded area and then shifts by its top-left. In the 2000 ×
    // 500 example the vertical offset is 8 + (124 − 46) / 2 = 47 before that shift.
    m_offset = QPointF(pad + ((kWidth - 2 * pad) - chart.width() * m_scale) / 2,
                       pad + ((kHeight - 2 * pad) - chart.height() * m_scale) / 2)
               - chart.topLeft() * m_scale;
    QPainter p(&m_cards);
    p.translate(m_offset);
    p.scale(m_scale, m_scale);
    // Outlined rectangles 3 chart units wide; at overview scale that is a hairline at least.
    QPen pen(pal.isDark ? QColor(0x73, 0x73, 0x73) : QColor(0xa3, 0xa3, 0xa3), 3);
    // Below one pixel (3 × 0.092 ≈ 0.28 in the example), a width-0 cosmetic pen draws a one-pixel
    // outline at any scale.
    if (3 * m_scale < 1)
        pen = QPen(pen.color(), 0);
    p.setPen(pen);
    p.setBrush(pal.card);
    const render::ChartScene &scene = m_view.m_model.scene();
    // Gliding or dragged cards are drawn where they currently are, all in one drawRects call.
    std::vector<QRectF> cards(size_t(scene.size()));
    for (int i = 0; i < scene.size(); ++i)
        cards[size_t(i)] = scene.cardRect(i);
    p.drawRects(cards.data(), int(cards.size()));
}

void ChartMinimap::paintEvent(QPaintEvent *)
{
    if (m_dirty)
        rebuild();
    const Palette &pal = m_palette ? *m_palette : Palette::light();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(pal.border, 1));
    p.setBrush(pal.background);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.drawImage(QPointF(0, 0), m_cards);
    if (m_chart.isEmpty())
        return;
    // The part of the chart in view stays clear; the rest is veiled.
    const QRectF visible = m_view.mapToScene(m_view.viewport()->rect()).boundingRect();
    // Same mapping as the cached image: chart point times scale plus offset.
    const QRectF mark(visible.topLeft() * m_scale + m_offset, visible.size() * m_scale);
    QPainterPath veil;
    // With odd-even fill, the mark rectangle inside the rounded outline becomes a hole, so only
    // the area outside it is veiled; clipping the mark to the widget keeps the hole inside.
    veil.setFillRule(Qt::OddEvenFill);
    veil.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    veil.addRect(mark.intersected(QRectF(rect())));
    p.setPen(Qt::NoPen);
    p.setBrush(pal.isDark ? QColor(0, 0, 0, 110) : QColor(225, 225, 225, 150));
    p.drawPath(veil);
    // Keeps the mark's outline inside the widget's border when the view extends past the chart.
    p.setClipRect(rect().adjusted(1, 1, -1, -1));
    p.setPen(QPen(withAlpha(pal.dept, 0.8), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(mark);
}

void ChartMinimap::panTo(const QPoint &pos)
{
    if (m_chart.isEmpty() || m_scale <= 0)
        return;
    // Inverts the image mapping: chart point = (widget point − offset) / scale.
    m_view.centerOn((QPointF(pos) - m_offset) / m_scale);
    // Repaints so the mark follows the new view.
    update();
}

void ChartMinimap::mousePressEvent(QMouseEvent *event)
{
    // Any button press pans; only dragging checks for the left button.
    panTo(event->position().toPoint());
}

void ChartMinimap::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        panTo(event->position().toPoint());
}

MoveNotice::MoveNotice(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("move-notice"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 10, 10);
    layout->setSpacing(16);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("move-notice-text"));
    m_undo = new QPushButton(viewtexts::UndoMove, this);
    m_undo->setObjectName(QStringLiteral("move-notice-undo"));
    m_undo->setCursor(Qt::PointingHandCursor);
    m_undo->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_label);
    layout->addWidget(m_undo);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // Single-shot, so the notice hides once unless showText restarts it.
    connect(m_timer, &QTimer::timeout, this, &QWidget::hide);
    connect(m_undo, &QPushButton::clicked, this, [this] {
        // Hides before emitting, so the notice is gone by the time the undo runs.
        hide();
        Q_EMIT undoRequested();
    });
    // Stays hidden until the first showText.
    hide();
}

void MoveNotice::showText(const QString &text, int ms)
{
    m_label->setText(text);
    // Resizes to the new text before it appears.
    adjustSize();
    show();
    // Lifts the notice above sibling widgets such as the chart's overlays.
    raise();
    // Calling again while shown restarts the countdown from this call.
    m_timer->start(ms);
}

QString MoveNotice::text() const
{
    return m_label->text();
}

void MoveNotice::applyPalette(const Palette &palette)
{
    setStyleSheet(QStringLiteral("#move-notice { background: %1; border: 1px solid %2;"
                                 " border-radius: 8px; }"
                                 "#move-notice-text { color: %3; font-size: 13px; }"
                                 "#move-notice-undo { color: %4; background: %5; border: none;"
                                 " border-radius: 6px; padding: 4px 10px; font-size: 12px;"
                                 " font-weight: 600; }")
                      .arg(palette.popover.name(QColor::HexArgb),
                           palette.border.name(QColor::HexArgb),
                           palette.popoverForeground.name(QColor::HexArgb),
                           palette.primaryForeground.name(QColor::HexArgb),
                           palette.primary.name(QColor::HexArgb)));
}

} // namespace tavelo
