/*
 * Tests OrgStore's version handling and the member-list comparison functions. Most slots load one
 * of two JSON documents into an OrgStore: kFile, with a draft D and a published P, or kNoVersions,
 * with no versions. They then create, load, publish, delete or compare versions and check the
 * version records, the current-version getters, the dirty flag and the saveRequested and changed
 * signals. init installs a counting id source and a fixed clock so that generated ids and
 * timestamps can be predicted, and cleanup passes empty functions to both. compare renders each
 * compareMemberLists result as a one-line string, and statusesOnBothSides checks the per-side
 * status maps built from one diff.
 */
#include "core/document/ids.h"
#include "core/document/memberdiff.h"
#include "core/document/orgformat.h"
#include "core/document/orgstore.h"
#include "core/document/versions.h"
#include "core/json/jsonwriter.h"
#include "membersfixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace tavelo;
using tavelo::test::members;

namespace {

// A file with a published version P (one member "old"), a draft D and the editor's document.
const char *kFile = R"({"version":1,"appVersion":"1.0.0","meta":{"createdAt":"x","updatedAt":"x"},
 "data":{"version":1,"organizationName":"Now","members":[
   {"id":"a","parentId":null,"order":0,"type":"person","name":"Editor"}],
   "poolMembers":[{"id":"p","parentId":null,"order":0,"type":"person","name":"Pooled"}],
   "levelNames":[],"layoutDirection":"TB"},
 "versions":[
  {"id":"D","name":"Draft","state":"draft","data":{"version":1,"organizationName":"D",
    "members":[{"id":"d","parentId":null,"order":0,"type":"person","name":"InDraft"}]},
    "createdAt":"t0","updatedAt":"t0"},
  {"id":"P","name":"Pub","state":"published","data":{"version":1,"organizationName":"P",
    "members":[{"id":"old","parentId":null,"order":0,"type":"person","name":"Old"}]},
    "createdAt":"t0","updatedAt":"t0","publishedAt":"t0"}]})";

// A bare document with no file wrapper and no versions array. The first draft made from it
// therefore has nothing to be based on.
const char *kNoVersions = R"({"version":1,"organizationName":"Solo","members":[
   {"id":"a","parentId":null,"order":0,"type":"person","name":"Editor"}],
   "poolMembers":[{"id":"p","parentId":null,"order":0,"type":"person","name":"Pooled"}],
   "layoutDirection":"TB"})";

// Returns a string field of a version record, or "-" when the key is missing or its value is not a
// string. Tests can then assert absence as "-", as with basedOnId on the first draft.
QString vfield(const OrgVersion &v, const char *key)
{
    const auto *value = v.fields().if_contains(key);
    return value && value->is_string() ? toQString(value->get_string()) : QStringLiteral("-");
}

} // namespace

class TestVersions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstDraftCopiesTheDocument();
    void laterDraftsCopyThePublishedVersion();
    void publishWhileAnotherDraftIsCurrent();
    void deleteCurrentDraft();
    void unknownIdsChangeNothing();
    void loadVersionFromPanelRecord();
    void comparisonPairs();
    void versionsShareRecords();
    void deletedVersionLetsGoOfItsRecords();
    void compare_data();
    void compare();
    void statusesOnBothSides();
};

void TestVersions::init()
{
    int next = 0;
    // next is copied into a mutable lambda, so each call increments the lambda's own copy and ids
    // run id-1, id-2 and so on. init runs before every test function, so the count starts again in
    // each one.
    setIdSourceForTesting([next]() mutable { return QStringLiteral("id-%1").arg(++next); });
    // Every timestamp the store writes while this clock is set equals the expected
    // "...T09:00:00.000Z" strings used below.
    setClockForTesting([] { return QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC); });
}

void TestVersions::cleanup()
{
    setIdSourceForTesting({});
    setClockForTesting({});
}

