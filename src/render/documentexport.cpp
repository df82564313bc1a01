/*
 * Turns a document into PNG, SVG or PDF bytes without a window. renderDocumentPicture lays the
 * members out into an OrgGraph, bundles it with card rectangles, drawn bounds, decoration and
 * palette in a Chart, and then branches on the format. For PDF it branches again: one page the
 * chart's size, one fitted paper page, a grid of readable tiles after an overview page, or a top
 * page plus one page per department. Every page draws through Chart::paint, which trims the graph
 * to what reaches the page before paintChart draws it. Each PDF also receives the set of
 * characters it may draw, gathered by drawnTextOf.
 */
#include "documentexport.h"
#include "cardpainter.h"
#include "chartexport.h"
#include "chartpainter.h"
#include "core/document/orgstore.h"
#include "palette.h"
#include "rendertexts.h"

#include <QBuffer>
#include <QHash>
#include <QPageSize>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tavelo::render {

namespace {

// Room around the outermost cards (and the selected card's add-child button).
constexpr qreal kMargin = 40;
// Paper pages: white margin, and the label line above the chart, in points.
constexpr qreal kPageMargin = 24;
constexpr qreal kLabelLine = 16;
constexpr qreal kLabelPoints = 9;
// Readable pages repeat this much of their neighbours' edge, in chart units.
constexpr qreal kOverlap = 24;
// Names are drawn 14 units tall: the scale at which they print kReadableNamePoints tall.
constexpr qreal kNameUnits = 14;
// A chart never prints larger than its own size in points.
constexpr qreal kMaxScale = 1;

// The pixel size is rounded from points and kept at 1 or more, so a very small label still gets a
// usable size: 0.4 rounds to 0 and is raised to 1.
QFont labelFont(qreal points, bool bold = false)
{
    QFont f;
    f.setPixelSize(std::max(1, int(std::lround(points))));
    f.setBold(bold);
    return f;
}

// The cards and connectors of `graph` that reach into `area`: a page draws only what it shows.
OrgGraph graphWithin(const OrgGraph &graph, const std::vector<QRectF> &cardRects,
                     const QRectF &area)
{
    // records and heads are copied whole; only nodes, edges, dotted edges and the member-to-node
    // map are filtered and renumbered.
    OrgGraph part;
    part.records = graph.records;
    part.heads = graph.heads;
    // newIndex maps a node index of `graph` to its index in `part`, −1 while the node is not kept;
    // cardRects must be parallel to graph.nodes.
    std::vector<int> newIndex(graph.nodes.size(), -1);
    auto keep = [&](size_t i) {
        if (newIndex[i] < 0) {
            newIndex[i] = int(part.nodes.size());
            part.nodes.push_back(graph.nodes[i]);
        }
    };
    for (size_t i = 0; i < graph.nodes.size(); ++i)
        if (cardRects[i].intersects(area))
            keep(i);
    // An edge keeps both of its cards when either end is already kept or when the box spanning
    // both cards crosses the area, so a connector that only passes through the page still has both
    // endpoints to draw between.
    for (const OrgGraphEdge &edge : graph.edges) {
        const auto s = size_t(edge.sourceNode), t = size_t(edge.targetNode);
        if (newIndex[s] >= 0 || newIndex[t] >= 0
            || cardRects[s].united(cardRects[t]).intersects(area)) {
            keep(s);
            keep(t);
        }
    }
    // Nodes stay in the graph's order, so cards keep their stacking.
    std::vector<size_t> order;
    for (size_t i = 0; i < newIndex.size(); ++i)
        if (newIndex[i] >= 0)
            order.push_back(i);
    // keep appended nodes in discovery order, so they are rebuilt here in ascending original index
    // and newIndex is rewritten to match the new positions.
    part.nodes.clear();
    for (size_t k = 0; k < order.size(); ++k) {
        newIndex[order[k]] = int(k);
        part.nodes.push_back(graph.nodes[order[k]]);
    }
    // Only edges whose two ends both survived are added, renumbered, with their side carried over.
    for (const OrgGraphEdge &edge : graph.edges) {
        const int s = newIndex[size_t(edge.sourceNode)], t = newIndex[size_t(edge.targetNode)];
        if (s >= 0 && t >= 0)
            part.edges.push_back({s, t, edge.side});
    }
    // Compact blocks' lines and dotted lines are drawn where they fall; the clip cuts them.
    part.sideLines = graph.sideLines;
    for (const OrgGraphEdge &edge : graph.dottedEdges) {
        const int s = newIndex[size_t(edge.sourceNode)], t = newIndex[size_t(edge.targetNode)];
        if (s >= 0 && t >= 0)
            part.dottedEdges.push_back({s, t});
    }
    // Members whose node was dropped now map to −1, like members that never had a node.
    part.nodeOfMember = graph.nodeOfMember;
    for (int &n : part.nodeOfMember)
        n = n >= 0 ? newIndex[size_t(n)] : -1;
    return part;
}

// Each card's rectangle in chart coordinates: the card's own rectangle moved to its node's
// position, in the same order as graph.nodes.
std::vector<QRectF> cardRectsOf(const OrgGraph &graph)
{
    std::vector<QRectF> rects;
    rects.reserve(graph.nodes.size());
    for (const OrgGraphNode &node : graph.nodes)
        rects.push_back(cardRect(cardDataFromNode(graph, node)).translated(node.position));
    return rects;
}

// Draws `area` of the chart into `target` (points), as large as fits up to kMaxScale, centred
// horizontally and at the top; returns the transform used.
QTransform fitInto(const QRectF &area, const QRectF &target)
{
    // Example: a 2000×1000 area into a 547×770 target gives min(1, 0.2735, 0.77) = 0.2735; the
    // drawn width is then exactly 547, so dx is 0, and the 273.5-unit height leaves the rest of
    // the target blank below. A small chart is never enlarged past kMaxScale.
    const qreal scale
        = std::min({kMaxScale, target.width() / area.width(), target.height() / area.height()});
    const qreal dx = (target.width() - area.width() * scale) / 2;
    // Applied to a point right to left: the area's top-left is moved to the origin, scaled, then
    // placed at the target's top edge shifted right by the centring offset.
    return QTransform::fromTranslate(target.left() + dx, target.top())
        .scale(scale, scale)
        .translate(-area.left(), -area.top());
}

// Every character the PDF of a document may draw: the members' texts, the organisation's
// name, the texts of cards and pages, and printable ASCII.
QString drawnTextOf(const OrgData &data)
{
    // take appends a whole text as soon as it finds a byte of 0x80 or above, meaning non-ASCII
    // UTF-8; pure ASCII texts are skipped because printable ASCII is added below anyway.
    std::string utf8;
    auto take = [&](std::string_view text) {
        for (const char c : text)
            if (static_cast<unsigned char>(c) >= 0x80) {
                utf8.append(text);
                return;
            }
    };
    for (const auto &m : data.members) {
        for (size_t i = 0; i < m.fieldCount(); ++i) {
            const auto value = m.fieldValue(i);
            if (value.is_string())
                take(value.get_string());
            else if (value.is_array())
                for (const auto &entry : value.get_array())
                    if (entry.is_string())
                        take(std::string_view(entry.get_string()));
        }
    }
    // Decoded once from the collected UTF-8; repeated characters are not removed.
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    text += data.organizationName;
    for (const QString *fixed :
         {&rendertexts::StatusPlanned, &rendertexts::StatusLeave, &rendertexts::FurtherHeadsBefore,
          &rendertexts::FurtherHeadsAfter, &rendertexts::CountSuffix,
          &rendertexts::HeadTitleSeparator, &rendertexts::Overview, &rendertexts::PageNumber,
          &rendertexts::ContinuesOn, &rendertexts::BackTo})
        text += *fixed;
    text += QChar(0x2026); // the ellipsis of a cut name
    // 0x20 to 0x7E: space through tilde.
    for (char16_t c = 0x20; c < 0x7F; ++c)
        text += QChar(c);
    return text;
}

// Everything one chart needs to draw. graph and rects run in parallel per node, area is in chart
// units, palette points at a palette set by the caller and is null until then, and drawnText is
// filled only for PDF output.
struct Chart
{
    OrgGraph graph;
    std::vector<QRectF> rects;
    QRectF area; // what is drawn, margin included
    ChartDecor decor;
    const Palette *palette = nullptr;
    QString drawnText;

