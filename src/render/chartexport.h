#pragma once

#include "core/result.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>

class QIODevice;
class QPainter;

namespace tavelo::render {

// Draws the picture's content; the painter maps the source's display pixels onto the output.
using PictureSource = std::function<void(QPainter &)>;

inline constexpr int kMaxImageSide = 16384;

// Twice the source's size in display pixels; when a side would pass 16,384 pixels both sides
// shrink in proportion so the longer one is 16,384.
QSize exportImageSize(const QSizeF &sourceSize);

// A chart hundreds of cards wide (or deep) shrinks to a line a few pixels across when its
// longer side is held to 16,384 pixels: such a picture shows nothing. Exports refuse it with
// kTooLargeForOnePicture instead of writing it.
inline constexpr int kMinPictureSide = 32;
bool isTooThinToShow(const QSize &imageSize);
inline constexpr char kTooLargeForOnePicture[]
    = "the chart is too wide or too deep for one picture: shrunk to 16384 pixels it would be "
      "less than 32 pixels across; fold some branches or change the direction first";

// The source on white at twice its size (see exportImageSize). A null image when the source is
// empty or the image cannot be allocated.
QImage renderImage(const QSizeF &sourceSize, const PictureSource &source);

// One PDF page holding the source: for an image of W x H pixels the page is W/2 x H/2 units of
// 96/72 point, landscape when W > H. The source is drawn as vector content, so text stays text.
// `drawnText` holds every character the source draws (see mendPdfTextMaps).
Result<Ok> writePdf(QIODevice *device, const QSizeF &sourceSize, const PictureSource &source,
                    const QString &drawnText = {});

// Draws page `index` of a PDF; the painter works in points from the page's top-left corner.
using PageSource = std::function<void(QPainter &, int index)>;
// A PDF of `count` pages of `points` each (landscape when wider than tall), drawn as vectors
// with text as text whose characters read back as the chart's.
Result<Ok> writePdfPages(QIODevice *device, const QSizeF &points, int count, const PageSource &page,
                         const QString &drawnText = {});

// An SVG picture of the source at its size in display pixels, text as <text> elements.
Result<Ok> writeSvg(QIODevice *device, const QSizeF &sourceSize, const PictureSource &source,
                    const QString &title);

} // namespace tavelo::render