void TestVersions::firstDraftCopiesTheDocument()
{
    OrgStore store;
    // Every load in this file is asserted with !, so loadFromFile gives a false result when the
    // load succeeds.
    QVERIFY(!store.loadFromFile(QStringLiteral("/tmp/solo.org"), QByteArray(kNoVersions)));
    QSignalSpy saves(&store, &OrgStore::saveRequested);
    const QString id = store.createDraftVersion(QStringLiteral("Plan"), QStringLiteral("Q2"));
    // Creating a draft asks for one save at once and also marks the store dirty.
    QCOMPARE(saves.count(), 1);
    QVERIFY(store.isDirty());
    QCOMPARE(store.versions().size(), size_t(1));
    const OrgVersion &v = store.versions().front();
    QCOMPARE(v.id(), id);
    QCOMPARE(vfield(v, "state"), QStringLiteral("draft"));
    QCOMPARE(vfield(v, "description"), QStringLiteral("Q2"));
    QCOMPARE(vfield(v, "basedOnId"), QStringLiteral("-"));
    QCOMPARE(vfield(v, "createdAt"), QStringLiteral("2026-03-01T09:00:00.000Z"));
    QCOMPARE(vfield(v, "updatedAt"), QStringLiteral("2026-03-01T09:00:00.000Z"));
    // Record keys keep the order in which they were inserted. basedOnId is absent because there
    // was nothing to base the draft on, and description is present only because one was passed.
    QStringList keys;
    for (const auto &f : v.fields())
        keys << toQString(f.key());
    QCOMPARE(keys.join(QLatin1Char(',')),
             QStringLiteral("id,name,description,state,data,createdAt,updatedAt"));
    const auto data = v.data();
    QVERIFY(data);
    QCOMPARE(data->organizationName, QStringLiteral("Solo"));
    QCOMPARE(data->members.front().name(), QStringLiteral("Editor"));
    QCOMPARE(data->poolMembers.front().name(), QStringLiteral("Pooled"));
    QCOMPARE(data->direction(), QStringLiteral("TB"));
    QVERIFY(!store.currentVersionId()); // creating does not change the current version

    // The save that follows clears the dirty flag; the file then holds the version.
    store.markSaved(QStringLiteral("/tmp/solo.org"), store.revision());
    QVERIFY(!store.isDirty());
    // Parsing the store's file text again shows that the new version is written out with the
    // document.
    const auto reread = parseOrgFile(store.fileText());
    QVERIFY(reread);
    QCOMPARE(reread->versions.size(), size_t(1));
}

void TestVersions::laterDraftsCopyThePublishedVersion()
{
    OrgStore store;
    QVERIFY(!store.loadFromFile(QStringLiteral("/tmp/f.org"), QByteArray(kFile)));
    // versions() keeps the file's order, so index 0 is the draft D.
    store.loadVersion(store.versions()[0]); // draft D is current
    store.createDraftVersion(QStringLiteral("Next"));
    const OrgVersion &v = store.versions().back();
    // basedOnId names the current version D, yet the members come from the published P ("Old").
    // With no description argument, the key is left out entirely.
    QCOMPARE(vfield(v, "basedOnId"), QStringLiteral("D"));
    QVERIFY(!v.fields().contains("description"));
    QCOMPARE(v.data()->members.front().name(), QStringLiteral("Old"));

    OrgStore other;
    QVERIFY(!other.loadFromFile(QStringLiteral("/tmp/f.org"), QByteArray(kFile)));
    // No version has been loaded in this store, so the new draft is based on the published P.
    other.createDraftVersion(QStringLiteral("Next"));
    QCOMPARE(vfield(other.versions().back(), "basedOnId"), QStringLiteral("P"));
}

