/*
 * Drives the main window's member editing UI through a WindowFixture: the add-type picker, the
 * member form with its tag and head-list fields, the delete confirmation dialog, the node context
 * menu and the list-view table. Each test loads a small document built from rec() records into the
 * fixture's store. It then opens a panel through an AppRoot request method or by simulated input,
 * finds widgets by object name, and types or clicks. Finally it checks the store's members, undo
 * state and dirty flag. The placement tests call the static placement functions directly and build
 * no window.
 */
#include "../core/membersfixture.h"
#include "core/document/memberreading.h"
#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "ui/panels/addtypepicker.h"
#include "ui/panels/deleteconfirmdialog.h"
#include "ui/panels/memberform.h"
#include "ui/panels/nodecontextmenu.h"
#include "ui/panels/tagfield.h"
#include "ui/views/leveltableview.h"
#include "uitestsupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>

using namespace tavelo;
using tavelo::test::doc;
using tavelo::test::rec;
using tavelo::test::WindowFixture;

namespace {

// Returns a copy of the record with each given key set, replacing any value already stored under
// that key; the record is taken by value, so the caller's object is left as it was.
boost::json::object with(boost::json::object o,
                         std::initializer_list<std::pair<const char *, boost::json::value>> f)
{
    for (const auto &[k, v] : f)
        o[k] = v;
    return o;
}

// Looks a member up by id through the store's index; a negative position means no such id and
// gives nullptr. The result points into the store's member list, and the tests call this again
// after a later edit rather than keep the pointer.
const OrgMember *find(OrgStore &store, const QString &id)
{
    const QByteArray key = id.toUtf8();
    const int pos = store.index().positionOf(toView(key));
    return pos < 0 ? nullptr : &store.members()[size_t(pos)];
}

// The one member whose name is `name`.
const OrgMember *named(OrgStore &store, const QString &name)
{
    // Scans in store order and returns the first match, or nullptr when no member has that name;
    // the tests give each new member a unique name, so the first match is the one just added.
    for (const OrgMember &m : store.members())
        if (m.name() == name)
            return &m;
    return nullptr;
}

// Finds a descendant of `in` by object name, searching recursively; the result is nullptr when no
// widget has that name or it is not a T, so callers that dereference it at once rely on the name
// existing.
template<typename T = QWidget>
T *child(QWidget *in, const char *name)
{
    return in->findChild<T *>(QString::fromLatin1(name));
}

} // namespace

// Qt Test class: QTEST_MAIN runs every private slot as a test, and a slot ending in _data supplies
// table rows to the slot of the same name without the suffix.
class TestMemberEditing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pickerPlacement_data();
    void pickerPlacement();
    void formPlacement_data();
    void formPlacement();

    void addThroughPickerAppendsLast();
    void blankNameIsRefusedUntilFixed();
    void readingSuggestionIsOnlyOffered();
    void bulkReadingFillAsksFirstAndUndoes();
    void invalidEmailIsRefused();
    void editRemovesEmptiedFieldsAndKeepsUnknownOnes();
    void statusTextsFitTheirButtons_data();
    void statusTextsFitTheirButtons();
    void departmentKeepsFieldsItDoesNotShow();
    void valuesTheFormCannotShowSurviveAnEdit();
    void tagFieldCommitsSplitsAndRemoves();
    void pendingTagTextIsSavedOnSubmit();
    void headListOffersDirectChildPersons();
    void headListHiddenWithoutPersonChildren();
    void escapeAndOutsideClickCloseWithoutSaving();
    void tabStaysInsideTheForm();
    void formFollowsEditsFromElsewhere();

    void deleteConfirmationCountsAndLists_data();
    void deleteConfirmationCountsAndLists();
    void deleteConfirmationConfirmAndCancel();

    void contextMenuItemsFollowConditions_data();
    void contextMenuItemsFollowConditions();
    void contextMenuAddAboveInsertsBefore();
    void contextMenuActions();
    void levelTableOpensFormAndMenu();

private:
    // Loads the text as t.org in the fixture's directory. loadFromFile gives a false result when
    // loading worked, so any other result fails the test. A failing QVERIFY here returns only from
    // this helper, not from the calling test.
    void open(WindowFixture &f, const QByteArray &text)
    {
        QVERIFY(!f.store().loadFromFile(f.path(QStringLiteral("t.org")), text));
    }
    // Chooses a type in the open picker.
    void choose(WindowFixture &f, const char *rowName)
    {
        // The picker must already be open; clicking a row must close it and open the member form
        // for the chosen type.
        AddTypePicker *picker = f.root().addTypePicker();
        QVERIFY(picker && picker->isOpen());
        QTest::mouseClick(child<QAbstractButton>(picker->panel(), rowName), Qt::LeftButton);
        QVERIFY(!picker->isOpen());
        QVERIFY(f.root().memberForm() && f.root().memberForm()->isOpen());
    }
    // Dereferences memberForm() without a check, so call it only after a form has been opened in
    // this fixture.
    QWidget *form(WindowFixture &f) { return f.root().memberForm()->panel(); }
};

// --- geometry ------------------------------------------------------------------------------

void TestMemberEditing::pickerPlacement_data()
{
    // Rows pin the picker rectangle in a 1000 by 700 window. The picker is centred on the anchor
    // horizontally and sits 118 above it. Near the left edge x is clamped to 8, near the right
    // edge it is clamped to 1000 - 200, and it moves below the anchor when there is no room above.
    QTest::addColumn<QPoint>("anchor");
    QTest::addColumn<QRect>("expected");
    const int w = AddTypePicker::kWidth;
    const int h = AddTypePicker::kHeight;
    QTest::newRow("centred above") << QPoint(500, 400) << QRect(404, 400 - 118, w, h);
    // Anchor x 20 would put the left side past the margin, so x is clamped to 8; the top stays 282
    // as in the centred row.
    QTest::newRow("left edge") << QPoint(20, 400) << QRect(8, 282, w, h);
    QTest::newRow("right edge") << QPoint(990, 400) << QRect(1000 - 200, 282, w, h);
    // Anchor y 60 leaves no room for the 118 offset above (60 - 118 is negative), so the picker
    // opens below, at y 70.
    QTest::newRow("near top opens below") << QPoint(500, 60) << QRect(404, 70, w, h);
}

void TestMemberEditing::pickerPlacement()
{
    QFETCH(QPoint, anchor);
    QFETCH(QRect, expected);
    // placement is static and takes only the anchor and window size, so no window or fixture is
    // built.
    QCOMPARE(AddTypePicker::placement(anchor, QSize(1000, 700)), expected);
}

