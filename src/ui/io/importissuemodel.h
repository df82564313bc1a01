#pragma once

#include "core/io/rosterimport.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

namespace tavelo {

// The import's issues for a list view: errors first, then warnings, each in the order found.
// A roster can hold an issue per row, so the list is a model rather than a label per issue.
class ImportIssueModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { RowRole = Qt::UserRole + 1, SeverityRole, MessageRole };

    using QAbstractListModel::QAbstractListModel;

    void setIssues(const std::vector<ImportIssue> &issues);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<ImportIssue> m_issues;
};

// Draws an issue as its icon, "行N:" in bold (for issues of one row) and the message, in red
// for errors and amber for warnings.
class ImportIssueDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace tavelo
