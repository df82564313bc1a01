/*
 * Turns the sectioned search results into a flat list model for the palette's list view, and draws
 * each row. setSource binds the shared lists and the member list that row indices point into.
 * setResults then flattens each section into one heading row and one row per hit, storing only the
 * section and the hit's index. data() resolves those indices through the lists for each role, and
 * the delegate reads those roles to paint a heading, a group or skill entry, or a member entry
 * with icons and pills. setSource must come first: while the lists are null, data() returns
 * nothing.
 */
#include "searchresultsmodel.h"
#include "core/i18n/catalog.h"
#include "render/palette.h"
#include "ui/widgets/panelstyle.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>

namespace tavelo {

SearchResultsModel::SearchResultsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void SearchResultsModel::setSource(std::shared_ptr<const SearchLists> lists, MemberList members)
{
    // A full reset is needed because old rows index into the previous lists and would point at
    // other entries after the swap. Rows and the entry count are dropped, so results must be set
    // again after every source change.
    beginResetModel();
    m_lists = std::move(lists);
    m_members = std::move(members);
    m_rows.clear();
    m_entries = 0;
    endResetModel();
}

void SearchResultsModel::clear()
{
    // With null lists, data() answers every row with an empty variant, and no rows remain anyway.
    setSource(nullptr, {});
}

void SearchResultsModel::setResults(const std::vector<SearchSectionResult> &results)
{
    beginResetModel();
    m_rows.clear();
    m_entries = 0;
    // Counting each section's heading (+1) along with its hits lets one reserve cover every
    // push_back below. Example: sections with 3 and 5 hits give 1+3+1+5 = 10 rows and an entry
    // count of 8.
    size_t total = 0;
    for (const auto &section : results)
        total += section.hits.size() + 1;
    m_rows.reserve(total);
    for (const auto &section : results) {
        // A heading row is pushed even for a section with no hits. Its index 0 is never read,
        // because data() returns before indexing heading rows.
        m_rows.push_back({true, section.section, 0});
        for (const auto &hit : section.hits)
            m_rows.push_back({false, section.section, hit.index});
        m_entries += int(section.hits.size());
    }
    endResetModel();
}

const OrgMember &SearchResultsModel::member(int index) const
{
    // Two hops: index is a position in m_lists->members, whose value is a position in m_members.
    // Requires setSource to have supplied non-null lists.
    return m_members[size_t(m_lists->members[size_t(index)])];
}

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

const char *SearchResultsModel::headingKey(SearchSection section)
{
    // Returns a catalog key, not text; data() passes it through text() for display. Members and
    // any other value fall through to "search.members".
    switch (section) {
    case SearchSection::Groups:
        return "search.filterByGroup";
    case SearchSection::Skills:
        return "search.filterBySkill";
    case SearchSection::Members:
        break;
    }
    return "search.members";
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end, or rows with no lists bound, give an empty variant instead of reading.
    if (!index.isValid() || index.row() >= int(m_rows.size()) || !m_lists)
        return {};
    const Row &r = m_rows[size_t(index.row())];
    // SectionRole is answered for headings and entries alike, before the heading split.
    if (role == SectionRole)
        return int(r.section);
    if (r.heading) {
        if (role == KindRole)
            return QStringLiteral("heading");
        if (role == Qt::DisplayRole)
            return text(headingKey(r.section));
        return {};
    }
    if (r.section != SearchSection::Members) {
        // Groups and skills share the SearchCount shape, so one branch serves both by choosing the
        // list.
        const auto &list = r.section == SearchSection::Groups ? m_lists->groups : m_lists->skills;
        const SearchCount &entry = list[size_t(r.index)];
        switch (role) {
        case KindRole:
            return r.section == SearchSection::Groups ? QStringLiteral("group")
                                                      : QStringLiteral("skill");
        case Qt::DisplayRole:
        // For groups and skills the display text and the value are the same string; for members
        // they differ (name versus id).
        case ValueRole:
            return entry.value;
        case CountRole:
            return entry.count;
        default:
            return {};
        }
    }
    const OrgMember &m = member(r.index);
    switch (role) {
    case KindRole:
        return QStringLiteral("member");
    case Qt::DisplayRole:
        return m.name();
    case ValueRole:
        return m.id();
    case TitleRole:
        return m.title();
    case DepartmentRole:
        return m.department();
    case SkillsRole:
        return m.skills();
    case IsDepartmentRole:
        return m.isDepartment();
    default:
        return {};
    }
}

Qt::ItemFlags SearchResultsModel::flags(const QModelIndex &index) const
{
    // Headings get no flags, so the view cannot select them or make them current.
    if (!index.isValid() || m_rows[size_t(index.row())].heading)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// --- drawing --------------------------------------------------------------------------------

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // One height for every row keeps the layout of 100,000 rows cheap.
    return QSize(100, kRowHeight);
}

void SearchResultDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    const Palette &pal = Palette::current();
    // The kind decides which of three layouts is drawn; each path restores the painter before
    // returning.
    const QString kind = index.data(SearchResultsModel::KindRole).toString();
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QFont base = option.font;
    base.setPixelSize(14);

