#pragma once

#include "core/result.h"

#include <QImage>
#include <QString>

class QWidget;

namespace tavelo {

// The picture an image export takes of the window's content area: with the chart shown, its
// cards and connectors as panned and zoomed now (no grid, minimap or controls); otherwise the
// whole content area, toolbar included. On white, at twice the size in display pixels, at most
// 16,384 pixels per side.
QImage captureChartImage(QWidget *contentArea);

// The same source as a one-page PDF whose page is half the image's pixel size in units of
// 96/72 point; text stays text.
Result<Ok> writeChartPdf(QWidget *contentArea, const QString &path);

} // namespace tavelo
