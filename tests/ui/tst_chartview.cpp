// The chart canvas in the real main window, driven by pointer events offscreen: selection,
// folding, group pills, the add-child button, double-click, dragging cards onto cards, the
// move notice, pool drops, zoom controls, centring, item reuse on edits, and the capture.

#include "../core/membersfixture.h"
#include "render/cardpainter.h"
#include "render/chartpainter.h"
#include "render/palette.h"
#include "ui/app/iopanels.h"
#include "ui/io/exportdialog.h"
#include "ui/views/chartcapture.h"
#include "ui/views/chartview.h"
#include "uitestsupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>

using namespace tavelo;
using namespace tavelo::test;

namespace {

boost::json::object withTags(boost::json::object o)
{
    o["teamTags"] = boost::json::array{"Red", "Blue"};
    return o;
}

// A department "top" over `departments` departments h0, h1, ... of `persons` persons each
// (h0p0, h0p1, ...).
std::vector<boost::json::object> departmentsOfPersons(int departments, int persons)
{
    std::vector<boost::json::object> records{rec("top", nullptr, 0, "department")};
    for (int i = 0; i < departments; ++i) {
        const std::string head = "h" + std::to_string(i);
        records.push_back(rec(head.c_str(), "top", i, "department"));
        for (int j = 0; j < persons; ++j)
            records.push_back(rec((head + "p" + std::to_string(j)).c_str(), head.c_str(), j));
    }
    return records;
}

// r (department)
//  ├ a ── a1
//  ├ b
//  └ g (groups Red, Blue)
QByteArray chartDoc()
{
    return doc({rec("r", nullptr, 0, "department"), rec("a", "r", 0), rec("a1", "a", 0),
                rec("b", "r", 1), withTags(rec("g", "r", 2))},
               {rec("pool1", nullptr, 0)});
}

void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Presses at `from`, moves in steps to `to` and releases there (unless `release` is false).
void dragBy(QWidget *w, QPoint from, QPoint to, bool release = true)
{
    sendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 8; ++i)
        sendMouse(w, QEvent::MouseMove, from + (to - from) * i / 8, Qt::NoButton, Qt::LeftButton);
    if (release)
        sendMouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Drop and leave events are delivered only to the target of a running platform drag, which a
// synthetic drag does not have: hand them to the view's own handlers.
struct DropAccess : ChartView
{
    using ChartView::dragLeaveEvent;
    using ChartView::dropEvent;
};

void deliverDrop(ChartView *view, QDropEvent *event)
{
    auto handler = &DropAccess::dropEvent;
    (view->*handler)(event);
}

void deliverLeave(ChartView *view, QDragLeaveEvent *event)
{
    auto handler = &DropAccess::dragLeaveEvent;
    (view->*handler)(event);
}

std::optional<QString> parentOf(OrgStore &store, const QString &id)
{
    for (const OrgMember &m : store.members())
        if (m.id() == id)
            return m.parentId();
    return QStringLiteral("<missing>");
}

} // namespace

class TestChartView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void showsCardsAndFitsOnLoad();
    void clickSelectsAndBackgroundClears();
    void foldAndGroupPillsDoNotSelect();
    void addChildButtonOnSelectedCard();
    void doubleClick();
    void rightClickSelectsAndAsksForMenu();
    void dragCard_data();
    void dragCard();
    void noticeUndoRestoresParent();
    void moveLeavesNoCardBehind();
    void lockStopsDragging();
    void poolDropPlacesUnderNearestCard();
    void poolDragOfOtherDataIsRefused();
    void zoomControls();
    void zoomKeys_data();
    void zoomKeys();
    void zoomKeysLeaveTextFieldsAndListAlone();
    void centerOnMember();
    void editsReuseItems();
    void cardsStayWithTheirMembers();
    void farPictureMatchesItems_data();
    void farPictureMatchesItems();
    void captureImage();
    void captureIsCapped();
    void exportDialogTakesWholeChart();

private:
    ChartView *chart()
    {
        return m_fx->window->findChild<ChartView *>(QStringLiteral("chart-view"));
    }
    QWidget *vp() { return chart()->viewport(); }
    QPoint at(const QString &id, QPointF inCard = {110, 36})
    {
        return chart()->viewportPointOf(id, inCard);
    }
    void load(const QByteArray &text);
    QRectF cardsBounds();

    std::unique_ptr<WindowFixture> m_fx;
};

void TestChartView::init()
{
    m_fx = std::make_unique<WindowFixture>();
    load(chartDoc());
}

void TestChartView::cleanup()
{
    m_fx.reset();
}