    if (kind == QLatin1String("heading")) {
        QFont f = base;
        f.setPixelSize(12);
        f.setWeight(QFont::Medium);
        p->setFont(f);
        p->setPen(pal.mutedForeground);
        // Headings use smaller muted text, with 10 px of top padding that pushes them toward the
        // entries below.
        p->drawText(r.adjusted(8, 10, -8, -2), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(Qt::DisplayRole).toString());
        p->restore();
        return;
    }

    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // The highlight follows the view's current index, not the selection state carried in option.
    const bool current = view && view->currentIndex() == index;
    if (current) {
        QPainterPath bg;
        bg.addRoundedRect(QRectF(r.adjusted(2, 1, -2, -1)), 6, 6);
        p->fillPath(bg, pal.accent);
    }
    // Icons are rendered at the device's pixel ratio so they stay sharp on high-density screens;
    // 1.0 when there is no device.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    // A 16 px icon sits 10 px from the left, centred vertically, and text starts 10 px after it.
    // Example: with r.left() at 0 the icon spans 10..25 and x starts at 35.
    const QRect iconRect(r.left() + 10, r.center().y() - 8, 16, 16);
    int x = iconRect.right() + 10;
    const int right = r.right() - 10;
    const QColor fg = current ? pal.accentForeground : pal.foreground;

    QFont nameFont = base;
    nameFont.setWeight(QFont::Medium);
    QFont small = base;
    small.setPixelSize(12);
    const QFontMetrics nfm(nameFont), sfm(small);

    if (kind != QLatin1String("member")) {
        const bool group = kind == QLatin1String("group");
        p->drawPixmap(iconRect,
                      cachedIcon(group ? QStringLiteral("users") : QStringLiteral("tag"),
                                 group ? QColor(0x8d, 0x54, 0xff) : QColor(0x30, 0x80, 0xff), 16,
                                 dpr));
        // The count is measured and drawn first at the right edge, so the name gets only the space
        // that is left.
        const QString count
            = text("search.memberCount",
                   {{QStringLiteral("count"),
                     QString::number(index.data(SearchResultsModel::CountRole).toInt())}});
        const int countWidth = sfm.horizontalAdvance(count);
        p->setFont(small);
        p->setPen(pal.mutedForeground);
        p->drawText(QRect(right - countWidth, r.top(), countWidth, r.height()),
                    Qt::AlignRight | Qt::AlignVCenter, count);
        p->setFont(nameFont);
        p->setPen(fg);
        // The name fills the space up to 8 px before the count. Example: right 490, count 60 px
        // wide, x 35 gives w = 490 - 60 - 8 - 35 = 387.
        const int w = right - countWidth - 8 - x;
        p->drawText(QRect(x, r.top(), w, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    nfm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, w));
        p->restore();
        return;
    }

