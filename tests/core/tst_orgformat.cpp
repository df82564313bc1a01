/*
 * Checks reading and writing of the organisation file format. parseOrgFile accepts either a bare
 * body or a wrapped form with envelope, meta and versions, and formatOrgFile and writeOrgFile
 * write the wrapped form, stamped with the fixed kStamp. Texts are parsed whole and also through
 * piecesOf, which feeds the parser in blocks, and both paths must agree on the document and on the
 * error. OrgStore carries the loading, editing, undo and saving cases: a refused load must leave
 * the open document as it was, and unknown fields and unusable parts must survive a save. Number
 * output, deep nesting and out-of-range values are checked through parseJsonText and json::pretty.
 */
#include "core/document/ids.h"
#include "core/document/orgformat.h"
#include "core/document/orgstore.h"
#include "core/json/jsonwriter.h"

#include <boost/json.hpp>

#include <QFile>
#include <QtTest>

using namespace tavelo;

namespace {
// Aborts the whole run with qFatal when the file is missing, since no caller can go on without its
// content.
QByteArray readData(const QString &name)
{
    QFile f(QStringLiteral(TAVELO_TEST_DATA "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing test data %s", qPrintable(name));
    return f.readAll();
}
// Save timestamp passed to every formatOrgFile call, so written texts compare equal from run to
// run.
const QString kStamp = QStringLiteral("2026-01-01T00:00:00.000Z");

// The text handed over in pieces of `size` bytes, as a file read in blocks would be.
TextSource piecesOf(const QByteArray &text, qsizetype size)
{
    // The returned source calls the sink with consecutive slices of at most size bytes and returns
    // false as soon as the sink refuses one. A 10-byte text with size 4 arrives as 4, 4 and 2
    // bytes. An empty text never calls the sink and still succeeds.
    return [text, size](const TextSink &sink) {
        for (qsizetype at = 0; at < text.size(); at += size)
            if (!sink(std::string_view(text.constData() + at,
                                       size_t(std::min(size, text.size() - at)))))
                return false;
        return true;
    };
}
} // namespace

class TestOrgFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesTheCanonicalForm_data();
    void writesTheCanonicalForm();
    void refusesWhatIsNotADocument_data();
    void refusesWhatIsNotADocument();
    void acceptsBothForms_data();
    void acceptsBothForms();
    void bodyDefaults();
    void versionsReadAndWritten();
    void versionBodiesWrittenAsRead_data();
    void versionBodiesWrittenAsRead();
    void versionsInABareBodyAreAFieldOfIt();
    void unknownFieldsSurviveEditsAndSaves();
    void numbersAsJavaScriptWritesThem_data();
    void numbersAsJavaScriptWritesThem();
    void oddInputNeverCrashes_data();
    void oddInputNeverCrashes();
    void savingTwiceStampsEachSave();
    void partsTheProgramCannotUseAreKept_data();
    void partsTheProgramCannotUseAreKept();
    void leadingFeffIsPartOfTheText();
    void writtenInPiecesIsTheSameText();
    void refusedPieceStopsTheWriting();
    void readInPiecesIsTheSameDocument_data();
    void readInPiecesIsTheSameDocument();
    void failedReadFailsTheParse();
};

void TestOrgFormat::writesTheCanonicalForm_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Already canonical: reading and writing it again changes nothing.
    QTest::newRow("canonical") << "golden/small.org"
                               << "golden/small.org";
    // Field order, unknown fields, escapes, numbers, versions, nulls in level names.
    QTest::newRow("rich") << "golden/rich-input.org"
                          << "golden/rich-expected.org";
}

// Parses the input, writes it back with kStamp and compares the result with the expected golden
// file. In the canonical row both are the same file, so reading and writing must leave the text
// unchanged.
void TestOrgFormat::writesTheCanonicalForm()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    auto parsed = parseOrgFile(readData(input));
    QVERIFY2(parsed.ok(), qPrintable(parsed.error()));
    const std::string written = formatOrgFile(parsed->data, parsed->versions, kStamp);
    QCOMPARE(QByteArray::fromStdString(written), readData(expected));
}

