#pragma once

#include <QMenu>
#include <QPoint>

#include <optional>

namespace tavelo {

class OrgStore;

// The right-click menu of one member: add above, below or as a child, edit, move among the
// siblings, return a person to the pool, delete. Items that cannot act are left out (no
// "move up" for the first sibling, no "return to pool" for a department). Reordering and
// returning to the pool are store actions called here; the rest asks the window to open the
// add-type picker, the member form or the delete confirmation.
class NodeContextMenu : public QMenu
{
    Q_OBJECT

public:
    // `windowPos` is the menu point in the coordinates of `window`.
    NodeContextMenu(OrgStore &store, const QString &memberId, const QPoint &windowPos,
                    QWidget *window);

    const QString &memberId() const { return m_memberId; }
    const QPoint &windowPos() const { return m_windowPos; }
    // Shows the menu at its point; false when the member no longer exists.
    bool showAtPoint();

Q_SIGNALS:
    // Open the add-type picker at `anchor` for a new member under `parentId` (none: top level),
    // inserted at `insertOrder` (none: after the last child).
    void addRequested(const std::optional<QString> &parentId,
                      const std::optional<double> &insertOrder, const QPoint &anchor);
    void editRequested(const QString &memberId, const QPoint &anchor);
    void deleteRequested(const QString &memberId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QAction *addItem(const char *objectName, const QString &icon, const QString &label,
                     const QString &hint = {}, bool destructive = false);
    void build();

    OrgStore &m_store;
    QString m_memberId;
    QPoint m_windowPos;
    QWidget *m_window;
    bool m_valid = false;
};

} // namespace tavelo
