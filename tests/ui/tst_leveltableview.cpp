/*
 * Qt Test suite that runs a LevelTableView over an OrgStore inside a shown window. Each test loads
 * a document through the store, then checks the view's cell spans, column widths, header labels,
 * pointer signals, selection painting, reading sort and scroll position. init builds a fresh
 * window, store and view before every test. cleanup deletes the window, and the store and view go
 * with it as its children, so no test sees another's state. The helpers open, shown and
 * clickSection wrap loading, reading a header label and starting a header rename.
 */
#include "../core/membersfixture.h"
#include "core/document/orgstore.h"
#include "render/palette.h"
#include "ui/views/levelnameheader.h"
#include "ui/views/leveltableview.h"

#include <boost/json.hpp>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace tavelo;
using tavelo::test::doc;
using tavelo::test::rec;

namespace {

// top -> {d1 -> {a, b, c}, d2 (empty department), x -> y -> z}; "lost" names no parent.
QByteArray sampleDoc()
{
    // The leaves a, b, c, d2 and z give five rows, and the deepest path top, x, y, z gives four
    // columns.
    return doc({rec("top", nullptr, 0), rec("d1", "top", 0, "department"), rec("a", "d1", 0),
                rec("b", "d1", 1), rec("c", "d1", 2), rec("d2", "top", 1, "department"),
                rec("x", "top", 2), rec("y", "x", 0), rec("z", "y", 0), rec("lost", "nobody", 0)});
}

// A chain of `depth` members, each the only child of the one before.
QByteArray chainDoc(int depth)
{
    // m0 has a null parent and each later mi names m(i-1), so depth n gives one row and n columns.
    std::vector<boost::json::object> list;
    list.reserve(size_t(depth));
    std::vector<std::string> ids;
    for (int i = 0; i < depth; ++i)
        ids.push_back("m" + std::to_string(i));
    for (int i = 0; i < depth; ++i)
        list.push_back(rec(ids[size_t(i)].c_str(), i ? ids[size_t(i - 1)].c_str() : nullptr, 0));
    return doc(list);
}

} // namespace

class TestLevelTableView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void spansAndColumns();
    void singleMember();
    void sixLevelsDeep();
    void renameHeader_data();
    void renameHeader();
    void renameEscapeAndFocusOut();
    void selectionTintsCoveredRows();
    void pointerHooks();
    void followsTheStore();
    void sortByReadingButton();
    void anotherDocumentOpensAtTopLeft();
    void deepChainHasNoWidgetPerLevel();

private:
    // QVERIFY returns only from this helper, so a failed load is recorded but the calling test
    // keeps running.
    void open(const QByteArray &text)
    {
        QVERIFY(!m_store->loadFromFile(QStringLiteral("/tmp/t.org"), text));
    }

    // The label a header section shows.
    QString shown(int depth) const
    {
        // Header sections are indexed by depth, so this reads the label of one level.
        return m_view->header()->model()->headerData(depth, Qt::Horizontal).toString();
    }
    // Clicks the middle of the section and requires that this opens the inline editor, which the
    // rename tests then type into.
    void clickSection(int depth)
    {
        LevelNameHeader *header = m_view->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          header->sectionRect(depth).center());
        QVERIFY(header->isEditing());
    }

    // Parent of the store and view, so deleting it in cleanup frees all three.
    QWidget *m_window = nullptr;
    OrgStore *m_store = nullptr;
    LevelTableView *m_view = nullptr;
};