// Each row pairs a text with the exact message expected; an empty message only requires some
// error, because the JSON parser words it. A top-level value that is not an object gives invalid
// format. A member without parentId inside the wrapped form, or wrapped data that is not an
// object, gives invalid data. A wrong version, an unknown type, a mistyped order or a missing
// required field in a bare body gives unsupported format.
void TestOrgFormat::refusesWhatIsNotADocument_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message"); // empty: the JSON parser's own message
    const QString invalidFormat = QString::fromUtf8(kInvalidFileFormat);
    const QString invalidData = QString::fromUtf8(kInvalidFileData);
    const QString unsupported = QString::fromUtf8(kUnsupportedFileFormat);
    QTest::newRow("not JSON") << QByteArray("{\"version\": 1,") << QString();
    QTest::newRow("not UTF-8") << QByteArray(
        "{\"version\":1,\"organizationName\":\"\xff\",\"members\":[]}")
                               << QString();
    // Cut-off or doubled multi-byte sequences inside a string, and a text ending inside one, are
    // encoding errors that the parser itself reports.
    QTest::newRow("character cut off, then text")
        << QByteArray("{\"version\":1,\"organizationName\":\"\xe5\x90\",\"members\":[]}")
        << QString();
    QTest::newRow("character started twice")
        << QByteArray("{\"version\":1,\"organizationName\":\"\xe5\xe5\x90\x8d\",\"members\":[]}")
        << QString();
    QTest::newRow("ends inside a character")
        << QByteArray("{\"version\":1,\"organizationName\":\"\xe5\x90") << QString();
    QTest::newRow("empty") << QByteArray("") << QString();
    // Anything other than white space after the document is refused.
    QTest::newRow("text after the document")
        << QByteArray("{\"version\":1,\"organizationName\":\"\",\"members\":[]} x") << QString();
    QTest::newRow("null") << QByteArray("null") << invalidFormat;
    QTest::newRow("array") << QByteArray("[1]") << invalidFormat;
    QTest::newRow("number") << QByteArray("1") << invalidFormat;
    QTest::newRow("wrapped, member without parentId") << QByteArray(
        "{\"version\":1,\"meta\":{},\"data\":{\"version\":1,\"organizationName\":\"\","
        "\"members\":[{\"id\":\"a\",\"order\":0,\"type\":\"person\",\"name\":\"A\"}]}}")
                                                      << invalidData;
    QTest::newRow("wrapped, data not an object")
        << QByteArray("{\"version\":1,\"meta\":null,\"data\":3}") << invalidData;
    QTest::newRow("bare, member without parentId") << QByteArray(
        "{\"version\":1,\"organizationName\":\"\","
        "\"members\":[{\"id\":\"a\",\"order\":0,\"type\":\"person\",\"name\":\"A\"}]}")
                                                   << unsupported;
    // An envelope version other than 1 is unsupported, even around a valid body.
    QTest::newRow("envelope version 2") << QByteArray(
        "{\"version\":2,\"meta\":{},\"data\":{\"version\":1,\"organizationName\":\"\","
        "\"members\":[]}}") << unsupported;
    // The version must be a number: the text "1" is refused, while the number 1.0 is accepted (see
    // acceptsBothForms).
    QTest::newRow("version as text")
        << QByteArray("{\"version\":\"1\",\"organizationName\":\"\",\"members\":[]}")
        << unsupported;
    QTest::newRow("unknown type") << QByteArray(
        "{\"version\":1,\"organizationName\":\"\",\"members\":[{\"id\":\"a\","
        "\"parentId\":null,\"order\":0,\"type\":\"robot\",\"name\":\"A\"}]}")
                                  << unsupported;
    QTest::newRow("order as text")
        << QByteArray("{\"version\":1,\"organizationName\":\"\",\"members\":[{\"id\":\"a\","
                      "\"parentId\":null,\"order\":\"0\",\"type\":\"person\",\"name\":\"A\"}]}")
        << unsupported;
    QTest::newRow("name missing") << QByteArray(
        "{\"version\":1,\"organizationName\":\"\",\"members\":[{\"id\":\"a\","
        "\"parentId\":null,\"order\":0,\"type\":\"person\"}]}")
                                  << unsupported;
    QTest::newRow("organizationName missing")
        << QByteArray("{\"version\":1,\"members\":[]}") << unsupported;
}

// Beyond the error itself, requires the same failure and message for piece sizes 1, 2 and 7. It
// also requires that a store with a loaded document reports FILE-001 for a refused text, with a
// message ending in the parser's error, and keeps its document.
void TestOrgFormat::refusesWhatIsNotADocument()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    const auto parsed = parseOrgFile(text);
    QVERIFY(!parsed.ok());
    QVERIFY(!parsed.error().isEmpty());
    if (!message.isEmpty())
        QCOMPARE(parsed.error(), message);
    // Read in pieces, the same text is refused for the same reason.
    for (qsizetype size : {1, 2, 7}) {
        const auto inPieces = parseOrgFile(piecesOf(text, size));
        QVERIFY(!inPieces.ok());
        QCOMPARE(inPieces.error(), parsed.error());
    }

    // Opening such a text reports FILE-001 and leaves the open document alone.
    OrgStore store;
    // loadFromFile returns an empty optional on success, so the negation asserts that the first
    // load worked.
    QVERIFY(!store.loadFromFile(QStringLiteral("/a.org"),
                                readData(QStringLiteral("golden/small.org"))));
    const auto error = store.loadFromFile(QStringLiteral("/b.org"), text);
    QVERIFY(error.has_value());
    QCOMPARE(error->code(), QStringLiteral("FILE-001"));
    QVERIFY(error->message().endsWith(parsed.error()));
    QCOMPARE(
        error->displayText(),
        QStringLiteral(
            "[FILE-001] ファイルを読み込めませんでした。ファイルが存在するか確認してください。"));
    // small.org holds two members; both of them and the /a.org path are still there after the
    // refused load.
    QCOMPARE(store.members().size(), size_t(2));
    QCOMPARE(*store.currentFilePath(), QStringLiteral("/a.org"));
}

