/*
 * A dashed, rounded drop target that takes a dragged file and also acts as a button: a left click
 * released inside it, or Space, Return or Enter, emits browseRequested. A drop emits fileDropped
 * with the first URL as a local path or as text. m_dragOver, changed only through setDragOver,
 * picks the icon colour, the faint fill and the border colour. Colours are read from
 * Palette::current() at paint time, and a palette change recolours the icon.
 */
#include "dropzone.h"
#include "render/icons.h"
#include "render/palette.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tavelo {

DropZone::DropZone(QWidget *parent)
    : QFrame(parent)
    , m_icon(new QLabel(this))
    , m_title(new QLabel(this))
    , m_hint(new QLabel(this))
{
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(170);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title->setAlignment(Qt::AlignCenter);
    QFont f = m_title->font();
    f.setBold(true);
    m_title->setFont(f);
    m_hint->setAlignment(Qt::AlignCenter);
    // The hint is drawn in the palette's placeholder colour, so it follows the application palette
    // without a style sheet.
    m_hint->setForegroundRole(QPalette::PlaceholderText);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 24, 16, 24);
    layout->addStretch();
    layout->addWidget(m_icon);
    layout->addWidget(m_title);
    layout->addWidget(m_hint);
    layout->addStretch();
    // The icon is drawn once here, since no PaletteChange has arrived yet.
    updateIcon();
}

void DropZone::setTexts(const QString &title, const QString &hint)
{
    m_title->setText(title);
    m_hint->setText(hint);
    setAccessibleName(title);
    setAccessibleDescription(hint);
}

void DropZone::updateIcon()
{
    const Palette &pal = Palette::current();
    m_icon->setPixmap(icons::pixmap(QStringLiteral("upload"),
                                    m_dragOver ? pal.primary : pal.mutedForeground, 32,
                                    devicePixelRatioF()));
}

void DropZone::setDragOver(bool over)
{
    // Repeated enter events do not repaint.
    if (m_dragOver == over)
        return;
    m_dragOver = over;
    updateIcon();
    update();
}

void DropZone::paintEvent(QPaintEvent *)
{
    const Palette &pal = Palette::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 2 px pen is centred on the path, so insetting by 1 px keeps the outer half inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(box, Palette::radius, Palette::radius);
    if (m_dragOver)
        p.fillPath(path, withAlpha(pal.primary, 0.08));
    // The border takes the primary colour while dragging, the ring colour while focused, and the
    // border colour otherwise.
    QPen pen(m_dragOver ? pal.primary : (hasFocus() ? pal.ring : pal.border), 2, Qt::DashLine);
    p.setPen(pen);
    p.drawPath(path);
}

void DropZone::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the frame does nothing, so pressing and then dragging away cancels, as
    // with a button.
    if (rect().contains(event->position().toPoint()) && event->button() == Qt::LeftButton)
        Q_EMIT browseRequested();
}

void DropZone::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
        || event->key() == Qt::Key_Enter) {
        Q_EMIT browseRequested();
        return;
    }
    QFrame::keyPressEvent(event);
}

void DropZone::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags without URLs are not accepted, so Qt delivers no drop for them and the zone stays
    // unhighlighted.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        setDragOver(true);
    }
}

void DropZone::dragLeaveEvent(QDragLeaveEvent *)
{
    // Leaving, like dropping, clears the highlight.
    setDragOver(false);
}

void DropZone::dropEvent(QDropEvent *event)
{
    setDragOver(false);
    // Only the first URL is used; any others in a multi-file drop are ignored.
    const auto urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    event->acceptProposedAction();
    // A link that is not a local file is offered as its text, which the roster check refuses.
    const QUrl &first = urls.constFirst();
    Q_EMIT fileDropped(first.isLocalFile() ? first.toLocalFile() : first.toString());
}

void DropZone::changeEvent(QEvent *event)
{
    // Fill and border already read the palette at paint time; the icon is a pixmap coloured when
    // made, so it is rebuilt here.
    if (event->type() == QEvent::PaletteChange)
        updateIcon();
    QFrame::changeEvent(event);
}

} // namespace tavelo
