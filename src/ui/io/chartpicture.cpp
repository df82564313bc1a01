/*
 * Turns a widget into a picture and the picture into PNG or one-page PDF bytes; each step returns
 * a Result carrying a short failure text. captureWidget renders at twice the widget's size, scaled
 * down so the longer side stays within kMaxSide, and encodeOnePagePdf sizes the page so the
 * picture fills it with no margins.
 */
#include "chartpicture.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QWidget>

namespace tavelo::chartpicture {

Result<QImage> captureWidget(QWidget *widget)
{
    if (!widget || widget->width() <= 0 || widget->height() <= 0)
        return Result<QImage>::failure(QStringLiteral("nothing to capture"));
    qreal scale = 2.0;
    const int longer = qMax(widget->width(), widget->height());
    // An 800 x 600 widget becomes 1600 x 1200 when that fits; if twice the longer side would pass
    // kMaxSide, the scale drops so that side equals kMaxSide and the shorter one keeps the aspect
    // ratio.
    if (longer * scale > kMaxSide)
        scale = qreal(kMaxSide) / longer;
    // qMax(1, ...) keeps a very thin widget from rounding to a zero-sized image once the scale is
    // reduced.
    const QSize size(qMax(1, qRound(widget->width() * scale)),
                     qMax(1, qRound(widget->height() * scale)));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return Result<QImage>::failure(QStringLiteral("cannot allocate a %1 x %2 picture")
                                           .arg(size.width())
                                           .arg(size.height()));
    // A new QImage's pixels are uninitialised, so the white background has to be set before
    // painting.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    // Without DrawWindowBackground the widget's own background is not painted, so the white fill
    // shows through.
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

Result<QByteArray> encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return Result<QByteArray>::failure(QStringLiteral("PNG encoding failed"));
    return bytes;
}

Result<QByteArray> encodeOnePagePdf(const QImage &image)
{
    if (image.isNull())
        return Result<QByteArray>::failure(QStringLiteral("no picture"));
    // One page unit is 96/72 point, so a W x H picture fills a page of W/2 x H/2 units,
    // which is W x 2/3 by H x 2/3 points.
    const QSizeF pagePoints(image.width() * 2.0 / 3.0, image.height() * 2.0 / 3.0);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("tavelo"));
    const QPageLayout::Orientation orientation
        = image.width() > image.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
    // QPageSize wants the portrait form; the orientation turns it.
    const QSizeF portrait = orientation == QPageLayout::Landscape
                                ? QSizeF(pagePoints.height(), pagePoints.width())
                                : pagePoints;
    writer.setPageLayout(
        QPageLayout(QPageSize(portrait, QPageSize::Point), orientation, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&writer))
        return Result<QByteArray>::failure(QStringLiteral("PDF writer could not start"));
    // With zero margins the paint rectangle is the whole page in the writer's device pixels, so
    // the picture is stretched over the full page.
    const QRect page = writer.pageLayout().paintRectPixels(writer.resolution());
    painter.drawImage(QRectF(page), image);
    painter.end();
    buffer.close();
    if (bytes.isEmpty())
        return Result<QByteArray>::failure(QStringLiteral("PDF writer produced nothing"));
    return bytes;
}

} // namespace tavelo::chartpicture
