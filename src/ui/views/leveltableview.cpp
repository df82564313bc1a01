#include "leveltableview.h"

#include "core/document/orgstore.h"
#include "levelnameheader.h"
#include "render/icons.h"
#include "render/palette.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace tavelo {

namespace {

constexpr int kPadX = 12;
constexpr int kPadY = 8;

// Paints the header row's background and its 2-unit bottom border.
class HeaderBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Palette &pal = Palette::current();
        QPainter p(this);
        p.fillRect(rect(), pal.muted);
        p.fillRect(QRect(0, height() - 2, width(), 2), pal.border);
    }
};

} // namespace

LevelTableView::LevelTableView(OrgStore &store, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("excel-table"));
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setViewportMargins(0, kHeaderHeight, 0, 0);
    m_headerBar = new HeaderBar(this);
    m_headerBar->setObjectName(QStringLiteral("excel-table-header"));

    connect(&m_store, &OrgStore::changed, this, [this](OrgStore::Changes changes) {
        if (changes & OrgStore::Members)
            rebuild();
        else if (changes & OrgStore::LevelNames) {
            for (LevelNameHeader *h : std::as_const(m_headers))
                h->refresh();
        }
        if (changes & OrgStore::Selection)
            viewport()->update();
    });
    rebuild();
}

int LevelTableView::columnWidth() const
{
    if (m_table.maxDepth == 0)
        return kMinColumnWidth;
    // At least as wide as the view: spare width is shared by the columns.
    return qMax(kMinColumnWidth, viewport()->width() / m_table.maxDepth);
}

LevelNameHeader *LevelTableView::header(int depth) const
{
    return depth >= 0 && depth < m_headers.size() ? m_headers[depth] : nullptr;
}

void LevelTableView::rebuild()
{
    m_table = buildLevelTable(m_store.members(), m_store.index());
    // Where each member's cell starts, for selection and lookups by id.
    m_firstCell.assign(m_store.members().size(), CellPos{});
    for (int r = 0; r < m_table.rowCount(); ++r) {
        for (int c = 0; c < m_table.maxDepth; ++c) {
            const LevelTableCell &cell = m_table.cell(r, c);
            if (cell.isFirst && !cell.isEmpty())
                m_firstCell[size_t(cell.member)] = CellPos{r, c};
        }
    }
    m_hover = {};
    while (m_headers.size() > m_table.maxDepth)
        delete m_headers.takeLast();
    while (m_headers.size() < m_table.maxDepth) {
        auto *h = new LevelNameHeader(m_store, int(m_headers.size()), m_headerBar);
        h->show();
        m_headers.append(h);
    }
    for (LevelNameHeader *h : std::as_const(m_headers))
        h->refresh();
    updateGeometries();
    viewport()->update();
}

