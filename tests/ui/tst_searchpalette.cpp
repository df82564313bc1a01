// The search palette over the real window: sections and ranking, keys, picking and the filter
// rules on closing, and scoring off the interface thread.
#include "uitestsupport.h"

#include "ui/views/searchpalette.h"
#include "ui/views/searchresultsmodel.h"

#include <QAbstractButton>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>

using namespace tavelo;
using namespace tavelo::test;

namespace {

// Builds a root-level member record with a null parent and order 0, adds it to the store and
// returns the id string the store gives back. Title, skills and team tags are written only when
// supplied, so a member made without them carries no such key at all rather than an empty one. The
// type defaults to "person".
QString addMember(OrgStore &store, const char *name, const char *title = nullptr,
                  std::initializer_list<const char *> skills = {},
                  std::initializer_list<const char *> tags = {}, const char *type = "person")
{
    boost::json::object f;
    f["parentId"] = nullptr;
    f["order"] = 0;
    f["type"] = type;
    f["name"] = name;
    if (title)
        f["title"] = title;
    // An empty skill list leaves the "skills" key out, so members built this way give the palette
    // no skill to list.
    if (skills.size()) {
        boost::json::array a;
        for (auto s : skills)
            a.emplace_back(s);
        f["skills"] = std::move(a);
    }
    if (tags.size()) {
        boost::json::array a;
        for (auto t : tags)
            a.emplace_back(t);
        f["teamTags"] = std::move(a);
    }
    return store.addMember(std::move(f));
}

} // namespace