    // `within` is in chart units; the graph is trimmed to it first so each page draws only the
    // cards and connectors that reach it.
    void paint(QPainter &p, const QRectF &within) const
    {
        const OrgGraph part = graphWithin(graph, rects, within);
        paintChart(p, part, decor, *palette);
    }
};

// The label line starts 4 points above the page margin and is kLabelLine tall; the left text is
// bold and the right text plain, both aligned within the same box.
void drawLabel(QPainter &p, const QSizeF &page, const QString &left, const QString &right)
{
    p.save();
    p.setPen(QColor(0x52, 0x52, 0x5b));
    p.setFont(labelFont(kLabelPoints, true));
    const QRectF line(kPageMargin, kPageMargin - 4, page.width() - 2 * kPageMargin, kLabelLine);
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, left);
    p.setFont(labelFont(kLabelPoints));
    p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, right);
    p.restore();
}

QString pageNumberText(int page, int count)
{
    return QStringLiteral("%1 / %2").arg(page).arg(count);
}

// Page index 0 is the overview and index k ≥ 1 shows tile k − 1, so count is the number of tiles
// plus one and a page's printed number is its index plus one.
Result<QByteArray> readablePdf(const Chart &chart, const PageSetup &setup)
{
    const PageGrid grid = readablePageGrid(chart.area, setup);
    const int count = 1 + int(grid.tiles.size());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const auto written = writePdfPages(
        &buffer, grid.page, count,
        [&](QPainter &p, int index) {
            if (index == 0) {
                // The overview: the whole chart with the page grid over it.
                drawLabel(p, grid.page, rendertexts::Overview, pageNumberText(1, count));
                const QTransform toPage = fitInto(chart.area, grid.printable);
                p.save();
                // Combined with the page's transform and undone afterwards, so the grid below is
                // drawn in page points through toPage.mapRect.
                p.setTransform(toPage, true);
                chart.paint(p, chart.area);
                p.restore();
                QPen pen(QColor(0x25, 0x63, 0xeb));
                pen.setWidthF(0.75);
                p.setPen(pen);
                for (size_t i = 0; i < grid.tiles.size(); ++i) {
                    const QRectF r = toPage.mapRect(grid.tiles[i]);
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(r);
                    // The label as large as the page's square allows, with its page number
                    // below it where there is room.
                    const qreal size = std::min({24.0, r.height() * 0.3, r.width() * 0.22});
                    p.setFont(labelFont(std::max(3.0, size), true));
                    // Tiles are stored row by row, so tile i is at column i mod columns and row i
                    // div columns: with 3 columns, tile 4 is B2.
                    const int col = int(i) % grid.columns, row = int(i) / grid.columns;
                    QString label = pageLabel(col, row);
                    if (r.height() >= 4 * size)
                        label += QLatin1Char('\n') + rendertexts::PageNumber.arg(int(i) + 2);
                    p.drawText(r, Qt::AlignCenter, label);
                }
                return;
            }
            const size_t i = size_t(index - 1);
            const int col = int(i) % grid.columns, row = int(i) / grid.columns;
            drawLabel(p, grid.page, pageLabel(col, row), pageNumberText(index + 1, count));
            p.save();
            // The clip is set in page points before the transform, so cards of neighbouring tiles
            // cannot spill into the margins; the tile's top-left is then mapped to the printable
            // top-left at grid.scale.
            p.setClipRect(grid.printable);
            p.translate(grid.printable.topLeft());
            p.scale(grid.scale, grid.scale);
            p.translate(-grid.tiles[i].topLeft());
            chart.paint(p, grid.tiles[i]);
            p.restore();
        },
        chart.drawnText);
    if (!written)
        return Result<QByteArray>::failure(written.error());
    return bytes;
}

