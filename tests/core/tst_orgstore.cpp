#include "core/document/ids.h"
#include "core/document/orgcheck.h"
#include "core/document/orgformat.h"
#include "core/document/orgstore.h"
#include "core/views/leveltable.h"
#include "core/views/orggraph.h"
#include "membersfixture.h"

#include <boost/json.hpp>

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <map>
#include <random>
#include <unordered_set>

using namespace tavelo;
using tavelo::test::doc;
using tavelo::test::rec;

namespace {

void open(OrgStore &store, const QByteArray &text)
{
    const auto error = store.loadFromFile(QStringLiteral("/tmp/t.org"), text);
    QVERIFY2(!error, error ? qPrintable(error->message()) : "");
}

const OrgMember *find(const OrgStore &store, const char *id)
{
    const int pos = findMember(store.members(), id);
    return pos < 0 ? nullptr : &store.members()[size_t(pos)];
}

double orderOf(const OrgStore &store, const char *id)
{
    const auto *m = find(store, id);
    return m ? m->order() : -999;
}

// Ids of children of a parent in display order.
QStringList childrenOf(const OrgStore &store, std::optional<std::string_view> parent)
{
    QStringList out;
    for (int pos : sortedChildren(store.members(), parent))
        out.append(store.members()[size_t(pos)].id());
    return out;
}

// Ids must stay unique across the tree and the pool together.
void verifyUniqueIds(const OrgStore &store)
{
    std::unordered_set<std::string> seen;
    for (const auto &m : store.members())
        QVERIFY2(seen.insert(std::string(m.idView())).second, m.idView().data());
    for (const auto &m : store.poolMembers())
        QVERIFY2(seen.insert(std::string(m.idView())).second, m.idView().data());
}

// The lists hold other records, or the same ones elsewhere.
bool differs(const MemberList &before, const MemberList &after)
{
    if (before.size() != after.size())
        return true;
    for (size_t i = 0; i < before.size(); ++i)
        if (!before[i].sameRecord(after[i]))
            return true;
    return false;
}

// What one layout shows: each node's id, position and decorations, and the edges.
QString layoutText(const OrgGraph &graph)
{
    QStringList out;
    for (const auto &node : graph.nodes) {
        QString heads;
        if (const auto list = graph.headMembers(node)) {
            QStringList ids;
            for (const auto &h : *list)
                ids << h->id();
            heads = QStringLiteral("[%1]").arg(ids.join(u','));
        }
        out << QStringLiteral("%1@%2,%3%4%5%6")
                   .arg(node.data.member->id())
                   .arg(node.position.x())
                   .arg(node.position.y())
                   .arg(node.data.isHead ? QStringLiteral(" head") : QString())
                   .arg(node.data.memberCount ? QStringLiteral(" n=%1").arg(*node.data.memberCount)
                                              : QString())
                   .arg(heads);
    }
    for (const auto &edge : graph.edges)
        out << graph.edgeId(edge);
    return out.join(u' ');
}

boost::json::object newFields(std::optional<const char *> parent, double order)
{
    boost::json::object o;
    o["parentId"] = parent ? boost::json::value(*parent) : boost::json::value(nullptr);
    o["order"] = order;
    o["type"] = "person";
    o["name"] = "新人";
    return o;
}

} // namespace

class TestOrgStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        int n = 0;
        setIdSourceForTesting([n]() mutable { return QStringLiteral("new-%1").arg(++n); });
    }
    void cleanup() { setIdSourceForTesting({}); }

    void insertPositions_data();
    void insertPositions();
    void deleteRemovesBranchAndHeads();
    void moveRules();
    void reorderRules();
    void poolRoundTripKeepsIdsUnique();
    void historyLimitsAndRedo();
    void viewActionsAndHistory();
    void levelNamesAndImport();
    void compactLayoutIsSavedWithTheDocument();
    void replacingTheDocument();
    void cyclesAndDuplicatesNeverHang();
    void indexFollowsEveryAction();
    void initialCollapse();
    void errorCodes();

    void noticeFlags_data();
    void noticeFlags();
    void noticesAgreeWithTheLists();
    void undoKeepsLaterPoolEdits();
    void editsInThePoolSurviveUndoAndRedo();
    void keptIndexLaysOutLikeAFreshOne();
    void duplicateIdsAllGo();
    void deleteOfAMissingId();
    void emptyParentIdIsARoot();
};

void TestOrgStore::insertPositions_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("parent"); // empty = root level
    QTest::addColumn<double>("order");
    QTest::addColumn<QStringList>("expected"); // children of parent afterwards, in order

    // A gap after a delete: the new child goes before the old last child.
    QTest::newRow("add child after a gap")
        << doc({rec("p", nullptr, 0, "department"), rec("a", "p", 0), rec("c", "p", 2)}) << "p"
        << 2.0 << QStringList{"a", "new-1", "c"};
    QTest::newRow("add above the first")
        << doc({rec("a", nullptr, 0), rec("b", nullptr, 1), rec("c", nullptr, 2)}) << "" << 0.0
        << QStringList{"new-1", "a", "b", "c"};
    QTest::newRow("add below the middle")
        << doc({rec("a", nullptr, 0), rec("b", nullptr, 1), rec("c", nullptr, 2)}) << "" << 2.0
        << QStringList{"a", "b", "new-1", "c"};
    QTest::newRow("first child of a leaf")
        << doc({rec("a", nullptr, 0)}) << "a" << 0.0 << QStringList{"new-1"};
}

void TestOrgStore::insertPositions()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, parent);
    QFETCH(double, order);
    QFETCH(QStringList, expected);
    OrgStore store;
    open(store, text);
    const QByteArray parentUtf8 = parent.toUtf8();
    const std::optional<const char *> p
        = parent.isEmpty() ? std::nullopt : std::optional<const char *>(parentUtf8.constData());
    const QString id = store.addMember(newFields(p, order));
    QCOMPARE(id, QStringLiteral("new-1"));
    QCOMPARE(childrenOf(store, parent.isEmpty()
                                   ? std::nullopt
                                   : std::optional<std::string_view>(toView(parentUtf8))),
             expected);
    QVERIFY(store.isDirty());
    QCOMPARE(store.pastCount(), 1);
    const OrgMember &added = store.members().back();
    QCOMPARE(added.createdAt(), added.updatedAt());
    QCOMPARE(added.name(), QStringLiteral("新人"));
}

