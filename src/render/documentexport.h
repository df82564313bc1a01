#pragma once

#include "core/document/orgdata.h"
#include "core/result.h"
#include "core/views/orggraph.h"

#include <QByteArray>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace tavelo::render {

enum class PictureFormat { Png, Pdf, Svg };

// The sheet a PDF is printed on. Chart: one page the chart's own size.
enum class Paper { Chart, A4, A3, Letter };

// How a chart is spread over paper pages.
enum class PageMode {
    // The whole chart on one page, as large as the page allows.
    Fit,
    // Names printed at least kReadableNamePoints tall: a grid of overlapping pages with row and
    // column labels, after an overview page that shows where each page lies.
    Readable,
    // The top of the chart down to a level of departments, then one page per department there,
    // each card on the first page saying on which page its branch continues.
    PerDepartment,
};

struct PageSetup
{
    Paper paper = Paper::Chart;
    bool landscape = false;
    PageMode mode = PageMode::Fit;
    // PerDepartment: departments this many levels below the top (the top is level 0).
    int departmentLevel = 1;
};

inline constexpr qreal kReadableNamePoints = 7;

struct DocumentPictureOptions
{
    PictureFormat format = PictureFormat::Png;
    // The document's own direction when not given.
    std::optional<LayoutDirection> direction;
    bool dark = false;
    // Without it, branches start folded as when the document is opened.
    bool expandAll = false;
    // The folds the window shows; they take the place of the opening folds.
    std::optional<QSet<QString>> collapsed;
    // Selection and filters as the window shows them.
    QString selectedId;
    QString skillFilter;
    QString teamTagFilter;
    // Only this part of the chart, in chart units (what the window shows of it).
    std::optional<QRectF> area;
    // PDF only.
    PageSetup pages;
};

// Paper size in points, turned when landscape; empty for Paper::Chart.
QSizeF paperPoints(const PageSetup &setup);

// How readable pages cover a chart: pages of `page` points whose printable part (below a label
// line, inside the margins) shows `tiles`, rectangles in chart units drawn at `scale` points per
// unit, overlapping their neighbours; row by row, `columns` per row.
struct PageGrid
{
    QSizeF page;
    QRectF printable;
    qreal scale = 1;
    int columns = 0;
    int rows = 0;
    std::vector<QRectF> tiles;
};
PageGrid readablePageGrid(const QRectF &chart, const PageSetup &setup);
// "A1", "B1", ... "AA3": a page's column letters and row number.
QString pageLabel(int column, int row);
// The departments `level` steps below the top that `graph` shows, in chart order: the branches
// a per-department PDF gives a page each.
std::vector<QString> departmentsAtLevel(const MemberList &members, const OrgGraph &graph,
                                        int level);

// The chart of a document (the whole chart, or the part `area` names) drawn as the window draws
// it, with no window: every card and connector on white. PNG at twice the chart's size (16,384
// pixels at most per side); SVG at its size, with text as text; PDF as vectors with text as
// text, on one page the chart's size or on the pages `pages` asks for. Fails when the chart is
// empty or cannot be drawn.
Result<QByteArray> renderDocumentPicture(const OrgData &data,
                                         const DocumentPictureOptions &options);

} // namespace tavelo::render