void TestChartView::load(const QByteArray &text)
{
    QVERIFY(!m_fx->store().loadFromFile(m_fx->path(QStringLiteral("c.org")), text));
    QVERIFY(chart());
    QTRY_VERIFY(chart()->isVisible());
    // The fit after loading lands 50 ms later; cards stay put from then on.
    QTRY_VERIFY(chart()->zoom() <= 0.85 + 1e-9 && chart()->zoom() != 1.0);
}

void TestChartView::showsCardsAndFitsOnLoad()
{
    QCOMPARE(chart()->cardCount(), 5);
    QCOMPARE(chart()->edgeCount(), 4);
    // A small chart is shown at 0.85, every card inside the view.
    QCOMPARE(chart()->zoom(), 0.85);
    for (const QString id : {"r", "a", "a1", "b", "g"}) {
        QVERIFY2(vp()->rect().contains(at(id, {0, 0})), qPrintable(id));
        QVERIFY2(vp()->rect().contains(at(id, {220, 72})), qPrintable(id));
    }
    // Folding hides the branch's cards and connectors.
    m_fx->store().toggleCollapse(QStringLiteral("a"));
    QCOMPARE(chart()->cardCount(), 4);
    QCOMPARE(chart()->edgeCount(), 3);
    QVERIFY(!chart()->cardItem(QStringLiteral("a1")));
}

