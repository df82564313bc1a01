#pragma once

#include "ui/widgets/panelstyle.h"

#include "ui/widgets/sidesheet.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tavelo {

class BulkAddDialog;
class OrgStore;
class PoolListModel;
class PoolListView;

// The unassigned pool as a side sheet from the left edge (280 wide): filter, list, the add
// form and the bulk-add dialog, row edit and delete, and dragging a row onto the chart. Its
// working values (filter, add form, the edited row) start empty each time it opens.
class MemberPoolPanel : public SideSheet
{
    Q_OBJECT

public:
    static constexpr int kWidth = 280;

    MemberPoolPanel(OrgStore &store, QWidget *host);

    PoolListModel *model() const { return m_model; }
    PoolListView *list() const { return m_list; }
    BulkAddDialog *bulkAddDialog() const { return m_bulk; }
    const QString &editingId() const { return m_editingId; }

    // The row edit form for `id` (another row being edited is abandoned).
    void startEdit(const QString &id);
    void cancelEdit();
    // A pool row drag began or ended: the dimming steps aside while it lasts.
    void setDragging(bool dragging);
    bool isDragging() const { return m_dragging; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    void retranslate();
    void applyTheme();
    void resetWorkingValues();
    void updateBody();
    void showAddForm(bool show);
    void submitAdd();
    void submitEdit();
    void placeEditForm();

    OrgStore &m_store;
    PoolListModel *m_model = nullptr;
    PoolListView *m_list = nullptr;
    QLabel *m_headerIcon = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_close = nullptr;
    QLineEdit *m_search = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyDesc = nullptr;
    QWidget *m_searchEmpty = nullptr;
    QLabel *m_searchEmptyText = nullptr;
    QPushButton *m_clearSearch = nullptr;
    QStackedWidget *m_footer = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_bulkButton = nullptr;
    QLabel *m_addLabel = nullptr;
    QLineEdit *m_addName = nullptr;
    QLineEdit *m_addTitle = nullptr;
    QLineEdit *m_addDepartment = nullptr;
    QPushButton *m_addSubmit = nullptr;
    QPushButton *m_addCancel = nullptr;
    BulkAddDialog *m_bulk = nullptr;

    QString m_editingId;
    QString m_editTexts[3];
    QPointer<QWidget> m_editForm;
    bool m_dragging = false;
    ThemeStamp m_theme;
};

} // namespace tavelo
