#pragma once

#include "ui/common/inlineeditor.h"

#include <QWidget>

class QLabel;
class QLineEdit;

namespace tavelo {

class OrgStore;

// The organisation's name at the left of the toolbar, edited in place: a click turns the
// heading into an entry; Enter or leaving the entry commits a non-empty trimmed name (even an
// unchanged one, which still marks the document changed); Escape cancels.
class OrganizationNameEditor : public QWidget, public InlineEditor
{
    Q_OBJECT

public:
    explicit OrganizationNameEditor(OrgStore &store, QWidget *parent = nullptr);

    bool isEditing() const override;
    void commitEdit() override { commit(); }
    const QWidget *editorWidget() const override { return this; }
    void startEditing();
    QLabel *heading() const { return m_heading; }
    QLineEdit *entry() const { return m_entry; }
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void commit();
    void cancel();

    OrgStore &m_store;
    QLabel *m_heading;
    QLineEdit *m_entry;
    bool m_finishing = false;
};

} // namespace tavelo
