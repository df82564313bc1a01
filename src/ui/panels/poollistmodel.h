#pragma once

#include <QAbstractListModel>

#include <vector>

namespace tavelo {

class OrgStore;

// The pool members the panel lists, in pool order, narrowed by the filter text: a member is
// listed when its name or title contains the text, ignoring letter case (the text as typed,
// spaces kept). The department is not searched.
class PoolListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        // Title and department joined by " · ", leaving out the missing one.
        DetailRole,
        // "pool-member-<id>": how tests and assistive tools name a row.
        ObjectNameRole,
    };

    explicit PoolListModel(OrgStore &store, QObject *parent = nullptr);

    void setFilter(const QString &filter);
    const QString &filter() const { return m_filter; }
    int poolSize() const;
    // The row of a listed member, or -1.
    int rowOf(const QString &id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    static QString detailText(const QString &title, const QString &department);

private:
    void rebuild();

    OrgStore &m_store;
    QString m_filter;
    std::vector<int> m_rows; // positions in the pool
};

} // namespace tavelo