void TestMemberEditing::formPlacement_data()
{
    // Rows fix the rules for a form 300 wide. Left is anchor x + 16 and top is anchor y - 16 when
    // it fits on the right; otherwise the right side sits at anchor x - 16. Left and top are
    // clamped to 8, and the bottom is kept 8 above the window's bottom.
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("anchor");
    QTest::addColumn<int>("height"); // the form's natural height
    QTest::addColumn<QRect>("expected");
    const QSize w(1000, 700);
    // Anchor (300, 200): x = 300 + 16 = 316, y = 200 - 16 = 184, and 184 + 400 = 584 fits inside
    // 700 - 8 = 692.
    QTest::newRow("right of anchor, fits")
        << w << QPoint(300, 200) << 400 << QRect(316, 184, 300, 400);
    // Height 600 would end at 784, past 692, so the height is cut to 700 - 184 - 8 = 508 and the
    // form scrolls; 508 is enough room that the top is not moved up.
    QTest::newRow("right of anchor, scrolls")
        << w << QPoint(300, 200) << 600 << QRect(316, 184, 300, 700 - 184 - 8);
    // At anchor x 800 the form would end at 1116, past the window, so it opens to the left: 800 -
    // 16 - 300 = 484.
    QTest::newRow("near right edge opens left")
        << w << QPoint(800, 200) << 600 << QRect(800 - 316, 184, 300, 508);
    // y = 10 - 16 = -6 is raised to 8, and 8 + 600 = 608 fits, so the full height stays.
    QTest::newRow("near top pushed down to 8")
        << w << QPoint(300, 10) << 600 << QRect(316, 8, 300, 600);
    // Top 284 leaves 700 - 284 - 8 = 408, which is at least 300, so the form keeps its top and is
    // cut to 408 rather than moved up.
    QTest::newRow("plain") << w << QPoint(250, 300) << 600 << QRect(266, 284, 300, 408);
    // Window width 320: the right side fails (116 + 300 > 312) and so does the left (100 - 316 <
    // 8), so left is clamped to 8.
    QTest::newRow("narrow window clamps left to 8")
        << QSize(320, 700) << QPoint(100, 300) << 600 << QRect(8, 284, 300, 408);
    // Less than 300 free below the anchor: the form moves up until it is whole.
    QTest::newRow("near bottom moves up")
        << w << QPoint(300, 650) << 560 << QRect(316, 132, 300, 560);
    // Top 640 - 16 = 624 leaves far less than 300 below, so the form is raised until its bottom
    // sits at 692: 692 - 120 = 572, as 692 - 560 = 132 in the row above.
    QTest::newRow("short form near bottom")
        << w << QPoint(300, 640) << 120 << QRect(316, 572, 300, 120);
    // Height 560 exceeds the 400-high window, so the top goes to 8 and the height is cut to 400 -
    // 8 - 8 = 384.
    QTest::newRow("taller than the window")
        << QSize(1000, 400) << QPoint(300, 380) << 560 << QRect(316, 8, 300, 384);
}

void TestMemberEditing::formPlacement()
{
    QFETCH(QSize, window);
    QFETCH(QPoint, anchor);
    QFETCH(int, height);
    QFETCH(QRect, expected);
    // The natural height is passed in, so the expected rectangles do not depend on the form's real
    // widget sizes.
    QCOMPARE(MemberForm::placement(anchor, window, height), expected);
}

// --- the form ------------------------------------------------------------------------------

void TestMemberEditing::addThroughPickerAppendsLast()
{
    WindowFixture f;
    // Children of p have orders 0, 1, 5 and 2, so the expected 4 below matches the child count
    // rather than the largest order plus one.
    open(f, doc({rec("p", nullptr, 0, "department"), rec("a", "p", 0), rec("b", "p", 1),
                 rec("c", "p", 5), rec("d", "p", 2)}));
    f.store().selectNode(QStringLiteral("p"));
    // requestAdd opens the picker for the selected node p and remembers the anchor point.
    f.root().requestAdd(QPoint(600, 60));
    QCOMPARE(f.root().addTypePickerAnchor(), std::optional<QPoint>(QPoint(600, 60)));
    choose(f, "add-type-person");
    QVERIFY(f.root().isPanelOpen(AppRoot::Panel::MemberForm));
    // The expected texts are the Japanese ones, the language statusTextsFitTheirButtons restores
    // after each of its rows.
    QCOMPARE(child<QLabel>(form(f), "member-form-title")->text(), QStringLiteral("人を追加"));
    QCOMPARE(child<QPushButton>(form(f), "member-form-submit")->text(), QStringLiteral("追加"));
    // The form takes the picker's anchor.
    QCOMPARE(form(f)->geometry().topLeft(), QPoint(616, 44));
    // Focus may reach the name field only after events are processed, so QTRY_VERIFY waits for it.
    QTRY_VERIFY(child<QLineEdit>(form(f), "member-form-name")->hasFocus());

    // The spaces around the name and reading are typed on purpose; the stored values below are
    // checked trimmed. insert() puts the reading in without key events.
    QTest::keyClicks(child<QLineEdit>(form(f), "member-form-name"), QStringLiteral("  New One "));
    child<QLineEdit>(form(f), "member-form-reading")->insert(QStringLiteral(" にゅー わん "));
    QTest::keyClicks(child<QLineEdit>(form(f), "member-form-job-title"), QStringLiteral("Lead"));
    // Return in the job title field submits the whole form.
    QTest::keyClick(child<QLineEdit>(form(f), "member-form-job-title"), Qt::Key_Return);

    QVERIFY(!f.root().memberForm()->isOpen());
    QVERIFY(!f.root().isPanelOpen(AppRoot::Panel::MemberForm));
    const OrgMember *added = named(f.store(), QStringLiteral("New One"));
    QVERIFY(added);
    QCOMPARE(added->parentId(), std::optional<QString>(QStringLiteral("p")));
    QCOMPARE(added->order(), 4.0); // four children before it
    QCOMPARE(added->type(), QStringLiteral("person"));
    QCOMPARE(added->title(), QStringLiteral("Lead"));
    QCOMPARE(memberReading(*added), QStringLiteral("にゅー わん"));
    // A new person gets status active stored even though no status button was touched.
    QCOMPARE(added->status(), QStringLiteral("active"));
    // Fields left blank in the form are not written into the record at all.
    for (const char *absent :
         {"email", "note", "skills", "teamTags", "employmentType", "joinedAt", "headIds"})
        QVERIFY2(!added->has(absent), absent);
    // Adding does not select the new member.
    QCOMPARE(f.store().selectedNodeId(), std::optional<QString>(QStringLiteral("p")));
}

