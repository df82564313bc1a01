/*
 * Lays out the store's members as a grid with one column per level, where each member's cell
 * stretches over several rows, and maps viewport points back to members. The constructor connects
 * store changes, language changes and the sort toggle to rebuild, which recomputes the table, the
 * per-member first-cell index and the scroll ranges. updateGeometries sizes the scroll bars and
 * places the header and sort button in the viewport's top margin. paintEvent walks only the
 * visible columns and rows, and the mouse handlers resolve points through hitAt and report member
 * ids as signals. m_table and m_firstCell are indexed by member position, so they are rebuilt on
 * every member change.
 */
#include "leveltableview.h"

#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "core/views/readingorder.h"
#include "levelnameheader.h"
#include "render/icons.h"
#include "render/palette.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <limits>

namespace tavelo {

namespace {

// Inner padding of a cell's text in pixels, applied on each side by paintCell.
constexpr int kPadX = 12;
constexpr int kPadY = 8;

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
    // The top margin leaves a strip of kHeaderHeight pixels above the viewport, where
    // updateGeometries places the header and the sort button.
    setViewportMargins(0, kHeaderHeight, 0, 0);
    m_header = new LevelNameHeader(m_store, this);
    m_sortByReading = new QPushButton(this);
    m_sortByReading->setObjectName(QStringLiteral("list-sort-reading"));
    m_sortByReading->setCheckable(true);
    m_sortByReading->setFocusPolicy(Qt::TabFocus);
    m_sortByReading->setCursor(Qt::PointingHandCursor);
    // The button takes its colours from the current palette now, and again on each palette change
    // through changeEvent.
    restyleSortButton();
    // The first texts and every language change go through this lambda; updateGeometries follows
    // because a new text changes the button's width, and so its place at the right end of the
    // header row.
    const auto retranslate = [this] {
        m_sortByReading->setText(text("reading.sort"));
        m_sortByReading->setToolTip(text("reading.sortTip"));
        m_sortByReading->adjustSize();
        updateGeometries();
    };
    retranslate();
    connect(&Catalog::instance(), &Catalog::languageChanged, this, retranslate);
    // A new order keeps the scroll position, since rebuild(false) leaves the scroll bars alone.
    connect(m_sortByReading, &QPushButton::toggled, this, [this] { rebuild(false); });