// Each row gives a text that must parse, with its counts of members and versions. A byte-order
// mark before a bare body is skipped. In the wrapped form meta may be any value, the version may
// be written 1.0, a parent id may name nobody and order may be negative and fractional. A versions
// field that is not a list yields no versions.
void TestOrgFormat::acceptsBothForms_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("members");
    QTest::addColumn<int>("versions");
    QTest::newRow("bare") << QByteArray("{\"version\":1,\"organizationName\":\"x\",\"members\":[]}")
                          << 0 << 0;
    QTest::newRow("bare with byte-order mark")
        << QByteArray("\xEF\xBB\xBF{\"version\":1,\"organizationName\":\"x\",\"members\":[]}") << 0
        << 0;
    QTest::newRow("wrapped, meta of any value") << QByteArray(
        "{\"version\":1.0,\"meta\":false,\"data\":{\"version\":1,\"organizationName\":"
        "\"\",\"members\":[{\"id\":\"a\",\"parentId\":\"zz\",\"order\":-3.5,\"type\":"
        "\"department\",\"name\":\"\"}]},\"versions\":[{\"id\":\"v\"}]}")
                                                << 1 << 1;
    QTest::newRow("wrapped, versions not a list")
        << QByteArray("{\"version\":1,\"meta\":{},\"versions\":{},\"data\":{\"version\":1,"
                      "\"organizationName\":\"\",\"members\":[]}}")
        << 0 << 0;
}

// Formats what was parsed and checks that it starts with the wrapped header. It then parses and
// formats that text again and requires identical output, so a second save never changes the file.
void TestOrgFormat::acceptsBothForms()
{
    QFETCH(QByteArray, text);
    QFETCH(int, members);
    QFETCH(int, versions);
    const auto parsed = parseOrgFile(text);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error()));
    QCOMPARE(int(parsed->data.members.size()), members);
    QCOMPARE(int(parsed->versions.size()), versions);
    // Whatever was read, the next save writes the wrapped form, which reads back the same.
    const std::string written = formatOrgFile(parsed->data, parsed->versions, kStamp);
    QVERIFY(QByteArray::fromStdString(written).startsWith(
        "{\n  \"version\": 1,\n  \"appVersion\": \"1.0.0\","));
    const auto again = parseOrgFile(written);
    QVERIFY(again.ok());
    QCOMPARE(formatOrgFile(again->data, again->versions, kStamp), written);
}

// A bare body without optional fields loads with layout direction LR, an empty pool, no level
// names and no versions, and a save writes those defaults out. Fields present with the wrong type,
// such as level names given as a string or a numeric layout direction, are written back unchanged,
// while direction() still reports LR.
void TestOrgFormat::bodyDefaults()
{
    OrgStore store;
    // Set beforehand so the check below shows that loading resets it instead of keeping TB.
    store.setLayoutDirection(QStringLiteral("TB"));
    QVERIFY(!store.loadFromFile(QStringLiteral("/x.org"),
                                "{\"version\":1,\"organizationName\":\"n\",\"members\":[]}"));
    QCOMPARE(store.layoutDirection(), QStringLiteral("LR"));
    QVERIFY(store.poolMembers().empty());
    QCOMPARE(store.data().levelNameCount(), 0);
    QVERIFY(store.versions().empty());
    QVERIFY(QByteArray::fromStdString(store.fileText())
                .endsWith("\"poolMembers\": [],\n    \"levelNames\": [],\n    \"layoutDirection\": "
                          "\"LR\"\n  }\n}"));

    // Fields of another type are kept as they are, not corrected.
    const auto odd = parseOrgFile(QByteArray("{\"version\":1,\"organizationName\":\"\",\"members\":"
                                             "[],\"levelNames\":\"部\",\"layoutDirection\":7}"));
    QVERIFY(odd.ok());
    QCOMPARE(odd->data.direction(), QStringLiteral("LR"));
    const auto text = QByteArray::fromStdString(formatOrgFile(odd->data, {}, kStamp));
    QVERIFY(text.contains("\"levelNames\": \"部\",\n    \"layoutDirection\": 7\n"));
}

// rich-input.org holds one published version with its snapshot data. Formatting with an empty
// version list leaves out the versions field.
void TestOrgFormat::versionsReadAndWritten()
{
    const auto parsed = parseOrgFile(readData(QStringLiteral("golden/rich-input.org")));
    QVERIFY(parsed.ok());
    QCOMPARE(parsed->versions.size(), size_t(1));
    QCOMPARE(parsed->versions[0].name(), QStringLiteral("初版"));
    QCOMPARE(parsed->versions[0].state(), QStringLiteral("published"));
    QVERIFY(parsed->versions[0].data().has_value());
    // An empty version list is not written at all.
    const std::string none = formatOrgFile(parsed->data, {}, kStamp);
    QVERIFY(none.find("\"versions\"") == std::string::npos);
}

