#pragma once

#include "ui/common/inlineeditor.h"

#include <QAbstractTableModel>
#include <QHeaderView>

class QLineEdit;

namespace tavelo {

class OrgStore;

// The level names as a header model: one column per level, labelled with the document's name
// for the depth or its default. It holds no rows; the table draws its own body.
class LevelHeaderModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit LevelHeaderModel(OrgStore &store, QObject *parent = nullptr);

    void setLevelCount(int count);
    // The labels changed (renamed levels, another document).
    void refreshLabels();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    OrgStore &m_store;
    int m_count = 0;
};

// The header row of the level table: one section per level, drawn only where visible, so a
// document with thousands of levels costs no widget per level. A click on a section opens one
// entry in place holding its label, all selected; Enter or leaving it commits a trimmed,
// non-empty text that differs from the label; Escape cancels.
class LevelNameHeader : public QHeaderView, public InlineEditor
{
    Q_OBJECT

public:
    LevelNameHeader(OrgStore &store, QWidget *parent = nullptr);

    LevelHeaderModel *levelModel() const { return m_model; }
    // The label of a depth as shown.
    QString label(int depth) const;
    // The depth whose name is being edited; -1 when none.
    int editingDepth() const { return m_editing; }
    bool isEditing() const override { return m_editing >= 0; }
    void commitEdit() override { commit(); }
    const QWidget *editorWidget() const override { return this; }
    void startEditing(int depth);
    QLineEdit *entry() const { return m_entry; }
    // A section's rectangle in the header's coordinates.
    QRect sectionRect(int depth) const;
    int hoveredSection() const { return m_hover; }
    // Keeps an open entry over its section after the sections were resized.
    void updateEntryGeometry();

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void commit();
    void finish();
    void placeEntry();
    void styleEntry();

    OrgStore &m_store;
    LevelHeaderModel *m_model;
    QLineEdit *m_entry;
    int m_editing = -1;
    int m_hover = -1;
    bool m_finishing = false;
};

} // namespace tavelo
