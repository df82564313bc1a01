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
    for (ChartView *view : contentArea->findChildren<ChartView *>())
        if (view->isVisible())
            return view;
    return nullptr;
}

render::PictureSource widgetSource(QWidget *widget)
{
    return [widget](QPainter &p) { widget->render(&p, QPoint(), QRegion(), QWidget::DrawChildren); };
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

bool writeChartPdf(QWidget *contentArea, const QString &path, QString *error)
{
    if (!contentArea)
        return false;
    if (ChartView *chart = shownChart(contentArea))
        return chart->writePdf(path, error);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!render::writePdf(&file, contentArea->size(), widgetSource(contentArea), error)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace tavelo