// Each row gives one version entry and the number of members in its snapshot, or -1 when there is
// none. m is a member with fields the program does not model, non-canonical numbers and nested
// values. The rows cover body fields in another order, a pool that is not a list, pool entries
// that are not records, a member missing required fields, data that is not an object, no data at
// all, and a repeated data key where the last one wins.
void TestOrgFormat::versionBodiesWrittenAsRead_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<int>("members"); // in the version's snapshot; -1: it holds none

    const QByteArray m = R"({"id":"a","parentId":null,"order":1.50,"type":"person","name":"A",)"
                         R"("skills":["x",{"k":[1,2.5e-3]}],"big":12345678901234567890,"n":null})";
    QTest::newRow("body fields in another order")
        << (R"({"id":"v","data":{"members":[)" + m
            + R"(],"x-b":{"l":[]},"organizationName":"V",)"
              R"("version":1.0},"name":"N"})")
        << 1;
    QTest::newRow("pool that is not a list")
        << (R"({"data":{"version":1,"organizationName":"","members":[)" + m
            + R"(],"poolMembers":{"k":1}},"id":"v"})")
        << 1;
    QTest::newRow("pool entries that are not records")
        << (R"({"id":"v","data":{"version":1,"organizationName":"","members":[],)"
            R"("poolMembers":["x",)"
            + m + R"(,7,[]]}})")
        << 0;
    QTest::newRow("invalid body kept as it is")
        << (R"({"id":"v","data":{"version":1,"organizationName":"","members":[{"id":"b"},)" + m
            + R"(],"poolMembers":[)" + m + R"(]}})")
        << -1;
    QTest::newRow("data that is not an object")
        << QByteArray(R"({"id":"v","data":[1,{"a":2}]})") << -1;
    QTest::newRow("no data") << QByteArray(R"({"id":"v","state":"draft"})") << -1;
    QTest::newRow("repeated data: the last counts")
        << (R"({"id":"v","data":{"version":1,"organizationName":"","members":[)" + m
            + R"(],"poolMembers":[)" + m
            + R"(]},"data":{"version":1,"organizationName":"",)"
              R"("members":[]}})")
        << 0;
}

// Puts the row's entry after a non-object entry, 3, of which only the object becomes a version.
// The saved versions field must equal the original versions JSON pretty-printed at depth 1, so
// every entry, the 3 and invalid bodies included, is written as read. A second parse and format
// must then reproduce the save.
void TestOrgFormat::versionBodiesWrittenAsRead()
{
    QFETCH(QByteArray, version);
    QFETCH(int, members);
    const QByteArray file = R"({"version":1,"meta":{},"data":{"version":1,"organizationName":"O",)"
                            R"("members":[{"id":"a","parentId":null,"order":0,"type":"person",)"
                            R"("name":"A"}]},"versions":[3,)"
                            + version + "]}";
    const auto parsed = parseOrgFile(file);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error()));
    QCOMPARE(parsed->versions.size(), size_t(1));
    const OrgVersion &v = parsed->versions[0];
    // A version whose data is absent or unusable has no snapshot and counts as -1.
    QCOMPARE(v.snapshot() ? int(v.members().size()) : -1, members);

    // The version is written as the JSON it was read as, in the program's layout.
    const auto original = parseJsonText(std::string_view(file.constData(), size_t(file.size())));
    QVERIFY(original.ok());
    std::string expected = "  \"versions\": ";
    // Depth 1 gives the layout the field has inside the top-level object, and the following "\n}"
    // requires it to be the last field of the file.
    json::appendPretty(expected, original->at("versions"), 1);
    const std::string saved = formatOrgFile(parsed->data, parsed->versions, kStamp);
    QVERIFY2(saved.find(expected + "\n}") != std::string::npos, saved.c_str());
    // Read again, the same text.
    const auto again = parseOrgFile(QByteArray::fromStdString(saved));
    QVERIFY(again.ok());
    QCOMPARE(formatOrgFile(again->data, again->versions, kStamp), saved);
}

// In a bare body a versions field is not read as versions: the parse finds none, and the field is
// kept among the body's other fields exactly as written.
void TestOrgFormat::versionsInABareBodyAreAFieldOfIt()
{
    const QByteArray file = R"({"version":1,"organizationName":"O","members":[],"versions":[)"
                            R"({"id":"v","data":{"version":1,"organizationName":"","members":[)"
                            R"({"id":"a","parentId":null,"order":0,"type":"person","name":"A",)"
                            R"("skills":["s"]}],"poolMembers":[1,{"id":"p"}]}},"x"]})";
    const auto parsed = parseOrgFile(file);
    QVERIFY(parsed.ok());
    QVERIFY(parsed->versions.empty());
    const auto *kept = parsed->data.otherFields.if_contains("versions");
    QVERIFY(kept);
    const auto original = boost::json::parse(file.toStdString());
    QCOMPARE(QString::fromStdString(json::compact(*kept)),
             QString::fromStdString(json::compact(original.at("versions"))));
}