// A single paper page: the title on the label line and the whole area fitted into the printable
// box below it. The transform is combined without save and restore because nothing else is drawn
// on the page afterwards.
Result<QByteArray> fitPdf(const Chart &chart, const PageSetup &setup, const QString &title)
{
    const QSizeF page = paperPoints(setup);
    const QRectF printable(kPageMargin, kPageMargin + kLabelLine, page.width() - 2 * kPageMargin,
                           page.height() - 2 * kPageMargin - kLabelLine);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const auto written = writePdfPages(
        &buffer, page, 1,
        [&](QPainter &p, int) {
            drawLabel(p, page, title, QString());
            p.setTransform(fitInto(chart.area, printable), true);
            chart.paint(p, chart.area);
        },
        chart.drawnText);
    if (!written)
        return Result<QByteArray>::failure(written.error());
    return bytes;
}

// Levels below the top, by member id.
QHash<QString, int> levelsOf(const MemberList &members)
{
    // parentOf maps each id to its parent id, empty when there is none; with duplicate ids the
    // last member wins.
    QHash<QString, QString> parentOf;
    for (const auto &m : members)
        parentOf.insert(m.id(), m.parentId().value_or(QString()));
    QHash<QString, int> levels;
    // Example: top T, department D under T, member M under D. M's walk visits D and then T, and
    // stops at T's empty parent, giving level 2. A parent id not among the members also stops the
    // walk.
    for (const auto &m : members) {
        int level = 0;
        QString at = parentOf.value(m.id());
        // A parentId cycle ends the walk after as many steps as there are members.
        while (!at.isEmpty() && parentOf.contains(at) && level <= int(members.size())) {
            ++level;
            at = parentOf.value(at);
        }
        levels.insert(m.id(), level);
    }
    return levels;
}

} // namespace

