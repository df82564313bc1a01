#pragma once

#include <QRectF>

#include <functional>
#include <optional>

namespace tavelo {

// The part of the chart the window shows now, in chart units; nothing when the chart is not
// shown (the list view). The window supplies it to the export.
using VisibleChartArea = std::function<std::optional<QRectF>()>;

} // namespace tavelo