void TestOrgStore::deleteRemovesBranchAndHeads()
{
    OrgStore store;
    auto top = rec("top", nullptr, 0, "department");
    top["headIds"] = boost::json::array{"boss", "x1"};
    auto other = rec("other", nullptr, 1, "department");
    other["headIds"] = boost::json::array{"keep", "x2"};
    open(store, doc({top, rec("boss", "top", 0), rec("dept", "top", 1, "department"),
                     rec("x1", "dept", 0), rec("x2", "dept", 1), other, rec("keep", "other", 0)}));

    store.selectNode(QStringLiteral("keep"));
    store.deleteMember(QStringLiteral("dept"));
    QCOMPARE(store.members().size(), size_t(4));
    QVERIFY(!find(store, "x1") && !find(store, "x2"));
    QCOMPARE(find(store, "top")->headIds(), QStringList{"boss"});
    QCOMPARE(find(store, "other")->headIds(), QStringList{"keep"});
    QCOMPARE(store.selectedNodeId(), std::optional<QString>(QStringLiteral("keep")));

    // The last head gone: the field disappears rather than staying as an empty list.
    store.selectNode(QStringLiteral("keep"));
    store.deleteMember(QStringLiteral("keep"));
    QVERIFY(!find(store, "other")->has("headIds"));
    QVERIFY(!store.selectedNodeId().has_value());

    // Deleting an id that names nobody and no head changes nothing: no step, no notice.
    store.markSaved(QStringLiteral("/tmp/t.org"), store.revision());
    const int steps = store.pastCount();
    QSignalSpy spy(&store, &OrgStore::changed);
    store.deleteMember(QStringLiteral("nobody"));
    QCOMPARE(store.pastCount(), steps);
    QVERIFY(!store.isDirty());
    QCOMPARE(spy.count(), 0);
    QCOMPARE(store.members().size(), size_t(3));
}