void TestLevelTableView::init()
{
    // Set before any widget exists, so the pixel checks can compare against Palette::light().
    Palette::setCurrent(QStringLiteral("light"));
    m_window = new QWidget;
    m_window->resize(1000, 700);
    m_store = new OrgStore(m_window);
    m_store->loadData();
    m_view = new LevelTableView(*m_store, m_window);
    // The fixed size gives every test the same viewport, which the column-width formula depends
    // on.
    m_view->setGeometry(0, 0, 1000, 700);
    m_window->show();
    // Grabs and synthetic mouse events need a mapped window.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestLevelTableView::cleanup()
{
    delete m_window;
    // m_store and m_view now dangle too, but init assigns them again before the next test.
    m_window = nullptr;
}

void TestLevelTableView::spansAndColumns()
{
    open(sampleDoc());
    QCOMPARE(m_view->objectName(), QStringLiteral("excel-table"));
    QCOMPARE(m_view->columnCount(), 4); // top, d1/d2/x, a/b/c/y, z
    QCOMPARE(m_view->rowCount(), 5);    // a, b, c, d2, z

    const int h = LevelTableView::kRowHeight;
    const int w = m_view->columnWidth();
    // Columns share the viewport width equally but never drop below the minimum.
    QCOMPARE(w, qMax(LevelTableView::kMinColumnWidth, m_view->viewport()->width() / 4));
    // The root spans all five rows in column 0.
    QCOMPARE(m_view->cellRect(QStringLiteral("top")), QRect(0, 0, w, 5 * h));
    QCOMPARE(m_view->cellRect(QStringLiteral("d1")), QRect(w, 0, w, 3 * h));
    QCOMPARE(m_view->cellRect(QStringLiteral("b")), QRect(2 * w, h, w, h));
    // d2 has no children, so it takes one row and leaves columns 2 and 3 empty on that row.
    QCOMPARE(m_view->cellRect(QStringLiteral("d2")), QRect(w, 3 * h, w, h));
    QCOMPARE(m_view->cellRect(QStringLiteral("z")), QRect(3 * w, 4 * h, w, h));
    // A member whose parent is not in the document gets no cell.
    QVERIFY(m_view->cellRect(QStringLiteral("lost")).isEmpty());

    // A spanned cell answers for every row it covers; the empty space right of a short path
    // belongs to nobody.
    QCOMPARE(*m_view->memberAt(QPoint(10, 4 * h + 10)), QStringLiteral("top"));
    // Row 2 lies inside d1's three-row span.
    QCOMPARE(*m_view->memberAt(QPoint(w + 10, 2 * h + 10)), QStringLiteral("d1"));
    // Column 2 on d2's row is the empty space right of a short path.
    QVERIFY(!m_view->memberAt(QPoint(2 * w + 10, 3 * h + 10)));
    // Below the last row.
    QVERIFY(!m_view->memberAt(QPoint(10, 5 * h + 10)));

    QCOMPARE(shown(0), QStringLiteral("トップ"));
    QCOMPARE(shown(3), QStringLiteral("チーム"));
    QCOMPARE(m_view->header()->count(), 4);
}

void TestLevelTableView::singleMember()
{
    open(doc({rec("only", nullptr, 0)}));
    QCOMPARE(m_view->columnCount(), 1);
    QCOMPARE(m_view->rowCount(), 1);
    QCOMPARE(shown(0), QStringLiteral("トップ"));
    QCOMPARE(m_view->header()->count(), 1);
    // One column still fills the view.
    QCOMPARE(m_view->columnWidth(), m_view->viewport()->width());
}

void TestLevelTableView::sixLevelsDeep()
{
    open(doc({rec("l0", nullptr, 0, "department"), rec("l1", "l0", 0, "department"),
              rec("l2", "l1", 0, "department"), rec("l3", "l2", 0, "department"),
              rec("l4", "l3", 0, "department"), rec("l5", "l4", 0)}));
    QCOMPARE(m_view->columnCount(), 6);
    QCOMPARE(shown(5), QStringLiteral("レベル6"));
    QCOMPARE(shown(4), QStringLiteral("グループ"));
    // Six columns of at least 180 are wider than the view: it scrolls sideways.
    QCOMPARE(m_view->columnWidth(), LevelTableView::kMinColumnWidth);
    // The tail of the wider content can only be reached by scrolling.
    QVERIFY(m_view->horizontalScrollBar()->maximum() > 0);
}

void TestLevelTableView::renameHeader_data()
{
    // Input that is unchanged, empty or whitespace-only must leave the document clean; other input
    // is stored trimmed.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("changes");
    QTest::newRow("same as shown") << "チーム" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "   " << false;
    QTest::newRow("new name") << "課" << true;
    QTest::newRow("trimmed") << "  課 " << true;
}

void TestLevelTableView::renameHeader()
{
    QFETCH(QString, typed);
    QFETCH(bool, changes);
    open(sampleDoc());
    LevelNameHeader *header = m_view->header();
    clickSection(3);
    QCOMPARE(header->editingDepth(), 3);
    QCOMPARE(header->entry()->text(), QStringLiteral("チーム"));
    QCOMPARE(header->entry()->selectedText(), QStringLiteral("チーム"));
    header->entry()->setText(typed);
    QTest::keyClick(header->entry(), Qt::Key_Return);
    QVERIFY(!header->isEditing());

    const OrgData &data = m_store->data();
    QCOMPARE(m_store->isDirty(), changes);
    if (!changes) {
        // A rejected rename writes nothing, not even an empty array entry.
        QVERIFY(!data.levelNames.is_array() || data.levelNames.as_array().empty());
        QCOMPARE(shown(3), QStringLiteral("チーム"));
        return;
    }
    const boost::json::array &names = data.levelNames.as_array();
    QCOMPARE(int(names.size()), 4);
    // Naming depth 3 pads the array with nulls for the lower depths, which keep their defaults.
    QVERIFY(names[0].is_null() && names[1].is_null() && names[2].is_null());
    QCOMPARE(*data.levelName(3), QStringLiteral("課"));
    QCOMPARE(shown(3), QStringLiteral("課"));
    QCOMPARE(shown(0), QStringLiteral("トップ"));
    QVERIFY(!m_store->canUndo()); // renaming is outside the history
}

void TestLevelTableView::renameEscapeAndFocusOut()
{
    open(sampleDoc());
    LevelNameHeader *header = m_view->header();
    clickSection(1);
    QTest::keyClicks(header->entry(), QStringLiteral("Bu"));
    // Escape drops the typed text without touching the store.
    QTest::keyClick(header->entry(), Qt::Key_Escape);
    QVERIFY(!header->isEditing());
    QVERIFY(!m_store->isDirty());

    clickSection(1);
    // Focus reaches the entry through the event loop, so the check polls.
    QTRY_VERIFY(header->entry()->hasFocus());
    QTest::keyClicks(header->entry(), QStringLiteral("Bu"));
    m_view->viewport()->setFocus(); // leaving the entry commits
    // Focus-out is also delivered through the event loop.
    QTRY_VERIFY(!header->isEditing());
    QCOMPARE(*m_store->data().levelName(1), QStringLiteral("Bu"));
}

void TestLevelTableView::selectionTintsCoveredRows()
{
    open(sampleDoc());
    m_store->selectNode(QStringLiteral("d1"));
    // d1's pair (0, 3) matches its three rows starting at row 0.
    QCOMPARE(m_view->rowsOf(QStringLiteral("d1")), qMakePair(0, 3));

    const QImage image = m_view->viewport()->grab().toImage();
    const int h = LevelTableView::kRowHeight;
    const int w = m_view->columnWidth();
    const QColor background = Palette::light().background;
    // The selected cell: 10 % primary and a primary left border.
    QCOMPARE(image.pixelColor(w, 2 * h + 20), Palette::light().primary);
    // The middle of d1's cell on row 2, clear of its text.
    const QColor cellTint = image.pixelColor(w + w / 2, 2 * h + 40);
    QVERIFY(cellTint != background);
    // A covered row, away from any text: 5 % tint, lighter than the cell's.
    const QColor rowTint = image.pixelColor(3 * w + w / 2, 2 * h + 40);
    QVERIFY(rowTint != background);
    QVERIFY(rowTint.lightness() > cellTint.lightness());
    // A row the selection does not cover stays plain.
    QCOMPARE(image.pixelColor(3 * w + w / 2, 3 * h + 40), background);
}

void TestLevelTableView::pointerHooks()
{
    open(sampleDoc());
    QSignalSpy clicks(m_view, &LevelTableView::nodeClicked);
    QSignalSpy doubles(m_view, &LevelTableView::nodeDoubleClicked);
    QSignalSpy menus(m_view, &LevelTableView::contextMenuRequested);
    const int h = LevelTableView::kRowHeight;
    const int w = m_view->columnWidth();
    QWidget *vp = m_view->viewport();

    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(2 * w + 20, h + 20));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.at(0).at(0).toString(), QStringLiteral("b"));
    // Column 0 at y = 4h is still inside top's five-row span.
    QTest::mouseDClick(vp, Qt::LeftButton, {}, QPoint(20, 4 * h));
    QCOMPARE(doubles.count(), 1);
    QCOMPARE(doubles.at(0).at(0).toString(), QStringLiteral("top"));

    const QPoint at(w + 30, 3 * h + 10);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, vp->mapToGlobal(at));
    QApplication::sendEvent(vp, &menu);
    QCOMPARE(menus.count(), 1);
    QCOMPARE(menus.at(0).at(0).toString(), QStringLiteral("d2"));
    // The second argument is the point in window coordinates, not viewport ones.
    QCOMPARE(menus.at(0).at(1).toPoint(), vp->mapTo(m_window, at));

    // Empty space reports nothing.
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(2 * w + 20, 3 * h + 20));
    QCOMPARE(clicks.count(), 1);
}

