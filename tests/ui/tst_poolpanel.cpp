// The unassigned pool panel and the bulk-add dialog, driven through the real window.
#include "core/i18n/phrasebreak.h"
#include "uitestsupport.h"

#include "ui/panels/bulkadddialog.h"
#include "ui/panels/memberpoolpanel.h"
#include "ui/panels/poollistmodel.h"
#include "ui/panels/poollistview.h"
#include "ui/widgets/overlaylayer.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>

using namespace tavelo;
using namespace tavelo::test;

namespace {

// Exercises the panel that lists pool members, who have no parent in the chart, and its bulk-add
// dialog, through a real MainWindow. Helpers add entries straight to the store, find a pool member
// by id, and read the names the panel's model lists in row order. Tests act on widgets by object
// name, or by clicking the hover buttons that the row delegate paints. The cases cover opening and
// closing, the text filter, the add and edit forms, deletion without an undo step, dragging a row
// through the dimmed overlay, repeated entry in the bulk dialog, and a ten-thousand-row pool.
QString poolEntry(OrgStore &store, const QString &name, const QString &title = {},
                  const QString &department = {})
{
    boost::json::object f;
    f["type"] = "person";
    f["name"] = name.toStdString();
    if (!title.isEmpty())
        f["title"] = title.toStdString();
    if (!department.isEmpty())
        f["department"] = department.toStdString();
    return store.addToPool(std::move(f));
}

const OrgMember *poolMember(OrgStore &store, const QString &id)
{
    // Returns null when no pool member has that id; the delete test relies on this to check
    // removal.
    for (const auto &m : store.poolMembers())
        if (m.id() == id)
            return &m;
    return nullptr;
}

QStringList listedNames(MemberPoolPanel *panel)
{
    QStringList names;
    // Reads NameRole row by row from the model, so it sees only what the current filter leaves.
    for (int r = 0; r < panel->model()->rowCount(); ++r)
        names << panel->model()->index(r, 0).data(PoolListModel::NameRole).toString();
    return names;
}

} // namespace