void TestMemberEditing::readingSuggestionIsOnlyOffered()
{
    WindowFixture f;
    open(f, doc({rec("d", nullptr, 0, "department")}));
    f.store().selectNode(QStringLiteral("d"));
    f.root().requestAdd(QPoint(600, 60));
    choose(f, "add-type-person");
    auto *name = child<QLineEdit>(form(f), "member-form-name");
    auto *reading = child<QLineEdit>(form(f), "member-form-reading");
    auto *suggestion = child<QLabel>(form(f), "member-form-reading-suggestion");
    // The suggestion label stays hidden while the name is empty.
    QVERIFY(!suggestion->isVisibleTo(form(f)));
    // A name the analyser reads the common way, not the way this person says it.
    name->insert(QStringLiteral("御手洗 新"));
    // Entering the name shows a suggested reading at once, before any submit.
    QVERIFY(suggestion->isVisibleTo(form(f)));
    QCOMPARE(suggestion->text(), QStringLiteral("候補: みたらし しん"));
    // The suggestion is not copied into the reading field by itself.
    QVERIFY(reading->text().isEmpty());
    // Saving without taking it stores no reading.
    QTest::mouseClick(child<QPushButton>(form(f), "member-form-submit"), Qt::LeftButton);
    const OrgMember *added = named(f.store(), QStringLiteral("御手洗 新"));
    QVERIFY(added);
    QVERIFY(!added->has("reading"));

    // Taken, then corrected by the user: the correction is what is saved, and it stays.
    const QString id = added->id();
    f.root().requestEditMember(id, QPoint(100, 100));
    // Reopening a member that has no reading offers the suggestion again; the reading and
    // suggestion pointers from before still refer to the reused form widgets.
    QVERIFY(suggestion->isVisibleTo(form(f)));
    // The use button copies the suggestion into the field and hides the label.
    QTest::mouseClick(child<QPushButton>(form(f), "member-form-reading-use"), Qt::LeftButton);
    QCOMPARE(reading->text(), QStringLiteral("みたらし しん"));
    QVERIFY(!suggestion->isVisibleTo(form(f)));
    // selectAll then insert replaces the taken text, as a user correcting it would.
    reading->selectAll();
    reading->insert(QStringLiteral("みたらい あらた"));
    QTest::keyClick(reading, Qt::Key_Return);
    QVERIFY(!f.root().memberForm()->isOpen());
    QCOMPARE(memberReading(*find(f.store(), id)), QStringLiteral("みたらい あらた"));
    f.root().requestEditMember(id, QPoint(100, 100));
    // With a reading stored, reopening shows it and offers no suggestion.
    QCOMPARE(reading->text(), QStringLiteral("みたらい あらた"));
    QVERIFY(!suggestion->isVisibleTo(form(f)));
}

void TestMemberEditing::bulkReadingFillAsksFirstAndUndoes()
{
    WindowFixture f;
    // a and c carry names only; b already has a reading, which must be neither offered nor
    // replaced.
    open(f,
         doc({with(rec("a", nullptr, 0), {{"name", "佐藤 太郎"}}),
              with(rec("b", nullptr, 1), {{"name", "御手洗 新"}, {"reading", "みたらい あらた"}}),
              with(rec("c", nullptr, 2), {{"name", "小鳥遊 純"}})}));
    // Declined: the guesses were shown, nothing is stored.
    f.dialogs.confirmAnswers = {false};
    QVERIFY(f.run(QStringLiteral("edit_fill_readings")));
    QCOMPARE(f.dialogs.confirmTexts.size(), 1);
    QVERIFY2(f.dialogs.confirmTexts[0].contains(QStringLiteral("佐藤 太郎 → さとう たろう")),
             qPrintable(f.dialogs.confirmTexts[0]));
    // b is left out of the list because it already has a reading.
    QVERIFY(!f.dialogs.confirmTexts[0].contains(QStringLiteral("御手洗")));
    QVERIFY(!find(f.store(), QStringLiteral("a"))->has("reading"));
    // Declining leaves the document clean, not merely unchanged.
    QVERIFY(!f.store().isDirty());

    f.dialogs.confirmAnswers = {true};
    QVERIFY(f.run(QStringLiteral("edit_fill_readings")));
    QCOMPARE(memberReading(*find(f.store(), QStringLiteral("a"))), QStringLiteral("さとう たろう"));
    QCOMPARE(memberReading(*find(f.store(), QStringLiteral("b"))),
             QStringLiteral("みたらい あらた"));
    // c stays without a reading after confirming; the test expects no guess for that name.
    QVERIFY(!find(f.store(), QStringLiteral("c"))->has("reading"));
    QVERIFY(f.store().isDirty());
    // One step takes every guess back.
    f.store().undo();
    QVERIFY(!find(f.store(), QStringLiteral("a"))->has("reading"));
}

void TestMemberEditing::blankNameIsRefusedUntilFixed()
{
    WindowFixture f;
    open(f, doc({rec("a", nullptr, 0)}));
    // With both optional arguments empty, the member is added at the top level, as the checks
    // below show.
    f.root().requestAddMember(std::nullopt, std::nullopt, QPoint(400, 400));
    choose(f, "add-type-department");
    QCOMPARE(child<QLabel>(form(f), "member-form-title")->text(), QStringLiteral("部署を追加"));
    // A department form hides the job title field.
    QVERIFY(!child<QWidget>(form(f), "member-form-job-title")->isVisibleTo(form(f)));

    auto *name = child<QLineEdit>(form(f), "member-form-name");
    auto *error = child<QLabel>(form(f), "member-form-name-error");
    // Only spaces: the name counts as blank once trimmed.
    QTest::keyClicks(name, QStringLiteral("   "));
    QTest::mouseClick(child<QPushButton>(form(f), "member-form-submit"), Qt::LeftButton);
    QVERIFY(f.root().memberForm()->isOpen());
    QVERIFY(error->isVisible());
    QCOMPARE(error->text(), QStringLiteral("名前を入力してください"));
    // Focus returns to the name so it can be fixed, and nothing was added: the store still holds
    // one member.
    QVERIFY(name->hasFocus());
    QCOMPARE(f.store().members().size(), size_t(1));

    QTest::keyClicks(name, QStringLiteral("Sales"));
    QVERIFY(!error->isVisible()); // typing clears the error
    QTest::keyClick(name, Qt::Key_Return);
    QVERIFY(!f.root().memberForm()->isOpen());
    const OrgMember *added = named(f.store(), QStringLiteral("Sales"));
    QVERIFY(added);
    QVERIFY(added->isDepartment());
    QVERIFY(!added->parentId());
    // One top-level member already exists, so the new department gets order 1.
    QCOMPARE(added->order(), 1.0);
    // Unlike a new person, a new department is saved with no status field.
    QVERIFY(!added->has("status"));
}

void TestMemberEditing::invalidEmailIsRefused()
{
    WindowFixture f;
    open(f, doc({with(rec("a", nullptr, 0), {{"email", "a@x.org"}})}));
    // Double-clicking a member in the table opens the edit form for it, filled from the stored
    // record.
    f.root().onTableDoubleClicked(QStringLiteral("a"));
    auto *email = child<QLineEdit>(form(f), "member-form-email");
    QCOMPARE(email->text(), QStringLiteral("a@x.org"));

    email->clear();
    QTest::keyClicks(email, QStringLiteral("not an address"));
    QTest::keyClick(email, Qt::Key_Return);
    // Return submits; an invalid address keeps the form open, shows the error, focuses the field
    // and leaves the stored value alone.
    QVERIFY(f.root().memberForm()->isOpen());
    QVERIFY(child<QLabel>(form(f), "member-form-email-error")->isVisible());
    QVERIFY(email->hasFocus());
    QCOMPARE(find(f.store(), QStringLiteral("a"))->email(), QStringLiteral("a@x.org"));

    email->clear();
    // A plus sign and a multi-level domain are accepted.
    QTest::keyClicks(email, QStringLiteral("taro.yamada+org@mail.example.co.jp"));
    QTest::keyClick(email, Qt::Key_Return);
    QVERIFY(!f.root().memberForm()->isOpen());
    QCOMPARE(find(f.store(), QStringLiteral("a"))->email(),
             QStringLiteral("taro.yamada+org@mail.example.co.jp"));
}