// Loads the rich file through the store, sets a title on member p1 and clears its skills, then
// checks the record's compact JSON. Existing fields keep their order and values, the title and an
// updatedAt stamp are appended, and skills is gone. The document's unknown x- fields are still in
// the saved text.
void TestOrgFormat::unknownFieldsSurviveEditsAndSaves()
{
    OrgStore store;
    QVERIFY(!store.loadFromFile(QStringLiteral("/x.org"),
                                readData(QStringLiteral("golden/rich-input.org"))));
    const QString before = QString::fromStdString(json::compact(store.members()[1].json()));
    // A field given std::nullopt is removed from the record, not set to null.
    store.updateMember(QStringLiteral("p1"), {{"title", boost::json::value("部長")}});
    store.updateMember(QStringLiteral("p1"), {{"skills", std::nullopt}});
    const QString after = QString::fromStdString(json::compact(store.members()[1].json()));
    QCOMPARE(before, QStringLiteral(
                         "{\"id\":\"p1\",\"parentId\":\"d1\",\"order\":1,\"type\":\"person\","
                         "\"name\":\"山田\\t太郎\",\"skills\":[\"C++\",\"交渉\"],\"teamTags\":[],"
                         "\"big\":12345678901234567000,\"small\":1e-7,\"neg\":-1.5,"
                         "\"ctrl\":\"a\\u0001b\\u001fc\"}"));
    // Fields keep their places; new fields are appended; a cleared field disappears.
    const QString stamp = store.members()[1].updatedAt();
    QCOMPARE(after, QStringLiteral(
                        "{\"id\":\"p1\",\"parentId\":\"d1\",\"order\":1,\"type\":\"person\","
                        "\"name\":\"山田\\t太郎\",\"teamTags\":[],"
                        "\"big\":12345678901234567000,\"small\":1e-7,\"neg\":-1.5,"
                        "\"ctrl\":\"a\\u0001b\\u001fc\",\"title\":\"部長\",\"updatedAt\":\"%1\"}")
                        .arg(stamp));
    const auto saved = QByteArray::fromStdString(store.fileText());
    QVERIFY(saved.contains("\"x-color\": \"#ff0000\""));
    QVERIFY(saved.contains("\"x-body\": \"kept\""));
}

// Each row pairs a JSON number with the text written for it, following JavaScript's
// number-to-string rules. Integral doubles lose their fraction and negative zero becomes 0.
// Decimal notation is used from 1e-6 up to below 1e21, and exponent notation outside that range.
// An integer that is not exactly a double is rounded: 9007199254740993 becomes 9007199254740992.
void TestOrgFormat::numbersAsJavaScriptWritesThem_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("integer") << QByteArray("42") << QByteArray("42");
    QTest::newRow("integral double") << QByteArray("3.0") << QByteArray("3");
    QTest::newRow("negative zero") << QByteArray("-0.0") << QByteArray("0");
    QTest::newRow("fraction") << QByteArray("0.1") << QByteArray("0.1");
    QTest::newRow("trailing zeros") << QByteArray("2.50") << QByteArray("2.5");
    QTest::newRow("small") << QByteArray("0.000001") << QByteArray("0.000001");
    QTest::newRow("smaller") << QByteArray("0.0000001") << QByteArray("1e-7");
    QTest::newRow("large") << QByteArray("1e20") << QByteArray("100000000000000000000");
    QTest::newRow("larger") << QByteArray("1e21") << QByteArray("1e+21");
    QTest::newRow("mantissa") << QByteArray("1.25e30") << QByteArray("1.25e+30");
    QTest::newRow("beyond 2^53") << QByteArray("9007199254740993")
                                 << QByteArray("9007199254740992");
    QTest::newRow("beyond int64") << QByteArray("18446744073709551615")
                                  << QByteArray("18446744073709552000");
    QTest::newRow("huge") << QByteArray("1e308") << QByteArray("1e+308");
    QTest::newRow("negative") << QByteArray("-123.456") << QByteArray("-123.456");
    // Read with correct rounding, so that writing and reading again never drifts.
    QTest::newRow("many digits") << QByteArray("123456789012345687890")
                                 << QByteArray("123456789012345680000");
    QTest::newRow("many digits again")
        << QByteArray("123456789012345680000") << QByteArray("123456789012345680000");
    QTest::newRow("seventeen digits")
        << QByteArray("0.30000000000000004") << QByteArray("0.30000000000000004");
}

// Parses a single value and pretty-prints it, so the output is the number's text alone.
void TestOrgFormat::numbersAsJavaScriptWritesThem()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, written);
    const auto value = parseJsonText(std::string_view(json.constData(), size_t(json.size())));
    QVERIFY(value.ok());
    QCOMPARE(QByteArray::fromStdString(json::pretty(value.value())), written);
}

