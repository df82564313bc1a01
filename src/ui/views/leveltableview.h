#pragma once

#include "core/views/leveltable.h"

#include <QAbstractScrollArea>

#include <optional>

class QPushButton;

namespace tavelo {

class OrgStore;
class LevelNameHeader;

// The tree as a table with one column per level: every member written once, in its level's
// column, stretched over the rows of the leaves below it. The header row stays on top while
// the body scrolls both ways. Clicks, double-clicks and right-clicks on a member are reported
// as signals; the window turns them into selection, the member form and the context menu.
class LevelTableView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int kMinColumnWidth = 180;
    static constexpr int kRowHeight = 56;
    static constexpr int kHeaderHeight = 38;

    explicit LevelTableView(OrgStore &store, QWidget *parent = nullptr);

    const LevelTable &table() const { return m_table; }
    int columnCount() const { return m_table.maxDepth; }
    int rowCount() const { return m_table.rowCount(); }
    int columnWidth() const;
    // The header row: one section per level.
    LevelNameHeader *header() const { return m_header; }
    // Siblings listed by reading (五十音順) instead of their order in the chart.
    bool sortsByReading() const;
    void setSortByReading(bool on);

    // The member drawn at a viewport point; nothing over empty space.
    std::optional<QString> memberAt(const QPoint &viewportPos) const;
    // The rectangle of a member's cell in viewport coordinates (empty if not in the table).
    QRect cellRect(const QString &memberId) const;
    // The rows a member covers: first row and count (count 0 if not in the table).
    QPair<int, int> rowsOf(const QString &memberId) const;

Q_SIGNALS:
    void nodeClicked(const QString &memberId);
    void nodeDoubleClicked(const QString &memberId);
    // `windowPos` is in the coordinates of this view's window.
    void contextMenuRequested(const QString &memberId, const QPoint &windowPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Hit
    {
        int row = -1;
        int column = -1;
        int member = -1; // position in the member list
    };

    struct CellPos
    {
        int row = -1;
        int column = -1;
    };

    void rebuild(bool documentReplaced);
    void updateGeometries();
    void restyleSortButton();
    Hit hitAt(const QPoint &viewportPos) const;
    void paintCell(QPainter &p, const QRect &rect, int memberPos) const;
    QString idAt(int memberPos) const;
    int positionOf(const QString &id) const;

    OrgStore &m_store;
    QPushButton *m_sortByReading = nullptr;
    LevelTable m_table;
    LevelTableWorkspace m_tableWorkspace; // kept: rebuilds after edits reuse its memory
    LevelNameHeader *m_header;
    std::vector<CellPos> m_firstCell; // by member position
    Hit m_hover;
};

} // namespace tavelo