std::vector<QString> departmentsAtLevel(const MemberList &members, const OrgGraph &graph, int level)
{
    // The loop walks graph.nodes rather than the member list, so departments hidden inside a
    // folded branch are left out; every node must carry a member, and an id missing from levels
    // reads as level 0.
    const QHash<QString, int> levels = levelsOf(members);
    std::vector<QString> departments;
    for (const OrgGraphNode &node : graph.nodes) {
        const OrgMember &m = *node.data.member;
        if (m.isDepartment() && levels.value(m.id()) == level)
            departments.push_back(m.id());
    }
    return departments;
}

namespace {

Result<QByteArray> perDepartmentPdf(const OrgData &data, const QSet<QString> &collapsed,
                                    LayoutDirection direction, const Chart &whole,
                                    const PageSetup &setup)
{
    // Branch i is printed on page i + 2, after the top page.
    const std::vector<QString> branches
        = departmentsAtLevel(data.members, whole.graph, setup.departmentLevel);
    QHash<QString, int> pageOf;
    for (size_t i = 0; i < branches.size(); ++i)
        pageOf.insert(branches[i], int(i) + 2);

    // Page 1: the chart down to those departments, their branches folded.
    QSet<QString> topFolds = collapsed;
    for (const QString &id : branches)
        topFolds.insert(id);
    Chart top;
    top.graph = buildOrgGraph(data.members, topFolds, direction, &cardHeights());
    top.rects = cardRectsOf(top.graph);
    // The extra 80 units on the right leave room for the 80-unit-wide continues-on marks drawn
    // beside cards in left-to-right layout.
    top.area = chartBounds(top.graph).adjusted(-kMargin, -kMargin, kMargin + 80, kMargin);
    top.decor = whole.decor;
    top.palette = whole.palette;

    // Each branch: the department and everything below it, the department as the top.
    QHash<QString, std::vector<QString>> childrenOf;
    // childrenOf is keyed by parent id, empty for members without a parent; positionOf gives each
    // id's index in data.members.
    for (const auto &m : data.members)
        childrenOf[m.parentId().value_or(QString())].push_back(m.id());
    QHash<QString, qsizetype> positionOf;
    for (qsizetype i = 0; i < qsizetype(data.members.size()); ++i)
        positionOf.insert(data.members[size_t(i)].id(), i);
    std::vector<Chart> pages;
    for (const QString &id : branches) {
        std::vector<qsizetype> keep;
        std::vector<QString> queue{id};
        QSet<QString> seen{id};
        // Breadth-first from the department. seen stops a child that is listed twice, or a
        // parentId cycle, from being queued again. Sorting the positions afterwards keeps the
        // branch in the document's member order.
        for (size_t q = 0; q < queue.size(); ++q) {
            keep.push_back(positionOf.value(queue[q]));
            for (const QString &c : childrenOf.value(queue[q]))
                if (!seen.contains(c)) {
                    seen.insert(c);
                    queue.push_back(c);
                }
        }
        std::sort(keep.begin(), keep.end());
        MemberList branch;
        for (const qsizetype at : keep)
            branch.push_back(data.members[size_t(at)]);
        Chart c;
        // Only the caller's folds apply here, not topFolds, so the branch department itself is
        // shown unfolded.
        c.graph = buildOrgGraph(branch, collapsed, direction, &cardHeights());
        c.rects = cardRectsOf(c.graph);
        c.area = chartBounds(c.graph).adjusted(-kMargin, -kMargin, kMargin, kMargin);
        c.decor = whole.decor;
        c.palette = whole.palette;
        pages.push_back(std::move(c));
    }

    const QSizeF page = paperPoints(setup);
    const QRectF printable(kPageMargin, kPageMargin + kLabelLine, page.width() - 2 * kPageMargin,
                           page.height() - 2 * kPageMargin - kLabelLine);
    // One top page plus one page per branch; an empty branch list leaves only the top page.
    const int count = 1 + int(pages.size());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const auto written = writePdfPages(
        &buffer, page, count,
        [&](QPainter &p, int index) {
            if (index == 0) {
                drawLabel(p, page, data.organizationName, pageNumberText(1, count));
                p.setTransform(fitInto(top.area, printable), true);
                top.paint(p, top.area);
                // Beside each folded department: the page its branch continues on.
                p.setPen(QColor(0x25, 0x63, 0xeb));
                p.setFont(labelFont(12, true));
                // The transform set above is still in effect, so the marks are placed in chart
                // units next to each card, using top.rects, which runs parallel to
                // top.graph.nodes.
                for (size_t n = 0; n < top.graph.nodes.size(); ++n) {
                    const QString id = top.graph.nodes[n].data.member->id();
                    if (!pageOf.contains(id))
                        continue;
                    const QRectF card = top.rects[n];
                    // Left to right: an 80-unit box 6 units right of the card and as tall as the
                    // card. Otherwise: a 16-unit strip 2 units below the card and as wide as the
                    // card.
                    const QRectF mark
                        = direction == LayoutDirection::LR
                              ? QRectF(card.right() + 6, card.top(), 80, card.height())
                              : QRectF(card.left(), card.bottom() + 2, card.width(), 16);
                    p.drawText(mark,
                               (direction == LayoutDirection::LR ? Qt::AlignLeft : Qt::AlignHCenter)
                                   | Qt::AlignVCenter,
                               rendertexts::ContinuesOn.arg(pageOf.value(id)));
                }
                return;
            }
            const Chart &c = pages[size_t(index - 1)];
            // The branch graph's first node is named in the page label as the branch's head.
            const OrgMember &head = *c.graph.nodes.front().data.member;
            drawLabel(p, page, head.name() + QStringLiteral("  ") + rendertexts::BackTo.arg(1),
                      pageNumberText(index + 1, count));
            p.setTransform(fitInto(c.area, printable), true);
            c.paint(p, c.area);
        },
        whole.drawnText);
    if (!written)
        return Result<QByteArray>::failure(written.error());
    return bytes;
}

} // namespace

