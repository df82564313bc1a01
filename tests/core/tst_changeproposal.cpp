// An assistant run's change set: what it proposes against the document as sent, which of it
// the user also changed meanwhile, and what taking a choice of it does to the window's
// document.
#include "membersfixture.h"

#include "core/document/changeproposal.h"
#include "core/document/orgstore.h"

#include <QTest>

using namespace tavelo;

namespace {

OrgData doc(const char *members, const char *name = "社")
{
    OrgData data;
    data.organizationName = QString::fromUtf8(name);
    data.members = test::members(members);
    return data;
}

// "id:parent" for every member, in list order.
QString shape(const MemberList &members)
{
    QStringList parts;
    for (const auto &m : members)
        parts << m.id() + QLatin1Char(':') + m.parentId().value_or(QStringLiteral("-"));
    return parts.join(QLatin1Char(' '));
}

const ProposedChange *changeFor(const ChangeProposal &p, const char *id)
{
    for (const auto &c : p.changes)
        if (c.memberId == QLatin1String(id))
            return &c;
    return nullptr;
}

constexpr char kBase[] = R"([
  {"id":"d1","parentId":null,"order":0,"type":"department","name":"営業部","headIds":["p1"]},
  {"id":"d2","parentId":null,"order":1,"type":"department","name":"開発部"},
  {"id":"p1","parentId":"d1","order":0,"type":"person","name":"佐藤","title":"主任","status":"active"},
  {"id":"p2","parentId":"d1","order":1,"type":"person","name":"鈴木","skills":["Excel"]}
])";

} // namespace