void TestVersions::publishWhileAnotherDraftIsCurrent()
{
    OrgStore store;
    QVERIFY(!store.loadFromFile(QStringLiteral("/tmp/f.org"), QByteArray(kFile)));
    // The new draft B is appended after D and P, at index 2.
    const QString b = store.createDraftVersion(QStringLiteral("B"));
    store.loadVersion(store.versions()[0]); // A = D is current, shown in the editor
    QSignalSpy saves(&store, &OrgStore::saveRequested);
    QVERIFY(store.publishVersion(b));
    QCOMPARE(saves.count(), 1);
    // Publishing B archives the previously published P and stamps it with the clock's updatedAt,
    // while P's own publishedAt stays "t0". D keeps its draft state.
    QCOMPARE(vfield(store.versions()[0], "state"), QStringLiteral("draft"));
    QCOMPARE(vfield(store.versions()[1], "state"), QStringLiteral("archived"));
    QCOMPARE(vfield(store.versions()[1], "updatedAt"), QStringLiteral("2026-03-01T09:00:00.000Z"));
    QCOMPARE(vfield(store.versions()[1], "publishedAt"), QStringLiteral("t0"));
    QCOMPARE(vfield(store.versions()[2], "state"), QStringLiteral("published"));
    QCOMPARE(vfield(store.versions()[2], "publishedAt"),
             QStringLiteral("2026-03-01T09:00:00.000Z"));
    // B becomes the current version with Published state, but the editor's members stay those of D
    // ("InDraft"), because publishing does not reload the document.
    QCOMPARE(store.currentVersionId(), std::optional<QString>(b));
    QCOMPARE(store.currentVersionName(), std::optional<QString>(QStringLiteral("B")));
    QCOMPARE(store.currentVersionState(), std::optional<VersionState>(VersionState::Published));
    QCOMPARE(store.members().front().name(), QStringLiteral("InDraft"));
}

void TestVersions::deleteCurrentDraft()
{
    OrgStore store;
    QVERIFY(!store.loadFromFile(QStringLiteral("/tmp/f.org"), QByteArray(kFile)));
    store.loadVersion(store.versions()[0]);
    QVERIFY(store.currentVersionName());
    // Deleting the current draft leaves only P, and all three current-version getters go empty
    // together.
    QVERIFY(store.deleteVersion(QStringLiteral("D")));
    QCOMPARE(store.versions().size(), size_t(1));
    QVERIFY(!store.currentVersionId());
    QVERIFY(!store.currentVersionName());
    QVERIFY(!store.currentVersionState());
}

void TestVersions::unknownIdsChangeNothing()
{
    OrgStore store;
    QVERIFY(!store.loadFromFile(QStringLiteral("/tmp/f.org"), QByteArray(kFile)));
    QSignalSpy saves(&store, &OrgStore::saveRequested);
    // Unknown ids make both calls return false with no save request, no dirty flag and no state
    // change to P.
    QVERIFY(!store.publishVersion(QStringLiteral("nope")));
    QVERIFY(!store.deleteVersion(QStringLiteral("nope")));
    QCOMPARE(saves.count(), 0);
    QVERIFY(!store.isDirty());
    QCOMPARE(vfield(store.versions()[1], "state"), QStringLiteral("published"));
}

void TestVersions::loadVersionFromPanelRecord()
{
    OrgStore store;
    QVERIFY(!store.loadFromFile(QStringLiteral("/tmp/f.org"), QByteArray(kFile)));
    // An edit is made first so the test can show that loading a version clears both the undo
    // history and the dirty flag.
    store.updateMember(QStringLiteral("a"), {{"name", boost::json::value("Edited")}});
    QVERIFY(store.canUndo());
    // The panel works on records without their snapshot.
    const OrgVersion listed(
        boost::json::object{{"id", "D"}, {"name", "Draft"}, {"state", "draft"}});
    QSignalSpy changes(&store, &OrgStore::changed);
    const auto before = store.dataVersion();
    // The record passed in has only id, name and state. The members and organization name asserted
    // below are D's, which were never in that record, so the store finds the data by id.
    store.loadVersion(listed);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(store.members().front().name(), QStringLiteral("InDraft"));
    QCOMPARE(store.organizationName(), QStringLiteral("D"));
    QCOMPARE(store.currentVersionId(), std::optional<QString>(QStringLiteral("D")));
    QCOMPARE(store.currentVersionState(), std::optional<VersionState>(VersionState::Draft));
    QVERIFY(!store.isDirty());
    QVERIFY(!store.canUndo());
    // One load emits exactly one changed signal and raises dataVersion by exactly one. The file
    // path stays the same.
    QCOMPARE(store.dataVersion(), before + 1);
    QCOMPARE(store.currentFilePath(), std::optional<QString>(QStringLiteral("/tmp/f.org")));
}

