// The three-way merge of documents: a table of hand-worked cases, the organisation's fields and
// the versions, how a conflict keeps their side, and random edits on both sides that must
// combine exactly as if one side's edits had been made after the other's.
#include "core/document/ids.h"
#include "core/document/mergerecord.h"
#include "core/document/orgformat.h"
#include "core/document/orgmerge.h"
#include "core/document/orgstore.h"
#include "core/document/versions.h"

#include <boost/json.hpp>

#include <QRandomGenerator>
#include <QtTest>

#include <functional>
#include <map>

using namespace tavelo;

namespace {

// Three fixed instants one second apart. Base records carry kT0, ours' replayed edits run at kT1
// and theirs' at kT2, so in the random trials theirs' stamp is always the later one.
constexpr char kT0[] = "2026-01-01T00:00:00.000Z";
constexpr char kT1[] = "2026-01-01T00:00:01.000Z";
constexpr char kT2[] = "2026-01-01T00:00:02.000Z";

// One member: id, parent (nullptr for a root), order, named "N-<id>"; `extra` is a JSON object
// whose fields are laid over the record.
boost::json::object m(const char *id, const char *parent, int order, const char *extra = "{}")
{
    // Defaults are set first and the fields of `extra` are copied over them. So m("r", nullptr, 0,
    // R"({"type":"department"})") yields a department, not a person.
    boost::json::object o;
    o["id"] = id;
    o["parentId"] = parent ? boost::json::value(parent) : boost::json::value(nullptr);
    o["order"] = order;
    o["type"] = "person";
    o["name"] = std::string("N-") + id;
    // `extra` must parse as a JSON object; boost::json::parse throws on malformed text and
    // as_object throws on any other kind of value.
    const boost::json::value fields = boost::json::parse(extra);
    for (const auto &kv : fields.as_object())
        o[kv.key()] = kv.value();
    return o;
}

// Builds a minimal version-1 document named "Org", with members and pool entries in the given
// order. It is serialized to bytes so every fixture goes through parseOrgFile like a file read
// from disk.
QByteArray body(const std::vector<boost::json::object> &members,
                const std::vector<boost::json::object> &pool = {})
{
    boost::json::object b;
    b["version"] = 1;
    b["organizationName"] = "Org";
    b["members"] = boost::json::array(members.begin(), members.end());
    b["poolMembers"] = boost::json::array(pool.begin(), pool.end());
    return QByteArray::fromStdString(boost::json::serialize(b));
}

// qFatal stops the whole test run on a fixture that does not parse, instead of failing one row
// with a misleading merge result.
OrgFile parse(const QByteArray &text)
{
    auto parsed = parseOrgFile(text);
    if (!parsed)
        qFatal("test document does not parse: %s", qPrintable(parsed.error()));
    return std::move(parsed).value();
}

// Comparing the serialized array makes member order, field order and order numbers all
// significant, which mergesMembers relies on.
boost::json::array asJson(const MemberList &list)
{
    boost::json::array out;
    for (const auto &m : list)
        out.push_back(m.json());
    return out;
}

// Sorted so the order in which the merge reports conflicts does not matter. Duplicates stay, so
// two conflicts of one kind must appear twice in a row's expected list.
QList<int> kinds(const std::vector<MergeConflict> &conflicts)
{
    QList<int> out;
    for (const auto &c : conflicts)
        out.append(c.kind);
    std::sort(out.begin(), out.end());
    return out;
}

// The children of every parent (and the roots, under ""), in the order they are listed.
std::map<QString, QStringList> siblingOrder(const MemberList &members)
{
    // Members are grouped by parent id, with roots under the empty string. Each group is then
    // sorted by its numeric order. The stable sort keeps listing order for equal numbers, so two
    // siblings both at order 1 come out in the order the list holds them.
    std::map<QString, std::vector<std::pair<double, QString>>> groups;
    for (const auto &m : members)
        groups[m.parentId().value_or(QString())].emplace_back(m.order(), m.id());
    std::map<QString, QStringList> out;
    for (auto &[parent, list] : groups) {
        std::stable_sort(list.begin(), list.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &[order, id] : list)
            out[parent].append(id);
    }
    return out;
}

// A record without its `order`, whose number only serves the sibling order compared apart.
QString withoutOrder(const OrgMember &m)
{
    // Paired with siblingOrder, this lets compareDocuments accept different order numbers that
    // give the same ranking. For example, siblings numbered 0,1,2 match siblings numbered 0,2,5.
    return QString::fromStdString(boost::json::serialize(m.withoutField(field::order).json()));
}

} // namespace

