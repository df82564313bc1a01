#include "core/document/orgformat.h"
#include "core/document/orgmember.h"

#include <boost/json.hpp>

#include <QtTest>

using namespace tavelo;

namespace {

// The record's fields as "key=value" lines in their order.
QStringList fieldsOf(const OrgMember &m)
{
    QStringList out;
    for (size_t i = 0; i < m.fieldCount(); ++i)
        out << QString::fromStdString(std::string(m.fieldName(i)) + "="
                                      + boost::json::serialize(m.fieldValue(i).json()));
    return out;
}

} // namespace

class TestOrgMember : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Records made one after another share lists of field names where theirs are alike; each
    // must still read back exactly its own fields, also when more different lists come by than
    // the builder keeps at hand, and when lists differ only in order or in one name.
    void builtRecordsKeepTheirOwnFields()
    {
        const std::vector<std::vector<std::string>> shapes = {
            {"id", "name"},
            {"name", "id"},
            {"id", "name", "title"},
            {"id", "nane"},
            {"id"},
            {},
            {"id", "name", "x1"},
            {"id", "name", "x2"},
            {"id", "name", "x3"},
            {"id", "name", "x4"},
            {"id", "name", "x5"},
            {"id", "name", "x6"},
        };
        MemberRecordBuilder builder;
        std::vector<OrgMember> made;
        std::vector<QStringList> expected;
        for (int round = 0; round < 3; ++round) {
            for (size_t s = 0; s < shapes.size(); ++s) {
                QStringList want;
                for (const auto &key : shapes[s]) {
                    const std::string value = key + "-" + std::to_string(round * 100 + int(s));
                    builder.set(key, boost::json::value(value));
                    want << QString::fromStdString(key + "=\"" + value + "\"");
                }
                made.push_back(builder.build());
                expected.push_back(want);
            }
        }
        for (size_t i = 0; i < made.size(); ++i)
            QCOMPARE(fieldsOf(made[i]), expected[i]);
        QCOMPARE(made[1].idView(), std::string_view("id-1"));
        QVERIFY(!made[3].has("name"));
        QCOMPARE(made[3].textView("nane"), std::string_view("nane-3"));
    }

    // Setting a key twice keeps its first place and the last value, as a JSON object would.
    void settingAKeyAgainReplacesItInPlace()
    {
        MemberRecordBuilder builder;
        builder.set("id", "a");
        builder.set("name", "first");
        builder.set("order", 1);
        builder.set("name", "second");
        const OrgMember m = builder.build();
        QCOMPARE(fieldsOf(m), (QStringList{"id=\"a\"", "name=\"second\"", "order=1"}));
        QCOMPARE(m.order(), 1.0);
    }

    // Edits keep the order of the fields: a changed field stays in place, a new one comes
    // last, a removed one closes up; the record edited is left as it was.
    void editsKeepTheOrderOfFields_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("after");
        const QStringList base = {"id=\"m1\"",       "parentId=null", "order=2",
                                  "type=\"person\"", "name=\"A\"",    "x={\"k\":[1,2]}"};
        QTest::newRow("replace") << "name" << QStringList{"id=\"m1\"",  "parentId=null",
                                                          "order=2",    "type=\"person\"",
                                                          "name=\"B\"", "x={\"k\":[1,2]}"};
        QTest::newRow("append") << "title" << (base + QStringList{"title=\"B\""});
        QTest::newRow("remove") << "-order"
                                << QStringList{"id=\"m1\"", "parentId=null", "type=\"person\"",
                                               "name=\"A\"", "x={\"k\":[1,2]}"};
        QTest::newRow("remove unknown") << "-x" << base.mid(0, 5);
        QTest::newRow("remove absent") << "-nothing" << base;
    }
    void editsKeepTheOrderOfFields()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, after);
        const auto parsed = parseOrgFile(QByteArray(
            R"({"version":1,"organizationName":"o","members":[)"
            R"({"id":"m1","parentId":null,"order":2,"type":"person","name":"A","x":{"k":[1,2]}}]})"));
        QVERIFY(parsed);
        const OrgMember m = parsed.value().data.members.at(0);
        const QStringList before = fieldsOf(m);
        const std::string key
            = change.startsWith('-') ? change.mid(1).toStdString() : change.toStdString();
        const OrgMember edited
            = change.startsWith('-') ? m.withoutField(key) : m.withField(key, "B");
        QCOMPARE(fieldsOf(edited), after);
        QCOMPARE(fieldsOf(m), before);
        // As a JSON object of its own, the record has the same fields in the same order.
        QCOMPARE(fieldsOf(OrgMember(edited.json())), after);
    }

    // A record read from a file with a key written twice holds what a JSON object would: the
    // first place and the last value. Records around it keep their own fields.
    void repeatedKeysInAFileCollapseAsInAnObject()
    {
        const std::string record
            = R"({"id":"a","parentId":null,"order":0,"type":"person","name":"x","order":1,"name":"y"})";
        const std::string plain
            = R"({"id":"b","parentId":null,"order":2,"type":"person","name":"z"})";
        const auto parsed = parseOrgFile(
            QByteArray::fromStdString(R"({"version":1,"organizationName":"o","members":[)" + plain
                                      + "," + record + "," + plain + "]}"));
        QVERIFY(parsed);
        const MemberList &members = parsed.value().data.members;
        QCOMPARE(members.size(), size_t(3));
        QCOMPARE(fieldsOf(members[1]), fieldsOf(OrgMember(boost::json::parse(record).as_object())));
        QCOMPARE(fieldsOf(members[1]), (QStringList{"id=\"a\"", "parentId=null", "order=1",
                                                    "type=\"person\"", "name=\"y\""}));
        QCOMPARE(fieldsOf(members[0]), fieldsOf(members[2]));
        QCOMPARE(members[2].textView("name"), std::string_view("z"));
    }

    // The records of a file outlive everything else read with them, and the cached views
    // (id, parent) read the record's own values.
    void recordsOfAFileStandAlone()
    {
        OrgMember kept;
        {
            auto parsed = parseOrgFile(QByteArray(
                R"({"version":1,"data":{"version":1,"organizationName":"o","members":[)"
                R"({"id":"a-long-identifier-of-a-root","parentId":null,"order":0,"type":"department","name":"Root"},)"
                R"({"id":"c","parentId":"a-long-identifier-of-a-root","order":1.5,"type":"person","name":"Child","skills":["C++"]}]},)"
                R"("meta":{},"versions":[{"id":"v","data":{}}]})"));
            QVERIFY(parsed);
            kept = parsed.value().data.members.at(1);
        }
        QCOMPARE(kept.id(), QStringLiteral("c"));
        QVERIFY(kept.hasParent());
        QCOMPARE(kept.parentIdView(), std::string_view("a-long-identifier-of-a-root"));
        QCOMPARE(kept.order(), 1.5);
        QVERIFY(kept.isPerson());
        QVERIFY(kept.hasSkillEntries());
        QCOMPARE(kept.skills(), QStringList{"C++"});
    }

    // Every kind of JSON value a field can hold reads back as it was written, whether the record
    // was read from a file (whole, or in pieces that split texts and numbers) or made from a
    // JSON object, and a save writes it unchanged.
    void everyKindOfValueSurvives()
    {
        const std::string values
            = R"("n":null,"t":true,"f":false,"zero":0,"neg":-1,"max":9223372036854775807,)"
              R"("umax":18446744073709551615,"half":1.5,"big":1e300,"empty":"","nul":"a\u0000b",)"
              R"("bom":"\ufeffx","long":"a text longer than any short-string buffer keeps inline",)"
              R"("list":[],"obj":{},"nested":[1,"a",{"k":null}],"kanji":"社員 一")";
        const std::string record = R"({"id":"m","parentId":null,"order":3,"type":"person",)"
                                   R"("name":"N",)"
                                   + values + "}";
        const std::string file
            = R"({"version":1,"organizationName":"o","members":[)" + record + "]}";
        const QStringList expected = fieldsOf(OrgMember(boost::json::parse(record).as_object()));
        QCOMPARE(expected.size(), 22);

        const auto whole = parseOrgFile(std::string_view(file));
        QVERIFY(whole);
        QCOMPARE(fieldsOf(whole.value().data.members.at(0)), expected);

        const auto pieces = parseOrgFile([&file](const TextSink &sink) {
            for (size_t at = 0; at < file.size(); at += 3)
                if (!sink(std::string_view(file).substr(at, 3)))
                    return false;
            return true;
        });
        QVERIFY(pieces);
        const OrgMember m = pieces.value().data.members.at(0);
        QCOMPARE(fieldsOf(m), expected);
        QCOMPARE(m.textView("nul"), std::string_view("a\0b", 3));
        QCOMPARE(m.value("umax")->get_uint64(), std::numeric_limits<std::uint64_t>::max());
        QCOMPARE(m.order(), 3.0);

        const QString now = QStringLiteral("2026-01-02T03:04:05.006Z");
        const std::string saved = formatOrgFile(whole.value().data, {}, now);
        QCOMPARE(formatOrgFile(pieces.value().data, {}, now), saved);
        // Integers beyond 2^53 are written as numbers in general are; after that, saving is stable.
        const auto again = parseOrgFile(std::string_view(saved));
        QVERIFY(again);
        QCOMPARE(formatOrgFile(again.value().data, {}, now), saved);
    }

    // Field values compare as JSON values do.
    void fieldValuesCompareAsJson_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same text") << R"("x")"
                                   << R"("x")" << true;
        QTest::newRow("texts") << R"("x")"
                               << R"("y")" << false;
        QTest::newRow("text and number") << R"("1")"
                                         << "1" << false;
        QTest::newRow("signed and unsigned") << "1"
                                             << "18446744073709551615" << false;
        QTest::newRow("integer and double") << "1"
                                            << "1.0" << false;
        QTest::newRow("nulls") << "null"
                               << "null" << true;
        QTest::newRow("null and false") << "null"
                                        << "false" << false;
        QTest::newRow("lists") << R"([1,"a"])"
                               << R"([1,"a"])" << true;
        QTest::newRow("list and object") << "[]"
                                         << "{}" << false;
        QTest::newRow("objects") << R"({"k":1})"
                                 << R"({"k":2})" << false;
    }
    void fieldValuesCompareAsJson()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        auto record = [](const QString &value) {
            return OrgMember(boost::json::parse("{\"v\":" + value.toStdString() + "}").as_object());
        };
        const OrgMember x = record(a);
        const OrgMember y = record(b);
        QCOMPARE(*x.value("v") == *y.value("v"), equal);
        QCOMPARE(*y.value("v") == *x.value("v"), equal);
        QCOMPARE(x.value("v")->json() == y.value("v")->json(), equal);
    }
};

QTEST_GUILESS_MAIN(TestOrgMember)
#include "tst_orgmember.moc"