void TestVersions::versionsShareRecords()
{
    // Read from a file: a version's record that equals the document's, or an earlier version's,
    // under the same id is that record.
    const char *file = R"({"version":1,"meta":{},"data":{"version":1,"organizationName":"N",
      "members":[{"id":"a","parentId":null,"order":0,"type":"person","name":"A","skills":["s"]},
                 {"id":"b","parentId":"a","order":0,"type":"person","name":"B"}]},
     "versions":[
      {"id":"V1","data":{"version":1,"organizationName":"1","members":[
        {"id":"a","parentId":null,"order":0,"type":"person","name":"A","skills":["s"]},
        {"id":"b","parentId":"a","order":0,"type":"person","name":"B2"}]}},
      {"id":"V2","data":{"version":1,"organizationName":"2","members":[
        {"id":"b","parentId":"a","order":0,"type":"person","name":"B2"},
        {"id":"a","parentId":null,"order":0,"type":"person","name":"A","skills":["t"]},
        {"id":"c","parentId":"a","order":1,"type":"person","name":"C"}]}}]})";
    OrgStore store;
    QVERIFY(!store.loadFromFile(QStringLiteral("/tmp/s.org"), QByteArray(file)));
    const MemberList &doc = store.members();
    const MemberList &v1 = store.versions()[0].members();
    const MemberList &v2 = store.versions()[1].members();
    // Records are shared only when equal under the same id. v1's "a" matches the document's, v1's
    // "b" differs in name, v2's "b" equals v1's "b" despite its new position, and v2's "a" differs
    // only in skills.
    QVERIFY(v1[0].sameRecord(doc[0]));
    QVERIFY(!v1[1].sameRecord(doc[1]));
    QVERIFY(v2[0].sameRecord(v1[1]));
    QVERIFY(!v2[1].sameRecord(doc[0])); // skills differ
    QCOMPARE(v2[1].skills(), QStringList{QStringLiteral("t")});

    // A draft of the document holds the document's records; a draft of the published version
    // holds the published version's snapshot; publishing keeps it.
    const QString first = store.createDraftVersion(QStringLiteral("D1"));
    const OrgVersion &d1 = store.versions().back();
    // No version in this file has a state, so none is published and the first draft copies the
    // document's own records one for one.
    QCOMPARE(d1.members().size(), doc.size());
    for (size_t i = 0; i < doc.size(); ++i)
        QVERIFY(d1.members()[i].sameRecord(doc[i]));
    // The raw pointer is kept only to compare snapshot identity after publishing and after making
    // the next draft.
    const VersionSnapshot *snapshot = d1.snapshot().get();
    QVERIFY(store.publishVersion(first));
    // Publishing keeps the same snapshot object, and D2, now based on the published version,
    // points at that same object too.
    QCOMPARE(store.versions().back().snapshot().get(), snapshot);
    store.createDraftVersion(QStringLiteral("D2"));
    QCOMPARE(store.versions().back().snapshot().get(), snapshot);

    // Saved and read again, every version has the members it had.
    const auto reread = parseOrgFile(store.fileText());
    QVERIFY(reread.ok());
    QCOMPARE(reread->versions.size(), store.versions().size());
    for (size_t i = 0; i < reread->versions.size(); ++i) {
        const MemberList &a = reread->versions[i].members();
        const MemberList &b = store.versions()[i].members();
        QCOMPARE(a.size(), b.size());
        // Members are compared as compact JSON text, so any field lost or altered on the round
        // trip makes the rows differ.
        for (size_t k = 0; k < a.size(); ++k)
            QCOMPARE(QString::fromStdString(json::compact(a[k].json())),
                     QString::fromStdString(json::compact(b[k].json())));
    }
}

