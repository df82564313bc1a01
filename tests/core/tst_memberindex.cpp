#include "core/document/memberindex.h"

#include <boost/json.hpp>

#include <QTest>

#include <map>

using namespace tavelo;

namespace {

// A member list in a compact notation: "id>parent" per member ("-" for a root), "*h1/h2" after
// it for a department's headIds. In the list after an edit, a member whose id was in the list
// before is that very record unless marked "!" (a replaced record: same id, new object, order 1).
MemberList listOf(const QString &spec, const MemberList &earlier = {})
{
    std::map<std::string, OrgMember, std::less<>> byId;
    for (const auto &m : earlier)
        byId.emplace(std::string(m.idView()), m);
    MemberList out;
    for (const QString &entry : spec.split(u' ', Qt::SkipEmptyParts)) {
        QString text = entry;
        const bool replaced = text.contains(u'!');
        text.remove(u'!');
        const QStringList headsSplit = text.split(u'*');
        const QStringList idParent = headsSplit[0].split(u'>');
        const std::string id = idParent[0].toStdString();
        if (!replaced) {
            if (const auto it = byId.find(id); it != byId.end()) {
                out.push_back(it->second);
                continue;
            }
        }
        boost::json::object o;
        o["id"] = id;
        o["parentId"] = idParent[1] == u'-' ? boost::json::value(nullptr)
                                            : boost::json::value(idParent[1].toStdString());
        o["order"] = replaced ? 1 : 0;
        o["type"] = headsSplit.size() > 1 ? "department" : "person";
        if (headsSplit.size() > 1) {
            boost::json::array heads;
            for (const QString &h : headsSplit[1].split(u'/'))
                heads.push_back(boost::json::value(h.toStdString()));
            o["headIds"] = std::move(heads);
        }
        out.emplace_back(std::move(o));
    }
    return out;
}

} // namespace

class TestMemberIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followMatchesARebuild_data();
    void followMatchesARebuild();
};

void TestMemberIndex::followMatchesARebuild_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    // An undo brings back what a delete took: single members and whole branches whose members
    // lie scattered through a breadth-first list.
    QTest::newRow("one back in the middle") << "r>- a>r c>r"
                                            << "r>- a>r b>r c>r";
    QTest::newRow("branch back, scattered") << "r>- d>r x>d y>d"
                                            << "r>- b>r d>r b1>b x>d b2>b y>d b3>b1";
    QTest::newRow("back at the front") << "r>- c>p"
                                       << "p>- r>- c>p";
    // Members and head lists that named a missing id find it once it is back.
    QTest::newRow("missing parent comes back") << "r>- c>p d>p"
                                               << "r>- p>r c>p d>p";
    QTest::newRow("head comes back") << "r>- d>r*h/x x>d"
                                     << "r>- d>r*h/x h>d x>d";
    // Drops, inserts and replaced records in one step.
    QTest::newRow("drop and insert") << "r>- a>r b>r c>r"
                                     << "r>- a>r c>r n>r";
    QTest::newRow("replaced around an insert") << "r>- s>r a>r c>r"
                                               << "r>- s>r a!>s b>r c!>a";
    // Records replaced in place: the untouched ends keep their entries.
    QTest::newRow("replaced in place between kept ends") << "r>- a>r b>r c>r d>c"
                                                         << "r>- a>r b!>a c!>b d>c";
    QTest::newRow("replaced and one added at the end") << "r>- a>r b>r"
                                                       << "r>- a!>r b>r n>a";
    QTest::newRow("replaced and the last taken") << "r>- a>r b>r n>a"
                                                 << "r>- a!>b b>r";
    QTest::newRow("head dropped, list kept") << "r>- d>r*x/y x>d y>d"
                                             << "r>- d>r y>d";
    QTest::newRow("parent dropped") << "r>- p>r c>p k>r"
                                    << "r>- c>p k>r";
    // The id table has to grow.
    QTest::newRow("many back")
        << "r>- a>r z>r"
        << "r>- a>r b>a c>a d>a e>a f>b g>b h>c i>c j>d k>d l>e m>e n>f o>f p>g q>g z>r";
    // Cases a rebuild settles: an id moved, an id used twice.
    QTest::newRow("moved") << "r>- p>r c>p"
                           << "r>- c>p p!>r";
    QTest::newRow("id twice") << "r>- a>r"
                              << "r>- a>r x>r a!>x";
    QTest::newRow("id twice before") << "r>- a>r a>- b>a"
                                     << "r>- a>r n>r a>- b>a";
}

void TestMemberIndex::followMatchesARebuild()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    // A change that spans much of a list is rebuilt; the same change among many untouched
    // members (the padding at both ends) is followed by id. With 250 of them "many back" still
    // makes the id table grow (255 members fit a table of 512 slots, 256 do not).
    for (const int padding : {0, 125}) {
        QString front;
        QString back;
        for (int i = 0; i < padding; ++i) {
            front += QStringLiteral("f%1>- ").arg(i);
            back += QStringLiteral(" e%1>-").arg(i);
        }
        const MemberList from = listOf(front + before + back);
        const MemberList to = listOf(front + after + back, from);

        MemberIndex kept;
        kept.rebuild(from);
        kept.follow(from, to);
        MemberIndex fresh;
        fresh.rebuild(to);

        QCOMPARE(kept.size(), fresh.size());
        QCOMPARE(kept.parentPositions(), fresh.parentPositions());
        QCOMPARE(kept.orders(), fresh.orders());
        QCOMPARE(kept.cardFlags(), fresh.cardFlags());
        QVERIFY(kept.heads() == fresh.heads());
        QCOMPARE(kept.hasDuplicateIds(), fresh.hasDuplicateIds());
        for (const auto *list : {&from, &to})
            for (const auto &m : *list)
                QCOMPARE(kept.positionOf(m.idView()), fresh.positionOf(m.idView()));
        QCOMPARE(kept.positionOf("nobody"), -1);
    }
}

QTEST_GUILESS_MAIN(TestMemberIndex)
#include "tst_memberindex.moc"
