#pragma once

#include "core/document/orgmember.h"
#include "core/views/search.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

namespace tavelo {

// The palette's result rows: a heading row for each visible section, then its entries, in the
// order the ranking gave. Heading rows cannot be highlighted or picked.
class SearchResultsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "heading", "group", "skill" or "member"
        SectionRole,                 // int(SearchSection)
        ValueRole,                   // the group or skill; the member's id
        CountRole,                   // groups and skills: members listing it
        TitleRole,
        DepartmentRole,
        SkillsRole,
        IsDepartmentRole,
    };

    struct Row
    {
        bool heading = false;
        SearchSection section = SearchSection::Members;
        int index = 0; // into the section's list in SearchLists
    };

    explicit SearchResultsModel(QObject *parent = nullptr);

    // The lists the rows index into, and the members behind the member list.
    void setSource(std::shared_ptr<const SearchLists> lists, MemberList members);
    void setResults(const std::vector<SearchSectionResult> &results);
    void clear();

    const Row &row(int r) const { return m_rows[size_t(r)]; }
    bool isEntry(int r) const
    {
        return r >= 0 && r < int(m_rows.size()) && !m_rows[size_t(r)].heading;
    }
    int entryCount() const { return m_entries; }
    const OrgMember &member(int index) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    static const char *headingKey(SearchSection section);

private:
    std::shared_ptr<const SearchLists> m_lists;
    MemberList m_members;
    std::vector<Row> m_rows;
    int m_entries = 0;
};

// Draws result rows: headings small and muted; groups with a violet group icon, skills with a
// blue tag, members with a building or person icon, the name, title and department, and up to
// two skill pills. The highlighted entry (the view's current index) is tinted.
class SearchResultDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowHeight = 36;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace tavelo