QSizeF paperPoints(const PageSetup &setup)
{
    // A4 also stands for any value the switch does not list.
    QPageSize::PageSizeId id = QPageSize::A4;
    switch (setup.paper) {
    // Chart has no paper size; callers that need paper replace it with A4 first, and fitPdf is
    // only reached when paper is not Chart.
    case Paper::Chart:
        return QSizeF();
    case Paper::A4:
        id = QPageSize::A4;
        break;
    case Paper::A3:
        id = QPageSize::A3;
        break;
    case Paper::Letter:
        id = QPageSize::Letter;
        break;
    }
    const QSizeF upright = QPageSize(id).size(QPageSize::Point);
    return setup.landscape ? upright.transposed() : upright;
}

QString pageLabel(int column, int row)
{
    QString letters;
    // Bijective base 26: column 0 is A, 25 is Z and 26 is AA. Example: column 27 starts at c = 28,
    // which gives B; then c = 27 / 26 = 1, which puts A before it, giving AB.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row + 1);
}

PageGrid readablePageGrid(const QRectF &chart, const PageSetup &setup)
{
    PageGrid grid;
    PageSetup paper = setup;
    if (paper.paper == Paper::Chart)
        paper.paper = Paper::A4;
    grid.page = paperPoints(paper);
    grid.printable
        = QRectF(kPageMargin, kPageMargin + kLabelLine, grid.page.width() - 2 * kPageMargin,
                 grid.page.height() - 2 * kPageMargin - kLabelLine);
    // An empty chart returns only page and printable: no tiles, zero columns and rows, and a scale
    // of 1.
    if (chart.isEmpty())
        return grid;
    // Points per chart unit at which a 14-unit name prints kReadableNamePoints tall: 7 / 14 = 0.5.
    const qreal readable = kReadableNamePoints / kNameUnits;
    const qreal fit = std::min(grid.printable.width() / chart.width(),
                               grid.printable.height() / chart.height());
    // A chart that fits one page at a readable size takes one page.
    grid.scale = fit >= readable ? std::min(fit, kMaxScale) : readable;
    const QSizeF tile(grid.printable.width() / grid.scale, grid.printable.height() / grid.scale);
    const qreal stepX = tile.width() - kOverlap, stepY = tile.height() - kOverlap;
    // n tiles cover kOverlap + n × step units, hence the subtraction; the 1e-9 keeps an exact fit
    // from rounding up to an extra page. Example: a printable width of 547 points at scale 0.5
    // gives tiles 1094 units wide and steps of 1070, so a 3000-unit chart needs ceil(2976 / 1070)
    // = 3 columns.
    grid.columns = std::max(1, int(std::ceil((chart.width() - kOverlap) / stepX - 1e-9)));
    grid.rows = std::max(1, int(std::ceil((chart.height() - kOverlap) / stepY - 1e-9)));
    for (int r = 0; r < grid.rows; ++r)
        for (int c = 0; c < grid.columns; ++c)
            grid.tiles.emplace_back(QPointF(chart.left() + c * stepX, chart.top() + r * stepY),
                                    tile);
    return grid;
}