void LevelTableView::updateGeometries()
{
    const int contentWidth = columnWidth() * m_table.maxDepth;
    const int contentHeight = kRowHeight * m_table.rowCount();
    horizontalScrollBar()->setRange(0, qMax(0, contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, qMax(0, contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(kRowHeight / 2);
    const QRect vp = viewport()->geometry();
    m_headerBar->setGeometry(vp.left(), vp.top() - kHeaderHeight, vp.width(), kHeaderHeight);
    layoutHeaders();
}

void LevelTableView::layoutHeaders()
{
    const int w = columnWidth();
    const int x0 = -horizontalScrollBar()->value();
    for (int c = 0; c < m_headers.size(); ++c)
        m_headers[c]->setGeometry(x0 + c * w + kPadX, 6, w - 2 * kPadX, kHeaderHeight - 12);
    m_headerBar->update();
}

void LevelTableView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateGeometries();
}

void LevelTableView::scrollContentsBy(int, int)
{
    layoutHeaders();
    viewport()->update();
}

int LevelTableView::firstRowOf(int row, int column) const
{
    while (row > 0 && !m_table.cell(row, column).isFirst && !m_table.cell(row, column).isEmpty())
        --row;
    return row;
}

LevelTableView::Hit LevelTableView::hitAt(const QPoint &pos) const
{
    if (m_table.maxDepth == 0)
        return {};
    const int x = pos.x() + horizontalScrollBar()->value();
    const int y = pos.y() + verticalScrollBar()->value();
    if (x < 0 || y < 0)
        return {};
    const int column = x / columnWidth();
    const int row = y / kRowHeight;
    if (column >= m_table.maxDepth || row >= m_table.rowCount())
        return {};
    const LevelTableCell &cell = m_table.cell(row, column);
    if (cell.isEmpty())
        return {};
    return {firstRowOf(row, column), column, cell.member};
}

int LevelTableView::positionOf(const QString &id) const
{
    const QByteArray utf8 = id.toUtf8();
    return m_store.index().positionOf(std::string_view(utf8.constData(), size_t(utf8.size())));
}

QString LevelTableView::idAt(int memberPos) const
{
    return m_store.members()[size_t(memberPos)].id();
}

std::optional<QString> LevelTableView::memberAt(const QPoint &viewportPos) const
{
    const Hit hit = hitAt(viewportPos);
    if (hit.member < 0)
        return std::nullopt;
    return idAt(hit.member);
}

QPair<int, int> LevelTableView::rowsOf(const QString &memberId) const
{
    const int pos = positionOf(memberId);
    if (pos < 0 || size_t(pos) >= m_firstCell.size() || m_firstCell[size_t(pos)].row < 0)
        return {-1, 0};
    const CellPos at = m_firstCell[size_t(pos)];
    return {at.row, m_table.cell(at.row, at.column).rowSpan};
}

QRect LevelTableView::cellRect(const QString &memberId) const
{
    const int pos = positionOf(memberId);
    if (pos < 0 || size_t(pos) >= m_firstCell.size() || m_firstCell[size_t(pos)].row < 0)
        return {};
    const CellPos at = m_firstCell[size_t(pos)];
    const int w = columnWidth();
    return QRect(at.column * w - horizontalScrollBar()->value(),
                 at.row * kRowHeight - verticalScrollBar()->value(), w,
                 m_table.cell(at.row, at.column).rowSpan * kRowHeight);
}

void LevelTableView::paintEvent(QPaintEvent *)
{
    const Palette &pal = Palette::current();
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), pal.background);
    if (m_table.maxDepth == 0 || m_table.rowCount() == 0)
        return;

    const int w = columnWidth();
    const int dx = horizontalScrollBar()->value();
    const int dy = verticalScrollBar()->value();
    const int firstRow = qMax(0, dy / kRowHeight);
    const int lastRow = qMin(m_table.rowCount() - 1, (dy + viewport()->height()) / kRowHeight);
    const int firstCol = qMax(0, dx / w);
    const int lastCol = qMin(m_table.maxDepth - 1, (dx + viewport()->width()) / w);
    const QColor line = withAlpha(pal.border, pal.isDark ? 1.0 : 0.7);

    // Rows covered by the selected member are tinted across the whole table.
    int selectedPos = -1;
    QPair<int, int> selectedRows{-1, 0};
    if (const auto &sel = m_store.selectedNodeId()) {
        selectedPos = positionOf(*sel);
        if (selectedPos >= 0)
            selectedRows = rowsOf(*sel);
    }
    if (selectedRows.second > 0) {
        p.fillRect(QRect(-dx, selectedRows.first * kRowHeight - dy, w * m_table.maxDepth,
                         selectedRows.second * kRowHeight),
                   withAlpha(pal.primary, 0.05));
    }

    for (int c = firstCol; c <= lastCol; ++c) {
        int r = firstRow;
        // A member that starts above the visible area is drawn from its first row.
        if (!m_table.cell(r, c).isEmpty() && !m_table.cell(r, c).isFirst)
            r = firstRowOf(r, c);
        while (r <= lastRow) {
            const LevelTableCell &cell = m_table.cell(r, c);
            if (cell.isEmpty() || !cell.isFirst) {
                ++r;
                continue;
            }
            const QRect rect(c * w - dx, r * kRowHeight - dy, w, cell.rowSpan * kRowHeight);
            if (cell.member == selectedPos) {
                p.fillRect(rect, withAlpha(pal.primary, 0.10));
                p.fillRect(QRect(rect.left(), rect.top(), 2, rect.height()), pal.primary);
            } else if (m_hover.member == cell.member && m_hover.column == c) {
                p.fillRect(rect, withAlpha(pal.muted, pal.isDark ? 0.6 : 0.8));
            }
            // Faint line under the cell and between columns.
            p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), line);
            p.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), line);
            paintCell(p, rect, cell.member);
            r += qMax(1, cell.rowSpan);
        }
    }
}