void TestLevelTableView::followsTheStore()
{
    open(sampleDoc());
    // Folding in the chart hides nothing here.
    m_store->collapseAll();
    m_store->toggleCollapse(QStringLiteral("top"));
    QCOMPARE(m_view->rowCount(), 5);

    m_store->deleteMember(QStringLiteral("d1"));
    // Deleting d1 removes a, b and c with it, so only d2 and z keep rows and top shrinks to two.
    QCOMPARE(m_view->rowCount(), 2);
    QCOMPARE(m_view->cellRect(QStringLiteral("top")).height(), 2 * LevelTableView::kRowHeight);

    m_store->setLevelName(0, QStringLiteral("社長"));
    QCOMPARE(shown(0), QStringLiteral("社長"));
}

void TestLevelTableView::sortByReadingButton()
{
    open(R"({"version":1,"organizationName":"","members":[
      {"id":"d","parentId":null,"order":0,"type":"department","name":"本社"},
      {"id":"t","parentId":"d","order":0,"type":"person","name":"田中","reading":"タナカ"},
      {"id":"a","parentId":"d","order":1,"type":"person","name":"青木","reading":"あおき"},
      {"id":"s","parentId":"d","order":2,"type":"person","name":"佐藤","reading":"ｻﾄｳ"}]})");
    // Maps the view's leaf indexes back to member ids in display order.
    auto leafIds = [this] {
        QStringList ids;
        for (int leaf : m_view->table().leaves)
            ids << m_store->members()[size_t(leaf)].id();
        return ids.join(QLatin1Char(','));
    };
    QCOMPARE(leafIds(), QStringLiteral("t,a,s"));
    // Readings are in hiragana, katakana and half-width katakana, so the expected order depends on
    // the view comparing them as one script.
    auto *button = m_view->findChild<QAbstractButton *>(QStringLiteral("list-sort-reading"));
    QVERIFY(button && button->isVisible());
    QCOMPARE(button->text(), QStringLiteral("五十音順"));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(m_view->sortsByReading());
    QCOMPARE(leafIds(), QStringLiteral("a,s,t"));
    // Edits keep the order by reading; the chart's own order is untouched.
    m_store->updateMember(QStringLiteral("a"), {{"reading", boost::json::value("わだ")}});
    // Changing a's reading re-sorts at once, moving a to the end.
    QCOMPARE(leafIds(), QStringLiteral("s,t,a"));
    // The sort reorders only the view; the store's sibling order values stay as loaded.
    QCOMPARE(m_store->members()[1].order(), 0.0);
    // A second click turns the sort off and restores chart order.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(leafIds(), QStringLiteral("t,a,s"));
}

