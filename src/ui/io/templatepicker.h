#pragma once

#include "core/io/orgtemplate.h"

#include <QDialog>
#include <QPointer>

#include <vector>

class QButtonGroup;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace tavelo {

class Dialogs;
class OrgStore;
class TemplateCard;
class TemplateService;

// Fills the chart with one of the ready-made organisations: the list comes from the template
// service when one is configured and reachable, otherwise from the built-in set. Category chips
// filter the cards; the chosen template replaces the members as one undoable step.
class TemplatePicker : public QDialog
{
    Q_OBJECT

public:
    TemplatePicker(OrgStore &store, Dialogs &dialogs, TemplateService &service,
                   QWidget *parent = nullptr);

    // Opens afresh: selection, name field and filter cleared, the list loaded again.
    void openDialog();
    void setCategory(const QString &key);
    void selectTemplate(const QString &id);
    void apply();

    bool isLoading() const { return m_loading; }
    bool isApplying() const { return m_applying; }
    const QString &category() const { return m_category; }
    const QString &selectedId() const { return m_selectedId; }
    // The ids of the cards shown, in order.
    QStringList visibleTemplateIds() const;

Q_SIGNALS:
    void listLoaded();
    void applied();

private:
    void showList(std::vector<OrgTemplateMeta> metas);
    void rebuildCards();
    void updateSelection();
    void updateColumns();
    void resizeEvent(QResizeEvent *event) override;

    OrgStore &m_store;
    Dialogs &m_dialogs;
    TemplateService &m_service;

    std::vector<OrgTemplateMeta> m_metas;
    QString m_category = QStringLiteral("all");
    QString m_selectedId;
    bool m_loading = false;
    bool m_applying = false;
    quint64 m_generation = 0;
    int m_columns = 2;

    QButtonGroup *m_chips = nullptr;
    QStackedWidget *m_gridStack = nullptr;
    QLabel *m_loadingLabel = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_gridHost = nullptr;
    QGridLayout *m_grid = nullptr;
    std::vector<TemplateCard *> m_cards;
    QWidget *m_selection = nullptr;
    QLabel *m_selectionName = nullptr;
    QLineEdit *m_nameField = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_apply = nullptr;
};

} // namespace tavelo