void TestMemberEditing::editRemovesEmptiedFieldsAndKeepsUnknownOnes()
{
    WindowFixture f;
    // Covers every field the person form shows, plus phone, customRank and headIds, which it does
    // not show.
    boost::json::object person
        = with(rec("a", nullptr, 0), {{"title", "Manager"},
                                      {"reading", "まねーじゃー"},
                                      {"phone", "03-1234"},
                                      {"customRank", boost::json::object{{"level", 3}}},
                                      {"skills", boost::json::array{"Go"}},
                                      {"note", "memo"},
                                      {"employmentType", "contract"},
                                      {"joinedAt", "2021-04-01"},
                                      {"headIds", boost::json::array{"zzz"}}});
    open(f, doc({person}));
    f.root().requestEditMember(QStringLiteral("a"), QPoint(100, 100));
    QCOMPARE(child<QLabel>(form(f), "member-form-title")->text(), QStringLiteral("メンバーを編集"));
    QCOMPARE(child<QPushButton>(form(f), "member-form-submit")->text(), QStringLiteral("更新"));
    // No stored status shows as active.
    QVERIFY(child<QPushButton>(form(f), "member-form-status-active")->isChecked());

    QCOMPARE(child<QLineEdit>(form(f), "member-form-reading")->text(),
             QStringLiteral("まねーじゃー"));
    // A single space in the reading and a whitespace-only note count as emptied, like the cleared
    // job title.
    child<QLineEdit>(form(f), "member-form-reading")->setText(QStringLiteral(" "));
    child<QLineEdit>(form(f), "member-form-job-title")->clear();
    child<QPlainTextEdit>(form(f), "member-form-note")->setPlainText(QStringLiteral("   "));
    // The status buttons are exclusive: checking planned unchecks active.
    QTest::mouseClick(child<QPushButton>(form(f), "member-form-status-planned"), Qt::LeftButton);
    QVERIFY(!child<QPushButton>(form(f), "member-form-status-active")->isChecked());
    QTest::mouseClick(child<QPushButton>(form(f), "member-form-submit"), Qt::LeftButton);

    const OrgMember *m = find(f.store(), QStringLiteral("a"));
    // Emptied fields are removed from the record rather than stored as empty strings.
    QVERIFY(!m->has("title"));
    QVERIFY(!m->has("reading"));
    QVERIFY(!m->has("note"));
    QCOMPARE(m->status(), QStringLiteral("planned"));
    // Fields shown but not touched keep their stored values.
    QCOMPARE(m->skills(), QStringList{QStringLiteral("Go")});
    QCOMPARE(m->employmentType(), QStringLiteral("contract"));
    QCOMPARE(m->joinedAt(), QStringLiteral("2021-04-01"));
    // Fields the form does not show survive as they were.
    QCOMPARE(m->phone(), QStringLiteral("03-1234"));
    QCOMPARE(m->headIds(), QStringList{QStringLiteral("zzz")});
    // customRank is compared as serialized JSON so its nested object is shown to come through
    // intact.
    QCOMPARE(boost::json::serialize(m->json().at("customRank")), std::string("{\"level\":3}"));
    // The edit is recorded for undo.
    QVERIFY(f.store().canUndo());
}

void TestMemberEditing::statusTextsFitTheirButtons_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("ja") << "ja";
    QTest::newRow("en") << "en"; // "Planned hire" is wider than a quarter of the form
}

// Each status button shows its whole text.
void TestMemberEditing::statusTextsFitTheirButtons()
{
    QFETCH(QString, language);
    // setLanguage changes the shared catalog, so the guard sets Japanese back on every exit from
    // this row, including a failed check.
    Catalog::instance().setLanguage(language);
    const auto restore = qScopeGuard([] { Catalog::instance().setLanguage(Catalog::Japanese); });
    WindowFixture f;
    open(f, doc({rec("a", nullptr, 0)}));
    f.root().requestEditMember(QStringLiteral("a"), QPoint(100, 100));
    // The form must be shown so fonts and layout give real sizes.
    QVERIFY(form(f)->isVisible());
    for (const char *status : {"active", "leave_of_absence", "leave", "planned"}) {
        auto *button
            = child<QPushButton>(form(f), (QByteArray("member-form-status-") + status).constData());
        // Each text must fit the button's contents rect with 6 pixels to spare.
        const int textWidth = button->fontMetrics().horizontalAdvance(button->text());
        QVERIFY2(
            textWidth <= button->contentsRect().width() - 6,
            qPrintable(
                button->text()
                + QStringLiteral(": %1 in %2").arg(textWidth).arg(button->contentsRect().width())));
        // Each button must also lie wholly inside the form, so a wide text cannot push it out.
        QVERIFY(
            form(f)->rect().contains(QRect(button->mapTo(form(f), QPoint(0, 0)), button->size())));
    }
}

void TestMemberEditing::departmentKeepsFieldsItDoesNotShow()
{
    WindowFixture f;
    // A department record carrying person fields, with values the person form would trim, refuse
    // or not list.
    boost::json::object dept
        = with(rec("d", nullptr, 0, "department"), {{"title", "  padded  "},
                                                    {"email", "not-valid"},
                                                    {"skills", boost::json::array{"x"}},
                                                    {"note", "n"},
                                                    {"status", "weird"}});
    open(f, doc({dept}));
    f.root().onTableDoubleClicked(QStringLiteral("d"));
    QCOMPARE(child<QLabel>(form(f), "member-form-title")->text(), QStringLiteral("部署を編集"));
    auto *name = child<QLineEdit>(form(f), "member-form-name");
    name->clear();
    QTest::keyClicks(name, QStringLiteral("Renamed"));
    // Only the name is edited; every other field must stay exactly as stored, the padded title
    // untrimmed and the bad email unchecked.
    QTest::keyClick(name, Qt::Key_Return);
    QVERIFY(!f.root().memberForm()->isOpen());

    const OrgMember *m = find(f.store(), QStringLiteral("d"));
    QCOMPARE(m->name(), QStringLiteral("Renamed"));
    QCOMPARE(m->title(), QStringLiteral("  padded  "));
    QCOMPARE(m->email(), QStringLiteral("not-valid"));
    QCOMPARE(m->skills(), QStringList{QStringLiteral("x")});
    QCOMPARE(m->note(), QStringLiteral("n"));
    QCOMPARE(m->status(), QStringLiteral("weird"));
}