// Each row gives a text and whether it must open; head opens a member whose extra field x receives
// the value under test. Deep nesting is refused while 200 levels are kept, and a 5 MiB string
// opens. A number that overflows a double is refused, whether in an extra field or in order. Odd
// types for skills, headIds, teamTags and pool entries still open.
void TestOrgFormat::oddInputNeverCrashes_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("opens");
    const QByteArray head
        = "{\"version\":1,\"organizationName\":\"\",\"members\":[{\"id\":\"a\","
          "\"parentId\":null,\"order\":0,\"type\":\"person\",\"name\":\"A\",\"x\":";
    // 100000 opening brackets must fail as an ordinary parse error.
    QTest::newRow("deep nesting refused") << QByteArray(100000, '[') << false;
    QTest::newRow("moderate nesting kept")
        << head + QByteArray(200, '[') + QByteArray(200, ']') + "}]}" << true;
    QTest::newRow("long string") << head + '"' + QByteArray(5 * 1024 * 1024, 'x') + "\"}]}" << true;
    // Infinity could only be written back as null: refused instead of saved unreadable.
    QTest::newRow("number out of range") << head + "1e99999}]}" << false;
    QTest::newRow("order out of range")
        << QByteArray("{\"version\":1,\"organizationName\":\"\",\"members\":[{\"id\":\"a\","
                      "\"parentId\":null,\"order\":-1e400,\"type\":\"person\",\"name\":\"A\"}]}")
        << false;
    QTest::newRow("odd field types")
        << QByteArray("{\"version\":1,\"organizationName\":\"\",\"members\":[{\"id\":\"a\","
                      "\"parentId\":null,\"order\":1e300,\"type\":\"person\",\"name\":\"A\","
                      "\"skills\":{},\"headIds\":7,\"teamTags\":[1,null,\"t\"]}],"
                      "\"poolMembers\":[3,{\"id\":1}]}")
        << true;
}

// Each text that opens is loaded into a store, which then runs an update, a delete and an undo on
// member a. That must leave one member and a save that parses again.
void TestOrgFormat::oddInputNeverCrashes()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, opens);
    const auto parsed = parseOrgFile(text);
    QCOMPARE(parsed.ok(), opens);
    if (!opens)
        return;
    OrgStore store;
    QVERIFY(!store.loadFromFile(QStringLiteral("/x.org"), text));
    store.updateMember(QStringLiteral("a"), {{"title", boost::json::value("t")}});
    store.deleteMember(QStringLiteral("a"));
    store.undo();
    QCOMPARE(store.members().size(), size_t(1));
    QVERIFY(parseOrgFile(store.fileText()).ok());
}

// With the test clock set, each fileText call stamps createdAt and updatedAt with the current
// time. Two saves 90 seconds apart carry different stamps, which lie in the first 200 bytes, while
// the rest of the text is identical. The clock is reset before the checks, so a failing check
// cannot leave it set.
void TestOrgFormat::savingTwiceStampsEachSave()
{
    QDateTime t
        = QDateTime::fromString(QStringLiteral("2026-03-04T05:06:07.089Z"), Qt::ISODateWithMs);
    setClockForTesting([&] { return t; });
    OrgStore store;
    QVERIFY(!store.loadFromFile(QStringLiteral("/x.org"),
                                readData(QStringLiteral("golden/small.org"))));
    const auto first = QByteArray::fromStdString(store.fileText());
    t = t.addSecs(90);
    const auto second = QByteArray::fromStdString(store.fileText());
    setClockForTesting({});
    QVERIFY(first.contains("\"createdAt\": \"2026-03-04T05:06:07.089Z\",\n    \"updatedAt\": "
                           "\"2026-03-04T05:06:07.089Z\""));
    QVERIFY(second.contains("\"createdAt\": \"2026-03-04T05:07:37.089Z\",\n    \"updatedAt\": "
                            "\"2026-03-04T05:07:37.089Z\""));
    QCOMPARE(first.mid(200), second.mid(200));
}

// Generates main; the slots defined after it are declared in the class, so they run as well.
QTEST_GUILESS_MAIN(TestOrgFormat)
namespace {
// A bare body with one member; %1 takes extra body fields before the closing brace.
const char kBody[]
    = R"({"version":1,"organizationName":"O","members":[{"id":"a","parentId":null,"order":0,"type":"person","name":"A"}]%1})";

// Uses kBody, with bodyExtra inserted, as the data of a wrapped file and places envelopeExtra
// after it. Each extra starts with a comma when it is not empty.
QByteArray wrapped(const QString &bodyExtra, const QString &envelopeExtra)
{
    return QStringLiteral(R"({"version":1,"meta":{},"data":%1%2})")
        .arg(QString::fromUtf8(kBody).arg(bodyExtra), envelopeExtra)
        .toUtf8();
}
} // namespace

