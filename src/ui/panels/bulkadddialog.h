#pragma once

#include "ui/widgets/panelstyle.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tavelo {

class OrgStore;

// Adds people to the pool one after another without leaving the keyboard: Enter (without
// Shift) in any entry adds the person, lists the name and returns to the name entry.
class BulkAddDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 384;

    BulkAddDialog(OrgStore &store, QWidget *parent);

    const QStringList &addedNames() const { return m_added; }

public Q_SLOTS:
    // Clears the entries and the added list, shows the dialog and focuses the name entry.
    void openDialog();
    void submit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void applyTheme();
    void updateState();

    OrgStore &m_store;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_departmentLabel = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_jobTitle = nullptr;
    QLineEdit *m_department = nullptr;
    QPushButton *m_submit = nullptr;
    QPushButton *m_done = nullptr;
    QWidget *m_addedSection = nullptr;
    QLabel *m_addedCount = nullptr;
    QListWidget *m_addedList = nullptr;
    QStringList m_added;
    ThemeStamp m_theme;
};

} // namespace tavelo
