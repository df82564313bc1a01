// The diff view over the real window: header badges, both panes' statuses, the first common
// view and the linked panes.
#include "uitestsupport.h"
#include "versionfixture.h"

#include "render/palette.h"
#include "ui/views/diffpane.h"
#include "ui/views/diffview.h"

#include <QLabel>
#include <QWheelEvent>

using namespace tavelo;
using namespace tavelo::test;

namespace {

// Builds a map from member id to diff status over every card in the pane's chart. A member the
// pane has no card for is simply absent, so value() gives a default DiffStatus; tests use
// contains() to check that a member is missing.
QHash<QString, DiffStatus> statusesOf(const DiffPane *pane)
{
    QHash<QString, DiffStatus> out;
    for (const auto &card : pane->chart().cards)
        out.insert(card.data.member.id(), card.status);
    return out;
}

// Takes the member by value, sets its "title" and returns the copy, so the caller's object stays
// as it was. The result is a member that differs from the original only in its title.
boost::json::object titled(boost::json::object m, const char *title)
{
    m["title"] = title;
    return m;
}

} // namespace

// Each test gets a fresh window from init() and drops it in cleanup(), so no comparison or theme
// carries over from one test to the next.
class TestDiffView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> fx;
    // Points into the window that fx owns; it is looked up again in init() and dangles once
    // cleanup() resets fx.
    DiffView *view = nullptr;

    // Writes one org file holding a draft "d" named "Plan" and a published "p" named "Live", loads
    // it into the window and compares against "d". The view must be shown and covered straight
    // away, then uncovered once ready fires. The spy is made only after compareVersion() returns,
    // so it records only a ready signal emitted later from the event loop.
    void loadAndCompare(boost::json::object published, boost::json::object draft)
    {
        const QString file = fx->path(QStringLiteral("doc.org"));
        const QByteArray text
            = orgFile(body({}), {version("d", "Plan", "draft", std::move(draft)),
                                 version("p", "Live", "published", std::move(published))});
        QVERIFY(writeText(file, text));
        QVERIFY(fx->window->files().loadFromFile(file, text));
        QVERIFY(fx->store().compareVersion(QStringLiteral("d")));
        QVERIFY(view->isVisible());
        QVERIFY(view->isCovered());
        QSignalSpy ready(view, &DiffView::ready);
        QVERIFY(ready.wait());
        QVERIFY(!view->isCovered());
    }
    // Finds a QLabel by object name anywhere under the view. A missing name gives null, and the
    // tests use the result without checking.
    QLabel *label(const char *name) { return view->findChild<QLabel *>(QLatin1String(name)); }