void TestVersions::deletedVersionLetsGoOfItsRecords()
{
    OrgStore store;
    QVERIFY(!store.loadFromFile(QStringLiteral("/tmp/f.org"), QByteArray(kFile)));
    // The weak_ptr watches D's snapshot without keeping it alive. Its expiry after the delete
    // shows nothing else in the store still owns it.
    std::weak_ptr<const VersionSnapshot> draft = store.versions()[0].snapshot();
    QVERIFY(!draft.expired());
    QVERIFY(store.deleteVersion(QStringLiteral("D")));
    QVERIFY(draft.expired());
}

void TestVersions::comparisonPairs()
{
    // The records carry no data, because comparisonPair only looks at ids and states.
    auto version = [](const char *id, const char *state) {
        return OrgVersion(boost::json::object{{"id", id}, {"name", id}, {"state", state}});
    };
    const VersionList dp = {version("D", "draft"), version("P", "published")};
    auto pair = comparisonPair(dp, QStringLiteral("P"));
    QVERIFY(pair);
    // The chosen version is always `to`, and the other one becomes `from`: choosing P gives D>P,
    // and choosing D gives P>D.
    QCOMPARE(pair->from.id() + QStringLiteral(">") + pair->to.id(), QStringLiteral("D>P"));
    pair = comparisonPair(dp, QStringLiteral("D"));
    QCOMPARE(pair->from.id() + QStringLiteral(">") + pair->to.id(), QStringLiteral("P>D"));
    // Archived versions count as "other" too; the first one in the list is taken.
    const VersionList ap
        = {version("A", "archived"), version("P", "published"), version("D", "draft")};
    // The archived A comes before the draft D in the list, so A is chosen as `from`.
    pair = comparisonPair(ap, QStringLiteral("P"));
    QCOMPARE(pair->from.id() + QStringLiteral(">") + pair->to.id(), QStringLiteral("A>P"));
    // A list holding only the chosen version has no partner, so no pair is returned.
    QVERIFY(!comparisonPair({version("P", "published")}, QStringLiteral("P")));
    QVERIFY(!comparisonPair({version("D", "draft")}, QStringLiteral("D")));

    OrgStore store;
    QVERIFY(!store.loadFromFile(QStringLiteral("/tmp/f.org"), QByteArray(kFile)));
    // Choosing D in kFile sets diffTarget to P>D without making the store dirty.
    QVERIFY(store.compareVersion(QStringLiteral("D")));
    QCOMPARE(store.diffTarget()->from.id(), QStringLiteral("P"));
    QCOMPARE(store.diffTarget()->to.id(), QStringLiteral("D"));
    QVERIFY(!store.isDirty());
}