class TestChangeProposal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every kind of change is found; a reorder alone or a new time stamp is none.
    void findsWhatTheAssistantDid()
    {
        const OrgData base = doc(kBase);
        const OrgData returned = doc(R"([
          {"id":"d1","parentId":null,"order":0,"type":"department","name":"営業部","headIds":["p1"]},
          {"id":"p1","parentId":"d1","order":3,"type":"person","name":"佐藤","title":"課長","status":"active","updatedAt":"x"},
          {"id":"p2","parentId":"d1","order":1,"type":"person","name":"鈴木","skills":["Excel","SQL"]},
          {"id":"n1","parentId":"d1","order":2,"type":"person","name":"田中 花子"}
        ])",
                                     "新社");
        const ChangeProposal p = buildProposal(base, returned, base);
        QCOMPARE(p.changes.size(), size_t(5));
        QCOMPARE(p.changes[0].kind, ProposedChange::Kind::Renamed);
        QCOMPARE(p.changes[0].nameAfter, QString::fromUtf8("新社"));
        QCOMPARE(changeFor(p, "d2")->kind, ProposedChange::Kind::Removed);
        const ProposedChange *title = changeFor(p, "p1");
        QCOMPARE(title->changedFields, std::vector<std::string>{"title"});
        QVERIFY(!title->moved);
        QCOMPARE(changeFor(p, "p2")->changedFields, std::vector<std::string>{"skills"});
        QCOMPARE(changeFor(p, "n1")->kind, ProposedChange::Kind::Added);
        for (const auto &c : p.changes)
            QVERIFY(!c.conflict);
        QCOMPARE(p.defaultChoice(), std::vector<bool>(5, true));
    }

    // What the user did during the run stays; a change of the same member is a conflict whose
    // sides are both there to pick, and either pick gives a whole, consistent member.
    void editsDuringTheRunAndConflicts()
    {
        const OrgData base = doc(kBase);
        const OrgData returned = doc(R"([
          {"id":"d1","parentId":null,"order":0,"type":"department","name":"営業部","headIds":["p1"]},
          {"id":"d2","parentId":null,"order":1,"type":"department","name":"開発部"},
          {"id":"p1","parentId":"d1","order":0,"type":"person","name":"佐藤","title":"課長","status":"active"},
          {"id":"p2","parentId":"d2","order":0,"type":"person","name":"鈴木","skills":["Excel"]}
        ])");
        // Meanwhile the user gave 佐藤 another title and added 山田; 鈴木 is untouched.
        const OrgData current = doc(R"([
          {"id":"d1","parentId":null,"order":0,"type":"department","name":"営業部","headIds":["p1"]},
          {"id":"d2","parentId":null,"order":1,"type":"department","name":"開発部"},
          {"id":"p1","parentId":"d1","order":0,"type":"person","name":"佐藤","title":"係長","status":"active"},
          {"id":"p2","parentId":"d1","order":1,"type":"person","name":"鈴木","skills":["Excel"]},
          {"id":"u1","parentId":"d2","order":0,"type":"person","name":"山田"}
        ])",
                                    "ユーザー社");
        const ChangeProposal p = buildProposal(base, returned, current);
        QCOMPARE(p.changes.size(), size_t(2));
        const ProposedChange *title = changeFor(p, "p1");
        QVERIFY(title->conflict);
        QCOMPARE(title->current.title(), QString::fromUtf8("係長"));
        QCOMPARE(title->after.title(), QString::fromUtf8("課長"));
        QVERIFY(changeFor(p, "p2")->moved);
        QVERIFY(!changeFor(p, "p2")->conflict);

        // Default: the move is taken, the conflict keeps the user's side.
        OrgData applied = applyProposal(current, p, p.defaultChoice());
        QCOMPARE(applied.organizationName, QString::fromUtf8("ユーザー社"));
        QCOMPARE(shape(applied.members), QStringLiteral("d1:- d2:- p1:d1 p2:d2 u1:d2"));
        QCOMPARE(applied.members[2].title(), QString::fromUtf8("係長"));
        // Picking the assistant's side.
        std::vector<bool> take = p.defaultChoice();
        take[size_t(title - p.changes.data())] = true;
        applied = applyProposal(current, p, take);
        QCOMPARE(applied.members[2].title(), QString::fromUtf8("課長"));
        // Nothing taken: the document as the user has it.
        applied = applyProposal(current, p, std::vector<bool>(p.changes.size(), false));
        QCOMPARE(shape(applied.members), shape(current.members));
        QVERIFY(applied.members[2].sameRecord(current.members[2]));
    }

    // Leaving part of a proposal out never leaves a member hanging from a member that is not
    // there, nor makes a loop.
    void partialChoicesKeepATree_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("returned");
        QTest::addColumn<QList<int>>("leftOut");
        QTest::addColumn<QString>("shape");
        // The assistant removed a department and its member; the user keeps the member.
        QTest::newRow("child of a removed parent moves up")
            << QString::fromUtf8(
                   R"([{"id":"a","parentId":null,"order":0,"type":"department","name":"A"},
                {"id":"b","parentId":"a","order":0,"type":"department","name":"B"},
                {"id":"c","parentId":"b","order":0,"type":"person","name":"C"}])")
            << QString::fromUtf8(
                   R"([{"id":"a","parentId":null,"order":0,"type":"department","name":"A"}])")
            << QList<int>{1} << QStringLiteral("a:- c:a");
        // The assistant added a department with a member; the user takes only the member.
        QTest::newRow("member of a left-out addition goes to the top")
            << QString::fromUtf8(
                   R"([{"id":"a","parentId":null,"order":0,"type":"department","name":"A"}])")
            << QString::fromUtf8(
                   R"([{"id":"a","parentId":null,"order":0,"type":"department","name":"A"},
                {"id":"n","parentId":"a","order":0,"type":"department","name":"N"},
                {"id":"m","parentId":"n","order":0,"type":"person","name":"M"}])")
            << QList<int>{0} << QStringLiteral("a:- m:-");
    }
    void partialChoicesKeepATree()
    {
        QFETCH(QString, current);
        QFETCH(QString, returned);
        QFETCH(QList<int>, leftOut);
        QFETCH(QString, shape);
        const OrgData base = doc(current.toUtf8().constData());
        const ChangeProposal p = buildProposal(base, doc(returned.toUtf8().constData()), base);
        std::vector<bool> take(p.changes.size(), true);
        for (int i : leftOut)
            take[size_t(i)] = false;
        QCOMPARE(::shape(applyProposal(base, p, take).members), shape);
    }

    // The user moved B under A while the assistant moved A under B: taking the assistant's
    // move would close a loop, so A stays where it is.
    void aMoveThatWouldLoopIsLeftOut()
    {
        const OrgData base
            = doc(R"([{"id":"a","parentId":null,"order":0,"type":"department","name":"A"},
            {"id":"b","parentId":null,"order":1,"type":"department","name":"B"}])");
        const OrgData returned
            = doc(R"([{"id":"a","parentId":"b","order":0,"type":"department","name":"A"},
            {"id":"b","parentId":null,"order":1,"type":"department","name":"B"}])");
        const OrgData current
            = doc(R"([{"id":"a","parentId":null,"order":0,"type":"department","name":"A"},
            {"id":"b","parentId":"a","order":0,"type":"department","name":"B"}])");
        const ChangeProposal p = buildProposal(base, returned, current);
        QCOMPARE(shape(applyProposal(current, p, p.defaultChoice()).members),
                 QStringLiteral("a:- b:a"));
    }

    // Applying is one undo step on top of the user's own steps.
    void applyingIsOneUndoStep()
    {
        OrgStore store;
        store.importMembers(test::members(kBase), ImportMode::Replace, QStringLiteral("社"));
        const OrgData base = store.data();
        boost::json::object mine = test::rec("u1", "d2", 0);
        const QString userAdded = store.addMember(std::move(mine));
        const OrgData returned = doc(R"([
          {"id":"d1","parentId":null,"order":0,"type":"department","name":"営業部","headIds":["p1"]},
          {"id":"d2","parentId":null,"order":1,"type":"department","name":"開発部"},
          {"id":"n1","parentId":"d2","order":1,"type":"person","name":"新人"}
        ])");
        const ChangeProposal p = buildProposal(base, returned, store.data());
        QCOMPARE(p.changes.size(), size_t(3)); // p1 and p2 removed, n1 added
        const int before = store.pastCount();
        store.applyAssistantChanges(applyProposal(store.data(), p, p.defaultChoice()));
        QCOMPARE(store.pastCount(), before + 1);
        QCOMPARE(shape(store.members()),
                 QStringLiteral("d1:- d2:- ") + userAdded + QStringLiteral(":d2 n1:d2"));
        store.undo();
        QCOMPARE(store.members().size(), size_t(5));
        QVERIFY(store.index().positionOf(userAdded.toStdString()) >= 0);
    }
};

QTEST_GUILESS_MAIN(TestChangeProposal)
#include "tst_changeproposal.moc"