private Q_SLOTS:
    // The view is found by its object name; QVERIFY ends the test early if the window has none.
    void init()
    {
        fx = std::make_unique<WindowFixture>();
        view = fx->window->findChild<DiffView *>(QStringLiteral("diff-view"));
        QVERIFY(view);
    }
    void cleanup() { fx.reset(); }

    // Published has root, a, b, c and gone; the draft retitles a, renames b and moves it under a,
    // moves c under a, and adds new. That makes added 1 (new), removed 1 (gone), changed 2 (a, b)
    // and moved 2 (b, c). b counts towards both the changed and the moved badges, while its card
    // shows only Moved.
    void badgesAndStatuses()
    {
        loadAndCompare(body({member("root", nullptr, "Root", "department"),
                             member("a", "root", "Ann"), member("b", "root", "Ben"),
                             member("c", "root", "Cat"), member("gone", "root", "Gone")}),
                       body({member("root", nullptr, "Root", "department"),
                             titled(member("a", "root", "Ann"), "Lead"), // changed
                             member("b", "a", "Benjamin"),               // changed and moved
                             member("c", "a", "Cat"),                    // moved
                             member("new", "root", "New")}));
        // The names run from the published version to the draft: "Live" first, "Plan" second.
        QCOMPARE(label("diff-names")->text(), QStringLiteral("Live → Plan"));
        QCOMPARE(label("diff-badge-added")->text(), QStringLiteral("+1 追加"));
        QCOMPARE(label("diff-badge-removed")->text(), QStringLiteral("-1 削除"));
        QCOMPARE(label("diff-badge-changed")->text(), QStringLiteral("~2 変更"));
        QCOMPARE(label("diff-badge-moved")->text(), QStringLiteral("→2 移動"));
        for (const char *b :
             {"diff-badge-added", "diff-badge-removed", "diff-badge-changed", "diff-badge-moved"})
            QVERIFY(label(b)->isVisible());
        QVERIFY(!label("diff-no-changes")->isVisible());

        // The from pane shows the published version and the to pane shows the draft, so "gone" is
        // looked for on the left and "new" on the right.
        const auto left = statusesOf(view->fromPane());
        const auto right = statusesOf(view->toPane());
        QCOMPARE(left.value(QStringLiteral("gone")), DiffStatus::Removed);
        QCOMPARE(left.value(QStringLiteral("a")), DiffStatus::Changed);
        QCOMPARE(left.value(QStringLiteral("b")), DiffStatus::Moved); // moved wins
        QCOMPARE(left.value(QStringLiteral("c")), DiffStatus::Moved);
        QCOMPARE(left.value(QStringLiteral("root")), DiffStatus::Same);
        QVERIFY(!left.contains(QStringLiteral("new")));
        QCOMPARE(right.value(QStringLiteral("new")), DiffStatus::Added);
        QCOMPARE(right.value(QStringLiteral("b")), DiffStatus::Moved);
        QCOMPARE(right.value(QStringLiteral("a")), DiffStatus::Changed);
        // Nothing is collapsed: every member has a card.
        QCOMPARE(view->fromPane()->chart().cards.size(), size_t(5));
        // Left: root, a, b, c, gone. Right: root, a, b, c, new. Five cards on each side.
        QCOMPARE(view->toPane()->chart().cards.size(), size_t(5));

        // Closing clears the store's diff target as well as hiding the view.
        QTest::mouseClick(view->findChild<QWidget *>(QStringLiteral("diff-close")), Qt::LeftButton);
        QVERIFY(!fx->store().diffTarget());
        QVERIFY(!view->isVisible());
    }

    // The theme is requested before loadAndCompare() opens the view. The check looks for the
    // header rule with the dark palette's background, spelled as QColor::name() gives it.
    void themeChangedWhileHidden()
    {
        // The theme changes while no comparison is open; the header opens in the new colours.
        Q_EMIT fx->root().themeRequested(QStringLiteral("dark"));
        loadAndCompare(body({member("r", nullptr, "R")}), body({member("r", nullptr, "R")}));
        const QString sheet = view->styleSheet();
        QVERIFY(sheet.contains(QStringLiteral("QWidget#diff-header { background: ")
                               + Palette::dark().background.name()));
    }

    void noChanges_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("siblings reordered") << false;
        QTest::newRow("both empty") << true;
    }
    // y2 gets order -1 and the draft lists it before x2, so the siblings change places while
    // parents and fields stay the same; that alone must show no changes. With both versions empty
    // the from pane has no cards and gets the view that the "no cards" row of commonView_data
    // expects.
    void noChanges()
    {
        QFETCH(bool, empty);
        // boost::json::object copies by value, so x2 and y2 are separate objects and setting y2's
        // order leaves y unchanged.
        boost::json::object x = member("x", "r", "X"), y = member("y", "r", "Y");
        boost::json::object x2 = x, y2 = y;
        y2["order"] = -1;
        if (empty)
            loadAndCompare(body({}), body({}));
        else
            loadAndCompare(body({member("r", nullptr, "R"), x, y}),
                           body({member("r", nullptr, "R"), y2, x2}));
        QVERIFY(label("diff-no-changes")->isVisible());
        QCOMPARE(label("diff-no-changes")->text(), QStringLiteral("差分なし"));
        for (const char *b :
             {"diff-badge-added", "diff-badge-removed", "diff-badge-changed", "diff-badge-moved"})
            QVERIFY(!label(b)->isVisible());
        if (empty) {
            QCOMPARE(view->fromPane()->zoom(), 1.0);
            QCOMPARE(view->fromPane()->offset(), QPointF(0, 0));
        }
    }

    // After loading, both panes start from one common view. Whichever pane the user acts on leads,
    // and the other copies its zoom and offset. Three inputs are checked: a wheel over the right
    // pane, the zoom-out button, and a drag on the left pane.
    void panesShareTheFirstViewThenFollowTheLeader()
    {
        loadAndCompare(body({member("r", nullptr, "R"), member("a", "r", "A")}),
                       body({member("r", nullptr, "R"), member("b", "r", "B")}));
        DiffPane *from = view->fromPane();
        DiffPane *to = view->toPane();
        QCOMPARE(from->zoom(), to->zoom());
        QCOMPARE(from->offset(), to->offset());

        // The wheel over the right pane makes it lead; the left one follows at once.
        const double first = to->zoom();
        const QPointF at(to->width() / 3.0, to->height() / 3.0);
        // An angle delta of (0, 120) is one standard notch away from the user, with no pixel delta
        // and no modifiers. It lands at one third of the pane's width and height.
        QWheelEvent wheel(at, to->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent() delivers synchronously, so the checks right after it see both panes already
        // updated.
        QApplication::sendEvent(to, &wheel);
        QVERIFY(to->zoom() > first);
        QCOMPARE(from->zoom(), to->zoom());
        QCOMPARE(from->offset(), to->offset());

        // The left pane's zoom buttons lead from the left.
        const double before = from->zoom();
        QTest::mouseClick(view->findChild<QWidget *>(QStringLiteral("diff-zoom-out")),
                          Qt::LeftButton);
        QVERIFY(from->zoom() < before);
        QCOMPARE(to->zoom(), from->zoom());
        QCOMPARE(to->offset(), from->offset());

        // Dragging the left pane pans both.
        const QPoint start(from->width() / 2, from->height() / 2);
        QTest::mousePress(from, Qt::LeftButton, {}, start);
        QTest::mouseMove(from, start + QPoint(40, 25));
        QTest::mouseRelease(from, Qt::LeftButton, {}, start + QPoint(40, 25));
        QCOMPARE(to->offset(), from->offset());
    }

    // Expected results fit the chart's box plus a 30% margin into the pane, never zoom above 1,
    // and centre the box. For "small" the box scaled by 1.3 is 130×65, well inside 600×400, so
    // zoom stays 1. The offset is ((600 − 100) / 2 − 10, (400 − 50) / 2 − 20) = (240, 155). The
    // empty and zero-height boxes both expect zoom 1 and offset (0, 0).
    void commonView_data()
    {
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<double>("zoom");
        QTest::newRow("no cards") << QRectF() << QSizeF(600, 400) << QPointF(0, 0) << 1.0;
        QTest::newRow("flat box") << QRectF(0, 0, 500, 0) << QSizeF(600, 400) << QPointF(0, 0)
                                  << 1.0;
        // Small charts are not enlarged beyond 1.
        QTest::newRow("small") << QRectF(10, 20, 100, 50) << QSizeF(600, 400) << QPointF(240, 155)
                               << 1.0;
        // 1.3 × the box fits the height: zoom 400 / 1300.
        QTest::newRow("tall") << QRectF(0, 0, 200, 1000) << QSizeF(600, 400)
                              << QPointF((600 - 200 * (400.0 / 1300)) / 2,
                                         (400 - 1000 * (400.0 / 1300)) / 2)
                              << 400.0 / 1300;
    }
    // commonView() is static and needs no pane. QCOMPARE on doubles is fuzzy, so the 400 / 1300
    // row passes despite rounding.
    void commonView()
    {
        QFETCH(QRectF, bounds);
        QFETCH(QSizeF, size);
        QFETCH(QPointF, offset);
        QFETCH(double, zoom);
        const DiffView::View v = DiffView::commonView(bounds, size);
        QCOMPARE(v.zoom, zoom);
        QCOMPARE(v.offset, offset);
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDiffView)
#include "tst_diffview.moc"