void TestVersions::compare_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("expected");

    // The baseline list that most rows compare against. x carries a title and skills so that rows
    // can drop or change them.
    const QString base = QStringLiteral(R"([
      {"id":"r","parentId":null,"order":0,"type":"department","name":"R"},
      {"id":"x","parentId":"r","order":0,"type":"person","name":"X","title":"Lead","skills":["a"]},
      {"id":"y","parentId":"r","order":1,"type":"person","name":"Y"}])");
    QTest::newRow("identical") << base << base << "+0 -0 ~0 >0";
    // Sibling order, skills, status, updatedAt and headIds are all left out of the comparison, so
    // this row reports no change.
    QTest::newRow("reorder, skills, status, stamps are no change")
        << base << R"([{"id":"r","parentId":null,"order":0,"type":"department","name":"R"},
              {"id":"y","parentId":"r","order":0,"type":"person","name":"Y","status":"leave"},
              {"id":"x","parentId":"r","order":1,"type":"person","name":"X","title":"Lead",
               "skills":["a","b"],"updatedAt":"later","headIds":["q"]}])"
        << "+0 -0 ~0 >0";
    // x both gets a new name and a new parent, so it is listed under changed with [name] and under
    // moved.
    QTest::newRow("renamed and moved counts in both")
        << base << R"([{"id":"r","parentId":null,"order":0,"type":"department","name":"R"},
              {"id":"y","parentId":"r","order":1,"type":"person","name":"Y"},
              {"id":"x","parentId":"y","order":0,"type":"person","name":"X2","title":"Lead"}])"
        << "+0 -0 ~1 >1 changed:x[name] moved:x(r->y)";
    // changedFields come out in the order title, email, type. An email of "" counts as a change
    // from no email at all.
    QTest::newRow("title removed, empty text differs from absent, field order")
        << base
        << R"([{"id":"r","parentId":null,"order":0,"type":"department","name":"R","notes":"n"},
              {"id":"x","parentId":"r","order":0,"type":"department","name":"X","email":""},
              {"id":"y","parentId":"r","order":1,"type":"person","name":"Y"}])"
        << "+0 -0 ~2 >0 changed:r[notes] changed:x[title,email,type]";
    QTest::newRow("a reading given or corrected is a change")
        << R"([{"id":"x","parentId":null,"order":0,"type":"person","name":"X","reading":"a"},
              {"id":"y","parentId":null,"order":1,"type":"person","name":"Y"}])"
        << R"([{"id":"x","parentId":null,"order":0,"type":"person","name":"X","reading":"b"},
              {"id":"y","parentId":null,"order":1,"type":"person","name":"Y","reading":"c"}])"
        << "+0 -0 ~2 >0 changed:x[reading] changed:y[reading]";
    QTest::newRow("assistant mark set or removed")
        << R"([{"id":"r","parentId":null,"order":0,"type":"person","name":"R"},
              {"id":"x","parentId":"r","order":0,"type":"person","name":"X","assistant":true},
              {"id":"y","parentId":"r","order":1,"type":"person","name":"Y"}])"
        << R"([{"id":"r","parentId":null,"order":0,"type":"person","name":"R"},
              {"id":"x","parentId":"r","order":0,"type":"person","name":"X"},
              {"id":"y","parentId":"r","order":1,"type":"person","name":"Y","assistant":true}])"
        << "+0 -0 ~2 >0 changed:x[assistant] changed:y[assistant]";
    // Added members follow the after-list's order and removed ones the before-list's order. New
    // members' parents and order values do not matter here.
    QTest::newRow("added and removed in list order")
        << base << R"([{"id":"n2","parentId":"r","order":5,"type":"person","name":"N2"},
              {"id":"r","parentId":null,"order":0,"type":"department","name":"R"},
              {"id":"n1","parentId":null,"order":5,"type":"person","name":"N1"}])"
        << "+2 -2 ~0 >0 added:n2=N2,n1=N1 removed:x,y";
    // A null parent is printed as "root" by compare, so the top-level move shows as r->root.
    QTest::newRow("moved to the top level")
        << base << R"([{"id":"r","parentId":null,"order":0,"type":"department","name":"R"},
              {"id":"x","parentId":null,"order":0,"type":"person","name":"X","title":"Lead"},
              {"id":"y","parentId":"r","order":1,"type":"person","name":"Y"}])"
        << "+0 -0 ~0 >1 moved:x(r->root)";
    // For a duplicated id the last record counts.
    QTest::newRow("duplicated id")
        << base << R"([{"id":"r","parentId":null,"order":0,"type":"department","name":"R"},
              {"id":"x","parentId":"r","order":0,"type":"person","name":"X","title":"Lead"},
              {"id":"y","parentId":"r","order":1,"type":"person","name":"Y"},
              {"id":"x","parentId":"r","order":0,"type":"person","name":"X3","title":"Lead"}])"
        << "+0 -0 ~1 >0 changed:x[name]";
    // n appears twice in the after-list. It is listed once, at its first position before m, with
    // the name N2 from its last record.
    QTest::newRow("duplicated addition: listed once, where it first appears, as last written")
        << base << R"([{"id":"n","parentId":"r","order":5,"type":"person","name":"N1"},
              {"id":"r","parentId":null,"order":0,"type":"department","name":"R"},
              {"id":"m","parentId":"r","order":6,"type":"person","name":"M"},
              {"id":"n","parentId":"r","order":5,"type":"person","name":"N2"}])"
        << "+2 -2 ~0 >0 added:n=N2,m=M removed:x,y";
    // Two empty lists give only zero counts and no sections.
    QTest::newRow("both empty") << "[]"
                                << "[]"
                                << "+0 -0 ~0 >0";
}