// Each row gives a file and JSON pointers whose values must be equal in the file and in its save.
// The rows cover non-object version entries, pools that are not lists or hold entries that are not
// records, unknown envelope fields, and U+FEFF at the start of texts inside the document, which is
// kept there.
void TestOrgFormat::partsTheProgramCannotUseAreKept_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("pointers"); // compared between the file and its save

    // A valid draft version whose snapshot is kBody without extras.
    const QString version = QStringLiteral(R"({"id":"v1","name":"V","state":"draft","data":%1})")
                                .arg(QString::fromUtf8(kBody).arg(QString()));
    QTest::newRow("version entries that are not objects")
        << wrapped(QString(), QStringLiteral(R"(,"versions":[1,%1,"text",null,[2]])").arg(version))
        << QStringList{"/versions"};
    QTest::newRow("only entries that are not objects")
        << wrapped(QString(), QStringLiteral(R"(,"versions":["x"])")) << QStringList{"/versions"};
    QTest::newRow("pool entries that are not objects") << wrapped(
        QStringLiteral(
            R"(,"poolMembers":["x",{"id":"p","parentId":null,"order":0,"type":"person","name":"P"},7,{"id":"q","parentId":null,"order":1,"type":"person","name":"Q"}])"),
        QString()) << QStringList{"/data/poolMembers"};
    QTest::newRow("pool that is an object")
        << wrapped(QStringLiteral(R"(,"poolMembers":{"kind":"other"})"), QString())
        << QStringList{"/data/poolMembers"};
    QTest::newRow("pool that is a text")
        << wrapped(QStringLiteral(R"(,"poolMembers":"none")"), QString())
        << QStringList{"/data/poolMembers"};
    QTest::newRow("unknown envelope fields")
        << wrapped(QString(), QStringLiteral(R"(,"x-tool":{"k":[1,2]},"x-n":null)"))
        << QStringList{"/x-tool", "/x-n"};
    QTest::newRow("leading U+FEFF in texts")
        << QByteArray("\xEF\xBB\xBF") // a byte-order mark at the start of the file is skipped
               + wrapped(QString(), QString())
                     .replace("\"O\"", "\"\xEF\xBB\xBF\xEF\xBB\xBFO\"")
                     .replace("\"A\"", "\"\xEF\xBB\xBF A\"")
        << QStringList{"/data/organizationName", "/data/members/0/name"};
}

// Saves both through formatOrgFile and through the store's fileText. Each save must keep the
// compact JSON at every pointer and must parse back with the same numbers of versions and pool
// members.
void TestOrgFormat::partsTheProgramCannotUseAreKept()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, pointers);
    // The reference parse gets the text without the three-byte mark, which parseOrgFile skips by
    // itself.
    const QByteArray json = file.startsWith("\xEF\xBB\xBF") ? file.mid(3) : file;
    const boost::json::value original = boost::json::parse(json.toStdString());

    // Saved by the format alone and by the store, as the window saves.
    const auto parsed = parseOrgFile(file);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error()));
    OrgStore store;
    QVERIFY(!store.loadFromFile(QStringLiteral("/x.org"), file));
    for (const std::string &text :
         {formatOrgFile(parsed->data, parsed->versions, kStamp), store.fileText()}) {
        const boost::json::value saved = boost::json::parse(text);
        for (const QString &pointer : pointers) {
            const std::string p = pointer.toStdString();
            QCOMPARE(QString::fromStdString(json::compact(saved.at_pointer(p))),
                     QString::fromStdString(json::compact(original.at_pointer(p))));
        }
        // What the program understands is still read from the save.
        const auto again = parseOrgFile(QByteArray::fromStdString(text));
        QVERIFY(again.ok());
        QCOMPARE(again->versions.size(), parsed->versions.size());
        QCOMPARE(again->data.poolMembers.size(), parsed->data.poolMembers.size());
    }
}

// A U+FEFF inside a string is data: the organisation name and the first member's id keep it, and
// deleting by that id removes that member alone.
void TestOrgFormat::leadingFeffIsPartOfTheText()
{
    const QByteArray file = "{\"version\":1,\"organizationName\":\"\xEF\xBB\xBFOrg\",\"members\":["
                            "{\"id\":\"\xEF\xBB\xBF"
                            "a\",\"parentId\":null,\"order\":0,"
                            "\"type\":\"person\",\"name\":\"A\"},"
                            "{\"id\":\"b\",\"parentId\":null,\"order\":1,"
                            "\"type\":\"person\",\"name\":\"B\"}]}";
    OrgStore store;
    QVERIFY(!store.loadFromFile(QStringLiteral("/x.org"), file));
    QCOMPARE(store.organizationName(), QString(QChar(0xFEFF)) + QStringLiteral("Org"));
    const QString id = store.members()[0].id();
    QCOMPARE(id, QString(QChar(0xFEFF)) + QStringLiteral("a"));
    // The member whose id starts with the mark can be found, and so deleted.
    store.deleteMember(id);
    QCOMPARE(store.members().size(), size_t(1));
    QCOMPARE(store.members()[0].id(), QStringLiteral("b"));
}