void TestLevelTableView::anotherDocumentOpensAtTopLeft()
{
    open(chainDoc(12));
    auto *h = m_view->horizontalScrollBar();
    h->setValue(h->maximum());
    QVERIFY(h->value() > 0);
    // The header scrolls together with the table.
    QCOMPARE(m_view->header()->offset(), h->value());

    // An edit keeps the place the user scrolled to.
    m_store->setLevelName(0, QStringLiteral("社長"));
    m_store->deleteMember(QStringLiteral("m11"));
    // Level renames and deletions must not reset the horizontal scroll.
    QVERIFY(h->value() > 0);

    // A new or opened document starts at the top-left, its header too.
    open(chainDoc(12));
    QCOMPARE(h->value(), 0);
    QCOMPARE(m_view->verticalScrollBar()->value(), 0);
    // Loading resets both scroll bars and the header offset.
    QCOMPARE(m_view->header()->offset(), 0);
    h->setValue(h->maximum());
    // A new empty document resets the scroll in the same way.
    m_store->newFile();
    QCOMPARE(h->value(), 0);
}

// Thousands of levels: one header section each, drawn where visible, and no widget per level.
void TestLevelTableView::deepChainHasNoWidgetPerLevel()
{
    open(chainDoc(10000));
    QCOMPARE(m_view->columnCount(), 10000);
    QCOMPARE(m_view->rowCount(), 1);
    QCOMPARE(m_view->header()->count(), 10000);
    // Only a fixed set of child widgets is allowed, however many levels there are.
    QVERIFY(m_view->findChildren<QWidget *>().size() < 40);
    QCOMPARE(shown(9999), QStringLiteral("レベル10000"));

    // The far end: scroll there, rename the last level in place.
    m_view->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->maximum());
    // The last column's left edge is its index times the column width, minus the scroll offset.
    const int last = m_view->columnWidth() * 9999 - m_view->horizontalScrollBar()->value();
    QCOMPARE(m_view->header()->sectionRect(9999).left(), last);
    QCOMPARE(*m_view->memberAt(QPoint(last + 10, 10)), QStringLiteral("m9999"));
    clickSection(9999);
    m_view->header()->entry()->setText(QStringLiteral("末端"));
    QTest::keyClick(m_view->header()->entry(), Qt::Key_Return);
    QCOMPARE(*m_store->data().levelName(9999), QStringLiteral("末端"));
    QCOMPARE(shown(9999), QStringLiteral("末端"));
    // Painting works at the far end of a 10000-column view.
    const QImage image = m_view->grab().toImage();
    QVERIFY(!image.isNull());
}

// Creates the application object and runs each private slot with init and cleanup around it; the
// moc include follows because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestLevelTableView)
#include "tst_leveltableview.moc"
