#pragma once

#include "core/result.h"

#include <QByteArray>
#include <QImage>

#include <functional>

class QWidget;

namespace tavelo {

// Produces the picture the PNG and PDF exports hold. The window supplies it: the chart
// canvas's drawing layer when the chart is shown, otherwise the whole content area.
using ChartPictureSource = std::function<Result<QImage>()>;

namespace chartpicture {

// Sides of an exported picture never exceed this many pixels.
inline constexpr int kMaxSide = 16384;

// The widget drawn as it looks now at twice its size, over white, scaled down so that no side
// exceeds kMaxSide. Must run on the UI thread.
Result<QImage> captureWidget(QWidget *widget);

// The picture as PNG bytes. Safe on any thread.
Result<QByteArray> encodePng(const QImage &image);

// One PDF page holding the picture with no margin: W/2 by H/2 units of 96/72 point for a
// W by H picture, landscape when wider than tall. Safe on any thread.
Result<QByteArray> encodeOnePagePdf(const QImage &image);

} // namespace chartpicture

} // namespace tavelo