void TestChartView::clickSelectsAndBackgroundClears()
{
    QTest::mouseClick(vp(), Qt::LeftButton, {}, at(QStringLiteral("b")));
    QCOMPARE(m_fx->store().selectedNodeId(), std::optional<QString>(QStringLiteral("b")));
    QTest::mouseClick(vp(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(m_fx->store().selectedNodeId(), std::nullopt);
}

void TestChartView::foldAndGroupPillsDoNotSelect()
{
    auto g = chart()->cardItem(QStringLiteral("g"));
    const auto pills = render::groupPillRects(g->card());
    QCOMPARE(pills.size(), size_t(2));
    QTest::mouseClick(vp(), Qt::LeftButton, {}, at(QStringLiteral("g"), pills[0].rect.center()));
    QCOMPARE(m_fx->store().teamTagFilter(), std::optional<QString>(QStringLiteral("Red")));
    QTest::mouseClick(vp(), Qt::LeftButton, {}, at(QStringLiteral("g"), pills[1].rect.center()));
    QCOMPARE(m_fx->store().teamTagFilter(), std::optional<QString>(QStringLiteral("Blue")));
    QTest::mouseClick(vp(), Qt::LeftButton, {}, at(QStringLiteral("g"), pills[1].rect.center()));
    QCOMPARE(m_fx->store().teamTagFilter(), std::nullopt);

    auto a = chart()->cardItem(QStringLiteral("a"));
    QTest::mouseClick(vp(), Qt::LeftButton, {},
                      at(QStringLiteral("a"), render::foldButtonRect(a->card()).center()));
    QVERIFY(m_fx->store().collapsedNodeIds().contains(QStringLiteral("a")));
    QCOMPARE(m_fx->store().selectedNodeId(), std::nullopt);
}

void TestChartView::addChildButtonOnSelectedCard()
{
    QSignalSpy picker(&m_fx->root(), &AppRoot::addTypePickerRequested);
    m_fx->store().selectNode(QStringLiteral("b"));
    auto b = chart()->cardItem(QStringLiteral("b"));
    const QRectF button = render::addButtonRect(b->card(), LayoutDirection::LR);
    // The button reaches past the card's right edge and shows without hovering.
    QVERIFY(button.right() > kCardWidth);
    QVERIFY(b->cardState().addButtonOpacity > 0);
    QTest::mouseClick(vp(), Qt::LeftButton, {}, at(QStringLiteral("b"), button.center()));
    QCOMPARE(picker.count(), 1);
    QCOMPARE(m_fx->root().memberFormTarget().parentId, std::optional<QString>(QStringLiteral("b")));
    QCOMPARE(m_fx->root().memberFormTarget().insertOrder, std::nullopt);
    // Anchored at the top centre of the button, in window coordinates.
    const QPoint top = vp()->mapTo(m_fx->window.get(),
                                   at(QStringLiteral("b"), {button.center().x(), button.top()}));
    QCOMPARE(m_fx->root().addTypePickerAnchor(), std::optional<QPoint>(top));
    QCOMPARE(m_fx->store().selectedNodeId(), std::optional<QString>(QStringLiteral("b")));
}

void TestChartView::doubleClick()
{
    QSignalSpy form(&m_fx->root(), &AppRoot::memberFormRequested);
    const QPoint p = at(QStringLiteral("a"));
    QTest::mouseDClick(vp(), Qt::LeftButton, {}, p);
    QCOMPARE(form.count(), 1);
    QCOMPARE(m_fx->root().memberFormTarget().editingId,
             std::optional<QString>(QStringLiteral("a")));
    QCOMPARE(m_fx->root().memberFormTarget().parentId, std::nullopt);
    QCOMPARE(m_fx->root().memberFormTarget().anchor,
             std::optional<QPoint>(vp()->mapTo(m_fx->window.get(), p)));

    // On the background it zooms in by 2, keeping the point under the pointer.
    const qreal before = chart()->zoom();
    const QPointF chartPoint = chart()->mapToScene(QPoint(20, 20));
    QTest::mouseDClick(vp(), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(chart()->zoom(), before * 2);
    QVERIFY((chart()->mapToScene(QPoint(20, 20)) - chartPoint).manhattanLength() < 2);
}

void TestChartView::rightClickSelectsAndAsksForMenu()
{
    QSignalSpy menu(&m_fx->root(), &AppRoot::contextMenuRequested);
    const QPoint p = at(QStringLiteral("b"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, p, vp()->mapToGlobal(p));
    QApplication::sendEvent(vp(), &event);
    QCOMPARE(m_fx->store().selectedNodeId(), std::optional<QString>(QStringLiteral("b")));
    QCOMPARE(menu.count(), 1);
    QCOMPARE(menu.at(0).at(0).toString(), QStringLiteral("b"));
    QCOMPARE(menu.at(0).at(1).toPoint(), vp()->mapTo(m_fx->window.get(), p));
}

void TestChartView::dragCard_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("over");      // a card to drop on, or "" for empty space
    QTest::addColumn<QString>("target");    // highlighted while over it ("" for none)
    QTest::addColumn<QString>("newParent"); // parent after the drop
    QTest::newRow("onto another card") << "a"
                                       << "b"
                                       << "b"
                                       << "b";
    QTest::newRow("next to a card, within reach") << "a"
                                                  << "b+edge"
                                                  << "b"
                                                  << "b";
    QTest::newRow("a person onto a person") << "b"
                                            << "a1"
                                            << "a1"
                                            << "a1";
    QTest::newRow("onto its own descendant") << "a"
                                             << "a1"
                                             << ""
                                             << "r";
    QTest::newRow("onto its own parent") << "a1"
                                         << "a"
                                         << ""
                                         << "a";
    QTest::newRow("onto empty space") << "a"
                                      << ""
                                      << ""
                                      << "r";
}

void TestChartView::dragCard()
{
    QFETCH(QString, dragged);
    QFETCH(QString, over);
    QFETCH(QString, target);
    QFETCH(QString, newParent);
    ChartCardRef item = chart()->cardItem(dragged);
    const QPointF laidOut = item->layoutPos();
    // The selected card shows its add-child button, but not while in flight.
    m_fx->store().selectNode(dragged);
    QCOMPARE(item->cardState().addButtonOpacity, 1.0);
    const QPoint from = at(dragged);
    QPoint to;
    if (over.isEmpty())
        to = at(QStringLiteral("r"), {110, -600});
    else if (over.endsWith(QStringLiteral("+edge")))
        // The reference point 25 units right of the card's right edge: still within 30.
        to = at(over.chopped(5), {220 + 25, 36});
    else
        to = at(over);
    dragBy(vp(), from, to, false);
    QVERIFY(chart()->isDragging());
    QCOMPARE(chart()->dropTargetId(), target);
    QCOMPARE(item->opacity(), 0.5);
    QCOMPARE(item->cardState().addButtonOpacity, 0.0);
    sendMouse(vp(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QVERIFY(!chart()->isDragging());
    QCOMPARE(chart()->dropTargetId(), QString());
    QCOMPARE(parentOf(m_fx->store(), dragged), std::optional<QString>(newParent));
    auto *notice = m_fx->window->findChild<QWidget *>(QStringLiteral("move-notice"));
    QVERIFY(notice);
    const bool moved = !target.isEmpty();
    QCOMPARE(notice->isVisible(), moved);
    if (moved) {
        QCOMPARE(notice->findChild<QLabel *>(QStringLiteral("move-notice-text"))->text(),
                 "N-" + dragged + " を移動しました");
    } else {
        // Nothing moved: the card glides back to where the layout put it.
        QCOMPARE(chart()->cardItem(dragged), item);
        QTRY_COMPARE(item->pos(), laidOut);
        QCOMPARE(item->opacity(), 1.0);
        QCOMPARE(item->cardState().addButtonOpacity, 1.0);
    }
}

void TestChartView::noticeUndoRestoresParent()
{
    dragBy(vp(), at(QStringLiteral("a")), at(QStringLiteral("b")));
    QCOMPARE(parentOf(m_fx->store(), QStringLiteral("a")),
             std::optional<QString>(QStringLiteral("b")));
    auto *undo = m_fx->window->findChild<QPushButton *>(QStringLiteral("move-notice-undo"));
    QVERIFY(undo && undo->isVisible());
    QTest::mouseClick(undo, Qt::LeftButton);
    QCOMPARE(parentOf(m_fx->store(), QStringLiteral("a")),
             std::optional<QString>(QStringLiteral("r")));
    QVERIFY(!m_fx->window->findChild<QWidget *>(QStringLiteral("move-notice"))->isVisible());
}

// After a move every card glides to its new place, and the next drag drops onto the card under
// the pointer, also when it starts while the cards are still on their way.
void TestChartView::moveLeavesNoCardBehind()
{
    const QStringList ids{QStringLiteral("r"), QStringLiteral("a"), QStringLiteral("a1"),
                          QStringLiteral("b"), QStringLiteral("g")};
    // "a" (with a1) under "g": b and g move up, a and a1 move below g.
    dragBy(vp(), at(QStringLiteral("a")), at(QStringLiteral("g")));
    QCOMPARE(parentOf(m_fx->store(), QStringLiteral("a")),
             std::optional<QString>(QStringLiteral("g")));
    int onTheirWay = 0;
    for (const QString &id : ids)
        onTheirWay += chart()->cardItem(id)->pos() != chart()->cardItem(id)->layoutPos();
    QVERIFY(onTheirWay > 1); // not just the dropped card
    for (const QString &id : ids)
        QTRY_COMPARE(chart()->cardItem(id)->pos(), chart()->cardItem(id)->layoutPos());

    // Move "a" back under "r" and at once, with cards still gliding, drag "b" onto "a1"
    // where it is seen.
    dragBy(vp(), at(QStringLiteral("a")), at(QStringLiteral("r")));
    QCOMPARE(parentOf(m_fx->store(), QStringLiteral("a")),
             std::optional<QString>(QStringLiteral("r")));
    const QPoint from = at(QStringLiteral("b"));
    sendMouse(vp(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    sendMouse(vp(), QEvent::MouseMove, from + QPoint(0, 12), Qt::NoButton, Qt::LeftButton);
    QVERIFY(chart()->isDragging());
    for (const QString &id : ids)
        if (id != QStringLiteral("b"))
            QCOMPARE(chart()->cardItem(id)->pos(), chart()->cardItem(id)->layoutPos());
    const QPoint to = at(QStringLiteral("a1"));
    sendMouse(vp(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    QCOMPARE(chart()->dropTargetId(), QStringLiteral("a1"));
    sendMouse(vp(), QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(parentOf(m_fx->store(), QStringLiteral("b")),
             std::optional<QString>(QStringLiteral("a1")));
    for (const QString &id : ids)
        QTRY_COMPARE(chart()->cardItem(id)->pos(), chart()->cardItem(id)->layoutPos());
}

void TestChartView::lockStopsDragging()
{
    auto *lock = m_fx->window->findChild<QToolButton *>(QStringLiteral("chart-lock"));
    QVERIFY(lock);
    QTest::mouseClick(lock, Qt::LeftButton);
    QVERIFY(chart()->isLocked());
    dragBy(vp(), at(QStringLiteral("a")), at(QStringLiteral("b")));
    QCOMPARE(parentOf(m_fx->store(), QStringLiteral("a")),
             std::optional<QString>(QStringLiteral("r")));
}

void TestChartView::poolDropPlacesUnderNearestCard()
{
    // Far below the lowest card of the chart ("g", the last child of r): it is still the
    // nearest, however far away.
    const QPoint far = at(QStringLiteral("g"), {110, 3000});
    QMimeData mime;
    mime.setData(QStringLiteral("pool-member-id"), QByteArrayLiteral("pool1"));
    QDragEnterEvent enter(far, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(far, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp(), &move);
    QVERIFY(move.isAccepted());
    QCOMPARE(chart()->poolTargetId(), QStringLiteral("g"));
    QVERIFY(chart()->cardItem(QStringLiteral("g"))->cardState().poolTarget);

    // Leaving clears the target; coming back and dropping places the member.
    QDragLeaveEvent leave;
    deliverLeave(chart(), &leave);
    QCOMPARE(chart()->poolTargetId(), QString());
    QApplication::sendEvent(vp(), &move);
    QDropEvent drop(far, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    deliverDrop(chart(), &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(chart()->poolTargetId(), QString());
    QCOMPARE(parentOf(m_fx->store(), QStringLiteral("pool1")).value_or(QStringLiteral("<root>")),
             QStringLiteral("g"));
    QVERIFY(m_fx->store().poolMembers().empty());
    QVERIFY(chart()->cardItem(QStringLiteral("pool1")));
}

void TestChartView::poolDragOfOtherDataIsRefused()
{
    QMimeData mime;
    mime.setText(QStringLiteral("pool1"));
    const QPoint p = at(QStringLiteral("b"));
    QDragEnterEvent enter(p, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp(), &enter);
    QVERIFY(!enter.isAccepted());
    QDropEvent drop(p, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    deliverDrop(chart(), &drop);
    QVERIFY(!drop.isAccepted());
    QCOMPARE(m_fx->store().poolMembers().size(), size_t(1));
}

void TestChartView::zoomControls()
{
    auto *in = m_fx->window->findChild<QToolButton *>(QStringLiteral("chart-zoom-in"));
    auto *out = m_fx->window->findChild<QToolButton *>(QStringLiteral("chart-zoom-out"));
    auto *fit = m_fx->window->findChild<QToolButton *>(QStringLiteral("chart-fit"));
    QVERIFY(in && out && fit);
    const qreal start = chart()->zoom();
    QTest::mouseClick(in, Qt::LeftButton);
    QCOMPARE(chart()->zoom(), start * 1.2);
    for (int i = 0; i < 10 && in->isEnabled(); ++i)
        QTest::mouseClick(in, Qt::LeftButton);
    QCOMPARE(chart()->zoom(), ChartView::kMaxZoom);
    QVERIFY(!in->isEnabled());
    QVERIFY(out->isEnabled());
    for (int i = 0; i < 30 && out->isEnabled(); ++i)
        QTest::mouseClick(out, Qt::LeftButton);
    QCOMPARE(chart()->zoom(), ChartView::kMinZoom);
    QVERIFY(!out->isEnabled());
    // The strip's fit may magnify a small chart up to 2, filling 1/1.1 of the view.
    QTest::mouseClick(fit, Qt::LeftButton);
    QVERIFY(chart()->zoom() > 0.85);
    QVERIFY(chart()->zoom() <= ChartView::kMaxZoom);
}

void TestChartView::zoomKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<qreal>("factor"); // 0: fit like the control strip
    QTest::newRow("ctrl +") << int(Qt::Key_Plus) << 1.2;
    QTest::newRow("ctrl = (+ without shift)") << int(Qt::Key_Equal) << 1.2;
    QTest::newRow("ctrl -") << int(Qt::Key_Minus) << 1 / 1.2;
    QTest::newRow("ctrl 0") << int(Qt::Key_0) << 0.0;
}

void TestChartView::zoomKeys()
{
    QFETCH(int, key);
    QFETCH(qreal, factor);
    chart()->setZoom(0.5);
    m_fx->press(key, Qt::ControlModifier);
    if (factor > 0) {
        QCOMPARE(chart()->zoom(), 0.5 * factor);
        return;
    }
    // The whole chart, magnified past the load-time cap of 0.85 as the strip's fit button does.
    const qreal fitted = chart()->zoom();
    QVERIFY(fitted > 0.85);
    for (const QString &id : {QStringLiteral("r"), QStringLiteral("a1"), QStringLiteral("g")}) {
        QVERIFY2(vp()->rect().contains(at(id, {0, 0})), qPrintable(id));
        QVERIFY2(vp()->rect().contains(at(id, {220, 40})), qPrintable(id));
    }
    chart()->setZoom(0.5);
    QTest::mouseClick(m_fx->window->findChild<QToolButton *>(QStringLiteral("chart-fit")),
                      Qt::LeftButton);
    QCOMPARE(chart()->zoom(), fitted);
}

void TestChartView::zoomKeysLeaveTextFieldsAndListAlone()
{
    chart()->setZoom(0.5);
    // Typing in a field keeps its keys.
    auto *field = new QLineEdit(m_fx->window.get());
    field->show();
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    m_fx->press(Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(chart()->zoom(), 0.5);
    delete field;
    // In the list view the hidden chart does not move.
    m_fx->store().setViewMode(ViewMode::List);
    m_fx->window->setFocus();
    m_fx->press(Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(chart()->zoom(), 0.5);
    m_fx->store().setViewMode(ViewMode::Graph);
    m_fx->press(Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(chart()->zoom(), 0.5 / 1.2);
}

void TestChartView::centerOnMember()
{
    chart()->centerOnMember(QStringLiteral("a1"));
    QCOMPARE(m_fx->store().selectedNodeId(), std::optional<QString>(QStringLiteral("a1")));
    QTRY_COMPARE(chart()->zoom(), ChartView::kCentreZoom);
    const QPoint centre = vp()->rect().center();
    QTRY_VERIFY((at(QStringLiteral("a1"), {100, 40}) - centre).manhattanLength() <= 2);

    // A member hidden under a folded branch is selected; the view stays where it is.
    m_fx->store().toggleCollapse(QStringLiteral("a"));
    const QPointF shown = chart()->mapToScene(centre);
    chart()->centerOnMember(QStringLiteral("a1"));
    QCOMPARE(m_fx->store().selectedNodeId(), std::optional<QString>(QStringLiteral("a1")));
    QTest::qWait(0);
    QCOMPARE(chart()->zoom(), ChartView::kCentreZoom);
    QCOMPARE(chart()->mapToScene(centre), shown);
    QVERIFY(m_fx->store().collapsedNodeIds().contains(QStringLiteral("a")));
}

void TestChartView::editsReuseItems()
{
    // Cards are named by their members; what a card shows is the member's record, shared with
    // the store: an edit changes the edited card's record only.
    QHash<QString, OrgMember> before;
    for (const QString id : {"r", "a", "a1", "b", "g"})
        before.insert(id, chart()->cardItem(id)->card().member);
    MemberFields rename{{"name", boost::json::value("Renamed")}};
    m_fx->store().updateMember(QStringLiteral("b"), rename);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(chart()->cardItem(it.key())->card().member.sameRecord(it.value()),
                 it.key() != QStringLiteral("b"));
    QCOMPARE(chart()->cardItem(QStringLiteral("b"))->card().member.name(),
             QStringLiteral("Renamed"));
    before.insert(QStringLiteral("b"), chart()->cardItem(QStringLiteral("b"))->card().member);

    // An insert adds one card and moves the others; a delete takes its card and connector.
    const QString added = m_fx->addPerson(QStringLiteral("New"), QStringLiteral("b"));
    QCOMPARE(chart()->cardCount(), 6);
    QCOMPARE(chart()->edgeCount(), 5);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QVERIFY(chart()->cardItem(it.key())->card().member.sameRecord(it.value()));
    m_fx->store().deleteMember(added);
    QCOMPARE(chart()->cardCount(), 5);
    QCOMPARE(chart()->edgeCount(), 4);
    QVERIFY(!chart()->cardItem(added));
}

void TestChartView::cardsStayWithTheirMembers()
{
    // Edits that add, drop and reorder cards in the middle of the layout: every card still
    // shows its own member's current record, and each member has exactly one card.
    std::vector<boost::json::object> records = departmentsOfPersons(6, 4);
    load(doc(records, {}));
    OrgStore &store = m_fx->store();
    store.expandAll();
    const auto check = [&](const char *step) {
        int shown = 0;
        QSet<QString> items;
        QSet<std::pair<qreal, qreal>> places;
        for (const OrgMember &m : store.members()) {
            const ChartCardRef item = chart()->cardItem(m.id());
            if (!item)
                continue;
            ++shown;
            QVERIFY2(item->card().member.sameRecord(m), step);
            items.insert(item->card().member.id());
            places.insert({item->layoutPos().x(), item->layoutPos().y()});
        }
        QCOMPARE(chart()->cardCount(), shown);
        QCOMPARE(items.size(), shown);
        QCOMPARE(places.size(), shown);
    };
    check("expanded");
    store.deleteMember(QStringLiteral("h2"));
    check("branch deleted");
    store.undo();
    check("delete undone");
    store.moveMember(QStringLiteral("h4"), QStringLiteral("h0p1"));
    check("branch moved");
    store.toggleCollapse(QStringLiteral("h1"));
    store.updateMember(QStringLiteral("h3p2"), {{"name", boost::json::value("Renamed")}});
    check("folded and renamed");
    store.toggleCollapse(QStringLiteral("h1"));
    check("unfolded");
    // A document replaced by one with the same ids in another order.
    std::reverse(records.begin() + 1, records.end());
    load(doc(records, {}));
    store.expandAll();
    check("reloaded");
}

void TestChartView::farPictureMatchesItems_data()
{
    QTest::addColumn<QString>("direction");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("wholeChart");
    QTest::newRow("left to right, whole") << QStringLiteral("LR") << false << true;
    QTest::newRow("top to bottom, dark, whole") << QStringLiteral("TB") << true << true;
    QTest::newRow("left to right, a part") << QStringLiteral("LR") << false << false;
}

void TestChartView::farPictureMatchesItems()
{
    // Drawn so small that cards are specks, the canvas's picture of the chart (its marks, its
    // index over the cards) is the one a headless export of the same layout draws.
    QFETCH(QString, direction);
    QFETCH(bool, dark);
    QFETCH(bool, wholeChart);
    const std::vector<boost::json::object> records = departmentsOfPersons(12, 15);
    load(doc(records, {}));
    m_fx->store().expandAll();
    m_fx->store().setLayoutDirection(direction);
    m_fx->store().selectNode(QStringLiteral("h3p4"));
    chart()->syncNow();
    chart()->setChartPalette(dark ? Palette::dark() : Palette::light());
    QRectF source;
    for (const OrgMember &m : m_fx->store().members())
        if (const ChartCardRef card = chart()->cardItem(m.id()))
            source |= card->sceneBoundingRect();
    if (!wholeChart)
        source = QRectF(source.center(), source.size() / 3);
    // Small enough that the cards are specks.
    const QSize size = wholeChart ? QSize(200, 150) : QSize(60, 100);
    QVERIFY(std::min(size.width() / source.width(), size.height() / source.height())
            < render::kSpeckZoom);
    const auto draw = [&](bool byItems) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (byItems) {
            const qreal ratio
                = std::min(size.width() / source.width(), size.height() / source.height());
            painter.setClipRect(QRectF(image.rect()));
            painter.scale(ratio, ratio);
            painter.translate(-source.topLeft());
            render::ChartDecor decor;
            decor.direction = layoutDirectionFromString(direction);
            decor.selectedId = QStringLiteral("h3p4");
            render::paintChart(painter, chart()->model().graph(), decor,
                               dark ? Palette::dark() : Palette::light());
        } else {
            chart()->renderChart(painter, QRectF(image.rect()), source);
        }
        return image;
    };
    const QImage byItems = draw(true);
    const QImage fast = draw(false);
    int drawn = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            drawn += byItems.pixel(x, y) != qRgb(255, 255, 255);
    QVERIFY(drawn > 50);
    QCOMPARE(fast, byItems);
}

QRectF TestChartView::cardsBounds()
{
    QRectF bounds;
    for (const char *id : {"r", "a", "a1", "b", "g"})
        bounds |= chart()->cardItem(QString::fromLatin1(id))->sceneBoundingRect();
    return bounds;
}

void TestChartView::captureImage()
{
    auto *content = m_fx->window->findChild<QWidget *>(QStringLiteral("app-content"));
    QVERIFY(content);
    // Zoomed in on a1: the department r is outside the view, yet in the picture.
    chart()->setZoom(2.0);
    chart()->centerOn(chart()->cardItem(QStringLiteral("a1"))->pos());
    QVERIFY(!vp()->rect().contains(at(QStringLiteral("r"))));
    const QImage image = captureChartImage(content);

    // The whole chart at zoom 1 with a 40-unit margin, at twice that size.
    const QRectF source = cardsBounds().adjusted(-40, -40, 40, 40);
    QCOMPARE(image.size(), (source.size() * 2).toSize());
    QCOMPARE(image.pixelColor(4, 4), QColor(Qt::white));
    // Inside each department card, clear of its text: the department fill, where the layout
    // puts the card.
    const auto pixelAt = [&](const QString &id, QPointF inCard) {
        return image.pixelColor(
            ((chart()->cardItem(id)->pos() + inCard - source.topLeft()) * 2).toPoint());
    };
    QCOMPARE(pixelAt(QStringLiteral("r"), {205, 30}), Palette::light().deptBg);
    // A person card's border, not the background.
    QVERIFY(pixelAt(QStringLiteral("a1"), {110, 0.5}) != QColor(Qt::white));
    // The selected card keeps its ring but not its add-child button, a control of the window.
    m_fx->store().selectNode(QStringLiteral("b"));
    const QImage selected = captureChartImage(content);
    const QRectF button = render::addButtonRect(chart()->cardItem(QStringLiteral("b"))->card(),
                                                LayoutDirection::LR);
    // Inside the button, beyond the card's right edge and its ring.
    const QPointF inButton
        = chart()->cardItem(QStringLiteral("b"))->pos() + button.center() + QPointF(10, 0);
    QCOMPARE(selected.pixelColor(((inButton - source.topLeft()) * 2).toPoint()), QColor(Qt::white));
    // Between two cards of a column: background, so the picture is not simply stretched.
    const QPointF gap = (chart()->cardItem(QStringLiteral("r"))->pos() + QPointF(110, -20));
    QCOMPARE(image.pixelColor(((gap - source.topLeft()) * 2).toPoint()), QColor(Qt::white));

    // In the list view the whole content area is taken, toolbar included.
    m_fx->store().setViewMode(ViewMode::List);
    const QImage list = captureChartImage(content);
    QCOMPARE(list.size(), content->size() * 2);
}

void TestChartView::captureIsCapped()
{
    // A chart more than 8,192 units long: its longer side is cut to 16,384 pixels and the
    // other shrinks in proportion.
    std::vector<boost::json::object> records{rec("top", nullptr, 0, "department")};
    for (int i = 0; i < 200; ++i)
        records.push_back(rec(("p" + std::to_string(i)).c_str(), "top", i, "department"));
    load(doc(records, {}));
    m_fx->store().expandAll();
    chart()->syncNow();
    QRectF bounds;
    for (const auto &r : records)
        bounds |= chart()
                      ->cardItem(QString::fromStdString(std::string(r.at("id").as_string())))
                      ->sceneBoundingRect();
    bounds.adjust(-40, -40, 40, 40);
    const qreal longer = qMax(bounds.width(), bounds.height());
    QVERIFY(longer * 2 > 16384);
    const QImage image = chart()->captureImage();
    QCOMPARE(qMax(image.width(), image.height()), 16384);
    const qreal scale = 16384 / longer;
    QVERIFY(qAbs(image.width() - bounds.width() * scale) <= 1);
    QVERIFY(qAbs(image.height() - bounds.height() * scale) <= 1);
    QCOMPARE(image.pixelColor(2, 2), QColor(Qt::white));
}

void TestChartView::exportDialogTakesWholeChart()
{
    chart()->setZoom(2.0);
    chart()->centerOn(chart()->cardItem(QStringLiteral("a1"))->pos());
    QVERIFY(!vp()->rect().contains(at(QStringLiteral("r"))));

    m_fx->run(QStringLiteral("file_export"));
    ExportDialog *dialog = m_fx->window->io().exportDialog();
    auto exportPng = [&](const QString &name) {
        const QString target = m_fx->path(name);
        m_fx->dialogs.exportAnswers.push_back(target);
        QSignalSpy finished(dialog, &ExportDialog::exportFinished);
        dialog->findChild<QToolButton *>(QStringLiteral("export-png"))->click();
        if (!finished.wait(20000) || !finished.at(0).at(0).toBool())
            return QImage();
        return QImage(target).convertToFormat(QImage::Format_RGB32);
    };
    // The whole chart at zoom 1 with a 40-unit margin, at twice that size: the department r,
    // out of view, is in it.
    const QImage whole = exportPng(QStringLiteral("chart.png"));
    QVERIFY(!whole.isNull());
    const OrgGraph graph = buildOrgGraph(m_fx->store().members(), m_fx->store().collapsedNodeIds(),
                                         LayoutDirection::LR, &render::cardHeights());
    const QRectF source = render::chartBounds(graph).adjusted(-40, -40, 40, 40);
    QVERIFY(qAbs(whole.width() - source.width() * 2) <= 2);
    QVERIFY(qAbs(whole.height() - source.height() * 2) <= 2);
    QCOMPARE(whole.pixelColor(((chart()->cardItem(QStringLiteral("r"))->pos() + QPointF(205, 30)
                                - source.topLeft())
                               * 2)
                                  .toPoint()),
             Palette::light().deptBg);

    // What is in view: the visible part only, at the same scale.
    dialog->openDialog();
    dialog->findChild<QComboBox *>(QStringLiteral("export-range"))->setCurrentIndex(1);
    const QImage part = exportPng(QStringLiteral("part.png"));
    QVERIFY(!part.isNull());
    const QRectF visible = chart()->mapToScene(vp()->rect()).boundingRect() & source;
    QVERIFY(qAbs(part.width() - visible.width() * 2) <= 2);
    QVERIFY(qAbs(part.height() - visible.height() * 2) <= 2);
    QVERIFY(part.width() < whole.width());
}

QTEST_MAIN(TestChartView)
#include "tst_chartview.moc"