void TestOrgStore::moveRules()
{
    OrgStore store;
    open(store, doc({rec("a", nullptr, 0, "department"), rec("b", "a", 0), rec("c", "b", 0),
                     rec("d", nullptr, 1)}));
    QSignalSpy spy(&store, &OrgStore::changed);

    // Onto a descendant, or onto itself, or a missing member: nothing at all happens.
    store.moveMember(QStringLiteral("a"), QStringLiteral("c"));
    store.moveMember(QStringLiteral("a"), QStringLiteral("a"));
    store.moveMember(QStringLiteral("zz"), QStringLiteral("a"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(store.pastCount(), 0);
    QVERIFY(!store.isDirty());

    store.moveMember(QStringLiteral("c"), std::nullopt);
    QVERIFY(!find(store, "c")->hasParent());
    QCOMPARE(orderOf(store, "c"), 0.0); // keeps its order among its new siblings
    QCOMPARE(childrenOf(store, std::nullopt), (QStringList{"a", "c", "d"}));

    // To the current parent, or to an id that names nobody: accepted.
    store.moveMember(QStringLiteral("b"), QStringLiteral("a"));
    store.moveMember(QStringLiteral("d"), QStringLiteral("ghost"));
    QCOMPARE(store.pastCount(), 3);
    QCOMPARE(*find(store, "d")->parentId(), QStringLiteral("ghost"));
    QCOMPARE(store.index().parentPositionOf(findMember(store.members(), "d")),
             MemberIndex::kDangling);
}

void TestOrgStore::reorderRules()
{
    OrgStore store;
    open(store, doc({rec("a", nullptr, 0), rec("b", nullptr, 0), rec("c", nullptr, 5)}));
    using treeops::Direction;

    store.reorderMember(QStringLiteral("a"), Direction::Up);
    QCOMPARE(store.pastCount(), 0);
    // Equal orders are never swapped with each other.
    store.reorderMember(QStringLiteral("b"), Direction::Up);
    QCOMPARE(store.pastCount(), 0);

    store.reorderMember(QStringLiteral("b"), Direction::Down);
    QCOMPARE(store.pastCount(), 1);
    QCOMPARE(orderOf(store, "b"), 5.0);
    QCOMPARE(orderOf(store, "c"), 0.0);
    QCOMPARE(childrenOf(store, std::nullopt), (QStringList{"a", "c", "b"}));
    QCOMPARE(find(store, "b")->updatedAt(), find(store, "c")->updatedAt());
    QVERIFY(!find(store, "b")->updatedAt().isEmpty());
    // Integers stay integers in the file.
    QVERIFY(find(store, "b")->value("order")->is_int64());
}

void TestOrgStore::poolRoundTripKeepsIdsUnique()
{
    OrgStore store;
    open(store, doc({rec("root", nullptr, 0, "department"), rec("p", "root", 3), rec("k1", "p", 0),
                     rec("k2", "p", 1), rec("s", "root", 4)},
                    {rec("q", nullptr, 0)}));

    store.returnToPool(QStringLiteral("p"));
    QCOMPARE(*find(store, "k1")->parentId(), QStringLiteral("root"));
    QCOMPARE(orderOf(store, "k2"), 1.0);
    QCOMPARE(store.poolMembers().back().id(), QStringLiteral("p"));
    QCOMPARE(store.poolMembers().back().order(), 1.0); // pool size before the append
    QVERIFY(!store.poolMembers().back().hasParent());
    verifyUniqueIds(store);

    store.placeFromPool(QStringLiteral("q"), QStringLiteral("root"));
    QCOMPARE(orderOf(store, "q"), 3.0); // after k1, k2 and s; no sibling shifted
    verifyUniqueIds(store);

    // Undo and redo move entries between the tree and the pool together.
    store.undo();
    verifyUniqueIds(store);
    QVERIFY(!find(store, "q"));
    QCOMPARE(store.poolMembers().size(), size_t(2));
    store.undo();
    verifyUniqueIds(store);
    QVERIFY(find(store, "p"));
    QCOMPARE(store.poolMembers().size(), size_t(1));
    store.redo();
    store.redo();
    verifyUniqueIds(store);
    QVERIFY(find(store, "q") && !find(store, "p"));

    store.placeFromPool(QStringLiteral("missing"), std::nullopt);
    QCOMPARE(store.pastCount(), 2);

    // Pool edits outside the history.
    boost::json::object fields;
    fields["type"] = "person";
    fields["name"] = "候補";
    fields["title"] = "エンジニア";
    const QString id = store.addToPool(fields);
    QCOMPARE(store.pastCount(), 2);
    QCOMPARE(store.poolMembers().back().order(), 0.0);
    store.updatePoolMember(id, {{"title", std::nullopt}});
    QVERIFY(!store.poolMembers().back().has("title"));
    store.removeFromPool(id);
    QCOMPARE(store.poolMembers().size(), size_t(1));
}

void TestOrgStore::historyLimitsAndRedo()
{
    OrgStore store;
    open(store, doc({rec("a", nullptr, 0)}));
    store.undo(); // right after opening: nothing to undo
    QVERIFY(!store.isDirty());

    for (int i = 0; i < 51; ++i)
        store.updateMember(QStringLiteral("a"), {{"title", boost::json::value(i)}});
    QCOMPARE(store.pastCount(), 50);
    for (int i = 0; i < 60; ++i)
        store.undo();
    // The first edit can no longer be undone.
    QCOMPARE(find(store, "a")->value("title")->json().as_int64(), 0);
    QCOMPARE(store.futureCount(), 50);

    store.redo();
    QCOMPARE(find(store, "a")->value("title")->json().as_int64(), 1);
    store.updateMember(QStringLiteral("a"), {{"title", boost::json::value("x")}});
    QCOMPARE(store.futureCount(), 0);

    // Undo marks dirty even when it returns to the saved state; dataVersion is untouched.
    store.markSaved(QStringLiteral("/tmp/t.org"), store.revision());
    QVERIFY(!store.isDirty());
    const auto version = store.dataVersion();
    store.undo();
    QVERIFY(store.isDirty());
    QCOMPARE(store.dataVersion(), version);

    // A save that started before an edit leaves the document dirty.
    const auto revisionAtSave = store.revision();
    store.updateMember(QStringLiteral("a"), {{"title", boost::json::value("y")}});
    store.markSaved(QStringLiteral("/tmp/t.org"), revisionAtSave);
    QVERIFY(store.isDirty());

    // updateMember of a missing id records nothing.
    const int steps = store.pastCount();
    store.updateMember(QStringLiteral("zz"), {{"title", boost::json::value("x")}});
    QCOMPARE(store.pastCount(), steps);
}

void TestOrgStore::viewActionsAndHistory()
{
    OrgStore store;
    open(store, doc({rec("d", nullptr, 0, "department"), rec("p", "d", 0), rec("c", "p", 0),
                     rec("e", nullptr, 1, "department")}));
    store.expandAll();
    QCOMPARE(store.pastCount(), 1);
    QVERIFY(!store.isDirty());
    store.collapseAll();
    // Departments with children only; persons with children stay open.
    QCOMPARE(store.collapsedNodeIds(), QSet<QString>{QStringLiteral("d")});
    QVERIFY(!store.isDirty());
    store.undo();
    QCOMPARE(store.collapsedNodeIds(), QSet<QString>{QStringLiteral("d")});
    QVERIFY(store.isDirty());
    QCOMPARE(store.futureCount(), 1);

    store.toggleCollapse(QStringLiteral("p"));
    QVERIFY(store.collapsedNodeIds().contains(QStringLiteral("p")));
    store.toggleCollapse(QStringLiteral("p"));
    QVERIFY(!store.collapsedNodeIds().contains(QStringLiteral("p")));
    store.setViewMode(ViewMode::List);
    store.setSkillFilter(QStringLiteral("C++"));
    store.selectNode(QStringLiteral("anything"));
    QCOMPARE(store.viewMode(), ViewMode::List);
    QCOMPARE(*store.skillFilter(), QStringLiteral("C++"));
    QCOMPARE(*store.selectedNodeId(), QStringLiteral("anything"));
}

void TestOrgStore::levelNamesAndImport()
{
    OrgStore store;
    store.loadData();
    store.setLevelName(3, QStringLiteral("課"));
    const auto written = QByteArray::fromStdString(store.fileText());
    QVERIFY(written.contains(
        "\"levelNames\": [\n      null,\n      null,\n      null,\n      \"課\"\n    ]"));
    QVERIFY(!store.data().levelName(0));
    QCOMPARE(*store.data().levelName(3), QStringLiteral("課"));
    QVERIFY(store.isDirty());
    QCOMPARE(store.pastCount(), 0);

    store.setOrganizationName(QStringLiteral("元の名前"));
    const auto version = store.dataVersion();
    MemberList list{OrgMember(rec("a", nullptr, 0))};
    store.importMembers(list, ImportMode::Append, QStringLiteral("新しい名前"));
    QCOMPARE(store.organizationName(), QStringLiteral("元の名前"));
    QCOMPARE(store.dataVersion(), version + 1);
    QCOMPARE(store.pastCount(), 1);
    store.importMembers(list, ImportMode::Replace, QStringLiteral("新しい名前"));
    QCOMPARE(store.organizationName(), QStringLiteral("新しい名前"));
}

void TestOrgStore::compactLayoutIsSavedWithTheDocument()
{
    OrgStore store;
    open(store, doc({rec("d", nullptr, 0, "department")}));
    QCOMPARE(store.compactLayout(), QStringLiteral("auto")); // files without the field
    QSignalSpy changed(&store, &OrgStore::changed);
    store.setCompactLayout(QStringLiteral("never"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(changed.at(0).at(0).value<OrgStore::Changes>() & OrgStore::LayoutDirection);
    QVERIFY(store.isDirty());
    store.setCompactLayout(QStringLiteral("never")); // no change, no notice
    QCOMPARE(changed.count(), 1);

    const auto written = QByteArray::fromStdString(store.fileText());
    QVERIFY(written.contains("\"compactLayout\": \"never\""));
    OrgStore reopened;
    open(reopened, written);
    QCOMPARE(reopened.compactLayout(), QStringLiteral("never"));

    // A value this version does not know reads as "auto" and is written back unchanged.
    QByteArray other = doc({rec("d", nullptr, 0, "department")});
    other.replace("\"version\":1", "\"version\":1,\"compactLayout\":\"sideways\"");
    open(reopened, other);
    QCOMPARE(reopened.compactLayout(), QStringLiteral("auto"));
    QVERIFY(QByteArray::fromStdString(reopened.fileText()).contains("\"sideways\""));
}

void TestOrgStore::replacingTheDocument()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.org"));
    QHash<QString, QByteArray> files;
    OrgStore store;
    store.setFileReader([&](const QString &p) -> std::optional<QByteArray> {
        if (!files.contains(p))
            return std::nullopt;
        return files.value(p);
    });
    QVERIFY(store.isLoading());
    store.loadData(); // start-up: no path yet
    QVERIFY(!store.isLoading());
    QVERIFY(store.members().empty());
    QCOMPARE(store.dataVersion(), quint64(1));

    files[path] = doc({rec("a", nullptr, 0, "department"), rec("b", "a", 0)});
    QVERIFY(!store.loadFromFile(path, files[path]));
    QCOMPARE(store.dataVersion(), quint64(2));
    store.selectNode(QStringLiteral("b"));
    store.updateMember(QStringLiteral("b"), {{"title", boost::json::value("x")}});

    // A read of an unreadable or refused file changes nothing in syncFromTempFile...
    store.syncFromTempFile(dir.filePath(QStringLiteral("missing.org")));
    files[QStringLiteral("bad")] = "not json";
    store.syncFromTempFile(QStringLiteral("bad"));
    QCOMPARE(find(store, "b")->title(), QStringLiteral("x"));
    QCOMPARE(store.pastCount(), 1);

    // ...and a readable one comes in as unsaved edits, history and selection kept.
    files[QStringLiteral("scratch")] = doc({rec("z", nullptr, 0)});
    store.markSaved(*store.currentFilePath(), store.revision());
    store.syncFromTempFile(QStringLiteral("scratch"));
    QVERIFY(store.isDirty());
    QCOMPARE(store.members().size(), size_t(1));
    QCOMPARE(store.dataVersion(), quint64(2));
    QCOMPARE(store.pastCount(), 1);

    // loadData re-reads the open file, keeping history, selection and collapsed branches.
    store.loadData();
    QVERIFY(!store.isDirty());
    QCOMPARE(store.members().size(), size_t(2));
    QCOMPARE(store.pastCount(), 1);
    QCOMPARE(*store.selectedNodeId(), QStringLiteral("b"));
    QCOMPARE(store.dataVersion(), quint64(3));

    // With the file gone it falls back to the empty document, keeping the path.
    files.remove(path);
    store.loadData();
    QVERIFY(store.members().empty());
    QCOMPARE(store.pastCount(), 0);
    QCOMPARE(*store.currentFilePath(), path);

    store.setLayoutDirection(QStringLiteral("TB"));
    store.newFile();
    QVERIFY(!store.currentFilePath());
    QVERIFY(!store.isDirty());
    QVERIFY(!store.selectedNodeId());
    QCOMPARE(store.layoutDirection(), QStringLiteral("TB")); // kept by a new file
}

void TestOrgStore::cyclesAndDuplicatesNeverHang()
{
    // a <-> b form a loop, s is its own parent, and "a" is used twice (once in the pool).
    const QByteArray text = doc(
        {rec("r", nullptr, 0, "department"), rec("a", "b", 0), rec("b", "a", 0), rec("s", "s", 0),
         rec("c", "a", 1), rec("x", "r", 0, "department"), rec("y", "x", 0), rec("z", "y", 0)},
        {rec("a", nullptr, 0)});
    const auto parsed = parseOrgFile(text);
    QVERIFY(parsed.ok());
    const auto problems = findProblems(parsed->data);
    QStringList described;
    for (const auto &p : problems)
        described.append(describeProblem(p));
    QVERIFY2(described.contains(QStringLiteral("parent cycle: a -> b -> a")),
             qPrintable(described.join(u'|')));
    QVERIFY(described.contains(QStringLiteral("parent cycle: s -> s")));
    QVERIFY(described.contains(QStringLiteral("duplicate id \"a\" (members and pool together)")));

    QCOMPARE(collectDescendantIds(parsed->data.members, std::string_view("a")),
             (QStringList{"b", "c"}));
    QVERIFY(isDescendantOf(parsed->data.members, "a", "c"));
    QVERIFY(!isDescendantOf(parsed->data.members, "r", "a"));

    OrgStore store;
    open(store, text);
    // Only what is reachable from the roots is collapsed; the loop is never entered.
    QCOMPARE(store.collapsedNodeIds(), QSet<QString>{QStringLiteral("y")});
    store.moveMember(QStringLiteral("a"), QStringLiteral("c"));
    store.moveMember(QStringLiteral("r"), QStringLiteral("a"));
    QCOMPARE(*find(store, "r")->parentId(), QStringLiteral("a"));
    store.collapseAll();
    store.deleteMember(QStringLiteral("b"));
    QVERIFY(!find(store, "a") && !find(store, "b") && !find(store, "c") && !find(store, "r"));
    store.deleteMember(QStringLiteral("s"));
    QCOMPARE(store.members().size(), size_t(0));
    store.undo();
    store.undo();
    QCOMPARE(store.members().size(), size_t(8));
}

void TestOrgStore::indexFollowsEveryAction()
{
    // A seeded random walk through the actions; after each one the maintained index must equal
    // one built from scratch.
    OrgStore store;
    open(store, doc({rec("r", nullptr, 0, "department"), rec("a", "r", 0), rec("b", "r", 1)},
                    {rec("q1", nullptr, 0), rec("q2", nullptr, 0)}));
    std::mt19937 rng(7);
    auto anyId = [&]() -> QString {
        if (store.members().empty())
            return QStringLiteral("r");
        return store.members()[rng() % store.members().size()].id();
    };
    for (int step = 0; step < 1500; ++step) {
        switch (rng() % 9) {
        case 0:
        case 1: {
            const QString parent = anyId();
            const QByteArray p = parent.toUtf8();
            store.addMember(newFields(p.constData(), double(rng() % 4)));
            break;
        }
        case 2:
            store.deleteMember(anyId());
            break;
        case 3:
            store.moveMember(anyId(), anyId());
            break;
        case 4:
            store.reorderMember(anyId(),
                                rng() % 2 ? treeops::Direction::Up : treeops::Direction::Down);
            break;
        case 5: {
            // Fields the layout reads from the index, and one it does not.
            static const char *const kFields[] = {"title", "type", "skills", "headIds"};
            const std::string key = kFields[rng() % 4];
            boost::json::value value = boost::json::value(step);
            if (key == "type")
                value = rng() % 2 ? "person" : "department";
            else if (key == "skills")
                value = rng() % 2 ? boost::json::array{"x"} : boost::json::array{};
            else if (key == "headIds") // existing members, and ids that come and go with undo
                value = rng() % 3 ? boost::json::array{toJson(anyId()), "x", toJson(anyId())}
                                  : boost::json::array{};
            store.updateMember(anyId(), {{key, value}});
            break;
        }
        case 6:
            store.returnToPool(anyId());
            break;
        case 7:
            if (!store.poolMembers().empty())
                store.placeFromPool(store.poolMembers().front().id(), anyId());
            break;
        case 8:
            rng() % 2 ? store.undo() : store.redo();
            break;
        }
        MemberIndex fresh;
        fresh.rebuild(store.members());
        QCOMPARE(store.index().parentPositions(), fresh.parentPositions());
        QCOMPARE(store.index().orders(), fresh.orders());
        QCOMPARE(store.index().cardFlags(), fresh.cardFlags());
        QVERIFY(store.index().heads() == fresh.heads());
        for (size_t i = 0; i < store.members().size(); ++i)
            QCOMPARE(store.index().positionOf(store.members()[i].idView()),
                     fresh.positionOf(store.members()[i].idView()));
        verifyUniqueIds(store);
    }
}

void TestOrgStore::initialCollapse()
{
    // Depth 2 and deeper with children are folded; roots and their children stay open, and a
    // branch hanging off a missing parent is not visited.
    const MemberList members = parseOrgFile(doc({
                                                rec("r", nullptr, 0, "department"),
                                                rec("d1", "r", 0, "department"),
                                                rec("d2", "d1", 0, "department"),
                                                rec("p3", "d2", 0),
                                                rec("leaf", "d1", 1),
                                                rec("lost", "ghost", 0),
                                                rec("lost2", "lost", 0),
                                                rec("lost3", "lost2", 0),
                                            }))
                                   .value()
                                   .data.members;
    QCOMPARE(OrgStore::computeInitialCollapsed(members), QSet<QString>{QStringLiteral("d2")});
}

void TestOrgStore::errorCodes()
{
    int count = 0;
    const auto *table = tavelo::errorCodes(&count);
    QCOMPARE(count, 21);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(QString::fromLatin1(table[i].code),
                 QString::fromLatin1(table[i].keyName).replace(u'_', u'-'));
        QCOMPARE(int(table[i].key), i);
    }
    const AppError error(ErrorKey::VER_005, QStringLiteral("空"));
    QCOMPARE(error.message(), QStringLiteral("バージョン名が未指定: 空"));
    QCOMPARE(getErrorCode(error), QStringLiteral("VER-005"));
    QCOMPARE(getUserMessage(error), QStringLiteral("バージョン名を入力してください。"));
    QCOMPARE(getErrorCode(std::nullopt), QStringLiteral("SYS-001"));
    QCOMPARE(getUserMessage(std::nullopt),
             QStringLiteral(
                 "予期しないエラーが発生しました。問題が続く場合はアプリを再起動してください。"));
    QCOMPARE(AppError::name(), QStringLiteral("AppError"));

    const QString id = newUuid(); // the test id source is active; check the real one too
    QCOMPARE(id, QStringLiteral("new-1"));
    setIdSourceForTesting({});
    const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    for (int i = 0; i < 20; ++i)
        QVERIFY(uuid.match(newUuid()).hasMatch());
    QVERIFY(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"))
            .match(nowTimestamp())
            .hasMatch());
}

namespace {

// The document of the notice table: a department with two heads, a sub-department with two
// members, a person with two reports, and one pool entry.
QByteArray noticeDocument()
{
    auto top = rec("top", nullptr, 0, "department");
    top["headIds"] = boost::json::array{"boss", "x1"};
    return doc({top, rec("boss", "top", 0), rec("dept", "top", 1, "department"),
                rec("x1", "dept", 0), rec("x2", "dept", 1), rec("p", "top", 2), rec("k1", "p", 0),
                rec("k2", "p", 1)},
               {rec("q", nullptr, 0)});
}

void runAction(OrgStore &store, const QString &action)
{
    const auto u = [](const char *t) {
        return QString::fromUtf8(t);
    };
    if (action == u("update"))
        store.updateMember(u("boss"), {{"title", boost::json::value("CEO")}});
    else if (action == u("add"))
        store.addMember(newFields("top", 1));
    else if (action == u("delete"))
        store.deleteMember(u("dept"));
    else if (action == u("move"))
        store.moveMember(u("x2"), u("top"));
    else if (action == u("reorder"))
        store.reorderMember(u("x1"), treeops::Direction::Down);
    else if (action == u("return"))
        store.returnToPool(u("p"));
    else if (action == u("place"))
        store.placeFromPool(u("q"), u("top"));
    else if (action == u("addToPool"))
        store.addToPool(boost::json::object{{"type", "person"}, {"name", "Alice"}});
    else if (action == u("renameInPool"))
        store.updatePoolMember(u("q"), {{"name", boost::json::value("Q")}});
    else if (action == u("removeFromPool"))
        store.removeFromPool(u("q"));
    else if (action == u("undo"))
        store.undo();
    else if (action == u("redo"))
        store.redo();
    else if (action == u("import"))
        store.importMembers({OrgMember(rec("a", nullptr, 0))}, ImportMode::Replace, std::nullopt);
    else if (action == u("open"))
        open(store, noticeDocument());
    else
        QFAIL(qPrintable(action));
}

} // namespace

void TestOrgStore::noticeFlags_data()
{
    QTest::addColumn<QStringList>("before"); // actions run before listening
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("members");
    QTest::addColumn<bool>("pool");

    const QStringList none;
    QTest::newRow("update") << none << "update" << true << false;
    QTest::newRow("add") << none << "add" << true << false;
    QTest::newRow("delete") << none << "delete" << true << false;
    QTest::newRow("move") << none << "move" << true << false;
    QTest::newRow("reorder") << none << "reorder" << true << false;
    QTest::newRow("return to pool") << none << "return" << true << true;
    QTest::newRow("place from pool") << none << "place" << true << true;
    QTest::newRow("add to pool") << none << "addToPool" << false << true;
    QTest::newRow("rename in pool") << none << "renameInPool" << false << true;
    QTest::newRow("remove from pool") << none << "removeFromPool" << false << true;
    QTest::newRow("undo of a delete") << QStringList{"delete"} << "undo" << true << false;
    QTest::newRow("redo of a delete") << QStringList{"delete", "undo"} << "redo" << true << false;
    QTest::newRow("undo of an update") << QStringList{"update"} << "undo" << true << false;
    QTest::newRow("undo of a return") << QStringList{"return"} << "undo" << true << true;
    QTest::newRow("undo of a placement") << QStringList{"place"} << "undo" << true << true;
    QTest::newRow("import") << none << "import" << true << false;
    QTest::newRow("open") << none << "open" << true << true;
}

void TestOrgStore::noticeFlags()
{
    QFETCH(QStringList, before);
    QFETCH(QString, action);
    QFETCH(bool, members);
    QFETCH(bool, pool);
    OrgStore store;
    open(store, noticeDocument());
    for (const auto &step : before)
        runAction(store, step);
    QSignalSpy spy(&store, &OrgStore::changed);
    runAction(store, action);

    QCOMPARE(spy.count(), 1);
    const auto changes = spy.at(0).at(0).value<OrgStore::Changes>();
    QCOMPARE(changes.testFlag(OrgStore::Members), members);
    QCOMPARE(changes.testFlag(OrgStore::Pool), pool);
}

namespace {

// One random action of the editor. Head lists name only existing members, so deletes can
// empty them.
void randomAction(OrgStore &store, std::mt19937 &rng, int step)
{
    auto anyId = [&]() -> QString {
        if (store.members().empty())
            return QStringLiteral("r");
        return store.members()[rng() % store.members().size()].id();
    };
    switch (rng() % 12) {
    case 0:
    case 1: {
        const QByteArray p = anyId().toUtf8();
        boost::json::object fields = newFields(p.constData(), double(rng() % 4));
        if (rng() % 3 == 0)
            fields["type"] = "department";
        store.addMember(std::move(fields));
        break;
    }
    case 2:
        store.deleteMember(anyId());
        break;
    case 3:
        store.moveMember(anyId(), anyId());
        break;
    case 4:
        store.reorderMember(anyId(), rng() % 2 ? treeops::Direction::Up : treeops::Direction::Down);
        break;
    case 5: {
        boost::json::array heads;
        for (int k = int(rng() % 3); k > 0; --k)
            heads.push_back(toJson(anyId()));
        // Heads show on departments only, so the member becomes one.
        store.updateMember(
            anyId(),
            {{"type", boost::json::value("department")},
             {"headIds", heads.empty() ? std::nullopt : std::optional<boost::json::value>(heads)}});
        break;
    }
    case 6:
        store.updateMember(anyId(),
                           {{"skills", rng() % 2 ? boost::json::value(boost::json::array{"x"})
                                                 : boost::json::value(step)}});
        break;
    case 7:
        store.returnToPool(anyId());
        break;
    case 8:
        if (!store.poolMembers().empty())
            store.placeFromPool(store.poolMembers()[rng() % store.poolMembers().size()].id(),
                                anyId());
        break;
    case 9:
        switch (rng() % 3) {
        case 0:
            store.addToPool(boost::json::object{{"type", "person"}, {"name", step}});
            break;
        case 1:
            if (!store.poolMembers().empty())
                store.updatePoolMember(store.poolMembers().front().id(),
                                       {{"name", boost::json::value(step)}});
            break;
        case 2:
            if (!store.poolMembers().empty())
                store.removeFromPool(store.poolMembers().back().id());
            break;
        }
        break;
    case 10:
        store.toggleCollapse(anyId());
        break;
    case 11:
        rng() % 2 ? store.undo() : store.redo();
        break;
    }
}

QByteArray randomWalkDocument()
{
    auto r = rec("r", nullptr, 0, "department");
    r["headIds"] = boost::json::array{"a"};
    return doc(
        {r, rec("a", "r", 0), rec("b", "r", 1), rec("d", "r", 2, "department"), rec("e", "d", 0)},
        {rec("q1", nullptr, 0), rec("q2", nullptr, 0)});
}

} // namespace

void TestOrgStore::noticesAgreeWithTheLists()
{
    // Whatever the action, its one notice flags exactly the lists that differ.
    OrgStore store;
    open(store, randomWalkDocument());
    std::mt19937 rng(11);
    MemberList members = store.members();
    MemberList pool = store.poolMembers();
    QList<OrgStore::Changes> notices;
    connect(&store, &OrgStore::changed, this,
            [&](OrgStore::Changes changes) { notices.append(changes); });
    for (int step = 0; step < 1500; ++step) {
        notices.clear();
        randomAction(store, rng, step);
        QVERIFY(notices.size() <= 1);
        const OrgStore::Changes changes = notices.isEmpty() ? OrgStore::Changes() : notices.front();
        QCOMPARE(changes.testFlag(OrgStore::Members), differs(members, store.members()));
        QCOMPARE(changes.testFlag(OrgStore::Pool), differs(pool, store.poolMembers()));
        members = store.members();
        pool = store.poolMembers();
        verifyUniqueIds(store);
    }
}

void TestOrgStore::undoKeepsLaterPoolEdits()
{
    OrgStore store;
    open(store, doc({rec("r", nullptr, 0, "department")}, {rec("q", nullptr, 0)}));
    auto poolNames = [&] {
        QStringList names;
        for (const auto &m : store.poolMembers())
            names << m.name();
        return names;
    };

    // Add a member, add Alice to the pool, undo: the member goes, Alice stays.
    const QString added = store.addMember(newFields("r", 0));
    store.addToPool(boost::json::object{{"type", "person"}, {"name", "Alice"}});
    store.undo();
    QVERIFY(!find(store, "new-1"));
    QCOMPARE(poolNames(), (QStringList{"N-q", "Alice"}));
    store.redo();
    QVERIFY(find(store, "new-1"));
    QCOMPARE(poolNames(), (QStringList{"N-q", "Alice"}));

    // Return to the pool, rename another pool entry, undo: the member is back in the tree and
    // out of the pool; the rename stays. Redo sends it to the pool again.
    store.returnToPool(added);
    QCOMPARE(poolNames(), (QStringList{"N-q", "Alice", "新人"}));
    store.updatePoolMember(QStringLiteral("q"), {{"name", boost::json::value("Quinn")}});
    store.undo();
    QVERIFY(find(store, "new-1"));
    QCOMPARE(poolNames(), (QStringList{"Quinn", "Alice"}));
    verifyUniqueIds(store);
    store.redo();
    QVERIFY(!find(store, "new-1"));
    QCOMPARE(poolNames(), (QStringList{"Quinn", "Alice", "新人"}));

    // Place from the pool, remove another entry, undo: the placed entry returns to its place in
    // the pool; the removal stays.
    store.placeFromPool(QStringLiteral("q"), QStringLiteral("r"));
    store.removeFromPool(store.poolMembers().front().id()); // Alice
    store.undo();
    QVERIFY(!find(store, "q"));
    QCOMPARE(poolNames(), (QStringList{"Quinn", "新人"}));
    verifyUniqueIds(store);
    store.redo();
    QCOMPARE(find(store, "q")->name(), QStringLiteral("Quinn"));
    QCOMPARE(poolNames(), (QStringList{"新人"}));
    verifyUniqueIds(store);
}

// A member edited in the pool between history steps keeps that edit whichever way the steps
// are taken: pool edits are not history, so neither undo nor redo may throw them away.
void TestOrgStore::editsInThePoolSurviveUndoAndRedo()
{
    OrgStore store;
    auto suzuki = rec("s", "r", 2);
    suzuki["name"] = "鈴木 一郎";
    suzuki["title"] = "課長";
    open(store, doc({rec("r", nullptr, 0, "department"), suzuki, rec("k", "s", 0)},
                    {rec("q", nullptr, 0)}));
    const auto poolEntry = [&](const char *id) -> const OrgMember * {
        const int at = findMember(store.poolMembers(), id);
        return at < 0 ? nullptr : &store.poolMembers()[size_t(at)];
    };

    // Return to the pool, rename there (and clear the title), undo, redo.
    store.returnToPool(QStringLiteral("s"));
    store.updatePoolMember(QStringLiteral("s"),
                           {{"name", boost::json::value("鈴木 二郎")}, {"title", std::nullopt}});
    store.undo();
    QVERIFY(!poolEntry("s"));
    QCOMPARE(find(store, "s")->name(), QStringLiteral("鈴木 二郎"));
    QVERIFY(!find(store, "s")->has("title"));
    QCOMPARE(*find(store, "s")->parentId(), QStringLiteral("r"));
    QCOMPARE(orderOf(store, "s"), 2.0);
    QCOMPARE(*find(store, "k")->parentId(), QStringLiteral("s"));
    verifyUniqueIds(store);
    store.redo();
    QVERIFY(!find(store, "s"));
    QVERIFY(poolEntry("s"));
    QCOMPARE(poolEntry("s")->name(), QStringLiteral("鈴木 二郎"));
    QVERIFY(!poolEntry("s")->hasParent());
    QCOMPARE(*find(store, "k")->parentId(), QStringLiteral("r"));
    store.undo();
    QCOMPARE(find(store, "s")->name(), QStringLiteral("鈴木 二郎"));
    verifyUniqueIds(store);

    // Place from the pool, undo, rename in the pool, redo: placed under the new name.
    store.placeFromPool(QStringLiteral("q"), QStringLiteral("r"));
    store.undo();
    store.updatePoolMember(QStringLiteral("q"), {{"name", boost::json::value("Quinn")}});
    store.redo();
    QVERIFY(!poolEntry("q"));
    QCOMPARE(find(store, "q")->name(), QStringLiteral("Quinn"));
    QCOMPARE(*find(store, "q")->parentId(), QStringLiteral("r"));
    store.undo();
    QCOMPARE(poolEntry("q")->name(), QStringLiteral("Quinn"));
    verifyUniqueIds(store);

    // A roster brought into the pool: undo, redo, rename, undo, redo.
    store.importToPool({boost::json::object{{"type", "person"}, {"name", "A"}},
                        boost::json::object{{"type", "person"}, {"name", "B"}}});
    const QString a = store.poolMembers()[store.poolMembers().size() - 2].id();
    store.updatePoolMember(a, {{"name", boost::json::value("Alice")}});
    store.undo();
    QCOMPARE(store.poolMembers().size(), size_t(1));
    store.redo();
    QStringList names;
    for (const auto &m : store.poolMembers())
        names << m.name();
    QCOMPARE(names, (QStringList{"Quinn", "Alice", "B"}));
}

void TestOrgStore::keptIndexLaysOutLikeAFreshOne()
{
    // The chart lays out from the store's kept index after every edit; that must show exactly
    // what a layout of the same members from scratch shows.
    OrgStore store;
    open(store, randomWalkDocument());
    std::mt19937 rng(5);
    for (int step = 0; step < 1500; ++step) {
        randomAction(store, rng, step);
        for (auto direction : {LayoutDirection::LR, LayoutDirection::TB}) {
            const auto kept = buildOrgGraph(store.members(), store.index(),
                                            store.collapsedNodeIds(), direction);
            const auto fresh = buildOrgGraph(store.members(), store.collapsedNodeIds(), direction);
            QCOMPARE(layoutText(kept), layoutText(fresh));
        }
    }

    // The case that went wrong: the last head of a department deleted.
    auto d = rec("d", nullptr, 0, "department");
    d["headIds"] = boost::json::array{"h"};
    open(store, doc({d, rec("h", "d", 0), rec("o", "d", 1)}));
    store.deleteMember(QStringLiteral("h"));
    QCOMPARE(layoutText(buildOrgGraph(store.members(), store.index(), {})),
             layoutText(buildOrgGraph(store.members())));
}

void TestOrgStore::duplicateIdsAllGo()
{
    // "a" twice (the second a root), "y" twice (one under d, one under r); b names "a".
    OrgStore store;
    open(store, doc({rec("r", nullptr, 0, "department"), rec("a", "r", 0), rec("a", nullptr, 1),
                     rec("b", "a", 0), rec("d", "r", 1, "department"), rec("y", "d", 0),
                     rec("y", "r", 2), rec("z", "y", 0), rec("keep", "r", 3)}));
    QVERIFY(store.index().hasDuplicateIds());

    store.deleteMember(QStringLiteral("a"));
    QStringList left;
    for (const auto &m : store.members())
        left << m.id();
    QCOMPARE(left, (QStringList{"r", "d", "y", "y", "z", "keep"}));

    // Deleting d takes y, so both members called y go, and z below either of them.
    store.deleteMember(QStringLiteral("d"));
    left.clear();
    for (const auto &m : store.members())
        left << m.id();
    QCOMPARE(left, (QStringList{"r", "keep"}));
    for (const auto &m : store.members())
        QVERIFY(store.index().positionOf(m.idView()) >= 0);

    // Nothing of that id is left: a second delete is no step and leaves the document clean.
    store.markSaved(QStringLiteral("/tmp/t.org"), store.revision());
    const int steps = store.pastCount();
    store.deleteMember(QStringLiteral("y"));
    QCOMPARE(store.pastCount(), steps);
    QVERIFY(!store.isDirty());

    store.undo();
    store.undo();
    QCOMPARE(store.members().size(), size_t(9));
}

void TestOrgStore::deleteOfAMissingId()
{
    auto d = rec("d", nullptr, 0, "department");
    d["headIds"] = boost::json::array{"ghost", "p"};
    OrgStore store;
    open(store, doc({d, rec("p", "d", 0)}));

    // The id names no member but is still in the removed set: heads naming it drop it, and a
    // selection equal to it is cleared.
    store.selectNode(QStringLiteral("ghost"));
    QSignalSpy spy(&store, &OrgStore::changed);
    store.deleteMember(QStringLiteral("ghost"));
    QCOMPARE(find(store, "d")->headIds(), QStringList{"p"});
    QVERIFY(!store.selectedNodeId());
    QCOMPARE(store.pastCount(), 1);
    QVERIFY(store.isDirty());
    QCOMPARE(spy.count(), 1);
    QVERIFY(spy.at(0).at(0).value<OrgStore::Changes>().testFlag(OrgStore::Members));

    // Named nowhere: only the selection changes.
    store.markSaved(QStringLiteral("/tmp/t.org"), store.revision());
    store.selectNode(QStringLiteral("other"));
    spy.clear();
    store.deleteMember(QStringLiteral("other"));
    QVERIFY(!store.selectedNodeId());
    QCOMPARE(store.pastCount(), 1);
    QVERIFY(!store.isDirty());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<OrgStore::Changes>(), OrgStore::Changes(OrgStore::Selection));
}

void TestOrgStore::emptyParentIdIsARoot()
{
    // r names its parent as "", the way some files write a top-level member.
    OrgStore store;
    open(store, doc({rec("r", "", 0, "department"), rec("c", "r", 0, "department"),
                     rec("g", "c", 0, "department"), rec("h", "g", 0), rec("s", nullptr, 1)},
                    {rec("q", nullptr, 0)}));
    QVERIFY(!find(store, "r")->hasParent());
    // The initial collapse walks from it: g is at depth 2 with a child.
    QCOMPARE(store.collapsedNodeIds(), QSet<QString>{QStringLiteral("g")});
    // The level table starts its first row with it.
    const LevelTable table = buildLevelTable(store.members(), store.index());
    QCOMPARE(table.maxDepth, 4);
    QCOMPARE(table.cell(0, 0).member, 0);
    // The layout puts it at the top level.
    const auto graph = buildOrgGraph(store.members(), store.index(), {});
    QCOMPARE(graph.nodes[0].position.x(), 0.0);
    // Tree operations count it among the roots.
    QCOMPARE(countChildren(store.members(), std::nullopt), 2);
    store.addMember(newFields(std::nullopt, 0));
    QCOMPARE(orderOf(store, "r"), 1.0);
    QCOMPARE(orderOf(store, "s"), 2.0);
    store.placeFromPool(QStringLiteral("q"), std::nullopt);
    QCOMPARE(orderOf(store, "q"), 3.0);
    // The file keeps what it said.
    QVERIFY(QByteArray::fromStdString(store.fileText()).contains("\"parentId\": \"\""));
}

QTEST_GUILESS_MAIN(TestOrgStore)
#include "tst_orgstore.moc"
