/*
 * Produces the image and PDF exports of the window's content area. Both look for a visible
 * ChartView among the content area's children and let it draw itself. Without one, they render the
 * content area widget with its children through the render module. The PDF path writes through
 * QSaveFile, so a failed export leaves any existing file as it was.
 */
#include "chartcapture.h"
#include "chartview.h"
#include "render/chartexport.h"

#include <QPainter>
#include <QSaveFile>
#include <QWidget>

namespace tavelo {

namespace {

ChartView *shownChart(QWidget *contentArea)
{
    // The first visible chart in findChildren order wins; hidden ones are skipped.
    for (ChartView *view : contentArea->findChildren<ChartView *>())
        if (view->isVisible())
            return view;
    return nullptr;
}

render::PictureSource widgetSource(QWidget *widget)
{
    // The lambda keeps the raw widget pointer, so the returned source is valid only while that
    // widget lives.
    return [widget](QPainter &p) {
        widget->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    };
}

} // namespace

QImage captureChartImage(QWidget *contentArea)
{
    if (!contentArea)
        return QImage();
    if (ChartView *chart = shownChart(contentArea))
        return chart->captureImage();
    return render::renderImage(contentArea->size(), widgetSource(contentArea));
}

Result<Ok> writeChartPdf(QWidget *contentArea, const QString &path)
{
    if (!contentArea)
        return Result<Ok>::failure(QStringLiteral("nothing to draw"));
    if (ChartView *chart = shownChart(contentArea))
        return chart->writePdf(path);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file; only commit() replaces the target.
    if (!file.open(QIODevice::WriteOnly))
        return Result<Ok>::failure(file.errorString());
    if (auto written = render::writePdf(&file, contentArea->size(), widgetSource(contentArea));
        !written) {
        // cancelWriting discards the partial output, so a failed render never overwrites the old
        // file.
        file.cancelWriting();
        return written;
    }
    if (!file.commit())
        return Result<Ok>::failure(file.errorString());
    return Ok();
}

} // namespace tavelo
