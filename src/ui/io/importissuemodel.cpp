/*
 * Feeds the import issues to a list view and paints them. setIssues copies the issues into
 * errors-then-warnings order and resets the model. data() serves two kinds of value: a combined
 * row label and message for display and accessibility, and separate row, severity-key and message
 * roles. The delegate reads those separate roles to draw the icon, the bold row label and the
 * elided message on one line.
 */
#include "importissuemodel.h"
#include "core/i18n/catalog.h"
#include "render/icons.h"
#include "render/palette.h"

#include <QPainter>

namespace tavelo {

namespace {

// Fixed so that the list stays readable in both themes.
const QColor kErrorColor(0xdc, 0x26, 0x26);
const QColor kWarningColor(0xd9, 0x77, 0x06);
const QColor kWarningColorDark(0xf5, 0x9e, 0x0b);

} // namespace

void ImportIssueModel::setIssues(const std::vector<ImportIssue> &issues)
{
    // The reset makes every attached view read all its rows again.
    beginResetModel();
    m_issues.clear();
    m_issues.reserve(issues.size());
    // Two passes keep each severity in the order it was found while putting every error before
    // every warning. An issue of any other severity is not copied.
    for (const auto &issue : issues)
        if (issue.severity == ImportIssue::Error)
            m_issues.push_back(issue);
    for (const auto &issue : issues)
        if (issue.severity == ImportIssue::Warning)
            m_issues.push_back(issue);
    endResetModel();
}

int ImportIssueModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_issues.size());
}

QVariant ImportIssueModel::data(const QModelIndex &index, int role) const
{
    // An index outside the issues now held gets an empty value rather than a read past the vector.
    if (!index.isValid() || index.row() >= int(m_issues.size()))
        return {};
    const ImportIssue &issue = m_issues[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // A row of 0 or less marks an issue not tied to one row, which is shown as the bare
        // message. For row 12 the text is the filled row label, a space, then the message.
        return issue.row > 0
                   ? text("import.issueRow", {{QStringLiteral("row"), QString::number(issue.row)}})
                         + QLatin1Char(' ') + issue.message
                   : issue.message;
    case RowRole:
        return issue.row;
    case SeverityRole:
        return issue.severityKey();
    case MessageRole:
        return issue.message;
    default:
        return {};
    }
}

void ImportIssueDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    const Palette &pal = Palette::current();
    // Any severity key other than "error" is drawn as a warning.
    const bool error
        = index.data(ImportIssueModel::SeverityRole).toString() == QLatin1String("error");
    const QColor color = error ? kErrorColor : (pal.isDark ? kWarningColorDark : kWarningColor);
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, withAlpha(color, 0.12));
    const int iconSize = 14;
    const QRect r = option.rect.adjusted(6, 0, -6, 0);
    const QPixmap pm
        = icons::pixmap(error ? QStringLiteral("circle-alert") : QStringLiteral("triangle-alert"),
                        color, iconSize, painter->device()->devicePixelRatioF());
    painter->drawPixmap(r.left(), r.center().y() - iconSize / 2 + 1, pm);
    // The label starts 6 pixels past the icon. After a row label the message moves on by that
    // label's bold width plus 4.
    int x = r.left() + iconSize + 6;
    painter->setPen(color);
    const int row = index.data(ImportIssueModel::RowRole).toInt();
    if (row > 0) {
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        const QString label
            = text("import.issueRow", {{QStringLiteral("row"), QString::number(row)}});
        painter->drawText(QRect(x, r.top(), r.right() - x, r.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, label);
        x += QFontMetrics(bold).horizontalAdvance(label) + 4;
    }
    painter->setFont(option.font);
    const QString message = index.data(ImportIssueModel::MessageRole).toString();
    // Only the message is elided, to whatever width is left after the icon and the label.
    const QString elided
        = QFontMetrics(option.font).elidedText(message, Qt::ElideRight, r.right() - x);
    painter->drawText(QRect(x, r.top(), r.right() - x, r.height()),
                      Qt::AlignVCenter | Qt::AlignLeft, elided);
    painter->restore();
}

QSize ImportIssueDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every row has the same height, one font line plus 8. The mapping page uses this same figure
    // as its fallback when it sizes the list.
    return {200, QFontMetrics(option.font).height() + 8};
}

} // namespace tavelo