Result<QByteArray> renderDocumentPicture(const OrgData &data, const DocumentPictureOptions &options)
{
    const LayoutDirection direction
        = options.direction.value_or(layoutDirectionFromString(data.direction()));
    // An explicit set of folds wins over expandAll, which in turn wins over the document's opening
    // folds.
    const QSet<QString> collapsed = options.collapsed ? *options.collapsed
                                    : options.expandAll
                                        ? QSet<QString>()
                                        : OrgStore::computeInitialCollapsed(data.members);
    Chart chart;
    chart.graph = buildOrgGraph(data.members, collapsed, direction, &render::cardHeights(),
                                compactLayoutFromString(data.compactLayout()));
    collectDottedLines(chart.graph);
    // Checked after layout, so members that yield no nodes fail here before any drawing.
    if (chart.graph.nodes.empty())
        return Result<QByteArray>::failure(QStringLiteral("the chart has no members"));
    chart.rects = cardRectsOf(chart.graph);
    chart.area = chartBounds(chart.graph).adjusted(-kMargin, -kMargin, kMargin, kMargin);
    if (options.area) {
        // Intersected with the bounds including their margin, so an area larger than the chart
        // adds no blank space around it.
        chart.area = chart.area.intersected(*options.area);
        if (chart.area.isEmpty())
            return Result<QByteArray>::failure(QStringLiteral("no part of the chart is in view"));
    }
    chart.decor.direction = direction;
    chart.decor.selectedId = options.selectedId;
    chart.decor.skillFilter = options.skillFilter;
    chart.decor.teamTagFilter = options.teamTagFilter;
    chart.palette = options.dark ? &Palette::dark() : &Palette::light();
    // source draws bounds moved to the origin of a picture bounds.size() large, which is why every
    // writer below is given that size.
    const QRectF bounds = chart.area;
    const PictureSource source = [&](QPainter &p) {
        p.translate(-bounds.topLeft());
        chart.paint(p, bounds);
    };
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    switch (options.format) {
    case PictureFormat::Pdf: {
        const PageSetup &setup = options.pages;
        // Only PDF output needs the character set; SVG and PNG output leave drawnText empty.
        chart.drawnText = drawnTextOf(data);
        if (setup.mode == PageMode::Readable)
            return readablePdf(chart, setup);
        // PerDepartment is ignored when an area is given and falls through to fitted or
        // chart-sized output; Readable applies either way.
        if (setup.mode == PageMode::PerDepartment && !options.area) {
            PageSetup paper = setup;
            if (paper.paper == Paper::Chart)
                paper.paper = Paper::A4;
            return perDepartmentPdf(data, collapsed, direction, chart, paper);
        }
        if (setup.paper != Paper::Chart)
            return fitPdf(chart, setup, data.organizationName);
        // The chart-sized page goes through the same image-size check as the PNG path below.
        if (isTooThinToShow(exportImageSize(bounds.size())))
            return Result<QByteArray>::failure(QString::fromUtf8(kTooLargeForOnePicture));
        if (const auto written = writePdf(&buffer, bounds.size(), source, chart.drawnText);
            !written)
            return Result<QByteArray>::failure(written.error());
        return bytes;
    }
    case PictureFormat::Svg:
        if (const auto written = writeSvg(&buffer, bounds.size(), source, data.organizationName);
            !written)
            return Result<QByteArray>::failure(written.error());
        return bytes;
    case PictureFormat::Png:
        // Png falls through to the shared image path after the switch.
        break;
    }
    if (isTooThinToShow(exportImageSize(bounds.size())))
        return Result<QByteArray>::failure(QString::fromUtf8(kTooLargeForOnePicture));
    const QImage image = renderImage(bounds.size(), source);
    // A null image and a failed encode both report the same message.
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return Result<QByteArray>::failure(QStringLiteral("the image could not be drawn"));
    return bytes;
}

} // namespace tavelo::render