// Drives the palette through the real window. init builds a fresh WindowFixture for every test and
// cleanup destroys it, so each test starts from a new window and store.
class TestSearchPalette : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WindowFixture> fx;
    // Owned by the fixture's window and found by object name in init; it is only valid between
    // init and cleanup.
    SearchPalette *palette = nullptr;

    SearchResultsModel *model() { return palette->model(); }
    // Each row as "# heading" or the entry's text, in shown order.
    QStringList rows()
    {
        QStringList out;
        for (int r = 0; r < model()->rowCount(); ++r) {
            const QModelIndex i = model()->index(r, 0);
            const QString t = i.data(Qt::DisplayRole).toString();
            // Headings get a "# " prefix so an expected list can tell a section title apart from
            // an entry with the same text.
            out << (model()->isEntry(r) ? t : QStringLiteral("# ") + t);
        }
        return out;
    }
    QString highlighted()
    {
        // highlightedRow is -1 when nothing is highlighted, and the empty string then matches no
        // entry name.
        const int r = palette->highlightedRow();
        return r < 0 ? QString() : model()->index(r, 0).data(Qt::DisplayRole).toString();
    }
    void openPalette()
    {
        // The shortcut goes through the window rather than the palette, so this also checks that
        // Ctrl+K marks the root's Search panel open; focus arrives after the palette is shown,
        // hence the retrying check.
        fx->press(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(palette->isOpen());
        QVERIFY(fx->root().isPanelOpen(AppRoot::Panel::Search));
        QTRY_VERIFY(palette->input()->hasFocus());
    }
    void type(const QString &text)
    {
        // Text is set directly instead of typed key by key, and the wait for isBusy to clear makes
        // rows() read finished results even when scoring runs on the worker.
        palette->input()->setText(text);
        QTRY_VERIFY(!palette->isBusy());
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<WindowFixture>();
        palette = fx->window->findChild<SearchPalette *>(QStringLiteral("search-palette"));
        QVERIFY(palette);
    }
    void cleanup() { fx.reset(); }

    // With empty text the palette lists groups before members. Here beta (A, B, C) and alpha (B,
    // C, D) are both used three times, and beta comes first because A uses it first.
    void sectionsWithEmptyText()
    {
        OrgStore &store = fx->store();
        // Two groups used three times each: listed in order of first use.
        addMember(store, "A", nullptr, {}, {"beta"});
        addMember(store, "B", nullptr, {}, {"alpha", "beta"});
        addMember(store, "C", nullptr, {}, {"alpha", "beta"});
        addMember(store, "D", nullptr, {}, {"alpha"});
        openPalette();
        // No member has skills: no skill section, not even its heading.
        QCOMPARE(rows(), (QStringList{"# 所属グループで絞り込み", "beta", "alpha", "# メンバー",
                                      "A", "B", "C", "D"}));
        // On opening, the first entry is highlighted, not the heading above it.
        QCOMPARE(highlighted(), QStringLiteral("beta"));
        // Row 0 is the heading, so row 1 is "beta", and its CountRole is the number of members
        // carrying that group: A, B and C.
        QCOMPARE(model()->index(1, 0).data(SearchResultsModel::CountRole).toInt(), 3);
    }

    void ranking_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // A match at the start beats one at a later word start.
        QTest::newRow("eng") << QStringLiteral("eng")
                             << QStringList{"# メンバー", "Eng Lead", "Mia", "Rust Eng"};
        // Every skill entry scores 0.99 on "skill": that section comes first.
        QTest::newRow("skill") << QStringLiteral("skill")
                               << QStringList{"# スキルで絞り込み", "rust", "go"};
        // Upper-case "RUST" still finds the member "Rust Eng" and the skill "rust", with the
        // member section first.
        QTest::newRow("case") << QStringLiteral(
            "RUST") << QStringList{"# メンバー", "Rust Eng", "# スキルで絞り込み", "rust"};
        // A multi-word query can match the department field alone, which no name or title here
        // contains.
        QTest::newRow("department text")
            << QStringLiteral("Tokyo office") << QStringList{"# メンバー", "Ken"};
    }
    void ranking()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        OrgStore &store = fx->store();
        addMember(store, "Mia", "Senior Engineer");
        addMember(store, "Eng Lead");
        addMember(store, "Rust Eng", nullptr, {"rust", "go"});
        // Ken is built by hand because addMember has no department parameter.
        boost::json::object ken;
        ken["parentId"] = nullptr;
        ken["order"] = 0;
        ken["type"] = "person";
        ken["name"] = "Ken";
        ken["department"] = "Tokyo office";
        store.addMember(std::move(ken));
        openPalette();
        type(query);
        // Only the first rows are compared, so anything after the expected prefix is free.
        // expected.value(1) is the first entry below the heading, so the top hit must also be the
        // highlighted row.
        QCOMPARE(rows().mid(0, expected.size()), expected);
        QCOMPARE(highlighted(), expected.value(1));
    }

    // A query nothing matches shows the empty-state widget in place of the list and leaves no row
    // highlighted.
    void noResults()
    {
        addMember(fx->store(), "Mia");
        openPalette();
        type(QStringLiteral("zzz"));
        QVERIFY(palette->findChild<QWidget *>(QStringLiteral("search-empty"))->isVisible());
        QVERIFY(!palette->results()->isVisible());
        QCOMPARE(palette->highlightedRow(), -1);
        QTest::keyClick(palette->input(), Qt::Key_Return); // nothing to pick
        // Return with no highlighted row must not close the palette.
        QVERIFY(palette->isOpen());
    }

    // With Al (skill go, groups team1 and team2), Bo (team1) and Cy, the empty-text list reads:
    // groups team1, team2; skills go; members Al, Bo, Cy. Each row lists the keys pressed from the
    // opening highlight and the entry that must end up highlighted.
    void keys_data()
    {
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<QString>("highlighted");
        // Builds a key with optional modifiers so one list can hold plain, Ctrl and Alt presses.
        const auto k = [](Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) {
            return QKeyCombination(m, key);
        };
        QTest::newRow("start") << QList<QKeyCombination>{} << QStringLiteral("team1");
        QTest::newRow("down") << QList{k(Qt::Key_Down)} << QStringLiteral("team2");
        // The second Down passes the skills heading and lands on "go", because headings cannot be
        // highlighted.
        QTest::newRow("down skips heading")
            << QList{k(Qt::Key_Down), k(Qt::Key_Down)} << QStringLiteral("go");
        QTest::newRow("up stops at top") << QList{k(Qt::Key_Up)} << QStringLiteral("team1");
        QTest::newRow("ctrl+n ctrl+j")
            << QList{k(Qt::Key_N, Qt::ControlModifier), k(Qt::Key_J, Qt::ControlModifier)}
            << QStringLiteral("go");
        // From Cy at the end, Ctrl+P and Ctrl+K each move up one entry: Cy, Bo, Al.
        QTest::newRow("ctrl+p ctrl+k") << QList{k(Qt::Key_End), k(Qt::Key_P, Qt::ControlModifier),
                                                k(Qt::Key_K, Qt::ControlModifier)}
                                       << QStringLiteral("Al");
        QTest::newRow("end") << QList{k(Qt::Key_End)} << QStringLiteral("Cy");
        QTest::newRow("down stops at end")
            << QList{k(Qt::Key_End), k(Qt::Key_Down)} << QStringLiteral("Cy");
        QTest::newRow("home") << QList{k(Qt::Key_End), k(Qt::Key_Home)} << QStringLiteral("team1");
        QTest::newRow("ctrl+down ctrl+up")
            << QList{k(Qt::Key_Down, Qt::ControlModifier), k(Qt::Key_Up, Qt::ControlModifier)}
            << QStringLiteral("team1");
        // Alt+Down jumps from team1 to the first entry of the next section, the skill "go"; a
        // second press reaches the members' first entry, Al.
        QTest::newRow("alt+down") << QList{k(Qt::Key_Down, Qt::AltModifier)}
                                  << QStringLiteral("go");
        QTest::newRow("alt+down twice")
            << QList{k(Qt::Key_Down, Qt::AltModifier), k(Qt::Key_Down, Qt::AltModifier)}
            << QStringLiteral("Al");
        // Alt+Up from Cy, in the members section, lands on "go" in the section before.
        QTest::newRow("alt+up from members")
            << QList{k(Qt::Key_End), k(Qt::Key_Up, Qt::AltModifier)} << QStringLiteral("go");
    }
    void keys()
    {
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(QString, highlighted);
        OrgStore &store = fx->store();
        addMember(store, "Al", nullptr, {"go"}, {"team1", "team2"});
        addMember(store, "Bo", nullptr, {}, {"team1"});
        addMember(store, "Cy");
        openPalette();
        // Keys go to the line edit, so navigation must work while typing focus stays in the entry.
        for (const QKeyCombination &key : keys)
            QTest::keyClick(palette->input(), key.key(), key.keyboardModifiers());
        QCOMPARE(this->highlighted(), highlighted);
        // None of these navigation keys may close the palette.
        QVERIFY(palette->isOpen());
    }

    void keysWhileComposingAreIgnored()
    {
        OrgStore &store = fx->store();
        addMember(store, "Al");
        addMember(store, "Bo");
        openPalette();
        // A preedit string with no commit means an input method is composing. Down and Escape must
        // then be left to it, so the highlight stays on Al and the palette stays open.
        QInputMethodEvent composing(QStringLiteral("か"), {});
        QApplication::sendEvent(palette->input(), &composing);
        QTest::keyClick(palette->input(), Qt::Key_Down);
        QTest::keyClick(palette->input(), Qt::Key_Escape);
        QVERIFY(palette->isOpen());
        QCOMPARE(highlighted(), QStringLiteral("Al"));
        // Committing with an empty preedit ends the composition, after which Escape closes the
        // palette again.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("か"));
        QApplication::sendEvent(palette->input(), &commit);
        QTest::keyClick(palette->input(), Qt::Key_Escape);
        QVERIFY(!palette->isOpen());
    }

    void pickingGroupsAndSkillsTogglesFilters()
    {
        OrgStore &store = fx->store();
        addMember(store, "Al", nullptr, {"go"}, {"core"});
        openPalette();
        // With empty text the only group, "core", heads the list, so Return picks it, sets the
        // group filter and closes the palette.
        QTest::keyClick(palette->input(), Qt::Key_Return); // the group "core"
        QVERIFY(!palette->isOpen());
        QCOMPARE(store.teamTagFilter(), std::optional<QString>(QStringLiteral("core")));

        // A choice keeps the filters: pick the skill; the group filter stays.
        openPalette();
        // "skill:go" leaves the skill "go" as the highlighted entry, so Return picks it.
        type(QStringLiteral("skill:go"));
        QTest::keyClick(palette->input(), Qt::Key_Return);
        QCOMPARE(store.skillFilter(), std::optional<QString>(QStringLiteral("go")));
        QCOMPARE(store.teamTagFilter(), std::optional<QString>(QStringLiteral("core")));

        // Picking the active group again clears only the group filter.
        openPalette();
        // Reopening starts from empty text, so "core" is again the first entry; picking the group
        // that is already active clears that filter.
        QCOMPARE(palette->input()->text(), QString());
        QTest::keyClick(palette->input(), Qt::Key_Return);
        QCOMPARE(store.teamTagFilter(), std::nullopt);
        QCOMPARE(store.skillFilter(), std::optional<QString>(QStringLiteral("go")));
    }

    void closingWithoutChoiceClearsFilters_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("outside") << QStringLiteral("outside");
        QTest::newRow("cross") << QStringLiteral("cross");
    }
    // Escape, a click outside and the close button each close the palette without a choice, and
    // every one of them must clear both filters set beforehand.
    void closingWithoutChoiceClearsFilters()
    {
        QFETCH(QString, how);
        OrgStore &store = fx->store();
        addMember(store, "Al", nullptr, {"go"}, {"core"});
        store.setSkillFilter(QStringLiteral("go"));
        store.setTeamTagFilter(QStringLiteral("core"));
        openPalette();
        if (how == QLatin1String("escape")) {
            QTest::keyClick(palette->input(), Qt::Key_Escape);
        } else if (how == QLatin1String("outside")) {
            const auto dim = fx->window->findChildren<QWidget *>(QStringLiteral("overlay-layer"));
            // The point 5 px inside the root's bottom-left corner must be covered by an
            // overlay-layer widget, so the click lands on the dimmed backdrop rather than on the
            // palette itself.
            QWidget *hit = fx->root().childAt(QPoint(5, fx->root().height() - 5));
            QVERIFY(dim.contains(hit));
            QTest::mouseClick(hit, Qt::LeftButton, {}, QPoint(5, hit->height() - 5));
        } else {
            QTest::mouseClick(palette->findChild<QWidget *>(QStringLiteral("search-close")),
                              Qt::LeftButton);
        }
        QVERIFY(!palette->isOpen());
        QVERIFY(!fx->root().isPanelOpen(AppRoot::Panel::Search));
        QCOMPARE(store.skillFilter(), std::nullopt);
        QCOMPARE(store.teamTagFilter(), std::nullopt);
    }

    // A member pick selects the node, asks the root once to centre on it with the member's id as
    // the first signal argument, and leaves the filters as they were.
    void pickingMemberSelectsAndCentres()
    {
        OrgStore &store = fx->store();
        const QString al = addMember(store, "Al");
        const QString bo = addMember(store, "Bo");
        store.setSkillFilter(QStringLiteral("x"));
        QSignalSpy centre(&fx->root(), &AppRoot::centerOnMemberRequested);
        openPalette();
        type(QStringLiteral("bo"));
        QTest::keyClick(palette->input(), Qt::Key_Return);
        QVERIFY(!palette->isOpen());
        QCOMPARE(store.selectedNodeId(), std::optional<QString>(bo));
        QCOMPARE(centre.size(), 1);
        QCOMPARE(centre.at(0).at(0).toString(), bo);
        // A member pick is a choice: the filters stay.
        QCOMPARE(store.skillFilter(), std::optional<QString>(QStringLiteral("x")));

        // A click picks what it is on.
        openPalette();
        // No member has skills or groups, so the members heading is row 0 and row 1 is Al;
        // clicking the centre of its cell picks it.
        const QModelIndex first = model()->index(1, 0);
        QTest::mouseClick(palette->results()->viewport(), Qt::LeftButton, {},
                          palette->results()->visualRect(first).center());
        QVERIFY(!palette->isOpen());
        QCOMPARE(store.selectedNodeId(), std::optional<QString>(al));
    }

    // While the palette is open, Delete must not ask to delete the selected node; after dismiss,
    // the same press asks exactly once.
    void deleteKeyDoesNothingWhileOpen()
    {
        OrgStore &store = fx->store();
        const QString id = addMember(store, "Al");
        store.selectNode(id);
        QSignalSpy asked(&fx->root(), &AppRoot::deleteConfirmationRequested);
        openPalette();
        // Even with the keyboard focus outside the palette's entry.
        QApplication::focusWidget()->clearFocus();
        fx->press(Qt::Key_Delete);
        QCOMPARE(asked.size(), 0);
        palette->dismiss();
        fx->press(Qt::Key_Delete);
        QCOMPARE(asked.size(), 1);
    }

    // Typed by sound, and listed by reading on request, also while scoring runs on the worker.
    void readingsBySoundAndOrder_data()
    {
        QTest::addColumn<bool>("async");
        QTest::newRow("on the interface thread") << false;
        QTest::newRow("on the worker") << true;
    }
    // Each member carries a reading in a different kana form. With empty text, members keep the
    // order they were added in until sorting by reading is chosen.
    void readingsBySoundAndOrder()
    {
        QFETCH(bool, async);
        // Forces scoring onto the worker even for three members, so both paths run the same
        // checks.
        palette->setAlwaysAsync(async);
        OrgStore &store = fx->store();
        for (auto [name, reading] :
             {std::pair{"田中 一郎", "タナカ イチロウ"}, std::pair{"佐藤 太郎", "さとう たろう"},
              std::pair{"里 花子", "ｻﾄ ﾊﾅｺ"}}) {
            boost::json::object f;
            f["parentId"] = nullptr;
            f["order"] = 0;
            f["type"] = "person";
            f["name"] = name;
            f["reading"] = reading;
            store.addMember(std::move(f));
        }
        openPalette();
        QTRY_VERIFY(!palette->isBusy());
        QCOMPARE(rows(), (QStringList{"# メンバー", "田中 一郎", "佐藤 太郎", "里 花子"}));
        type(QStringLiteral("satou"));
        // "satou" finds both members whose reading starts that way, with 佐藤 太郎 ranked above 里 花子.
        QCOMPARE(rows(), (QStringList{"# メンバー", "佐藤 太郎", "里 花子"}));
        auto *sort = palette->findChild<QAbstractButton *>(QStringLiteral("search-sort-reading"));
        QVERIFY(sort);
        // The sort button must keep the typed text and, while text is present, keep the ranked
        // order.
        QTest::mouseClick(sort, Qt::LeftButton);
        QTRY_VERIFY(!palette->isBusy());
        QCOMPARE(palette->input()->text(), QStringLiteral("satou"));
        QCOMPARE(rows(), (QStringList{"# メンバー", "佐藤 太郎", "里 花子"}));
        type(QString());
        // さと before さとう, as in a dictionary.
        QCOMPARE(rows(), (QStringList{"# メンバー", "里 花子", "佐藤 太郎", "田中 一郎"}));
        // The choice holds for the next opening.
        palette->dismiss();
        openPalette();
        QTRY_VERIFY(!palette->isBusy());
        // The sort choice outlives dismiss, so the next opening lists by reading straight away.
        QVERIFY(palette->sortsByReading());
        QCOMPARE(rows(), (QStringList{"# メンバー", "里 花子", "佐藤 太郎", "田中 一郎"}));
    }

    void largeListsScoreOffTheInterfaceThread()
    {
        OrgStore &store = fx->store();
        MemberList members;
        // Going 500 past kAsyncThreshold sends scoring to the worker; each member gets an explicit
        // id and a distinct order.
        for (int i = 0; i < SearchPalette::kAsyncThreshold + 500; ++i) {
            boost::json::object f;
            f["id"] = "m" + std::to_string(i);
            f["parentId"] = nullptr;
            f["order"] = i;
            f["type"] = "person";
            f["name"] = "Member " + std::to_string(i);
            members.emplace_back(std::move(f));
        }
        // Replace mode drops whatever the store held, so only these generated members are
        // searched.
        store.importMembers(std::move(members), ImportMode::Replace, std::nullopt);
        openPalette();
        // The spy is attached after opening, so results from the opening empty-text search are not
        // counted.
        QSignalSpy updated(palette, &SearchPalette::resultsUpdated);
        // Typed faster than scoring: only the newest text counts.
        for (const char *t : {"M", "Me", "Mem", "Member 2", "Member 24", "Member 2499"})
            palette->input()->setText(QString::fromLatin1(t));
        // isBusy is checked right after the last setText, before any event loop turn, so the
        // worker job for the first text must already be running.
        QVERIFY(palette->isBusy());
        QTRY_VERIFY(!palette->isBusy());
        // The first text was being scored; the four in between were never scored, and the
        // first one's results were out of date before they arrived.
        QCOMPARE(updated.size(), 1);
        // The highlighted entry comes from the newest text, which equals one member's whole name.
        QCOMPARE(highlighted(), QStringLiteral("Member 2499"));
    }
};

QTEST_MAIN(TestSearchPalette)
#include "tst_searchpalette.moc"