namespace {
// The rich golden document grown past a few megabytes: long notes on many added members, so
// that a piecewise write needs several pieces and splits the member list.
OrgFile largeDocument()
{
    auto parsed = parseOrgFile(readData(QStringLiteral("golden/rich-input.org")));
    if (!parsed)
        qFatal("rich-input.org does not parse");
    OrgFile file = std::move(parsed).value();
    // 2000 members with 2000-character notes add about 4,000,000 bytes, and the quote in each name
    // has to be escaped.
    const std::string notes(2000, 'x');
    for (int i = 0; i < 2000; ++i) {
        boost::json::object o;
        o["id"] = "bulk-" + std::to_string(i);
        o["parentId"] = nullptr;
        o["order"] = i;
        o["type"] = "person";
        o["name"] = "名前\"" + std::to_string(i);
        o["notes"] = notes;
        file.data.members.emplace_back(std::move(o));
    }
    return file;
}
} // namespace

// For this document writeOrgFile must hand over at least three pieces, and their concatenation
// must equal formatOrgFile's text byte for byte.
void TestOrgFormat::writtenInPiecesIsTheSameText()
{
    const OrgFile file = largeDocument();
    const std::string whole = formatOrgFile(file.data, file.versions, kStamp);
    std::string joined;
    int pieces = 0;
    QVERIFY(writeOrgFile(file.data, file.versions, kStamp, [&](std::string_view piece) {
        ++pieces;
        joined.append(piece);
        return true;
    }));
    QVERIFY2(pieces >= 3, qPrintable(QString::number(pieces)));
    QCOMPARE(joined.size(), whole.size());
    QVERIFY(joined == whole);
}

// The sink refuses the second piece, so writeOrgFile reports failure and offers no third piece.
void TestOrgFormat::refusedPieceStopsTheWriting()
{
    const OrgFile file = largeDocument();
    int calls = 0;
    QVERIFY(!writeOrgFile(file.data, file.versions, kStamp, [&](std::string_view) {
        ++calls;
        return calls < 2; // the second piece fails, as a full disk would
    }));
    QCOMPARE(calls, 2);
}

// Pieces of any size, a byte-order mark split between them, and white space after the document
// give the same document as the whole text.
void TestOrgFormat::readInPiecesIsTheSameDocument_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("pieceSize");
    const QByteArray rich = readData(QStringLiteral("golden/rich-input.org"));
    const QByteArray marked = "\xEF\xBB\xBF" + readData(QStringLiteral("golden/small.org"));
    const QByteArray spaced = readData(QStringLiteral("golden/small.org")) + "\n \r\n\t";
    // 1 << 30 is larger than each of these texts, so that size passes the text in a single piece.
    for (int size : {1, 2, 3, 5, 4096, 1 << 30}) {
        QTest::addRow("rich, %d", size) << rich << size;
        QTest::addRow("byte-order mark, %d", size) << marked << size;
        QTest::addRow("trailing space, %d", size) << spaced << size;
    }
    // Long texts of three- and four-byte characters, with piece boundaries at every position
    // inside a character: the parser must resume a text cut in the middle of one.
    QByteArray longNames = "{\"version\":1,\"organizationName\":\"";
    // 6000 three-byte characters make an 18000-byte name. The sizes 4096 to 4099 differ by one, so
    // piece boundaries land at each offset inside the three- and four-byte characters. The second
    // name mixes an escaped character, four-byte characters and \n escapes.
    for (int i = 0; i < 6000; ++i)
        longNames += "名";
    longNames += "\",\"members\":[{\"id\":\"a\",\"parentId\":null,\"order\":0,"
                 "\"type\":\"person\",\"name\":\"\\u540d";
    for (int i = 0; i < 3000; ++i)
        longNames += "😀\\n";
    longNames += "\"}]}";
    for (int size : {4096, 4097, 4098, 4099, 10007})
        QTest::addRow("long texts, %d", size) << longNames << size;
}

// Parses the text whole and in pieces of the row's size, then compares the two documents through
// their formatted text, which covers data and versions together.
void TestOrgFormat::readInPiecesIsTheSameDocument()
{
    QFETCH(QByteArray, text);
    QFETCH(int, pieceSize);
    const auto whole = parseOrgFile(text);
    QVERIFY2(whole.ok(), qPrintable(whole.error()));
    const auto inPieces = parseOrgFile(piecesOf(text, pieceSize));
    QVERIFY2(inPieces.ok(), qPrintable(inPieces.error()));
    QCOMPARE(QByteArray::fromStdString(formatOrgFile(inPieces->data, inPieces->versions, kStamp)),
             QByteArray::fromStdString(formatOrgFile(whole->data, whole->versions, kStamp)));
}

// A source that cannot read to the end never yields a document, even when what it read so far
// parses.
void TestOrgFormat::failedReadFailsTheParse()
{
    // The source passes the whole text, but always returns false, as a read error after the last
    // block would. The parse must fail even though the bytes read form a valid document.
    const QByteArray text = readData(QStringLiteral("golden/small.org"));
    const auto parsed = parseOrgFile([&](const TextSink &sink) {
        return sink(std::string_view(text.constData(), size_t(text.size()))) && false;
    });
    QVERIFY(!parsed.ok());
}

#include "tst_orgformat.moc"
