#include "documentexport.h"
#include "cardpainter.h"
#include "chartexport.h"
#include "chartpainter.h"
#include "core/document/orgstore.h"
#include "palette.h"

#include <QBuffer>
#include <QPainter>

namespace tavelo::render {

namespace {
// Room around the outermost cards (and the selected card's add-child button).
constexpr qreal kMargin = 40;
} // namespace

Result<QByteArray> renderDocumentPicture(const OrgData &data, const DocumentPictureOptions &options)
{
    const LayoutDirection direction
        = options.direction.value_or(layoutDirectionFromString(data.direction()));
    const QSet<QString> collapsed
        = options.expandAll ? QSet<QString>() : OrgStore::computeInitialCollapsed(data.members);
    OrgGraph graph = buildOrgGraph(data.members, collapsed, direction, &render::cardHeights(),
                                   compactLayoutFromString(data.compactLayout()));
    collectDottedLines(graph);
    const QRectF bounds = chartBounds(graph).adjusted(-kMargin, -kMargin, kMargin, kMargin);
    if (graph.nodes.empty())
        return Result<QByteArray>::failure(QStringLiteral("the chart has no members"));
    if (isTooThinToShow(exportImageSize(bounds.size())))
        return Result<QByteArray>::failure(QString::fromUtf8(kTooLargeForOnePicture));
    ChartDecor decor;
    decor.direction = direction;
    const Palette &palette = options.dark ? Palette::dark() : Palette::light();
    const PictureSource source = [&](QPainter &p) {
        p.translate(-bounds.topLeft());
        paintChart(p, graph, decor, palette);
    };
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (options.format == PictureFormat::Pdf) {
        if (const auto written = writePdf(&buffer, bounds.size(), source); !written)
            return Result<QByteArray>::failure(written.error());
        return bytes;
    }
    const QImage image = renderImage(bounds.size(), source);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return Result<QByteArray>::failure(QStringLiteral("the image could not be drawn"));
    return bytes;
}

} // namespace tavelo::render