// A Qt Test class: each private slot is a test function, a slot ending in _data feeds rows to the
// slot of the same name, and cleanup runs after each test function.
class TestOrgMerge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A QVERIFY or QFAIL returns early and can skip a test's own reset of these hooks, so they are
    // cleared here after every test function to keep a fixed clock or id from leaking into the
    // next one.
    void cleanup()
    {
        setClockForTesting({});
        setIdSourceForTesting({});
    }

    // Each row holds base, ours and theirs document bytes, the document the merge must produce,
    // and the sorted conflict kinds it must report.
    void mergesMembers_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("ours");
        QTest::addColumn<QByteArray>("theirs");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QList<int>>("conflicts");
        using C = MergeConflict;
        // A department root shared by most rows; every other member hangs below it.
        const auto r = m("r", nullptr, 0, R"({"type":"department"})");

        QTest::newRow("different members change")
            << body({r, m("a", "r", 0), m("b", "r", 1)})
            << body({r, m("a", "r", 0, R"({"title":"Lead"})"), m("b", "r", 1)})
            << body({r, m("a", "r", 0), m("b", "r", 1, R"({"name":"Bee"})")})
            << body({r, m("a", "r", 0, R"({"title":"Lead"})"), m("b", "r", 1, R"({"name":"Bee"})")})
            << QList<int>{};
        // Ours adds a title and theirs an email, each with its own stamp. The expected record
        // keeps both fields and the later stamp, kT2.
        QTest::newRow("different fields of one member, later time stamp")
            << body({r, m("a", "r", 0, R"({"updatedAt":"2026-01-01T00:00:00.000Z"})")})
            << body({r,
                     m("a", "r", 0, R"({"updatedAt":"2026-01-01T00:00:01.000Z","title":"Lead"})")})
            << body({r, m("a", "r", 0,
                          R"({"updatedAt":"2026-01-01T00:00:02.000Z","email":"a@x.jp"})")})
            << body(
                   {r,
                    m("a", "r", 0,
                      R"({"updatedAt":"2026-01-01T00:00:02.000Z","title":"Lead","email":"a@x.jp"})")})
            << QList<int>{};
        QTest::newRow("the same change on both sides")
            << body({r, m("a", "r", 0)}) << body({r, m("a", "r", 0, R"({"title":"Lead"})")})
            << body({r, m("a", "r", 0, R"({"title":"Lead"})")})
            << body({r, m("a", "r", 0, R"({"title":"Lead"})")}) << QList<int>{};
        // Both sides change title from Dev; the conflict keeps ours' Lead in the tree.
        QTest::newRow("one field changed differently: ours")
            << body({r, m("a", "r", 0, R"({"title":"Dev"})")})
            << body({r, m("a", "r", 0, R"({"title":"Lead"})")})
            << body({r, m("a", "r", 0, R"({"title":"Chief"})")})
            << body({r, m("a", "r", 0, R"({"title":"Lead"})")}) << QList<int>{C::BothChanged};
        // Ours dropping the field counts as a change against theirs' new value, so ours' removal
        // wins and the conflict is still reported.
        QTest::newRow("a field removed here, changed there")
            << body({r, m("a", "r", 0, R"({"title":"Dev"})")}) << body({r, m("a", "r", 0)})
            << body({r, m("a", "r", 0, R"({"title":"Chief"})")}) << body({r, m("a", "r", 0)})
            << QList<int>{C::BothChanged};
        // Both new members take order 2; the expected list puts ours' x before theirs' y.
        QTest::newRow("members added on each side")
            << body({r, m("a", "r", 0), m("b", "r", 1)})
            << body({r, m("a", "r", 0), m("b", "r", 1), m("x", "r", 2)})
            << body({r, m("a", "r", 0), m("b", "r", 1), m("y", "r", 2)})
            << body({r, m("a", "r", 0), m("b", "r", 1), m("x", "r", 2), m("y", "r", 2)})
            << QList<int>{};
        QTest::newRow("deleted there, untouched here")
            << body({r, m("a", "r", 0), m("b", "r", 1)})
            << body({r, m("a", "r", 0), m("b", "r", 1)}) << body({r, m("a", "r", 0)})
            << body({r, m("a", "r", 0)}) << QList<int>{};
        // A member changed on ours outlives theirs' deletion and keeps ours' rename.
        QTest::newRow("deleted there, changed here: kept")
            << body({r, m("a", "r", 0), m("b", "r", 1)})
            << body({r, m("a", "r", 0), m("b", "r", 1, R"({"name":"Bee"})")})
            << body({r, m("a", "r", 0)})
            << body({r, m("a", "r", 0), m("b", "r", 1, R"({"name":"Bee"})")})
            << QList<int>{C::DeletedAndChanged};
        // Ours' deletion stands over theirs' rename, but it is still reported as a conflict.
        QTest::newRow("deleted here, changed there: deleted")
            << body({r, m("a", "r", 0), m("b", "r", 1)}) << body({r, m("a", "r", 0)})
            << body({r, m("a", "r", 0), m("b", "r", 1, R"({"name":"Bee"})")})
            << body({r, m("a", "r", 0)}) << QList<int>{C::DeletedAndChanged};
        // Theirs deleted d and its child c. Ours' new member n brings d back, while c stays
        // deleted.
        QTest::newRow("added here under a department deleted there: restored")
            << body({r, m("d", "r", 0), m("c", "d", 0)})
            << body({r, m("d", "r", 0), m("c", "d", 0), m("n", "d", 1)}) << body({r})
            << body({r, m("d", "r", 0), m("n", "d", 1)}) << QList<int>{C::ParentDeleted};
        // Theirs' new member n disappears with the department ours deleted.
        QTest::newRow("added there under a department deleted here: not in the tree")
            << body({r, m("d", "r", 0), m("c", "d", 0)}) << body({r})
            << body({r, m("d", "r", 0), m("c", "d", 0), m("n", "d", 1)}) << body({r})
            << QList<int>{C::ParentDeleted};
        // Ours puts a under b while theirs puts b under a; taking both would make each the other's
        // parent, so only ours' move is applied.
        QTest::newRow("moves that would make a loop: ours stands")
            << body({r, m("a", "r", 0), m("b", "r", 1)})
            << body({r, m("a", "b", 0), m("b", "r", 1)})
            << body({r, m("a", "r", 0), m("b", "a", 1)})
            << body({r, m("a", "b", 0), m("b", "r", 1)}) << QList<int>{C::MoveCycle};
        // x ends under a, ours' choice, and the differing parents are reported.
        QTest::newRow("moved to different parents: ours")
            << body({r, m("a", "r", 0), m("b", "r", 1), m("x", "r", 2)})
            << body({r, m("a", "r", 0), m("b", "r", 1), m("x", "a", 2)})
            << body({r, m("a", "r", 0), m("b", "r", 1), m("x", "b", 2)})
            << body({r, m("a", "r", 0), m("b", "r", 1), m("x", "a", 2)})
            << QList<int>{C::BothMoved};
        QTest::newRow("a move and a rename combine")
            << body({r, m("a", "r", 0), m("x", "r", 1)})
            << body({r, m("a", "r", 0), m("x", "a", 1)})
            << body({r, m("a", "r", 0), m("x", "r", 1, R"({"name":"Ex"})")})
            << body({r, m("a", "r", 0), m("x", "a", 1, R"({"name":"Ex"})")}) << QList<int>{};
        // Ours swaps a and b, theirs appends d at order 3; both edits survive with no conflict.
        QTest::newRow("a reorder and an added sibling combine")
            << body({r, m("a", "r", 0), m("b", "r", 1), m("c", "r", 2)})
            << body({r, m("a", "r", 1), m("b", "r", 0), m("c", "r", 2)})
            << body({r, m("a", "r", 0), m("b", "r", 1), m("c", "r", 2), m("d", "r", 3)})
            << body({r, m("a", "r", 1), m("b", "r", 0), m("c", "r", 2), m("d", "r", 3)})
            << QList<int>{};
        // Both sides insert at order 1 between a and b; ours' x is listed before theirs' y with
        // equal numbers.
        QTest::newRow("both insert at the same place: ours first")
            << body({r, m("a", "r", 0), m("b", "r", 1)})
            << body({r, m("a", "r", 0), m("b", "r", 2), m("x", "r", 1)})
            << body({r, m("a", "r", 0), m("b", "r", 2), m("y", "r", 1)})
            << body({r, m("a", "r", 0), m("b", "r", 2), m("x", "r", 1), m("y", "r", 1)})
            << QList<int>{};
        // Ours brings c to the front, theirs sends a to the end: c, b, a, numbered afresh.
        QTest::newRow("two reorders of one group combine")
            << body({r, m("a", "r", 0), m("b", "r", 1), m("c", "r", 2)})
            << body({r, m("a", "r", 1), m("b", "r", 2), m("c", "r", 0)})
            << body({r, m("a", "r", 2), m("b", "r", 0), m("c", "r", 1)})
            << body({r, m("a", "r", 2), m("b", "r", 1), m("c", "r", 0)}) << QList<int>{};
        // Both sides moved c, ours to the front and theirs between a and b; ours' whole ordering
        // is kept and one conflict is reported.
        QTest::newRow("one member reordered differently: ours")
            << body({r, m("a", "r", 0), m("b", "r", 1), m("c", "r", 2)})
            << body({r, m("a", "r", 1), m("b", "r", 2), m("c", "r", 0)})
            << body({r, m("a", "r", 0), m("b", "r", 2), m("c", "r", 1)})
            << body({r, m("a", "r", 1), m("b", "r", 2), m("c", "r", 0)})
            << QList<int>{C::BothReordered};
        // Each side's additions and removals apply to the base set. Ours removes Qt and adds Go,
        // theirs adds Rust, giving C++, Go, Rust with theirs' addition appended.
        QTest::newRow("skills merge as sets")
            << body({r, m("a", "r", 0, R"({"skills":["Qt","C++"]})")})
            << body({r, m("a", "r", 0, R"({"skills":["C++","Go"]})")})
            << body({r, m("a", "r", 0, R"({"skills":["Qt","C++","Rust"]})")})
            << body({r, m("a", "r", 0, R"({"skills":["C++","Go","Rust"]})")}) << QList<int>{};
        // Theirs moved b to the pool and ours edited b's title. The pool entry carries the title,
        // with no parent and order 0.
        QTest::newRow("returned to the pool there, edited here")
            << body({r, m("a", "r", 0), m("b", "r", 1)})
            << body({r, m("a", "r", 0), m("b", "r", 1, R"({"title":"Lead"})")})
            << body({r, m("a", "r", 0)}, {m("b", nullptr, 0)})
            << body({r, m("a", "r", 0)}, {m("b", nullptr, 0, R"({"title":"Lead"})")})
            << QList<int>{};
        // Ours returned p to the pool, lifting c to r. Theirs' new child n of p follows c up to r
        // at order 1.
        QTest::newRow("a child added under a member returned to the pool moves up")
            << body({r, m("p", "r", 0), m("c", "p", 0)})
            << body({r, m("c", "r", 0)}, {m("p", nullptr, 0)})
            << body({r, m("p", "r", 0), m("c", "p", 0), m("n", "p", 1)})
            << body({r, m("c", "r", 0), m("n", "r", 1)}, {m("p", nullptr, 0)}) << QList<int>{};
        // Theirs deleted the head h and ours renamed the department. The merged department keeps
        // the name HQ and has no headIds field at all, not an empty list.
        QTest::newRow("a head deleted there leaves the department renamed here")
            << body({m("r", nullptr, 0, R"({"type":"department","headIds":["h"]})"), m("h", "r", 0),
                     m("a", "r", 1)})
            << body({m("r", nullptr, 0, R"({"type":"department","headIds":["h"],"name":"HQ"})"),
                     m("h", "r", 0), m("a", "r", 1)})
            << body({r, m("a", "r", 1)})
            << body({m("r", nullptr, 0, R"({"type":"department","name":"HQ"})"), m("a", "r", 1)})
            << QList<int>{};
    }

    // Unlike compareDocuments, this compares exact serialized JSON, so member order and order
    // numbers must match the expected document byte for byte.
    void mergesMembers()
    {
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, ours);
        QFETCH(QByteArray, theirs);
        QFETCH(QByteArray, expected);
        QFETCH(QList<int>, conflicts);
        const MergeResult result = mergeOrgFiles(parse(base), parse(ours), parse(theirs));
        const OrgFile want = parse(expected);
        QCOMPARE(QString::fromStdString(boost::json::serialize(asJson(result.merged.data.members))),
                 QString::fromStdString(boost::json::serialize(asJson(want.data.members))));
        QCOMPARE(
            QString::fromStdString(boost::json::serialize(asJson(result.merged.data.poolMembers))),
            QString::fromStdString(boost::json::serialize(asJson(want.data.poolMembers))));
        QCOMPARE(kinds(result.conflicts), conflicts);
        // A draft of their side is offered exactly when some conflict was reported, and never for
        // a clean merge.
        QCOMPARE(result.theirsResolution.has_value(), !conflicts.isEmpty());
    }

    void theirSideIsKeptAsADraft()
    {
        const auto r = m("r", nullptr, 0, R"({"type":"department"})");
        const OrgFile base = parse(body({r, m("a", "r", 0, R"({"title":"Dev"})"), m("b", "r", 1)}));
        const OrgFile ours
            = parse(body({r, m("a", "r", 0, R"({"title":"Lead"})"), m("b", "r", 1)}));
        const OrgFile theirs = parse(
            body({r, m("a", "r", 0, R"({"title":"Chief"})"), m("b", "r", 1, R"({"name":"Bee"})")}));
        MergeResult result = mergeOrgFiles(base, ours, theirs);
        // Only a's title conflicts; theirs' rename of b merges cleanly and adds nothing here.
        QCOMPARE(result.conflicts.size(), size_t(1));
        const MergeConflict &c = result.conflicts.front();
        QCOMPARE(c.id, QStringLiteral("a"));
        QCOMPARE(c.field, QStringLiteral("title"));
        // The two sides' values are held as serialized JSON, hence the quotes around the strings.
        QCOMPARE(c.ours, QStringLiteral("\"Lead\""));
        QCOMPARE(c.theirs, QStringLiteral("\"Chief\""));
        // The description names the member by its name, N-a, as built by m().
        QVERIFY(describeConflict(c).contains(QStringLiteral("N-a")));

        // A fixed id makes the draft's id predictable for the checks below; cleanup clears this
        // hook afterwards.
        setIdSourceForTesting([] { return QStringLiteral("draft-1"); });
        recordMergeConflicts(result, QStringLiteral("Their side"), QString::fromLatin1(kT1));
        // The tree: ours on the conflict, theirs' rename of b combined.
        QCOMPARE(result.merged.data.members[1].title(), QStringLiteral("Lead"));
        QCOMPARE(result.merged.data.members[2].name(), QStringLiteral("Bee"));
        // The draft: theirs on the conflict, the rest of the merge the same.
        QCOMPARE(result.merged.versions.size(), size_t(1));
        const OrgVersion &draft = result.merged.versions.front();
        QCOMPARE(draft.name(), QStringLiteral("Their side"));
        QCOMPARE(draft.state(), QStringLiteral("draft"));
        const MemberList draftMembers = versionMembers(draft);
        QCOMPARE(draftMembers[1].title(), QStringLiteral("Chief"));
        QCOMPARE(draftMembers[2].name(), QStringLiteral("Bee"));

        // The record survives writing and reading, and names the draft for the review.
        const OrgFile reread = parse(
            QByteArray::fromStdString(formatOrgFile(result.merged.data, result.merged.versions)));
        // The record is read from the reparsed file, so it must survive formatOrgFile and
        // parseOrgFile.
        const auto record = mergeConflictRecord(reread.data);
        QVERIFY(record);
        QCOMPARE(record->theirsVersionId, QStringLiteral("draft-1"));
        QCOMPARE(record->conflicts, QStringList{describeConflict(c)});
        // The review pair runs from the current tree, named "Tree" here and holding ours' Lead, to
        // the draft holding theirs.
        const auto pair = mergeReviewPair(reread.data, reread.versions, QStringLiteral("Tree"));
        QVERIFY(pair);
        QCOMPARE(pair->from.name(), QStringLiteral("Tree"));
        QCOMPARE(versionMembers(pair->from)[1].title(), QStringLiteral("Lead"));
        QCOMPARE(pair->to.id(), QStringLiteral("draft-1"));

        // A later clean merge of that file leaves no record behind.
        const MergeResult again = mergeOrgFiles(reread, reread, reread);
        QVERIFY(again.conflicts.empty());
        QVERIFY(!mergeConflictRecord(again.merged.data));

        // Removal works on a copy and reports true because a record was present; without it no
        // review pair can be built.
        OrgData resolved = reread.data;
        QVERIFY(removeMergeConflictRecord(resolved));
        QVERIFY(!mergeConflictRecord(resolved));
        QVERIFY(!mergeReviewPair(resolved, reread.versions, QStringLiteral("Tree")));
    }

    void organisationFieldsMerge()
    {
        // Splices its arguments straight into JSON text, so `levels` must be a valid JSON array
        // literal; the documents have no pool entries.
        auto doc = [](const char *name, const char *levels, const char *direction) {
            return parse(QByteArray("{\"version\":1,\"organizationName\":\"") + name
                         + "\",\"members\":[],\"levelNames\":" + levels + ",\"layoutDirection\":\""
                         + direction + "\"}");
        };
        // Ours renames the organisation and level 0, theirs renames level 1, adds a third level
        // and changes the direction. Each change lands on its own element, giving Top, Dept, Team
        // and direction TB.
        MergeResult result = mergeOrgFiles(doc("Org", "[\"A\",\"B\"]", "LR"),
                                           doc("Org Inc", "[\"Top\",\"B\"]", "LR"),
                                           doc("Org", "[\"A\",\"Dept\",\"Team\"]", "TB"));
        QVERIFY(result.conflicts.empty());
        QCOMPARE(result.merged.data.organizationName, QStringLiteral("Org Inc"));
        QCOMPARE(QString::fromStdString(boost::json::serialize(result.merged.data.levelNames)),
                 QStringLiteral("[\"Top\",\"Dept\",\"Team\"]"));
        QCOMPARE(result.merged.data.direction(), QStringLiteral("TB"));

        // Both sides rename the organisation differently: ours' name is kept in the tree and
        // theirs' is held in theirsResolution.
        result = mergeOrgFiles(doc("Org", "[]", "LR"), doc("Ours", "[]", "LR"),
                               doc("Theirs", "[]", "LR"));
        QCOMPARE(kinds(result.conflicts), QList<int>{MergeConflict::OrganizationField});
        QCOMPARE(result.merged.data.organizationName, QStringLiteral("Ours"));
        QCOMPARE(result.theirsResolution->organizationName, QStringLiteral("Theirs"));
    }

    void versionsMerge()
    {
        // Every version holds the same empty document and the same kT0 stamps, so only id, name
        // and state differ between them; the name defaults to the id.
        auto version = [](const char *id, const char *state, const char *name = nullptr) {
            boost::json::object v;
            v["id"] = id;
            v["name"] = name ? name : id;
            v["state"] = state;
            v["data"] = boost::json::parse(body({}).toStdString());
            v["createdAt"] = kT0;
            v["updatedAt"] = kT0;
            return OrgVersion(std::move(v));
        };
        // Renders each version as id=state=name, so one string list checks order, state and
        // renames together.
        auto states = [](const VersionList &list) {
            QStringList out;
            for (const auto &v : list)
                out << v.id() + QLatin1Char('=') + v.state() + QLatin1Char('=') + v.name();
            return out;
        };
        // ours and theirs are copied before base gets its versions, so they start with none until
        // assigned below.
        OrgFile base = parse(body({}));
        OrgFile ours = base;
        OrgFile theirs = base;
        base.versions = {version("p", "published"), version("old", "draft")};
        // Ours published its new draft; theirs renamed the old one and added another.
        ours.versions
            = {version("p", "archived"), version("old", "draft"), version("d1", "published")};
        theirs.versions = {version("p", "published"), version("old", "draft", "Old plan"),
                           version("d2", "draft")};
        // Expected order: base versions first, then ours' new d1, then theirs' new d2. p is
        // archived as ours had it, and old takes theirs' new name.
        MergeResult result = mergeOrgFiles(base, ours, theirs);
        QVERIFY(result.conflicts.empty());
        QCOMPARE(states(result.merged.versions), (QStringList{"p=archived=p", "old=draft=Old plan",
                                                              "d1=published=d1", "d2=draft=d2"}));

        // Both published: ours stays in force, theirs goes back to being a draft.
        theirs.versions
            = {version("p", "archived"), version("old", "published"), version("d2", "draft")};
        // Ours published d1 and theirs published old. d1 stays published, while old returns to
        // draft under its base name because this time theirs did not rename it.
        result = mergeOrgFiles(base, ours, theirs);
        QCOMPARE(kinds(result.conflicts), QList<int>{MergeConflict::TwoPublished});
        QCOMPARE(states(result.merged.versions),
                 (QStringList{"p=archived=p", "old=draft=old", "d1=published=d1", "d2=draft=d2"}));

        // Deleted here, changed there: kept.
        ours.versions = {version("p", "published")};
        theirs.versions = {version("p", "published"), version("old", "draft", "Renamed")};
        result = mergeOrgFiles(base, ours, theirs);
        QCOMPARE(kinds(result.conflicts), QList<int>{MergeConflict::VersionDeletedAndChanged});
        QCOMPARE(states(result.merged.versions),
                 (QStringList{"p=published=p", "old=draft=Renamed"}));
    }

    // Random documents, and random edits made through the editor's own actions on each side:
    // each side works on its own branches of the tree and its own pool entries, and both edit
    // different fields of shared members. The merge must equal making ours' edits and then
    // theirs' on the base, with nothing reported as a conflict.
    void randomEditsCombine()
    {
        // Counts trials in which both sides made at least one edit, so the final check shows the
        // test did not pass on empty merges.
        int bothEdited = 0;
        // Fixed seeds make every trial reproducible; a failure message names the seed to rerun.
        for (quint32 seed = 1; seed <= 150; ++seed) {
            // One generator per trial drives the base, then ours' edits, then theirs', in that
            // order, so a seed always replays the same documents.
            QRandomGenerator rng(seed);
            const QByteArray baseText = randomBase(rng);
            const OrgFile base = parse(baseText);

            std::vector<std::function<void(OrgStore &)>> oursEdits, theirsEdits;
            OrgStore oursStore, theirsStore;
            // A false return from loadFromFile is taken as a successful load here.
            QVERIFY(!oursStore.loadFromFile(QStringLiteral("base.org"), baseText));
            QVERIFY(!theirsStore.loadFromFile(QStringLiteral("base.org"), baseText));
            // Side 0 is ours and side 1 theirs; each edit is applied to the side's store and also
            // recorded for replay.
            editRandomly(oursStore, base, 0, rng, oursEdits);
            editRandomly(theirsStore, base, 1, rng, theirsEdits);
            bothEdited += !oursEdits.empty() && !theirsEdits.empty();

            // Replaying ours' edits and then theirs' on a fresh copy of the base gives the
            // document the merge must equal. The recorded closures set the same clock and ids on
            // replay.
            OrgStore expected;
            QVERIFY(!expected.loadFromFile(QStringLiteral("base.org"), baseText));
            for (const auto &edit : oursEdits)
                edit(expected);
            for (const auto &edit : theirsEdits)
                edit(expected);

            // Versions are left empty, so only the organisation data takes part in this merge.
            const MergeResult result = mergeOrgFiles(base, OrgFile{oursStore.data(), {}},
                                                     OrgFile{theirsStore.data(), {}});
            if (!result.conflicts.empty())
                QFAIL(qPrintable(QStringLiteral("seed %1: %2")
                                     .arg(seed)
                                     .arg(describeConflict(result.conflicts.front()))));
            const QString where = QStringLiteral("seed %1").arg(seed);
            compareDocuments(result.merged.data, expected.data(), where);
            // QVERIFY and QCOMPARE inside compareDocuments only return from that helper, so the
            // loop checks for failure itself and stops at the first bad seed.
            if (QTest::currentTestFailed())
                return;
        }
        // Most trials had work on both sides to combine.
        QVERIFY(bothEdited > 100);
    }