class TestPoolPanel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> fx;
    // Found once in init by object name, then reused by every helper and test.
    MemberPoolPanel *panel = nullptr;

    template<typename T>
    T *find(const char *name)
    {
        return fx->window->findChild<T *>(QString::fromLatin1(name));
    }
    void openPanel()
    {
        // The command sets the open state at once, but visibility can follow later, hence QVERIFY
        // first and then QTRY_VERIFY.
        fx->run(QStringLiteral("pool_open"));
        QVERIFY(panel->isOpen());
        QTRY_VERIFY(panel->isVisible());
    }
    // Points at a row and clicks one of its hover buttons.
    void clickRowButton(const QString &id, bool deleteButton)
    {
        PoolListView *list = panel->list();
        // Maps the id to its current row, so the click hits the intended member whatever order the
        // list shows.
        const QModelIndex index = panel->model()->index(panel->model()->rowOf(id), 0);
        const QRect cell = list->visualRect(index);
        // The button rectangles are derived from the cell by the same functions the delegate uses.
        const QRect button = deleteButton ? PoolRowDelegate::deleteButtonRect(cell)
                                          : PoolRowDelegate::editButtonRect(cell);
        // Moves the pointer first so the row is hovered, then clicks the same point.
        QTest::mouseMove(list->viewport(), button.center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<WindowFixture>();
        panel = fx->window->findChild<MemberPoolPanel *>(QStringLiteral("pool-panel"));
        QVERIFY(panel);
    }
    void cleanup() { fx.reset(); }

    void opensFromToolbarAndClosesByEscapeAndDimmedArea()
    {
        openPanel();
        QVERIFY(fx->root().isPanelOpen(AppRoot::Panel::Pool));
        QCOMPARE(panel->width(), MemberPoolPanel::kWidth);
        // The panel slides in from the left and reaches x = 0 when the slide ends.
        QTRY_COMPARE(panel->x(), 0);
        // Escape in the search field closes the panel.
        QTest::keyClick(find<QLineEdit>("pool-search"), Qt::Key_Escape);
        QVERIFY(!panel->isOpen());
        QVERIFY(!fx->root().isPanelOpen(AppRoot::Panel::Pool));
        QTRY_VERIFY(!panel->isVisible());

        openPanel();
        OverlayLayer *dim = panel->overlay();
        // Clicks near the right edge of the dim area, away from the panel on the left.
        QTest::mouseClick(dim, Qt::LeftButton, {}, QPoint(dim->width() - 20, dim->height() / 2));
        QVERIFY(!panel->isOpen());
    }

    void emptyPoolIgnoresFilter()
    {
        openPanel();
        auto *body = panel->findChild<QStackedWidget *>();
        // With nothing in the pool, the empty page shows whatever is typed into the search field.
        QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("pool-empty"));
        QTest::keyClicks(find<QLineEdit>("pool-search"), QStringLiteral("zz"));
        QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("pool-empty"));
    }

    void filter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("empty lists all") << QString() << QStringList{"Ota", "Mika", "Ken", "Sho"};
        // Name or title, any letter case; the department alone does not count.
        QTest::newRow("ta") << QStringLiteral("ta") << QStringList{"Ota", "Mika"};
        QTest::newRow("TA") << QStringLiteral("TA") << QStringList{"Ota", "Mika"};
        // Spaces are part of the text.
        QTest::newRow("trailing space") << QStringLiteral("ta ") << QStringList{"Mika"};
        // "station" appears only in Ken's department, so nothing is listed.
        QTest::newRow("department only") << QStringLiteral("station") << QStringList{};
    }
    void filter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, listed);
        OrgStore &store = fx->store();
        poolEntry(store, QStringLiteral("Ota"));
        poolEntry(store, QStringLiteral("Mika"), QStringLiteral("Data Engineer"));
        poolEntry(store, QStringLiteral("Ken"), QString(), QStringLiteral("Station staff"));
        poolEntry(store, QStringLiteral("Sho"), QStringLiteral("Designer"));
        openPanel();
        find<QLineEdit>("pool-search")->setText(filter);
        QCOMPARE(listedNames(panel), listed);
        auto *body = panel->findChild<QStackedWidget *>();
        // An empty result shows the search-empty page quoting the filter. Its clear button empties
        // the field and lists all four members again.
        if (listed.isEmpty()) {
            QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("pool-search-empty"));
            QVERIFY(withoutPhraseJoiners(find<QLabel>("pool-search-empty-text")->text())
                        .contains(filter));
            QTest::mouseClick(find<QPushButton>("pool-clear-search"), Qt::LeftButton);
            QCOMPARE(find<QLineEdit>("pool-search")->text(), QString());
            QCOMPARE(listedNames(panel).size(), 4);
        } else {
            QCOMPARE(body->currentWidget(), panel->list());
        }
    }

    void addFormRules()
    {
        OrgStore &store = fx->store();
        openPanel();
        QTest::mouseClick(find<QPushButton>("pool-add-button"), Qt::LeftButton);
        auto *name = find<QLineEdit>("pool-add-name");
        QVERIFY(name->isVisible());
        // Focus reaches the name field after the form shows, so it is polled.
        QTRY_VERIFY(name->hasFocus());

        // Empty: refused, the form stays.
        QTest::mouseClick(find<QPushButton>("pool-add-submit"), Qt::LeftButton);
        // An empty name is refused, and the form stays open.
        QCOMPARE(store.poolMembers().size(), size_t(0));
        QVERIFY(name->isVisible());
        // Spaces only: passes the required check but adds nothing; the form stays.
        name->setText(QStringLiteral("   "));
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(store.poolMembers().size(), size_t(0));
        QVERIFY(name->isVisible());

        name->setText(QStringLiteral("  Hanako  "));
        find<QLineEdit>("pool-add-title")->setText(QStringLiteral("   "));
        find<QLineEdit>("pool-add-department")->setText(QStringLiteral(" Sales "));
        QTest::mouseClick(find<QPushButton>("pool-add-submit"), Qt::LeftButton);
        QCOMPARE(store.poolMembers().size(), size_t(1));
        const OrgMember &m = store.poolMembers().front();
        QCOMPARE(m.name(), QStringLiteral("Hanako"));
        // A title of only spaces is left out entirely, while the name and department are stored
        // trimmed.
        QVERIFY(!m.has(field::title));
        QCOMPARE(m.department(), QStringLiteral("Sales"));
        QCOMPARE(m.type(), QStringLiteral("person"));
        QVERIFY(!m.hasParent());
        QVERIFY(store.isDirty());
        // Adding to the pool marks the document dirty but adds no undo step.
        QCOMPARE(store.pastCount(), 0);
        // Back to the two buttons, texts cleared.
        QVERIFY(!name->isVisible());
        QVERIFY(find<QPushButton>("pool-add-button")->isVisible());
        QCOMPARE(name->text(), QString());

        // Cancel clears what was typed.
        QTest::mouseClick(find<QPushButton>("pool-add-button"), Qt::LeftButton);
        // Reopens the form and types a draft, to show that cancel throws it away.
        name->setText(QStringLiteral("Draft"));
        QTest::mouseClick(find<QPushButton>("pool-add-cancel"), Qt::LeftButton);
        QCOMPARE(name->text(), QString());
        QCOMPARE(store.poolMembers().size(), size_t(1));
    }

    void editClearsTitleAndKeepsOtherFields()
    {
        OrgStore &store = fx->store();
        boost::json::object f;
        f["type"] = "person";
        f["name"] = "Rin";
        f["title"] = "Lead";
        // skills is set only here, to show that an edit keeps fields the form does not show.
        f["skills"] = boost::json::array{"go"};
        const QString id = store.addToPool(std::move(f));
        const QString other = poolEntry(store, QStringLiteral("Sora"));
        openPanel();

        clickRowButton(other, false);
        QCOMPARE(panel->editingId(), other);
        // Starting another row's edit abandons the first.
        clickRowButton(id, false);
        QCOMPARE(panel->editingId(), id);
        auto *name = find<QLineEdit>("pool-edit-form-name");
        QVERIFY(name);
        QCOMPARE(name->text(), QStringLiteral("Rin"));
        QTRY_VERIFY(name->hasFocus());
        // Clearing the title removes the field rather than storing it empty.
        find<QLineEdit>("pool-edit-form-title")->clear();
        find<QLineEdit>("pool-edit-form-department")->setText(QStringLiteral("Ops"));
        QTest::mouseClick(find<QPushButton>("pool-edit-submit"), Qt::LeftButton);

        const OrgMember *m = poolMember(store, id);
        QVERIFY(m);
        QVERIFY(!m->has(field::title));
        QCOMPARE(m->department(), QStringLiteral("Ops"));
        QCOMPARE(m->skills(), QStringList{"go"});
        QCOMPARE(panel->editingId(), QString());
        // The abandoned edit of Sora saved nothing.
        QCOMPARE(poolMember(store, other)->name(), QStringLiteral("Sora"));

        // The × leaves without saving.
        clickRowButton(id, false);
        find<QLineEdit>("pool-edit-form-name")->setText(QStringLiteral("Changed"));
        QTest::mouseClick(find<QPushButton>("pool-edit-cancel"), Qt::LeftButton);
        QCOMPARE(poolMember(store, id)->name(), QStringLiteral("Rin"));
        QCOMPARE(panel->editingId(), QString());
    }

    void deleteAsksNothingAndIsNoUndoStep()
    {
        OrgStore &store = fx->store();
        fx->addPerson(QStringLiteral("Root"));
        const int past = store.pastCount();
        const QString id = poolEntry(store, QStringLiteral("Gone"));
        const QString kept = poolEntry(store, QStringLiteral("Kept"));
        openPanel();
        // Delete asks for no confirmation and leaves the undo history as it was.
        clickRowButton(id, true);
        QVERIFY(!poolMember(store, id));
        QVERIFY(poolMember(store, kept));
        QCOMPARE(store.pastCount(), past);
        QVERIFY(fx->dialogs.confirmTexts.isEmpty());
        QCOMPARE(listedNames(panel), QStringList{"Kept"});
    }

    void dragCarriesIdAndLetsThePointerThrough()
    {
        OrgStore &store = fx->store();
        const QString id = poolEntry(store, QStringLiteral("Mover"));
        openPanel();
        QTRY_COMPARE(panel->x(), 0);
        const QModelIndex index = panel->model()->index(0, 0);
        std::unique_ptr<QMimeData> mime(panel->model()->mimeData({index}));
        // The drag payload carries the member id as UTF-8 under the pool-member-id type, and only
        // a move is offered.
        QCOMPARE(mime->data(QStringLiteral("pool-member-id")), id.toUtf8());
        QCOMPARE(panel->model()->supportedDragActions(), Qt::MoveAction);

        // During the drag the dimming is see-through: what lies under it gets the pointer.
        const QPoint overChart(fx->root().width() - 50, fx->root().height() / 2);
        // Before the drag, the overlay is what lies at a point over the chart.
        QCOMPARE(fx->root().childAt(overChart), panel->overlay());
        bool seenThrough = false;
        QWidget *underPointer = nullptr;
        // The overlay and the widget under the pointer are sampled from dragStarted, while the
        // drag is live. The release is queued with a zero timer, so it runs after this handler
        // returns.
        connect(panel->list(), &PoolListView::dragStarted, this, [&] {
            seenThrough = panel->overlay()->isPassThrough();
            underPointer = fx->root().childAt(overChart);
            // Let go outside any drop target: the drag ends without a drop.
            QTimer::singleShot(0, panel->list(), [&] {
                QTest::mouseRelease(fx->window->windowHandle(), Qt::LeftButton, {},
                                    fx->root().mapTo(fx->window.get(), overChart));
            });
        });
        QSignalSpy finished(panel->list(), &PoolListView::dragFinished);
        panel->list()->dragRow(0);
        // dragFinished fires once, even though nothing was dropped.
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(seenThrough);
        QVERIFY(underPointer != panel->overlay());
        // Back after the drag; the panel stays open and the member stays in the pool.
        QVERIFY(!panel->overlay()->isPassThrough());
        QCOMPARE(fx->root().childAt(overChart), panel->overlay());
        QVERIFY(panel->isOpen());
        QVERIFY(poolMember(store, id));
    }

    void bulkAddKeepsTheKeyboardInTheNameEntry()
    {
        OrgStore &store = fx->store();
        openPanel();
        QTest::mouseClick(find<QPushButton>("pool-bulk-add-button"), Qt::LeftButton);
        BulkAddDialog *dialog = panel->bulkAddDialog();
        QTRY_VERIFY(dialog->isVisible());
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("bulk-add-name"));
        auto *submit = dialog->findChild<QPushButton *>(QStringLiteral("bulk-add-submit"));
        QTRY_VERIFY(name->hasFocus());
        // Submit stays disabled while the name is empty or blank.
        QVERIFY(!submit->isEnabled());
        name->setText(QStringLiteral("  "));
        QVERIFY(!submit->isEnabled());

        // Shift+Enter does not submit.
        name->setText(QStringLiteral("Aoi"));
        // Shift+Return does not submit, so nothing is added.
        QTest::keyClick(name, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(store.poolMembers().size(), size_t(0));

        for (const char *n : {"Aoi", "Ren", "Yui"}) {
            QTRY_VERIFY(name->hasFocus());
            name->setText(QString::fromLatin1(n));
            // Only Ren gets a title, padded with spaces; it is stored trimmed on the second pool
            // member.
            if (QLatin1String(n) == QLatin1String("Ren"))
                dialog->findChild<QLineEdit *>(QStringLiteral("bulk-add-title"))
                    ->setText(QStringLiteral(" Chef "));
            // The key goes to whichever widget has focus, so this also checks that focus returned
            // to the name field after each add.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        QTRY_VERIFY(name->hasFocus());
        QCOMPARE(store.poolMembers().size(), size_t(3));
        // Index 1 is Ren, in the order the names were added.
        QCOMPARE(store.poolMembers()[1].title(), QStringLiteral("Chef"));
        QCOMPARE(dialog->addedNames(), (QStringList{"Aoi", "Ren", "Yui"}));
        auto *added = dialog->findChild<QListWidget *>(QStringLiteral("bulk-added-list"));
        QCOMPARE(added->count(), 3);
        QCOMPARE(added->item(2)->text(), QStringLiteral("Yui"));
        QVERIFY(dialog->findChild<QLabel *>(QStringLiteral("bulk-add-count"))
                    ->text()
                    .contains(QStringLiteral("3")));
        // The name field is cleared after each add.
        QCOMPARE(name->text(), QString());

        // Done closes; opening again starts afresh.
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("bulk-add-done")),
                          Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        // Reopening resets the list of added names.
        dialog->openDialog();
        QVERIFY(dialog->addedNames().isEmpty());
        QCOMPARE(added->count(), 0);
        dialog->reject();
    }

    void tenThousandRowsAreOneView()
    {
        OrgStore &store = fx->store();
        std::vector<boost::json::object> entries;
        for (int i = 0; i < 10000; ++i) {
            boost::json::object f;
            f["type"] = "person";
            f["name"] = "Person " + std::to_string(i);
            entries.push_back(std::move(f));
        }
        // Adds the whole batch to the pool in one call.
        store.importToPool(std::move(entries));
        openPanel();
        QCOMPARE(panel->model()->rowCount(), 10000);
        // Rows are painted, not widgets: the panel holds no widget per member.
        QVERIFY(panel->findChildren<QWidget *>().size() < 100);
        // "9999" matches only the last name.
        find<QLineEdit>("pool-search")->setText(QStringLiteral("9999"));
        QCOMPARE(listedNames(panel), QStringList{"Person 9999"});
    }
};

QTEST_MAIN(TestPoolPanel)
#include "tst_poolpanel.moc"
