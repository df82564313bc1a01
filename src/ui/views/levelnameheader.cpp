/*
 * Provides the editable name row of the level table. LevelHeaderModel exposes one header column
 * per level and no rows, reading each label from the store on request, so nothing is cached.
 * LevelNameHeader draws only the sections in view and turns a left-button release on a section
 * into an in-place QLineEdit. An edit ends in commit (Enter, focus loss, or opening another
 * section), which writes a changed name through the store, or in finish alone (Escape, or the
 * edited level vanishing in a model reset). While finish hides the entry, m_finishing stops the
 * resulting focus-out from committing.
 */
#include "levelnameheader.h"

#include "core/document/orgstore.h"
#include "core/views/leveltable.h"
#include "fixedtexts.h"
#include "render/palette.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace tavelo {

namespace {
// kPadX and kPadY inset both the label and the entry within a section; the bottom kBorder pixels
// hold the border line and stay clear of both.
constexpr int kPadX = 12;
constexpr int kPadY = 6;
constexpr int kBorder = 2;

QFont labelFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    return f;
}
} // namespace

// --- model -------------------------------------------------------------------------------------

LevelHeaderModel::LevelHeaderModel(OrgStore &store, QObject *parent)
    : QAbstractTableModel(parent)
    , m_store(store)
{
}

void LevelHeaderModel::setLevelCount(int count)
{
    // The model is reset only when the count changes; a rename with the same count goes through
    // refreshLabels instead.
    if (count == m_count)
        return;
    beginResetModel();
    m_count = count;
    endResetModel();
}

void LevelHeaderModel::refreshLabels()
{
    // All columns 0 to m_count − 1 are reported; with no columns there is no range to report.
    if (m_count > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, m_count - 1);
}

int LevelHeaderModel::rowCount(const QModelIndex &) const
{
    // No rows: the model only feeds the header.
    return 0;
}

int LevelHeaderModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

QVariant LevelHeaderModel::data(const QModelIndex &, int) const
{
    return {};
}

QVariant LevelHeaderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_count)
        return {};
    if (role == Qt::DisplayRole)
        return levelLabel(m_store.data(), section);
    if (role == Qt::ToolTipRole)
        return viewtexts::RenameLevel;
    return {};
}

// --- header ------------------------------------------------------------------------------------

LevelNameHeader::LevelNameHeader(OrgStore &store, QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
    , m_store(store)
    , m_model(new LevelHeaderModel(store, this))
{
    setObjectName(QStringLiteral("excel-table-header"));
    setModel(m_model);
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
    setMinimumSectionSize(0);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    setFrameShape(QFrame::NoFrame);

    // The entry is a child of the viewport, so the viewport coordinates from sectionRect place it
    // directly.
    m_entry = new QLineEdit(viewport());
    m_entry->setObjectName(QStringLiteral("level-name-input"));
    QFont ef = m_entry->font();
    ef.setPixelSize(12);
    m_entry->setFont(ef);
    m_entry->hide();
    m_entry->installEventFilter(this);
    connect(m_entry, &QLineEdit::returnPressed, this, &LevelNameHeader::commit);
    // Another document or other levels: an entry for a level that is gone just closes.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // m_editing is −1 when idle and so never reaches the column count; only an open edit on a
        // level beyond the new count is closed, without a commit.
        if (m_editing >= m_model->columnCount())
            finish();
    });
}

QString LevelNameHeader::label(int depth) const
{
    return levelLabel(m_store.data(), depth);
}

QRect LevelNameHeader::sectionRect(int depth) const
{
    // A depth of −1 or one past the end gives an empty rect.
    if (depth < 0 || depth >= count())
        return {};
    // Its x comes from sectionViewportPosition, so it follows horizontal scrolling.
    return QRect(sectionViewportPosition(depth), 0, sectionSize(depth), height());
}

void LevelNameHeader::startEditing(int depth)
{
    if (depth < 0 || depth >= count())
        return;
    // Moving to another section commits the one being edited; calling this again for the same
    // depth refills the entry with the stored label.
    if (m_editing >= 0 && m_editing != depth)
        commit();
    m_editing = depth;
    m_entry->setText(label(depth));
    styleEntry();
    placeEntry();
    m_entry->show();
    m_entry->setFocus(Qt::MouseFocusReason);
    m_entry->selectAll();
    // Repainting clears the label under the entry, since paintSection skips the depth being
    // edited.
    viewport()->update();
}

void LevelNameHeader::placeEntry()
{
    const QRect r = sectionRect(m_editing);
    // Example: a section at x 100, 150 wide, in a 40-high header gives an entry at (112, 6) sized
    // 126×26.
    m_entry->setGeometry(r.adjusted(kPadX, kPadY, -kPadX, -kPadY - kBorder));
}

void LevelNameHeader::updateEntryGeometry()
{
    if (m_editing >= 0)
        placeEntry();
}

