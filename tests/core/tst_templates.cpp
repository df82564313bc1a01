/*
 * Tests the built-in organization templates and the code that uses them. Each template's meta is
 * checked against a table, and its members are walked to prove tree rules: one root, existing
 * parents, orders gapless per parent, a head person first in each department and depth equal to
 * maxDepth. Further tests cover category filtering, chips and labels, and the organization-name
 * placeholder. applyTemplate and loadSampleData are tested on a fresh OrgStore. Parsing of service
 * JSON is checked, along with OnboardingState's JSON round trip and step detection. levelNames,
 * find and childNames turn store data into plain lists so each check is one QCOMPARE.
 */
#include "core/document/orgstore.h"
#include "core/io/onboardingstate.h"
#include "core/io/orgtemplate.h"

#include <boost/json/parse.hpp>

#include <QHash>
#include <QSet>
#include <QTest>

#include <map>

using namespace tavelo;

namespace {

// The expected values hold non-ASCII text, so literals are decoded as UTF-8 explicitly.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Unset level names become empty strings so the result compares directly with a QStringList.
QStringList levelNames(const OrgData &data)
{
    QStringList out;
    for (int i = 0; i < data.levelNameCount(); ++i)
        out.append(data.levelName(i).value_or(QString()));
    return out;
}

// Returns the first member with that name, or nullptr. The callers rely on the names they look up
// being unique.
const OrgMember *find(const MemberList &members, const QString &name)
{
    for (const auto &m : members)
        if (m.name() == name)
            return &m;
    return nullptr;
}

// Names of a member's children in `order`.
QStringList childNames(const MemberList &members, const QString &parentId)
{
    // The multimap sorts children by order. Members with equal order stay in list order, because
    // multimap insertion goes after existing equal keys.
    std::multimap<double, QString> byOrder;
    for (const auto &m : members)
        if (m.parentId() == std::optional(parentId))
            byOrder.emplace(m.order(), m.name());
    QStringList out;
    for (const auto &[order, name] : byOrder)
        out.append(name);
    return out;
}

} // namespace