void TestVersions::compare()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, expected);
    // The fixture's members() turns the JSON text into the MemberList that compareMemberLists
    // expects.
    const auto diff = compareMemberLists(members(before.toUtf8().constData()),
                                         members(after.toUtf8().constData()));
    QStringList out;
    out << QStringLiteral("+%1 -%2 ~%3 >%4")
               .arg(diff.summary.added)
               .arg(diff.summary.removed)
               .arg(diff.summary.changed)
               .arg(diff.summary.moved);
    QStringList ids;
    for (const auto &m : diff.added)
        ids << m.id() + QLatin1Char('=') + m.name();
    // Each section is added only when it has entries, so an unchanged pair renders as the summary
    // alone.
    if (!ids.isEmpty())
        out << QStringLiteral("added:") + ids.join(QLatin1Char(','));
    ids.clear();
    for (const auto &m : diff.removed)
        ids << m.id();
    if (!ids.isEmpty())
        out << QStringLiteral("removed:") + ids.join(QLatin1Char(','));
    for (const auto &c : diff.changed) {
        QStringList fields;
        for (auto f : c.changedFields)
            fields << toQString(f);
        // Each change entry must pair the before and after records of the same id.
        QCOMPARE(c.before.id(), c.after.id());
        out << QStringLiteral("changed:%1[%2]").arg(c.after.id(), fields.join(QLatin1Char(',')));
    }
    for (const auto &m : diff.moved)
        out << QStringLiteral("moved:%1(%2->%3)")
                   .arg(m.member.id(), m.fromParentId.value_or(QStringLiteral("root")),
                        m.toParentId.value_or(QStringLiteral("root")));
    QCOMPARE(out.join(QLatin1Char(' ')), expected);
}

void TestVersions::statusesOnBothSides()
{
    const auto before = members(R"([
      {"id":"r","parentId":null,"order":0,"type":"department","name":"R"},
      {"id":"x","parentId":"r","order":0,"type":"person","name":"X"},
      {"id":"gone","parentId":"r","order":1,"type":"person","name":"G"},
      {"id":"c","parentId":"r","order":2,"type":"person","name":"C"}])");
    const auto after = members(R"([
      {"id":"r","parentId":null,"order":0,"type":"department","name":"R"},
      {"id":"x","parentId":null,"order":0,"type":"person","name":"X2"},
      {"id":"new","parentId":"r","order":1,"type":"person","name":"N"},
      {"id":"c","parentId":"r","order":2,"type":"person","name":"C2"}])");
    const auto diff = compareMemberLists(before, after);
    const auto left = diffStatuses(diff, DiffSide::Before);
    const auto right = diffStatuses(diff, DiffSide::After);
    // x is both renamed and moved, and both sides report Moved for it.
    QCOMPARE(left.value(QStringLiteral("x")), DiffStatus::Moved); // moved wins over changed
    QCOMPARE(right.value(QStringLiteral("x")), DiffStatus::Moved);
    // A removed member appears only in the Before map and an added one only in the After map, as
    // the check on "new" shows.
    QCOMPARE(left.value(QStringLiteral("gone")), DiffStatus::Removed);
    QCOMPARE(right.value(QStringLiteral("new")), DiffStatus::Added);
    QCOMPARE(left.value(QStringLiteral("c")), DiffStatus::Changed);
    // r did not change. Passing Same as the default makes the check pass whether r is missing from
    // the map or stored as Same.
    QCOMPARE(right.value(QStringLiteral("r"), DiffStatus::Same), DiffStatus::Same);
    QVERIFY(!left.contains(QStringLiteral("new")));
    QCOMPARE(diffStatusName(DiffStatus::Moved), QStringLiteral("moved"));
}

QTEST_GUILESS_MAIN(TestVersions)
#include "tst_versions.moc"