    connect(&m_store, &OrgStore::changed, this, [this](OrgStore::Changes changes) {
        // Another document (new, opened, a version loaded) starts at the top-left.
        const bool replaced = (changes & OrgStore::Members)
                              && (changes & (OrgStore::FilePath | OrgStore::CurrentVersion));
        // A member change needs a full rebuild; a change of level names alone only relabels the
        // header and keeps the table as it is.
        if (changes & OrgStore::Members)
            rebuild(replaced);
        else if (changes & OrgStore::LevelNames)
            m_header->levelModel()->refreshLabels();
        // Selection needs only a repaint, because paintEvent reads the selected id from the store
        // each time.
        if (changes & OrgStore::Selection)
            viewport()->update();
    });
    // The first build resets the scroll bars, as for a new document.
    rebuild(true);
}

// Example: a 900-pixel viewport with 3 levels gives 300 per column; with 6 levels the 150 is
// raised to kMinColumnWidth (180), and the content then scrolls sideways.
int LevelTableView::columnWidth() const
{
    // An empty table has no levels; returning the minimum avoids dividing by zero.
    if (m_table.maxDepth == 0)
        return kMinColumnWidth;
    // At least as wide as the view: spare width is shared by the columns.
    return qMax(kMinColumnWidth, viewport()->width() / m_table.maxDepth);
}

void LevelTableView::rebuild(bool documentReplaced)
{
    // Reading order passes ranks computed from the members; otherwise rows follow the chart order.
    // The workspace is reused across calls.
    if (sortsByReading()) {
        const std::vector<double> ranks = readingRanks(m_store.members());
        rebuildLevelTable(m_table, m_tableWorkspace, m_store.members(), m_store.index(), &ranks);
    } else {
        rebuildLevelTable(m_table, m_tableWorkspace, m_store.members(), m_store.index());
    }
    // Where each member's cell starts, for selection and lookups by id.
    m_firstCell.assign(m_store.members().size(), CellPos{});
    for (int c = 0; c < m_table.maxDepth; ++c)
        for (const LevelTableSpan &span : m_table.column(c))
            m_firstCell[size_t(span.member)] = CellPos{span.row, c};
    // A hit refers to member positions of the old table, so it is dropped rather than left
    // pointing at another member.
    m_hover = {};
    // The header needs one section per level before its labels are refreshed.
    m_header->levelModel()->setLevelCount(m_table.maxDepth);
    m_header->levelModel()->refreshLabels();
    // Scroll ranges depend on maxDepth and rowCount, so this must follow the table rebuild.
    updateGeometries();
    // Without this, setRange only clamps the old scroll values into the new ranges.
    if (documentReplaced) {
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
    }
    viewport()->update();
}

void LevelTableView::restyleSortButton()
{
    const Palette &pal = Palette::current();
    // HexArgb keeps the colours' alpha in the stylesheet.
    m_sortByReading->setStyleSheet(
        QStringLiteral("QPushButton { font-size: 12px; padding: 3px 10px; border-radius: 6px;"
                       " border: 1px solid %1; background: %2; color: %3; }"
                       "QPushButton:checked { background: %4; color: %5; border-color: %4; }")
            .arg(pal.border.name(QColor::HexArgb), pal.background.name(QColor::HexArgb),
                 pal.mutedForeground.name(QColor::HexArgb), pal.primary.name(QColor::HexArgb),
                 pal.primaryForeground.name(QColor::HexArgb)));
}

void LevelTableView::changeEvent(QEvent *event)
{
    // The null check covers a palette change that arrives before the constructor has created the
    // button.
    if (event->type() == QEvent::PaletteChange && m_sortByReading)
        restyleSortButton();
    QAbstractScrollArea::changeEvent(event);
}

bool LevelTableView::sortsByReading() const
{
    return m_sortByReading->isChecked();
}

void LevelTableView::setSortByReading(bool on)
{
    m_sortByReading->setChecked(on);
}

void LevelTableView::updateGeometries()
{
    const int w = columnWidth();
    // qint64 keeps width × levels and row height × rows from overflowing int on large tables.
    const qint64 contentWidth = qint64(w) * m_table.maxDepth;
    const qint64 contentHeight = qint64(kRowHeight) * m_table.rowCount();
    // Scroll ranges are ints: a table beyond that is cut at the end rather than wrapped.
    const auto range = [](qint64 content, int view) {
        // Example: content 1000 px in an 800 px viewport gives a range of 200; content smaller
        // than the view gives 0.
        return int(std::clamp<qint64>(content - view, 0, std::numeric_limits<int>::max()));
    };
    horizontalScrollBar()->setRange(0, range(contentWidth, viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, range(contentHeight, viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    // Arrow steps move half a row, 28 pixels.
    verticalScrollBar()->setSingleStep(kRowHeight / 2);
    const QRect vp = viewport()->geometry();
    // The header fills the margin strip directly above the viewport, as wide as the viewport.
    m_header->setGeometry(vp.left(), vp.top() - kHeaderHeight, vp.width(), kHeaderHeight);
    m_header->setDefaultSectionSize(w);
    // The header's offset follows the horizontal scroll so its sections line up with the columns
    // below.
    m_header->setOffset(horizontalScrollBar()->value());
    m_header->updateEntryGeometry();
    if (m_sortByReading) {
        // At the right end of the header row, above the columns' labels.
        const QSize size = m_sortByReading->sizeHint();
        // Right-aligned 8 px from the viewport's right edge and centred in the strip; a 24 px tall
        // button sits (38 − 24) / 2 = 7 px below the strip's top.
        m_sortByReading->setGeometry(vp.right() - size.width() - 8,
                                     vp.top() - kHeaderHeight + (kHeaderHeight - size.height()) / 2,
                                     size.width(), size.height());
        // Raised so it stays above the header, which shares the same strip.
        m_sortByReading->raise();
    }
}

void LevelTableView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Column width depends on the viewport width, so each resize recomputes widths and ranges.
    updateGeometries();
}

// The deltas are unused: paintEvent reads the scroll bar values directly, so a repaint is enough,
// and the header offset is kept in step.
void LevelTableView::scrollContentsBy(int, int)
{
    m_header->setOffset(horizontalScrollBar()->value());
    viewport()->update();
}

LevelTableView::Hit LevelTableView::hitAt(const QPoint &pos) const
{
    if (m_table.maxDepth == 0)
        return {};
    // Viewport to content coordinates. Example: x 250 with a horizontal scroll of 100 and 180-wide
    // columns gives 350, column 1; y 130 with no vertical scroll gives row 2 at 56 px per row.
    const int x = pos.x() + horizontalScrollBar()->value();
    const int y = pos.y() + verticalScrollBar()->value();
    // Integer division truncates toward zero, so without this check a point just left of or above
    // the content would map to column or row 0.
    if (x < 0 || y < 0)
        return {};
    const int column = x / columnWidth();
    const int row = y / kRowHeight;
    if (column >= m_table.maxDepth || row >= m_table.rowCount())
        return {};
    const LevelTableSpan *span = m_table.spanAt(row, column);
    // A null span means no member covers that cell; it counts as empty space.
    if (!span)
        return {};
    // For a point in a lower row of a stretched cell, the hit reports the span's first row, not
    // the row under the pointer.
    return {span->row, column, span->member};
}

int LevelTableView::positionOf(const QString &id) const
{
    // The index takes a std::string_view of UTF-8 bytes; utf8 keeps those bytes alive for the
    // call. Callers treat a negative result as an unknown id.
    const QByteArray utf8 = id.toUtf8();
    return m_store.index().positionOf(std::string_view(utf8.constData(), size_t(utf8.size())));
}

QString LevelTableView::idAt(int memberPos) const
{
    // No bounds check: callers pass positions taken from the table, a hit or a successful
    // positionOf.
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
    // Three guards: an unknown id, a position past the index built at the last rebuild, and a
    // member with no cell.
    if (pos < 0 || size_t(pos) >= m_firstCell.size() || m_firstCell[size_t(pos)].row < 0)
        return {-1, 0};
    const CellPos at = m_firstCell[size_t(pos)];
    // The first cell's own span gives the row count.
    return {at.row, m_table.spanAt(at.row, at.column)->rowSpan};
}

QRect LevelTableView::cellRect(const QString &memberId) const
{
    const int pos = positionOf(memberId);
    if (pos < 0 || size_t(pos) >= m_firstCell.size() || m_firstCell[size_t(pos)].row < 0)
        return {};
    const CellPos at = m_firstCell[size_t(pos)];
    const int w = columnWidth();
    // Content position minus scroll. Example: column 2, row 3, width 180, scroll (100, 50) gives x
    // 260, y 118, and a height of rowSpan × 56.
    return QRect(at.column * w - horizontalScrollBar()->value(),
                 at.row * kRowHeight - verticalScrollBar()->value(), w,
                 m_table.spanAt(at.row, at.column)->rowSpan * kRowHeight);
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
    // Example: dy 120 and a 400 px viewport give rows 2 through 520 / 56 = 9, cut at the last row;
    // columns are found the same way.
    const int firstRow = qMax(0, dy / kRowHeight);
    const int lastRow = qMin(m_table.rowCount() - 1, (dy + viewport()->height()) / kRowHeight);
    const int firstCol = qMax(0, dx / w);
    const int lastCol = qMin(m_table.maxDepth - 1, (dx + viewport()->width()) / w);
    // Grid lines use the border colour, fully opaque on dark palettes and at 0.7 on light ones.
    const QColor line = withAlpha(pal.border, pal.isDark ? 1.0 : 0.7);

    // Rows covered by the selected member are tinted across the whole table.
    int selectedPos = -1;
    QPair<int, int> selectedRows{-1, 0};
    // An id missing from the index leaves selectedPos at -1, so nothing is tinted.
    if (const auto &sel = m_store.selectedNodeId()) {
        selectedPos = positionOf(*sel);
        if (selectedPos >= 0)
            selectedRows = rowsOf(*sel);
    }
    if (selectedRows.second > 0) {
        // The band starts at -dx and spans the full content width, across every column, not just
        // the selected cell's.
        p.fillRect(QRect(-dx, selectedRows.first * kRowHeight - dy, w * m_table.maxDepth,
                         selectedRows.second * kRowHeight),
                   withAlpha(pal.primary, 0.05));
    }

    for (int c = firstCol; c <= lastCol; ++c) {
        // The blocks of this column that reach into the visible rows, the first one possibly
        // starting above them.
        const auto blocks = m_table.column(c);
        // upper_bound finds the first block starting below firstRow; stepping back one gives the
        // block that may start above and reach into view. This requires each column's spans to be
        // sorted by row.
        auto it = std::upper_bound(blocks.begin(), blocks.end(), firstRow,
                                   [](int r, const LevelTableSpan &b) { return r < b.row; });
        if (it != blocks.begin())
            --it;
        for (; it != blocks.end() && it->row <= lastRow; ++it) {
            // Skips the stepped-back block when it ends above the view, e.g. rows 0–1 (span 2)
            // with firstRow 2.
            if (it->row + it->rowSpan <= firstRow)
                continue;
            const QRect rect(c * w - dx, it->row * kRowHeight - dy, w, it->rowSpan * kRowHeight);
            // Selection wins over hover; hover also matches the column.
            if (it->member == selectedPos) {
                p.fillRect(rect, withAlpha(pal.primary, 0.10));
                p.fillRect(QRect(rect.left(), rect.top(), 2, rect.height()), pal.primary);
            } else if (m_hover.member == it->member && m_hover.column == c) {
                p.fillRect(rect, withAlpha(pal.muted, pal.isDark ? 0.6 : 0.8));
            }
            // Faint line under the cell and between columns.
            p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), line);
            p.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), line);
            paintCell(p, rect, it->member);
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
    // Departments get a bolder name and, below it, their first head instead of a title.
    const bool department = m.type() == QLatin1String("department");
    nameFont.setWeight(department ? QFont::DemiBold : QFont::Medium);
    const QFontMetrics nfm(nameFont);
    p.setFont(nameFont);
    p.setPen(pal.foreground);
    // An assistant, written in its manager's column, is marked before its name.
    const QString name = m.isAssistant() ? QStringLiteral("Ⓐ ") + m.name() : m.name();
    p.drawText(QRect(inner.left(), inner.top(), inner.width(), nfm.height()),
               Qt::AlignLeft | Qt::AlignTop, nfm.elidedText(name, Qt::ElideRight, inner.width()));

    QFont small = font();
    small.setPixelSize(12);
    const QFontMetrics sfm(small);
    // The second line starts 2 px below the name line.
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
        // The star is centred on the small text line and drawn in a fixed orange.
        p.drawPixmap(QPoint(inner.left(), y2 + (sfm.height() - star) / 2),
                     icons::pixmap(QStringLiteral("star"), QColor(0xf9, 0x9c, 0x00), star,
                                   p.device()->devicePixelRatioF(), true));
        int x = inner.left() + star + 4;
        // The head's name may take all space right of the star; the title gets only what remains
        // after it plus a 6 px gap.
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
    // Other members show their own title, muted, on the second line.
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
        // A left press on a member emits nodeClicked and stops there; presses on empty space go to
        // the base class.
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
        // The position is mapped from the viewport to the window's coordinates, as the signal
        // promises.
        Q_EMIT contextMenuRequested(*id, viewport()->mapTo(window(), event->pos()));
        event->accept();
        return;
    }
    QAbstractScrollArea::contextMenuEvent(event);
}

void LevelTableView::mouseMoveEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position().toPoint());
    // Repaints only when the hovered member or column changes, not on every move.
    if (hit.member != m_hover.member || hit.column != m_hover.column) {
        m_hover = hit;
        viewport()->setCursor(hit.member >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

bool LevelTableView::viewportEvent(QEvent *event)
{
    // Clears the hover when the pointer leaves, so no cell stays highlighted.
    if (event->type() == QEvent::Leave && m_hover.member >= 0) {
        m_hover = {};
        viewport()->update();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace tavelo