void LevelNameHeader::styleEntry()
{
    const Palette &pal = Palette::current();
    m_entry->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                       "border-radius: 4px; padding: 1px 4px; }")
            .arg(pal.background.name(QColor::HexArgb), pal.foreground.name(QColor::HexArgb),
                 pal.ring.name(QColor::HexArgb)));
}

void LevelNameHeader::commit()
{
    // The m_finishing check stops a focus-out raised while finish hides the entry from running
    // this a second time.
    if (m_editing < 0 || m_finishing)
        return;
    const int depth = m_editing;
    const QString text = m_entry->text().trimmed();
    const QString shown = label(depth);
    // The depth, text and shown label are read before finish clears m_editing; the entry is closed
    // before the store changes, so a reset or repaint triggered by the change finds no edit open.
    finish();
    // Trimming happens first, so "  Sales " against a shown "Sales" writes nothing.
    if (!text.isEmpty() && text != shown)
        m_store.setLevelName(depth, text);
}

void LevelNameHeader::finish()
{
    // Hiding the entry may move focus and send it a FocusOut; the flag keeps eventFilter from
    // committing on it.
    m_finishing = true;
    m_editing = -1;
    m_entry->hide();
    m_finishing = false;
    viewport()->update();
}

void LevelNameHeader::paintEvent(QPaintEvent *)
{
    // Only the sections in view are drawn; a header of thousands of levels costs what it shows.
    const Palette &pal = Palette::current();
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), pal.muted);
    if (count() > 0) {
        // logicalIndexAt gives −1 where no section lies, e.g. with three 100-wide sections in a
        // 500-wide viewport the right edge gives −1 and last becomes 2.
        int first = logicalIndexAt(0);
        int last = logicalIndexAt(viewport()->width() - 1);
        if (first < 0)
            first = 0;
        if (last < 0)
            last = count() - 1;
        for (int s = first; s <= last; ++s)
            paintSection(&p, sectionRect(s), s);
    }
    // The bottom border is drawn last, across the full width, over the sections.
    p.fillRect(QRect(0, height() - kBorder, viewport()->width(), kBorder), pal.border);
}

void LevelNameHeader::paintSection(QPainter *p, const QRect &rect, int logicalIndex) const
{
    // The edited section is left blank; the entry covers it.
    if (logicalIndex == m_editing)
        return;
    const Palette &pal = Palette::current();
    const bool hovered = logicalIndex == m_hover;
    const QFont font = labelFont(this->font());
    const QFontMetrics fm(font);
    const QRect inner = rect.adjusted(kPadX, 0, -kPadX, -kBorder);
    QFont pencilFont = this->font();
    pencilFont.setPixelSize(11);
    // Room for the pencil plus a 6 px gap is kept only on hover, so a hovered label is cut off
    // earlier; qMax keeps the width from going negative in narrow sections.
    const int pencilRoom = hovered ? QFontMetrics(pencilFont).horizontalAdvance(u'✎') + 6 : 0;
    const QString text
        = fm.elidedText(label(logicalIndex), Qt::ElideRight, qMax(0, inner.width() - pencilRoom));
    p->save();
    p->setFont(font);
    p->setPen(hovered ? pal.foreground : pal.mutedForeground);
    p->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, text);
    if (hovered) {
        // The faint pencil says the name can be changed.
        p->setFont(pencilFont);
        p->setPen(withAlpha(pal.mutedForeground, 0.6));
        // The pencil sits 6 px after the end of the possibly shortened label.
        p->drawText(inner.adjusted(fm.horizontalAdvance(text) + 6, 0, 0, 0),
                    Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("✎"));
    }
    p->restore();
}

void LevelNameHeader::mousePressEvent(QMouseEvent *event)
{
    // Sections are neither moved, resized nor selected: a press only leads to a rename.
    event->accept();
}

void LevelNameHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Accepted without reaching QHeaderView, so a double click neither resizes nor selects.
    event->accept();
}

void LevelNameHeader::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int section = logicalIndexAt(event->position().toPoint());
    // A release on the section already being edited does nothing, so the typed text is kept.
    if (section >= 0 && section != m_editing)
        startEditing(section);
    event->accept();
}

void LevelNameHeader::mouseMoveEvent(QMouseEvent *event)
{
    const int section = logicalIndexAt(event->position().toPoint());
    // The viewport is repainted only when the hovered section changes, which moves the pencil; −1
    // means no section.
    if (section != m_hover) {
        m_hover = section;
        viewport()->update();
    }
    event->accept();
}

bool LevelNameHeader::viewportEvent(QEvent *event)
{
    // Leaving the viewport clears the hover, so the pencil disappears.
    if (event->type() == QEvent::Leave && m_hover >= 0) {
        m_hover = -1;
        viewport()->update();
    }
    return QHeaderView::viewportEvent(event);
}

bool LevelNameHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_entry) {
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            // Escape is consumed here and closes the entry without a commit.
            finish();
            return true;
        }
        // Losing focus commits, but the event is not consumed, so the entry still handles it.
        if (event->type() == QEvent::FocusOut && !m_finishing)
            commit();
    }
    return QHeaderView::eventFilter(watched, event);
}

} // namespace tavelo