    const bool dept = index.data(SearchResultsModel::IsDepartmentRole).toBool();
    p->drawPixmap(iconRect,
                  cachedIcon(dept ? QStringLiteral("building-2") : QStringLiteral("user"),
                             dept ? QColor(0x15, 0x5d, 0xfc) : pal.mutedForeground, 16, dpr));
    // Skill pills at the right: at most two, then "+N".
    const QStringList skills = index.data(SearchResultsModel::SkillsRole).toStringList();
    QFont pillFont = base;
    pillFont.setPixelSize(11);
    const QFontMetrics pfm(pillFont);
    int pillX = right;
    p->setFont(pillFont);
    // The "+N" goes rightmost and is placed first; pillX then moves left. Example: 5 skills show
    // two pills and "+3".
    if (skills.size() > 2) {
        const QString more = QStringLiteral("+") + QString::number(skills.size() - 2);
        const int w = pfm.horizontalAdvance(more);
        pillX -= w;
        p->setPen(pal.mutedForeground);
        p->drawText(QRect(pillX, r.top(), w, r.height()), Qt::AlignCenter, more);
        pillX -= 4;
    }
    const QColor pillBg = pal.isDark ? QColor(0x1e, 0x3a, 0x8a) : QColor(0xdb, 0xea, 0xfe);
    const QColor pillFg = pal.isDark ? QColor(0xbf, 0xdb, 0xfe) : QColor(0x1d, 0x4e, 0xd8);
    // Runs from the second shown skill back to the first, because pills are laid out right to
    // left; the first skill then ends leftmost and reading order is kept. Each pill's text is
    // elided to 80 px and padded by 12, with 4 px between pills.
    for (int i = qMin<int>(2, int(skills.size())) - 1; i >= 0; --i) {
        const QString s = pfm.elidedText(skills[i], Qt::ElideRight, 80);
        const int w = pfm.horizontalAdvance(s) + 12;
        pillX -= w;
        const QRectF pill(pillX, r.center().y() - 9, w, 18);
        QPainterPath path;
        path.addRoundedRect(pill, 9, 9);
        p->fillPath(path, pillBg);
        p->setPen(pillFg);
        p->drawText(pill, Qt::AlignCenter, s);
        pillX -= 4;
    }

    // Name and details stop 6 px before the leftmost pill; with no skills, pillX is still right,
    // so the limit is right - 6.
    const int limit = pillX - 6;
    const QString name = index.data(Qt::DisplayRole).toString();
    p->setFont(nameFont);
    p->setPen(fg);
    // qMax keeps the elide width from going negative when pills crowd the name out.
    const QString shownName = nfm.elidedText(name, Qt::ElideRight, qMax(0, limit - x));
    p->drawText(QRect(x, r.top(), limit - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                shownName);
    // x advances by the elided width actually drawn, so the title follows the visible name
    // directly.
    x += nfm.horizontalAdvance(shownName) + 8;
    const auto drawSmall = [&](const QString &t, const QColor &color) {
        // Empty text is skipped, and once x reaches the limit nothing more is drawn, so the
        // department drops out when the title has filled the line.
        if (t.isEmpty() || x >= limit)
            return;
        p->setFont(small);
        p->setPen(color);
        const QString shown = sfm.elidedText(t, Qt::ElideRight, limit - x);
        p->drawText(QRect(x, r.top(), limit - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    shown);
        x += sfm.horizontalAdvance(shown) + 8;
    };
    drawSmall(index.data(SearchResultsModel::TitleRole).toString(), pal.mutedForeground);
    drawSmall(index.data(SearchResultsModel::DepartmentRole).toString(),
              withAlpha(pal.mutedForeground, 0.7));
    p->restore();
}

} // namespace tavelo