void LevelTableView::paintCell(QPainter &p, const QRect &rect, int memberPos) const
{
    const Palette &pal = Palette::current();
    const OrgMember &m = m_store.members()[size_t(memberPos)];
    const QRect inner = rect.adjusted(kPadX, kPadY, -kPadX, -kPadY);

    QFont nameFont = font();
    nameFont.setPixelSize(14);
    const bool department = m.type() == QLatin1String("department");
    nameFont.setWeight(department ? QFont::DemiBold : QFont::Medium);
    const QFontMetrics nfm(nameFont);
    p.setFont(nameFont);
    p.setPen(pal.foreground);
    p.drawText(QRect(inner.left(), inner.top(), inner.width(), nfm.height()),
               Qt::AlignLeft | Qt::AlignTop,
               nfm.elidedText(m.name(), Qt::ElideRight, inner.width()));

    QFont small = font();
    small.setPixelSize(12);
    const QFontMetrics sfm(small);
    const int y2 = inner.top() + nfm.height() + 2;
    p.setFont(small);

    if (department) {
        const QStringList heads = m.headIds();
        if (heads.isEmpty())
            return;
        const int headPos = positionOf(heads.first());
        if (headPos < 0)
            return; // only the first head is shown, and only while it exists
        const OrgMember &head = m_store.members()[size_t(headPos)];
        const int star = 12;
        p.drawPixmap(QPoint(inner.left(), y2 + (sfm.height() - star) / 2),
                     icons::pixmap(QStringLiteral("star"), QColor(0xf9, 0x9c, 0x00), star,
                                   p.device()->devicePixelRatioF(), true));
        int x = inner.left() + star + 4;
        const int room = inner.right() - x;
        const QString headName = sfm.elidedText(head.name(), Qt::ElideRight, room);
        p.setPen(pal.foreground);
        p.drawText(QRect(x, y2, room, sfm.height()), Qt::AlignLeft | Qt::AlignTop, headName);
        x += sfm.horizontalAdvance(headName) + 6;
        const QString title = head.title();
        if (!title.isEmpty() && x < inner.right()) {
            p.setPen(pal.mutedForeground);
            p.drawText(QRect(x, y2, inner.right() - x, sfm.height()), Qt::AlignLeft | Qt::AlignTop,
                       sfm.elidedText(title, Qt::ElideRight, inner.right() - x));
        }
        return;
    }
    const QString title = m.title();
    if (!title.isEmpty()) {
        p.setPen(pal.mutedForeground);
        p.drawText(QRect(inner.left(), y2, inner.width(), sfm.height()),
                   Qt::AlignLeft | Qt::AlignTop,
                   sfm.elidedText(title, Qt::ElideRight, inner.width()));
    }
}

void LevelTableView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (auto id = memberAt(event->position().toPoint())) {
            Q_EMIT nodeClicked(*id);
            return;
        }
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void LevelTableView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (auto id = memberAt(event->position().toPoint())) {
            Q_EMIT nodeDoubleClicked(*id);
            return;
        }
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void LevelTableView::contextMenuEvent(QContextMenuEvent *event)
{
    if (auto id = memberAt(event->pos())) {
        Q_EMIT contextMenuRequested(*id, viewport()->mapTo(window(), event->pos()));
        event->accept();
        return;
    }
    QAbstractScrollArea::contextMenuEvent(event);
}

void LevelTableView::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position().toPoint());
    if (hit.member != m_hover.member || hit.column != m_hover.column) {
        m_hover = hit;
        viewport()->setCursor(hit.member >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

bool LevelTableView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave && m_hover.member >= 0) {
        m_hover = {};
        viewport()->update();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace tavelo