class TestTemplates : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Pins both the set of built-in ids and the order they are offered in.
    void builtinList()
    {
        QStringList ids;
        for (const auto &meta : builtinTemplateMetas())
            ids.append(meta.id);
        QCOMPARE(ids, (QStringList{u("startup-10"), u("smb-30"), u("smb-functional"),
                                   u("enterprise-100"), u("flat")}));
    }

    void builtinTemplates_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("organization");
        QTest::addColumn<QStringList>("levels");
        QTest::addColumn<int>("memberCount"); // the meta's display value
        QTest::addColumn<int>("maxDepth");
        QTest::addColumn<int>("persons");
        QTest::addColumn<int>("departments");
        QTest::addColumn<QString>("idPrefix");
        QTest::addColumn<QString>("firstTag");
        QTest::newRow("startup-10")
            << u("startup-10") << u("スタートアップ（10名）") << u("startup")
            << u("スタートアップ株式会社") << QStringList{u("経営"), u("部門"), u("メンバー")} << 10
            << 3 << 7 << 3 << u("s10-") << u("スタートアップ");
        QTest::newRow("smb-30") << u("smb-30") << u("成長期ベンチャー（30名）") << u("smb")
                                << u("グロースベンチャー株式会社")
                                << QStringList{u("経営"), u("役員"), u("部門"), u("メンバー")} << 30
                                << 4 << 24 << 6 << u("v30-") << u("ベンチャー");
        QTest::newRow("smb-functional")
            << u("smb-functional") << u("機能別組織（50名）") << u("functional")
            << u("機能別組織株式会社")
            << QStringList{u("社長"), u("本部"), u("部門"), u("メンバー")} << 50 << 4 << 38 << 10
            << u("f50-") << u("機能別");
        QTest::newRow("enterprise-100")
            << u("enterprise-100") << u("中堅企業（100名）") << u("enterprise")
            << u("エンタープライズ株式会社")
            << QStringList{u("社長"), u("役員"), u("本部"), u("部"), u("課/チーム")} << 100 << 5
            << 74 << 20 << u("e100-") << u("中堅企業");
        QTest::newRow("flat") << u("flat") << u("フラット組織（15名）") << u("startup")
                              << u("フラット組織株式会社") << QStringList{u("代表"), u("メンバー")}
                              << 15 << 2 << 15 << 0 << u("fl-") << u("フラット");
    }
    void builtinTemplates()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, category);
        QFETCH(QString, organization);
        QFETCH(QStringList, levels);
        QFETCH(int, memberCount);
        QFETCH(int, maxDepth);
        QFETCH(int, persons);
        QFETCH(int, departments);
        QFETCH(QString, idPrefix);
        QFETCH(QString, firstTag);

        // Both checks must hold, including that an unknown id yields nothing, as templateDetails
        // asserts at its end.
        const auto t = builtinTemplate(id);
        QVERIFY(t);
        QCOMPARE(t->meta.id, id);
        QCOMPARE(t->meta.name, name);
        QCOMPARE(t->meta.category, category);
        QCOMPARE(t->meta.memberCount, memberCount);
        QCOMPARE(t->meta.maxDepth, maxDepth);
        QCOMPARE(t->meta.tags.value(0), firstTag);
        // The meta and every member carry one fixed timestamp, and updatedAt equals createdAt.
        QCOMPARE(t->meta.updatedAt, u("2026-01-01T00:00:00.000Z"));
        QVERIFY(!t->meta.description.isEmpty());
        QCOMPARE(t->data.organizationName, organization);
        QCOMPARE(levelNames(t->data), levels);

        const MemberList &members = t->data.members;
        QCOMPARE(int(members.size()), persons + departments);
        QHash<QString, const OrgMember *> byId;
        int personCount = 0;
        for (const auto &m : members) {
            QVERIFY2(m.id().startsWith(idPrefix), qPrintable(m.id()));
            // Checked before inserting, so a duplicate id fails here and names that id.
            QVERIFY2(!byId.contains(m.id()), qPrintable(m.id()));
            byId.insert(m.id(), &m);
            personCount += m.isPerson() ? 1 : 0;
            // Together with the size check above, every member is either a person or a department.
            QVERIFY(m.isPerson() || m.isDepartment());
            QCOMPARE(m.createdAt(), u("2026-01-01T00:00:00.000Z"));
            QCOMPARE(m.updatedAt(), m.createdAt());
            QVERIFY(!m.name().isEmpty());
        }
        QCOMPARE(personCount, persons);

        // One root; every parent exists; orders count from 0 within each parent; every
        // department lists its head person first; the deepest level equals maxDepth.
        int roots = 0;
        int deepest = 0;
        // Root members are grouped under the empty-string key.
        QHash<QString, QList<int>> ordersByParent;
        for (const auto &m : members) {
            const auto parent = m.parentId();
            if (!parent) {
                ++roots;
                QVERIFY(m.isPerson());
            } else {
                QVERIFY2(byId.contains(*parent), qPrintable(m.id()));
            }
            ordersByParent[parent.value_or(QString())].append(int(m.order()));
            // The member itself counts as 1, plus one per ancestor reached through byId, so a root
            // has depth 1.
            int depth = 1;
            for (auto p = parent; p; p = byId.value(*p)->parentId())
                ++depth;
            deepest = std::max(deepest, depth);
        }
        QCOMPARE(roots, 1);
        QCOMPARE(deepest, maxDepth);
        for (auto it = ordersByParent.cbegin(); it != ordersByParent.cend(); ++it) {
            QList<int> orders = it.value();
            for (int i = 0; i < orders.size(); ++i)
                QCOMPARE(orders[i], i); // listed in order, no gaps
            // The root group has an empty key and is skipped. Only departments must open with a
            // person.
            if (!it.key().isEmpty() && byId.value(it.key())->isDepartment()) {
                const QStringList kids = childNames(members, it.key());
                QVERIFY(find(members, kids.first())->isPerson());
            }
        }
    }

    void templateDetails()
    {
        const auto startup = builtinTemplate(u("startup-10"));
        QVERIFY(startup);
        // Looks up a department by name. A null result fails here rather than later.
        const OrgMember *ceo = find(startup->data.members, u("プロダクト開発部"));
        QVERIFY(ceo);
        QCOMPARE(startup->data.members.front().id(), u("s10-1"));
        QCOMPARE(startup->data.members.back().id(), u("s10-10"));
        QCOMPARE(startup->data.members.front().title(), u("代表取締役 CEO"));
        // The root's children come back in their order values, not in list order.
        QCOMPARE(
            childNames(startup->data.members, u("s10-1")),
            (QStringList{u("プロダクト開発部"), u("ビジネス推進部"), u("カスタマーサクセス部")}));

        const auto smb = builtinTemplate(u("smb-30"));
        QStringList departmentIds;
        for (const auto &m : smb->data.members)
            if (m.isDepartment())
                departmentIds.append(m.id());
        // Sorted so the check does not depend on where departments sit in the list.
        departmentIds.sort();
        QCOMPARE(departmentIds, (QStringList{u("v30-d1"), u("v30-d2"), u("v30-d3"), u("v30-d4"),
                                             u("v30-d5"), u("v30-d6")}));
        const OrgMember *top = &smb->data.members.front();
        QCOMPARE(childNames(smb->data.members, top->id()).size(), 3);
        QCOMPARE(childNames(smb->data.members, top->id()).at(2), u("管理部"));
        // The root's first child is a person, and its name carries a prefix.
        QVERIFY(childNames(smb->data.members, top->id()).at(0).startsWith(u("副代表 ")));

        const auto enterprise = builtinTemplate(u("enterprise-100"));
        const OrgMember *sales2 = find(enterprise->data.members, u("第二営業課"));
        QCOMPARE(childNames(enterprise->data.members, sales2->id()),
                 (QStringList{u("第二営業 課長"), u("営業担当 6"), u("営業担当 7"), u("営業担当 8"),
                              u("営業担当 9"), u("営業担当 10")}));
        const OrgMember *sales = find(enterprise->data.members, u("営業部"));
        QCOMPARE(childNames(enterprise->data.members, sales->id()),
                 (QStringList{u("営業 部長"), u("第一営業課"), u("第二営業課")}));

        const auto flat = builtinTemplate(u("flat"));
        QStringList titles;
        for (const auto &m : flat->data.members)
            if (m.hasParent())
                titles.append(m.title());
        // Titles of all non-root members in list order.
        QCOMPARE(titles.join(QLatin1Char(',')),
                 u("エンジニア,エンジニア,エンジニア,エンジニア,デザイナー,デザイナー,PdM,PdM,"
                   "営業,営業,営業,CS,CS,管理"));
        QCOMPARE(flat->data.members.back().id(), u("fl-15"));
        QCOMPARE(flat->data.members.back().name(), u("メンバー 14"));
        // The root has 14 children numbered from 0, so the last member's order is 13.
        QCOMPARE(flat->data.members.back().order(), 13.0);
        QVERIFY(flat->data.members.front().name().startsWith(u("代表 ")));

        QVERIFY(!builtinTemplate(u("missing")));
    }

    void categoryFilter_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("ids");
        // Filtering keeps the input order. smb-functional's category is functional, so the smb key
        // excludes it, and flat is filed under startup.
        QTest::newRow("all") << u("all")
                             << QStringList{u("startup-10"), u("smb-30"), u("smb-functional"),
                                            u("enterprise-100"), u("flat")};
        QTest::newRow("startup") << u("startup") << QStringList{u("startup-10"), u("flat")};
        QTest::newRow("smb") << u("smb") << QStringList{u("smb-30")};
        QTest::newRow("enterprise") << u("enterprise") << QStringList{u("enterprise-100")};
        QTest::newRow("custom") << u("custom") << QStringList();
    }
    void categoryFilter()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, ids);
        QStringList got;
        for (const auto &meta : filterTemplatesByCategory(builtinTemplateMetas(), key))
            got.append(meta.id);
        QCOMPARE(got, ids);
    }

    void chipsAndLabels()
    {
        QStringList chips;
        for (const auto &chip : templateCategoryChips())
            chips.append(chip.key + QLatin1Char('=') + chip.label);
        QCOMPARE(chips,
                 (QStringList{u("all=すべて"), u("startup=スタートアップ"), u("smb=中小企業"),
                              u("functional=機能別"), u("enterprise=大企業")}));
        // Known keys map to display labels. An unknown key is returned unchanged.
        QCOMPARE(templateCategoryLabel(u("custom")), u("カスタム"));
        QCOMPARE(templateCategoryLabel(u("smb")), u("中小企業"));
        QCOMPARE(templateCategoryLabel(u("nonprofit")), u("nonprofit"));
    }

    void namePlaceholder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("placeholder");
        QTest::newRow("template name")
            << u("スタートアップ（10名）") << u("スタートアップ株式会社");
        // Text from the first full-width opening bracket to the last full-width closing bracket is
        // replaced, keeping what lies outside.
        QTest::newRow("first open to last close") << u("A（x）B（y）C") << u("A株式会社C");
        QTest::newRow("no brackets") << u("Acme") << u("Acme");
        QTest::newRow("ascii brackets are not used") << u("Acme (10)") << u("Acme (10)");
        // With the closing bracket before the opening one there is no span to replace, and the
        // name is kept as is.
        QTest::newRow("close before open") << u("a）b（c") << u("a）b（c");
    }
    void namePlaceholder()
    {
        QFETCH(QString, name);
        QFETCH(QString, placeholder);
        QCOMPARE(templateNamePlaceholder(name), placeholder);
    }

    void applying_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("organization");
        QTest::newRow("empty field") << QString() << u("フラット組織株式会社");
        // A field holding only white space, including the ideographic space, counts as empty and
        // falls back to the template's organization name.
        QTest::newRow("blank field") << u(" \u3000") << u("フラット組織株式会社");
        // A typed name is trimmed before use.
        QTest::newRow("typed name") << u(" ABC ") << u("ABC");
    }
    void applying()
    {
        QFETCH(QString, field);
        QFETCH(QString, organization);
        OrgStore store;
        store.newFile();
        // Store state that applyTemplate must keep: a level name and a pool member, beside one
        // member it must replace.
        store.setLevelName(0, u("Top"));
        store.addToPool(boost::json::object{{"name", "waiting"}, {"type", "person"}});
        store.addMember(boost::json::object{
            {"parentId", nullptr}, {"order", 0}, {"type", "person"}, {"name", "old"}});
        const int past = store.pastCount();
        const auto t = builtinTemplate(u("flat"));
        QVERIFY(t);
        // Applying replaces the members but keeps the pool and the level names. It records exactly
        // one undo step and marks the store dirty, and undo restores the single old member.
        applyTemplate(store, *t, field);
        QCOMPARE(store.organizationName(), organization);
        QCOMPARE(int(store.members().size()), 15);
        QCOMPARE(int(store.poolMembers().size()), 1);
        QCOMPARE(store.data().levelName(0), std::optional(u("Top")));
        QCOMPARE(store.pastCount(), past + 1);
        QVERIFY(store.isDirty());
        store.undo();
        QCOMPARE(int(store.members().size()), 1);
    }

    void sampleData()
    {
        OrgStore store;
        store.newFile();
        loadSampleData(store);
        QCOMPARE(store.organizationName(), u("サンプル株式会社"));
        const MemberList &m = store.members();
        QCOMPARE(int(m.size()), 5);
        const QStringList expected
            = {u("sample-1:-:0:person"), u("sample-2:sample-1:0:department"),
               u("sample-3:sample-1:1:department"), u("sample-4:sample-2:0:person"),
               u("sample-5:sample-3:0:person")};
        for (int i = 0; i < 5; ++i) {
            // Encodes id, parent (with "-" for the root), order and type into one string, so each
            // row is a single compare.
            QCOMPARE(m[i].id() + QLatin1Char(':') + m[i].parentId().value_or(u("-"))
                         + QLatin1Char(':') + QString::number(m[i].order()) + QLatin1Char(':')
                         + m[i].type(),
                     expected[i]);
            QCOMPARE(m[i].createdAt(), u("2024-01-01T00:00:00.000Z"));
            QCOMPARE(m[i].updatedAt(), u("2024-01-01T00:00:00.000Z"));
        }
        QCOMPARE(m[1].name(), u("プロダクト開発部"));
        QCOMPARE(m[2].name(), u("ビジネス推進部"));
        QCOMPARE(m[0].title(), u("代表取締役 CEO"));
        QCOMPARE(m[3].title(), u("エンジニアリングマネージャー"));
        QCOMPARE(m[4].title(), u("セールスマネージャー"));
        QCOMPARE(m[3].skills().size(), 3);
        QCOMPARE(m[3].skills().last(), u("設計"));
        // Members 0, 3 and 4 are the persons in the sample, and each carries an email.
        for (int i : {0, 3, 4})
            QVERIFY(m[i].email().contains(QLatin1Char('@')));
    }

    void serviceJson()
    {
        // Entries without a text id are skipped; missing fields fall back to empty values.
        const auto list = templateListFromJson(boost::json::parse(
            R"({"templates":[{"id":"x","name":"X","memberCount":3.9,"tags":["a",1]},{"name":"no id"},7]})"));
        QVERIFY(list);
        QCOMPARE(int(list->size()), 1);
        QCOMPARE(list->front().memberCount, 3);
        QCOMPARE(list->front().tags, QStringList{u("a")});
        // A document without a templates key yields no list at all, not an empty one.
        QVERIFY(!templateListFromJson(boost::json::parse(R"({"items":[]})")));
        // Data with members but no version or organizationName is rejected, while adding both is
        // accepted.
        QVERIFY(
            !templateFromJson(boost::json::parse(R"({"meta":{"id":"x"},"data":{"members":[]}})")));
        QVERIFY(templateFromJson(boost::json::parse(
            R"({"meta":{"id":"x"},"data":{"version":1,"organizationName":"O","members":[]}})")));
    }

    void onboardingJson_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("completed");
        QTest::addColumn<bool>("dismissed");
        QTest::addColumn<bool>("collapsed");
        // Missing, unreadable or non-object input all give the default state.
        QTest::newRow("missing") << QByteArray() << QStringList() << false << false;
        QTest::newRow("unreadable") << QByteArray("{not json") << QStringList() << false << false;
        QTest::newRow("not an object") << QByteArray("[1]") << QStringList() << false << false;
        QTest::newRow("stored") << QByteArray(
            R"({"completed":["search","add_member"],"dismissed":true,"collapsed":false})")
                                << QStringList{u("search"), u("add_member")} << true << false;
        // Each field with the wrong type falls back to its default on its own, without discarding
        // the valid fields.
        QTest::newRow("wrong types ignored")
            << QByteArray(R"({"completed":"x","dismissed":"yes","collapsed":true})")
            << QStringList() << false << true;
    }
    void onboardingJson()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, completed);
        QFETCH(bool, dismissed);
        QFETCH(bool, collapsed);
        const OnboardingState state = OnboardingState::fromJson(text);
        QCOMPARE(state.completed, completed);
        QCOMPARE(state.dismissed, dismissed);
        QCOMPARE(state.collapsed, collapsed);
        // Serializing and parsing again gives an equal state for every row.
        QCOMPARE(OnboardingState::fromJson(state.toJson()), state);
    }

    void onboardingDetection()
    {
        QCOMPARE(QString::fromLatin1(OnboardingState::kStorageKey), u("tavelo:onboarding-v1"));
        OnboardingState state;
        // detect returns false when it completes nothing new.
        QVERIFY(!state.detect({}, false));
        const auto t = builtinTemplate(u("flat"));
        MemberList tops;
        for (const auto &m : t->data.members)
            tops.push_back(m.withField("parentId", nullptr));
        // A saved file with only top-level members ticks two steps at once.
        QVERIFY(state.detect(tops, false));
        QCOMPARE(state.completed, (QStringList{u("add_member"), u("save_file")}));
        QCOMPARE(state.doneCount(), 2);
        QVERIFY(state.detect(t->data.members, true));
        QCOMPARE(state.doneCount(), 3);
        // Completed steps are never removed by later detection.
        QVERIFY(!state.detect({}, true)); // never removes
        state.complete(u("search"));
        // An unknown step name is not counted, as the final count of 5 after ai_chat shows.
        state.complete(u("unknown"));
        QVERIFY(!state.allDone());
        state.complete(u("ai_chat"));
        QVERIFY(state.allDone());
        QCOMPARE(state.doneCount(), 5);
    }
};

// The tests need no display, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestTemplates)
#include "tst_templates.moc"
