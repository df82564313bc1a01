/*
 * Turns a chart drawn through a PictureSource callback into a raster image, a PDF or an SVG.
 * exportImageSize fixes the pixel size (twice the source, with the longer side capped at
 * kMaxImageSide), and both renderImage and writePdf take their scale from it, so the PDF page
 * keeps the image's proportions. writePdf is a one-page call of writePdfPages, which renders into
 * an in-memory buffer, passes the bytes through mendPdfTextMaps with drawnText, and only then
 * writes them to the device. writeSvg draws at the source's own size, without the doubling.
 */
#include "chartexport.h"
#include "pdftextmap.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <cmath>

namespace tavelo::render {

QSize exportImageSize(const QSizeF &sourceSize)
{
    if (sourceSize.isEmpty())
        return QSize();
    // Example: a 3000x500 source gives 6000x1000, below the cap and kept as is; a 10000x400 source
    // gives 20000x800, so f = 16384/20000 = 0.8192 and the result is 16384x655.
    qreal w = sourceSize.width() * 2;
    qreal h = sourceSize.height() * 2;
    const qreal longer = std::max(w, h);
    if (longer > kMaxImageSide) {
        const qreal f = kMaxImageSide / longer;
        w *= f;
        h *= f;
    }
    // Shrinking can round a very thin side to 0; max(1, …) keeps each side at least one pixel.
    return QSize(std::max(1, int(std::lround(w))), std::max(1, int(std::lround(h))));
}

bool isTooThinToShow(const QSize &imageSize)
{
    // Only a picture held at the cap can be too thin: 16384x20 is refused and 16384x32 passes,
    // while 8000x10 passes because it was never shrunk.
    return std::max(imageSize.width(), imageSize.height()) >= kMaxImageSide
           && std::min(imageSize.width(), imageSize.height()) < kMinPictureSide;
}

QImage renderImage(const QSizeF &sourceSize, const PictureSource &source)
{
    const QSize size = exportImageSize(sourceSize);
    if (size.isEmpty())
        return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Each axis gets its own factor, because rounding can make the two differ slightly from each
    // other and from exactly 2.
    painter.scale(size.width() / sourceSize.width(), size.height() / sourceSize.height());
    source(painter);
    painter.end();
    return image;
}

Result<Ok> writePdf(QIODevice *device, const QSizeF &sourceSize, const PictureSource &source,
                    const QString &drawnText)
{
    const QSize pixels = exportImageSize(sourceSize);
    if (pixels.isEmpty())
        return Result<Ok>::failure(QStringLiteral("nothing to draw"));
    // W/2 units of 96/72 pt each: the page in points is two thirds of the pixel size.
    const QSizeF points(pixels.width() * 2.0 / 3.0, pixels.height() * 2.0 / 3.0);
    return writePdfPages(
        device, points, 1,
        [&](QPainter &painter, int) {
            // writePdfPages hands the painter points, so the source is scaled to the page: a
            // 3000x500 source gives 6000x1000 pixels and a 4000x666.7-point page, a factor of 4/3.
            painter.scale(points.width() / sourceSize.width(),
                          points.height() / sourceSize.height());
            source(painter);
        },
        drawnText);
}

Result<Ok> writePdfPages(QIODevice *device, const QSizeF &points, int count, const PageSource &page,
                         const QString &drawnText)
{
    if (points.isEmpty() || count < 1)
        return Result<Ok>::failure(QStringLiteral("nothing to draw"));
    // A square page counts as portrait.
    const bool landscape = points.width() > points.height();
    // A page size is given upright; the orientation turns it.
    const QSizeF upright = landscape ? points.transposed() : points;
    // Written whole first: its text maps are mended before the file sees a byte.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, the unit PageSource draws in.
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("tavelo"));
    const QPageLayout layout(QPageSize(upright, QPageSize::Point, QString(), QPageSize::ExactMatch),
                             landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                             QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    // ExactMatch keeps the custom size instead of snapping it to a nearby standard paper size.
    if (!writer.setPageLayout(layout))
        return Result<Ok>::failure(QStringLiteral("page size refused"));
    QPainter painter;
    if (!painter.begin(&writer))
        return Result<Ok>::failure(QStringLiteral("cannot start the PDF"));
    for (int i = 0; i < count; ++i) {
        // The first page exists once the painter has begun; each later page needs newPage.
        if (i > 0 && !writer.newPage())
            return Result<Ok>::failure(QStringLiteral("cannot add a page to the PDF"));
        // Saving and restoring around each page keeps one page's painter state out of the next.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillRect(QRectF(QPointF(0, 0), points), Qt::white);
        page(painter, i);
        painter.restore();
    }
    if (!painter.end())
        return Result<Ok>::failure(QStringLiteral("cannot finish the PDF"));
    buffer.close();
    mendPdfTextMaps(bytes, drawnText);
    // A short write counts as a failure and reports the device's error; the device must be
    // non-null and open for writing.
    if (device->write(bytes) != bytes.size())
        return Result<Ok>::failure(device->errorString());
    return Ok();
}

Result<Ok> writeSvg(QIODevice *device, const QSizeF &sourceSize, const PictureSource &source,
                    const QString &title)
{
    if (sourceSize.isEmpty())
        return Result<Ok>::failure(QStringLiteral("nothing to draw"));
    QSvgGenerator generator;
    generator.setOutputDevice(device);
    generator.setSize(sourceSize.toSize());
    // The view box keeps the fractional source size, while setSize rounds it to whole pixels.
    generator.setViewBox(QRectF(QPointF(0, 0), sourceSize));
    generator.setTitle(title);
    generator.setResolution(96);
    QPainter painter;
    if (!painter.begin(&generator))
        return Result<Ok>::failure(QStringLiteral("cannot start the SVG"));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(QRectF(QPointF(0, 0), sourceSize), Qt::white);
    source(painter);
    if (!painter.end())
        return Result<Ok>::failure(QStringLiteral("cannot finish the SVG"));
    return Ok();
}

} // namespace tavelo::render