void TestMemberEditing::valuesTheFormCannotShowSurviveAnEdit()
{
    WindowFixture f;
    // status, employmentType and joinedAt hold values outside what the form's controls offer.
    open(f, doc({with(
                rec("a", nullptr, 0),
                {{"status", "retired"}, {"employmentType", "intern"}, {"joinedAt", "2020/04"}})}));
    f.root().onTableDoubleClicked(QStringLiteral("a"));
    // An unknown status checks none of the four status buttons.
    for (const char *status : {"active", "leave_of_absence", "leave", "planned"})
        QVERIFY(!form(f)
                     ->findChild<QPushButton *>(QStringLiteral("member-form-status-")
                                                + QLatin1String(status))
                     ->isChecked());
    // Submitting without changes writes the unknown values back as they were.
    QTest::mouseClick(child<QPushButton>(form(f), "member-form-submit"), Qt::LeftButton);
    const OrgMember *m = find(f.store(), QStringLiteral("a"));
    QCOMPARE(m->status(), QStringLiteral("retired"));
    QCOMPARE(m->employmentType(), QStringLiteral("intern"));
    QCOMPARE(m->joinedAt(), QStringLiteral("2020/04"));
}

void TestMemberEditing::tagFieldCommitsSplitsAndRemoves()
{
    WindowFixture f;
    open(f, doc({rec("a", nullptr, 0)}));
    f.root().onTableDoubleClicked(QStringLiteral("a"));
    auto *skills = child<TagField>(form(f), "member-form-skills");
    // entry() is the line edit where text is typed before it becomes chips.
    QLineEdit *entry = skills->entry();

    entry->setFocus();
    // Comma-separated input: the blank piece and the second Sales are dropped, leaving two chips
    // in the order typed.
    entry->insert(QStringLiteral("Sales, Excel, , Sales"));
    QTest::keyClick(entry, Qt::Key_Return);
    QCOMPARE(skills->tags(), (QStringList{QStringLiteral("Sales"), QStringLiteral("Excel")}));
    QVERIFY(entry->text().isEmpty());
    QVERIFY(f.root().memberForm()->isOpen()); // Enter in a tag field never submits

    // A typed comma commits and is not kept.
    QTest::keyClicks(entry, QStringLiteral("SQL,"));
    QCOMPARE(skills->tags().last(), QStringLiteral("SQL"));
    QVERIFY(entry->text().isEmpty());

    // Backspace with text edits the text; in an empty entry it takes the last chip.
    QTest::keyClicks(entry, QStringLiteral("ab"));
    // Backspace here edits the text, ab becomes a, and the three chips Sales, Excel and SQL
    // remain.
    QTest::keyClick(entry, Qt::Key_Backspace);
    QCOMPARE(entry->text(), QStringLiteral("a"));
    QCOMPARE(skills->tags().size(), 3);
    // The first Backspace empties the entry; the second, on an empty entry, removes the last chip,
    // SQL.
    QTest::keyClick(entry, Qt::Key_Backspace);
    QTest::keyClick(entry, Qt::Key_Backspace);
    QCOMPARE(skills->tags(), (QStringList{QStringLiteral("Sales"), QStringLiteral("Excel")}));

    // Each chip's × removes it and is named after it.
    QAbstractButton *remove = nullptr;
    // The remove buttons share one object name, so the chip is picked by its accessible name; if
    // several matched, the last would be used.
    for (auto *b : skills->findChildren<QAbstractButton *>(QStringLiteral("tag-remove")))
        if (b->accessibleName() == QStringLiteral("Salesを削除"))
            remove = b;
    QVERIFY(remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(skills->tags(), QStringList{QStringLiteral("Excel")});

    // Submitting stores the chips left in the field.
    QTest::mouseClick(child<QPushButton>(form(f), "member-form-submit"), Qt::LeftButton);
    QCOMPARE(find(f.store(), QStringLiteral("a"))->skills(), QStringList{QStringLiteral("Excel")});
}

void TestMemberEditing::pendingTagTextIsSavedOnSubmit()
{
    WindowFixture f;
    open(f, doc({rec("a", nullptr, 0)}));
    f.root().onTableDoubleClicked(QStringLiteral("a"));
    auto *groups = child<TagField>(form(f), "member-form-groups");
    // Text left in the entry without Return or a comma is split at commas and saved on submit as
    // if committed.
    groups->entry()->insert(QStringLiteral("DX project, TF"));
    QTest::mouseClick(child<QPushButton>(form(f), "member-form-submit"), Qt::LeftButton);
    QCOMPARE(find(f.store(), QStringLiteral("a"))->teamTags(),
             (QStringList{QStringLiteral("DX project"), QStringLiteral("TF")}));
}

void TestMemberEditing::headListOffersDirectChildPersons()
{
    WindowFixture f;
    // d lists gone, which matches no member, and p2 as heads.
    boost::json::object dept
        = with(rec("d", nullptr, 0, "department"), {{"headIds", boost::json::array{"gone", "p2"}}});
    // Only p1 and p2 are direct person children of d; sub is a department and deep sits one level
    // lower, so neither is offered.
    open(f, doc({dept, with(rec("p1", "d", 0), {{"title", "Lead"}}), rec("p2", "d", 1),
                 rec("sub", "d", 2, "department"), rec("deep", "sub", 0)}));
    f.root().onTableDoubleClicked(QStringLiteral("d"));
    auto *heads = child<QListWidget>(form(f), "member-form-heads");
    QVERIFY(heads->isVisibleTo(form(f)));
    QCOMPARE(heads->count(), 2);
    // A head's title follows the name in parentheses; names come from rec() as N- plus the id.
    QCOMPARE(heads->item(0)->text(), QStringLiteral("N-p1 (Lead)"));
    QCOMPARE(heads->item(1)->text(), QStringLiteral("N-p2"));
    QCOMPARE(heads->item(0)->checkState(), Qt::Unchecked);
    // Stored heads start ticked.
    QCOMPARE(heads->item(1)->checkState(), Qt::Checked);

    // Newly ticked heads follow the stored ones; a stored head no longer listed stays.
    heads->item(0)->setCheckState(Qt::Checked);
    QTest::mouseClick(child<QPushButton>(form(f), "member-form-submit"), Qt::LeftButton);
    // The stored order gone, p2 is kept and the newly ticked p1 is appended after it.
    QCOMPARE(find(f.store(), QStringLiteral("d"))->headIds(),
             (QStringList{QStringLiteral("gone"), QStringLiteral("p2"), QStringLiteral("p1")}));

    // Unticking every listed head keeps only the unlisted one.
    f.root().onTableDoubleClicked(QStringLiteral("d"));
    // The form widgets are reused on reopening, so the heads pointer from the first edit still
    // works.
    heads->item(0)->setCheckState(Qt::Unchecked);
    heads->item(1)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(child<QPushButton>(form(f), "member-form-submit"), Qt::LeftButton);
    QCOMPARE(find(f.store(), QStringLiteral("d"))->headIds(), QStringList{QStringLiteral("gone")});
}

void TestMemberEditing::headListHiddenWithoutPersonChildren()
{
    WindowFixture f;
    boost::json::object dept
        = with(rec("d", nullptr, 0, "department"), {{"headIds", boost::json::array{"p"}}});
    // e has only the department sub below it; d has person p as its sole head.
    open(f, doc({dept, rec("p", "d", 0), rec("e", nullptr, 1, "department"),
                 rec("sub", "e", 0, "department")}));
    // Only departments below: no head list.
    f.root().onTableDoubleClicked(QStringLiteral("e"));
    QVERIFY(!child<QWidget>(form(f), "member-form-heads")->isVisibleTo(form(f)));
    // Closing without submitting leaves e untouched before d is opened.
    f.root().memberForm()->close();

    // Unticking the only head removes the field.
    f.root().onTableDoubleClicked(QStringLiteral("d"));
    auto *heads = child<QListWidget>(form(f), "member-form-heads");
    QVERIFY(heads->isVisibleTo(form(f)));
    heads->item(0)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(child<QPushButton>(form(f), "member-form-submit"), Qt::LeftButton);
    // An emptied head list removes headIds rather than storing an empty array.
    QVERIFY(!find(f.store(), QStringLiteral("d"))->has("headIds"));
}

void TestMemberEditing::escapeAndOutsideClickCloseWithoutSaving()
{
    WindowFixture f;
    open(f, doc({rec("a", nullptr, 0)}));
    f.root().requestEditMember(QStringLiteral("a"), QPoint(200, 200));
    auto *name = child<QLineEdit>(form(f), "member-form-name");
    QTest::keyClicks(name, QStringLiteral("changed"));
    // Escape discards the typed change and closes the form.
    QTest::keyClick(name, Qt::Key_Escape);
    QVERIFY(!f.root().memberForm()->isOpen());
    QVERIFY(!f.root().isPanelOpen(AppRoot::Panel::MemberForm));
    QCOMPARE(find(f.store(), QStringLiteral("a"))->name(), QStringLiteral("N-a"));

    f.root().requestEditMember(QStringLiteral("a"), QPoint(200, 200));
    QCOMPARE(name->text(), QStringLiteral("N-a")); // reopened from the member, not the typing
    QTest::keyClicks(name, QStringLiteral("changed"));
    // The form sits inside a layer widget; a click on the layer outside the form closes it.
    QWidget *layer = form(f)->parentWidget();
    // (900, 700) lies well outside the form, which spans x 216 to 516 for anchor x 200.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(900, 700));
    QVERIFY(!f.root().memberForm()->isOpen());
    QCOMPARE(find(f.store(), QStringLiteral("a"))->name(), QStringLiteral("N-a"));
    // Neither way of closing marks the document dirty.
    QVERIFY(!f.store().isDirty());

    // The picker closes on Escape without choosing.
    f.root().requestAddMember(std::nullopt, std::nullopt, QPoint(300, 300));
    // Escape on the picker's panel closes it and clears the stored anchor without opening a form.
    QTest::keyClick(f.root().addTypePicker()->panel(), Qt::Key_Escape);
    QVERIFY(!f.root().addTypePicker()->isOpen());
    QVERIFY(!f.root().addTypePickerAnchor());
    QVERIFY(!f.root().memberForm()->isOpen());
}

void TestMemberEditing::tabStaysInsideTheForm()
{
    WindowFixture f;
    open(f, doc({rec("d", nullptr, 0, "department")}));
    f.root().onTableDoubleClicked(QStringLiteral("d"));
    auto *name = child<QLineEdit>(form(f), "member-form-name");
    // Wait for the initial focus on the name before sending Tab.
    QTRY_VERIFY(name->hasFocus());
    // A department shows only its name, its reading and the buttons: Tab runs name, reading,
    // submit, cancel, name.
    QTest::keyClick(name, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("member-form-reading"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("member-form-submit"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("member-form-cancel"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Tab wraps from cancel back to the name, so focus stays inside the form.
    QCOMPARE(QApplication::focusWidget(), name);
    // Backtab from the name wraps to cancel.
    QTest::keyClick(name, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("member-form-cancel"));
    // Enter on the focused cancel button closes without saving.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!f.root().memberForm()->isOpen());
    QVERIFY(!f.store().isDirty());
}

void TestMemberEditing::formFollowsEditsFromElsewhere()
{
    WindowFixture f;
    open(f, doc({rec("a", nullptr, 0), rec("b", nullptr, 1)}));
    f.root().onTableDoubleClicked(QStringLiteral("a"));
    auto *name = child<QLineEdit>(form(f), "member-form-name");
    // Changing another member leaves the open form's text alone.
    f.store().updateMember(QStringLiteral("b"), {{"name", boost::json::value("other")}});
    QCOMPARE(name->text(), QStringLiteral("N-a"));
    // Changing the member being edited refreshes the field at once, without reopening.
    f.store().updateMember(QStringLiteral("a"), {{"name", boost::json::value("outside")}});
    QCOMPARE(name->text(), QStringLiteral("outside"));
}

// --- delete confirmation -------------------------------------------------------------------

void TestMemberEditing::deleteConfirmationCountsAndLists_data()
{
    // descendants counts the members under top; unnamed is how many of them, from the first, get
    // an empty name; names is the expected list; more is the overflow line, empty when there is
    // none.
    QTest::addColumn<int>("descendants");
    QTest::addColumn<int>("unnamed");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("more");
    QTest::newRow("none") << 0 << 0 << QStringList() << QString();
    QTest::newRow("three") << 3 << 0 << QStringList{"N-c0", "N-c1", "N-c2"} << QString();
    // Seven descendants: five names are shown and the remaining 7 - 5 = 2 are counted in the more
    // line.
    QTest::newRow("seven") << 7 << 0 << QStringList{"N-c0", "N-c1", "N-c2", "N-g0", "N-g1"}
                           << QStringLiteral("他 2 名...");
    // c0 has no name and is left out; the five named descendants left fit, so there is no more
    // line, while the body still counts all six.
    QTest::newRow("six, one unnamed")
        << 6 << 1 << QStringList{"N-c1", "N-c2", "N-g0", "N-g1", "N-g2"} << QString();
}

void TestMemberEditing::deleteConfirmationCountsAndLists()
{
    QFETCH(int, descendants);
    QFETCH(int, unnamed);
    QFETCH(QStringList, names);
    QFETCH(QString, more);
    WindowFixture f;
    // Three children first, then grandchildren under the first child: breadth-first order
    // lists the children before any grandchild.
    std::vector<boost::json::object> children;
    std::vector<boost::json::object> grandchildren;
    // The first three ids are children c0 to c2 of top, the rest g0 onward under c0, each with
    // order i.
    for (int i = 0; i < descendants; ++i) {
        const std::string id = i < 3 ? "c" + std::to_string(i) : "g" + std::to_string(i - 3);
        boost::json::object r = rec(id.c_str(), i < 3 ? "top" : "c0", i);
        // Empty names go to the first members created, so in the six-descendant row c0 is the one
        // unnamed.
        if (i < unnamed)
            r["name"] = "";
        (i < 3 ? children : grandchildren).push_back(r);
    }
    // Grandchildren stand first in the file; the list still names the children first.
    std::vector<boost::json::object> list{rec("top", nullptr, 0, "department")};
    list.insert(list.end(), grandchildren.begin(), grandchildren.end());
    list.insert(list.end(), children.begin(), children.end());
    open(f, doc(list));
    // requestDelete opens the dialog and remembers the target id.
    f.root().requestDelete(QStringLiteral("top"));
    DeleteConfirmDialog *dialog = f.root().deleteConfirmDialog();
    QVERIFY(dialog && dialog->isOpen());
    QCOMPARE(f.root().deleteTarget(), std::optional<QString>(QStringLiteral("top")));
    QWidget *panel = dialog->panel();
    QCOMPARE(child<QLabel>(panel, "delete-confirm-title")->text(),
             QStringLiteral("「N-top」を削除しますか？"));
    const QString body = withoutPhraseJoiners(child<QLabel>(panel, "delete-confirm-body")->text());
    // With no descendants the body is only the cannot-undo sentence; otherwise it must contain the
    // bold count.
    if (descendants == 0) {
        QCOMPARE(body, QStringLiteral("この操作は取り消せません。"));
    } else {
        QVERIFY2(body.contains(QStringLiteral("<strong>%1 名</strong>").arg(descendants)),
                 qPrintable(body));
    }
    QStringList shown;
    // Name lines share one object name and are collected in the order findChildren returns them.
    for (auto *line : panel->findChildren<QLabel *>(QStringLiteral("delete-confirm-name")))
        shown << line->text();
    QCOMPARE(shown, names);
    auto *moreLine = child<QLabel>(panel, "delete-confirm-more");
    // The more label may not exist; a missing one counts as empty text.
    QCOMPARE(moreLine ? moreLine->text() : QString(), more);
    // The panel must stay within its maximum width in every row.
    QVERIFY(panel->width() <= DeleteConfirmDialog::kMaxWidth);
}

void TestMemberEditing::deleteConfirmationConfirmAndCancel()
{
    WindowFixture f;
    // top, a and b form a chain; deleting a must take b with it while other stays.
    open(f, doc({rec("top", nullptr, 0, "department"), rec("a", "top", 0), rec("b", "a", 0),
                 rec("other", nullptr, 1)}));
    f.store().selectNode(QStringLiteral("b"));

    // Unknown ids show nothing.
    f.root().requestDelete(QStringLiteral("nobody"));
    QVERIFY(!f.root().deleteConfirmDialog()->isOpen());
    QVERIFY(!f.root().deleteTarget());

    // Cancel, Escape and a click outside change nothing.
    f.root().requestDelete(QStringLiteral("a"));
    QTest::mouseClick(
        child<QPushButton>(f.root().deleteConfirmDialog()->panel(), "delete-confirm-cancel"),
        Qt::LeftButton);
    QVERIFY(!f.root().deleteConfirmDialog()->isOpen());
    f.root().requestDelete(QStringLiteral("a"));
    // Escape is sent to whichever widget has focus while the dialog is open.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!f.root().deleteConfirmDialog()->isOpen());
    f.root().requestDelete(QStringLiteral("a"));
    // A click at (5, 5) on the dialog's parent layer, outside the panel, closes it.
    QTest::mouseClick(f.root().deleteConfirmDialog()->panel()->parentWidget(), Qt::LeftButton, {},
                      QPoint(5, 5));
    QVERIFY(!f.root().deleteConfirmDialog()->isOpen());
    // All four members remain and the document is clean.
    QCOMPARE(f.store().members().size(), size_t(4));
    QVERIFY(!f.store().isDirty());

    // The Delete key on the selection opens it; confirming removes the branch in one step.
    f.store().selectNode(QStringLiteral("a"));
    // The Delete key opens the dialog for the selected node a.
    f.press(Qt::Key_Delete);
    QVERIFY(f.root().deleteConfirmDialog()->isOpen());
    QTest::mouseClick(
        child<QPushButton>(f.root().deleteConfirmDialog()->panel(), "delete-confirm-confirm"),
        Qt::LeftButton);
    QVERIFY(!f.root().deleteConfirmDialog()->isOpen());
    QVERIFY(!f.root().deleteTarget());
    // a and its child b are removed together, leaving top and other.
    QCOMPARE(f.store().members().size(), size_t(2));
    // The deleted selection is cleared.
    QVERIFY(!f.store().selectedNodeId());
    // One undo brings back both members.
    f.store().undo();
    QCOMPARE(f.store().members().size(), size_t(4));
}

// --- context menu --------------------------------------------------------------------------

void TestMemberEditing::contextMenuItemsFollowConditions_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QStringList>("items");
    // Add items and edit come first in every row; a | stands for a separator in these lists.
    const QString addEdit = QStringLiteral("上に追加,下に追加,子を追加,|,編集");
    // a is first among top's children, so only move down is offered.
    QTest::newRow("first of three persons")
        << QStringLiteral("a")
        << (addEdit + QStringLiteral(",下に移動,プールに戻す,|,削除")).split(u',');
    QTest::newRow("middle person")
        << QStringLiteral("b")
        << (addEdit + QStringLiteral(",上に移動,下に移動,プールに戻す,|,削除")).split(u',');
    // c is last and a department: no move down and no return to pool.
    QTest::newRow("last is a department")
        << QStringLiteral("c") << (addEdit + QStringLiteral(",上に移動,|,削除")).split(u',');
    // x is b's only child: no move items.
    QTest::newRow("only child") << QStringLiteral("x")
                                << (addEdit + QStringLiteral(",プールに戻す,|,削除")).split(u',');
    // top and top2 tie on order 0, so neither can move.
    QTest::newRow("top level, equal orders")
        << QStringLiteral("top") << (addEdit + QStringLiteral(",プールに戻す,|,削除")).split(u',');
}

void TestMemberEditing::contextMenuItemsFollowConditions()
{
    QFETCH(QString, member);
    QFETCH(QStringList, items);
    WindowFixture f;
    // "top" and "top2" share order 0: neither is before the other.
    open(f, doc({rec("top", nullptr, 0), rec("top2", nullptr, 0), rec("a", "top", 0),
                 rec("b", "top", 3), rec("c", "top", 7, "department"), rec("x", "b", 0)}));
    // Opening the context menu also selects the member, checked below.
    f.root().requestContextMenu(member, QPoint(300, 200));
    NodeContextMenu *menu = f.root().contextMenu();
    QVERIFY(menu);
    // The menu appears through the event loop, so QTRY_VERIFY waits until it is visible.
    QTRY_VERIFY(menu->isVisible());
    QStringList shown;
    for (QAction *a : menu->actions())
        shown << (a->isSeparator() ? QStringLiteral("|") : a->text().section(u'\t', 0, 0));
    QCOMPARE(shown, items);
    // Right-clicking selects the member.
    QCOMPARE(f.store().selectedNodeId(), std::optional<QString>(member));
    menu->close();
}

void TestMemberEditing::contextMenuAddAboveInsertsBefore()
{
    WindowFixture f;
    // Orders 1, 3 and 4 under p; adding above b should take b's order and push b and the children
    // after it down by one.
    open(f, doc({rec("p", nullptr, 0, "department"), rec("a", "p", 1), rec("b", "p", 3),
                 rec("c", "p", 4)}));
    f.root().requestContextMenu(QStringLiteral("b"), QPoint(300, 300));
    // QPointer becomes null when the menu is deleted, which QTRY_VERIFY waits for after the action
    // runs.
    QPointer<NodeContextMenu> menu = f.root().contextMenu();
    menu->findChild<QAction *>(QStringLiteral("context-add-above"))->trigger();
    QTRY_VERIFY(!menu);
    // The picker opens at the menu's anchor point.
    QCOMPARE(f.root().addTypePickerAnchor(), std::optional<QPoint>(QPoint(300, 300)));
    choose(f, "add-type-person");
    QTest::keyClicks(child<QLineEdit>(form(f), "member-form-name"), QStringLiteral("New"));
    QTest::keyClick(child<QLineEdit>(form(f), "member-form-name"), Qt::Key_Return);
    const OrgMember *added = named(f.store(), QStringLiteral("New"));
    QVERIFY(added);
    QCOMPARE(added->parentId(), std::optional<QString>(QStringLiteral("p")));
    // New takes 3, b moves to 4 and c to 5; a, before the insert point, keeps 1.
    QCOMPARE(added->order(), 3.0);
    QCOMPARE(find(f.store(), QStringLiteral("a"))->order(), 1.0);
    QCOMPARE(find(f.store(), QStringLiteral("b"))->order(), 4.0);
    QCOMPARE(find(f.store(), QStringLiteral("c"))->order(), 5.0);

    // The add-child button path afterwards appends again, forgetting the insert position.
    f.root().requestContextMenu(QStringLiteral("p"), QPoint(300, 300));
    // Adding a child from the menu appends at the end; the insert position from add above is not
    // reused.
    f.root().contextMenu()->findChild<QAction *>(QStringLiteral("context-add-child"))->trigger();
    choose(f, "add-type-department");
    QTest::keyClicks(child<QLineEdit>(form(f), "member-form-name"), QStringLiteral("Last"));
    QTest::keyClick(child<QLineEdit>(form(f), "member-form-name"), Qt::Key_Return);
    QCOMPARE(named(f.store(), QStringLiteral("Last"))->order(), 4.0); // four children before
    QVERIFY(named(f.store(), QStringLiteral("Last"))->isDepartment());

    // A card's add-child button does the same.
    f.root().requestAddChild(QStringLiteral("p"), QPoint(500, 500));
    choose(f, "add-type-person");
    QTest::keyClicks(child<QLineEdit>(form(f), "member-form-name"), QStringLiteral("Later"));
    QTest::keyClick(child<QLineEdit>(form(f), "member-form-name"), Qt::Key_Return);
    QCOMPARE(named(f.store(), QStringLiteral("Later"))->order(), 5.0);
}

void TestMemberEditing::contextMenuActions()
{
    WindowFixture f;
    open(f, doc({rec("p", nullptr, 0, "department"), rec("a", "p", 0), rec("b", "p", 1),
                 rec("kid", "b", 0)}));
    // Opens the menu on a member at (250, 250) and triggers the action with the given object name;
    // a failed check returns only from the lambda.
    auto trigger = [&f](const char *member, const char *item) {
        f.root().requestContextMenu(QString::fromLatin1(member), QPoint(250, 250));
        QAction *action = f.root().contextMenu()->findChild<QAction *>(QString::fromLatin1(item));
        QVERIFY2(action, item);
        action->trigger();
    };
    // b at 1 moves above a at 0, so the two orders are swapped.
    trigger("b", "context-move-up");
    QCOMPARE(find(f.store(), QStringLiteral("b"))->order(), 0.0);
    QCOMPARE(find(f.store(), QStringLiteral("a"))->order(), 1.0);

    trigger("a", "context-edit");
    QVERIFY(f.root().memberForm()->isOpen());
    QCOMPARE(f.root().memberFormTarget().editingId, std::optional<QString>(QStringLiteral("a")));
    // Anchor (250, 250) gives the form's top left (266, 234): 16 right and 16 up.
    QCOMPARE(form(f)->geometry().topLeft(), QPoint(266, 234));
    f.root().memberForm()->close();

    trigger("a", "context-delete");
    QVERIFY(f.root().deleteConfirmDialog()->isOpen());
    QCOMPARE(f.root().deleteTarget(), std::optional<QString>(QStringLiteral("a")));
    f.root().deleteConfirmDialog()->close();

    // Returning b to the pool removes it from the tree and moves its child kid up to b's parent p.
    trigger("b", "context-return-to-pool");
    QVERIFY(!find(f.store(), QStringLiteral("b")));
    QCOMPARE(f.store().poolMembers().size(), size_t(1));
    QCOMPARE(find(f.store(), QStringLiteral("kid"))->parentId(),
             std::optional<QString>(QStringLiteral("p")));

    // Escape closes the menu.
    f.root().requestContextMenu(QStringLiteral("a"), QPoint(250, 250));
    QPointer<NodeContextMenu> menu = f.root().contextMenu();
    QTRY_VERIFY(menu && menu->isVisible());
    // Escape may delete the menu or only hide it; either passes.
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu || !menu->isVisible());
}

void TestMemberEditing::levelTableOpensFormAndMenu()
{
    WindowFixture f;
    open(f, doc({rec("top", nullptr, 0), rec("a", "top", 0)}));
    // The table is shown in list view, so the view mode is switched first.
    f.store().setViewMode(ViewMode::List);
    auto *table = f.window->findChild<LevelTableView *>();
    QVERIFY(table);
    QTRY_VERIFY(table->isVisible());
    // cellRect gives the member's cell in viewport coordinates; it must be non-empty to be
    // clicked.
    const QRect cell = table->cellRect(QStringLiteral("a"));
    QVERIFY(!cell.isEmpty());

    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(f.root().memberForm() && f.root().memberForm()->isOpen());
    QCOMPARE(f.root().memberFormTarget().editingId, std::optional<QString>(QStringLiteral("a")));
    QCOMPARE(child<QLineEdit>(form(f), "member-form-name")->text(), QStringLiteral("N-a"));
    // Anchored at the window centre.
    const QPoint centre = f.window->rect().center();
    // The x follows the form rule of anchor x plus 16.
    QCOMPARE(form(f)->x(), centre.x() + 16);
    f.root().memberForm()->close();

    // A mouse-reason context menu event is sent to the viewport at the cell centre, with its
    // global position, as a right click would produce.
    QContextMenuEvent event(QContextMenuEvent::Mouse, cell.center(),
                            table->viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(table->viewport(), &event);
    QTRY_VERIFY(f.root().contextMenu() && f.root().contextMenu()->isVisible());
    // The menu belongs to a, and opening it selected a.
    QCOMPARE(f.root().contextMenu()->memberId(), QStringLiteral("a"));
    QCOMPARE(f.store().selectedNodeId(), std::optional<QString>(QStringLiteral("a")));
    f.root().contextMenu()->close();
}

// Creates the application object and runs the slots of TestMemberEditing; the moc include supplies
// its meta-object code.
QTEST_MAIN(TestMemberEditing)
#include "tst_memberediting.moc"