private:
    // Roots r0 to r5 are departments with orders 0 to 5. Each of 10 to 49 members m0, m1, and so
    // on picks its parent among ids already made, so the tree never has a loop. childCount numbers
    // each parent's children 0, 1, 2 in turn.
    static QByteArray randomBase(QRandomGenerator &rng)
    {
        // Six branches: 0 and 3 are ours to restructure, 1 and 4 theirs, 2 and 5 shared.
        std::vector<boost::json::object> members;
        std::vector<std::string> ids;
        std::map<std::string, int> childCount;
        for (int root = 0; root < 6; ++root) {
            const std::string id = "r" + std::to_string(root);
            members.push_back(m(id.c_str(), nullptr, root, R"({"type":"department"})"));
            ids.push_back(id);
        }
        // bounded(40) yields 0 to 39, so a base holds 10 to 49 members besides the roots.
        const int count = 10 + int(rng.bounded(40));
        for (int i = 0; i < count; ++i) {
            const std::string parent = ids[rng.bounded(quint32(ids.size()))];
            const std::string id = "m" + std::to_string(i);
            auto rec = m(id.c_str(), parent.c_str(), childCount[parent]++);
            rec["updatedAt"] = kT0;
            // About half the members get a title T0 to T4 and about a third get skills, so edits
            // meet both present and absent fields.
            if (rng.bounded(2))
                rec["title"] = "T" + std::to_string(rng.bounded(5));
            if (rng.bounded(3) == 0)
                rec["skills"] = boost::json::array{"Qt", "Go"};
            members.push_back(std::move(rec));
            ids.push_back(id);
        }
        std::vector<boost::json::object> pool;
        // Pool entries p0 to p3 have no parent; editRandomly gives p0 and p2 to ours and p1 and p3
        // to theirs.
        for (int i = 0; i < 4; ++i) {
            const std::string id = "p" + std::to_string(i);
            pool.push_back(m(id.c_str(), nullptr, i));
        }
        return body(members, pool);
    }

    // The branch (0-5) a member of `data` hangs from, or -1 for a pool entry.
    static int branchOf(const OrgData &data, const QString &id)
    {
        // Maps each member to its parent, with roots mapped to the empty string.
        QHash<QString, QString> parent;
        for (const auto &mm : data.members)
            parent.insert(mm.id(), mm.parentId().value_or(QString()));
        // Ids missing from the member list, pool entries among them, belong to no branch.
        if (!parent.contains(id))
            return -1;
        QString at = id;
        // Follows parents up to the root; the guard caps the walk at 1000 steps should the parent
        // links ever loop.
        for (int guard = 0; guard < 1000 && !parent.value(at).isEmpty(); ++guard)
            at = parent.value(at);
        // The root's number is the branch: a member under m2 under r4 yields 4. A root whose id
        // does not start with 'r' yields -1.
        return at.startsWith(QLatin1Char('r')) ? at.mid(1).toInt() : -1;
    }

    static void editRandomly(OrgStore &store, const OrgFile &base, int side, QRandomGenerator &rng,
                             std::vector<std::function<void(OrgStore &)>> &edits)
    {
        // Ours edits at kT1 and theirs at kT2, matching the later stamp winning in merged records.
        const QString clock = QString::fromLatin1(side == 0 ? kT1 : kT2);
        // Applies the edit to this side's store at once and records the same timed closure. The
        // clock is set only while the edit runs, so replaying it stamps records identically.
        auto run = [&](std::function<void(OrgStore &)> edit) {
            auto timed = [clock, edit](OrgStore &s) {
                setClockForTesting(
                    [clock] { return QDateTime::fromString(clock, Qt::ISODateWithMs); });
                edit(s);
                setClockForTesting({});
            };
            timed(store);
            edits.push_back(timed);
        };
        // Members of this side's own branches (roots excluded), and of the shared ones.
        auto pick = [&](bool shared) -> QString {
            QStringList candidates;
            for (const auto &mm : store.members()) {
                const int branch = branchOf(store.data(), mm.id());
                // Side 0 owns branches 0 and 3, side 1 owns 1 and 4; branches 2 and 5 are shared.
                const bool ours = branch == side || branch == side + 3;
                const bool isShared = branch == 2 || branch == 5;
                // Roots have no parent and are never picked, so no side deletes or moves a branch
                // root.
                if (mm.hasParent() && (shared ? isShared : ours))
                    candidates << mm.id();
            }
            // An empty id means no candidate; each action below skips itself in that case.
            return candidates.isEmpty() ? QString()
                                        : candidates[int(rng.bounded(quint32(candidates.size())))];
        };
        auto ownPool = [&]() -> QString {
            // Candidates are entries this side added (o- or t- ids), its two seeded pool ids, and
            // members it returned from its own branches of the base. The test base % 3 == side
            // picks branches 0 and 3 for ours and 1 and 4 for theirs, never the shared 2 and 5.
            QStringList candidates;
            for (const auto &p : store.poolMembers())
                if (p.id().startsWith(side == 0 ? QStringLiteral("o") : QStringLiteral("t"))
                    || p.id() == QStringLiteral("p%1").arg(side)
                    || p.id() == QStringLiteral("p%1").arg(side + 2)
                    || (branchOf(base.data, p.id()) >= 0
                        && (branchOf(base.data, p.id()) % 3) == side))
                    candidates << p.id();
            return candidates.isEmpty() ? QString()
                                        : candidates[int(rng.bounded(quint32(candidates.size())))];
        };
        // The prefix makes new ids and written values differ between sides, so the two sides never
        // create the same id or write the same value.
        const QString prefix = side == 0 ? QStringLiteral("o") : QStringLiteral("t");
        int added = 0;
        // Each side takes 1 to 10 steps; a step whose targets are missing does nothing.
        const int steps = 1 + int(rng.bounded(10));
        for (int step = 0; step < steps; ++step) {
            // Both targets come from the side's own branches, so moves and placements stay inside
            // them.
            const QString x = pick(false);
            const QString y = pick(false);
            // Eleven slots: renames and additions each take two, so they come up twice as often as
            // the other actions.
            switch (rng.bounded(11)) {
            case 0:
            case 1:
                if (!x.isEmpty()) {
                    // Writes name or email on an own member; for example ours at step 3 writes
                    // "o3".
                    const std::string key = rng.bounded(2) ? "name" : "email";
                    const std::string value = prefix.toStdString() + std::to_string(step);
                    run([x, key, value](OrgStore &s) {
                        s.updateMember(x, {{key, boost::json::value(boost::json::string(value))}});
                    });
                }
                break;
            // Ours only writes title or skills and theirs only phone or teamTags, so edits to one
            // shared member never touch the same field.
            case 2: { // disjoint fields of a shared member
                const QString sh = pick(true);
                if (sh.isEmpty())
                    break;
                const std::string key = side == 0 ? (rng.bounded(2) ? "title" : "skills")
                                                  : (rng.bounded(2) ? "phone" : "teamTags");
                boost::json::value value = boost::json::string(prefix.toStdString());
                if (key == "skills" || key == "teamTags")
                    value = boost::json::array{boost::json::string(prefix.toStdString())};
                run([sh, key, value](OrgStore &s) { s.updateMember(sh, {{key, value}}); });
                break;
            }
            case 3:
            case 4:
                if (!x.isEmpty()) {
                    // Ids run o-1, o-2 for ours and t-1, t-2 for theirs within one trial.
                    const QString id = QStringLiteral("%1-%2").arg(prefix).arg(++added);
                    int children = 0;
                    // Counts x's current children so the new member's order can be any position
                    // from 0 to children, the end included.
                    for (const auto &mm : store.members())
                        children += mm.parentId() == x;
                    const int order = int(rng.bounded(quint32(children + 1)));
                    run([id, x, order](OrgStore &s) {
                        // The id source is fixed inside the closure so the replay on the expected
                        // store creates the same id; it is cleared right after.
                        setIdSourceForTesting([id] { return id; });
                        boost::json::object fields;
                        fields["parentId"] = toJson(x);
                        fields["order"] = order;
                        fields["type"] = "person";
                        fields["name"] = toJson(id);
                        s.addMember(std::move(fields));
                        setIdSourceForTesting({});
                    });
                }
                break;
            case 5:
                if (!x.isEmpty())
                    run([x](OrgStore &s) { s.deleteMember(x); });
                break;
            case 6:
                if (!x.isEmpty() && !y.isEmpty())
                    run([x, y](OrgStore &s) { s.moveMember(x, y); });
                break;
            case 7:
                if (!x.isEmpty()) {
                    const auto dir
                        = rng.bounded(2) ? treeops::Direction::Up : treeops::Direction::Down;
                    run([x, dir](OrgStore &s) { s.reorderMember(x, dir); });
                }
                break;
            case 8:
                if (!x.isEmpty())
                    run([x](OrgStore &s) { s.returnToPool(x); });
                break;
            case 9: {
                const QString p = ownPool();
                if (!p.isEmpty() && !y.isEmpty())
                    run([p, y](OrgStore &s) { s.placeFromPool(p, y); });
                break;
            }
            case 10:
                // Ours renames the organisation while theirs renames a level, different fields, so
                // no OrganizationField conflict can arise.
                if (side == 0)
                    run([](OrgStore &s) { s.setOrganizationName(QStringLiteral("Renamed")); });
                else
                    run([](OrgStore &s) { s.setLevelName(1, QStringLiteral("Team")); });
                break;
            }
        }
    }

    static void compareDocuments(const OrgData &got, const OrgData &want, const QString &where)
    {
        // Records are keyed by id and stripped of order, so neither list position nor order
        // numbers matter here; siblingOrder checks the ranking separately.
        auto records = [](const MemberList &list) {
            QMap<QString, QString> out;
            for (const auto &mm : list)
                out.insert(mm.id(), withoutOrder(mm));
            return out;
        };
        auto ids = [](const MemberList &list) {
            QStringList out;
            for (const auto &mm : list)
                out << mm.id();
            return out;
        };
        QVERIFY2(records(got.members) == records(want.members), qPrintable(where));
        // Order numbers may differ as long as every parent's children rank the same way.
        QVERIFY2(siblingOrder(got.members) == siblingOrder(want.members), qPrintable(where));
        QVERIFY2(records(got.poolMembers) == records(want.poolMembers), qPrintable(where));
        // Pool entries are compared in list order, since pool order numbers are stripped from the
        // records.
        QVERIFY2(ids(got.poolMembers) == ids(want.poolMembers), qPrintable(where));
        QCOMPARE(got.organizationName, want.organizationName);
        QCOMPARE(QString::fromStdString(boost::json::serialize(got.levelNames)),
                 QString::fromStdString(boost::json::serialize(want.levelNames)));
    }
};

// Runs the tests with a core application object only, no GUI.
QTEST_GUILESS_MAIN(TestOrgMerge)
#include "tst_orgmerge.moc"
