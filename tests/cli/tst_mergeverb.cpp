// `tavelo merge` as git's merge driver: a clean merge, conflicts (exit 1, listed, their side
// kept as a draft), files it refuses (nothing written), and real git merging two branches with
// the driver configured.
#include "clirun.h"

#include "core/document/mergerecord.h"
#include "core/document/orgformat.h"
#include "core/document/versions.h"

#include <boost/json.hpp>

#include <QTemporaryDir>
#include <QtTest>

using namespace tavelo;

namespace {

// A wrapped document with a department "r" and the persons given as {id, title}.
QByteArray chart(const QString &orgName, const QList<std::pair<const char *, const char *>> &people)
{
    // Every chart starts with the single department "r"; each person built below is its child, so
    // members are always ordered as "r" first and then the persons in the order given.
    boost::json::array members;
    members.push_back(boost::json::parse(
        R"({"id":"r","parentId":null,"order":0,"type":"department","name":"Head office"})"));
    // Order counts up from 0 for each person, so {{"a",…},{"b",…}} puts a at order 0 and b at
    // order 1 under "r"; names are always "Person <id>".
    int order = 0;
    for (const auto &[id, title] : people) {
        boost::json::object p;
        p["id"] = id;
        p["parentId"] = "r";
        p["order"] = order++;
        p["type"] = "person";
        p["name"] = std::string("Person ") + id;
        p["title"] = title;
        members.push_back(std::move(p));
    }
    boost::json::object body;
    body["version"] = 1;
    body["organizationName"] = orgName.toStdString();
    body["members"] = std::move(members);
    // The JSON built by hand is parsed and formatted again so the test inputs have the wrapped
    // layout the CLI reads. value() is taken without a check, so the body above must always parse.
    // The fixed timestamp makes equal inputs give equal bytes.
    auto parsed = parseOrgFile(QByteArray::fromStdString(boost::json::serialize(body)));
    return QByteArray::fromStdString(
        formatOrgFile(parsed.value().data, {}, QStringLiteral("2026-01-01T00:00:00.000Z")));
}

// A file that does not parse aborts the whole test run through qFatal, naming the path and the
// parser's message, instead of failing one check and going on with bad data.
OrgFile parseFile(const QString &path)
{
    auto parsed = parseOrgFile(readFile(path));
    if (!parsed)
        qFatal("%s does not parse: %s", qPrintable(path), qPrintable(parsed.error()));
    return std::move(parsed).value();
}

// "(missing)" is returned when no member has the id, so a QCOMPARE against an expected title fails
// and shows that the member is gone, rather than matching an empty title.
QString titleOf(const OrgFile &file, const QString &id)
{
    for (const auto &m : file.data.members)
        if (m.id() == id)
            return m.title();
    return QStringLiteral("(missing)");
}

// Runs git inside one repository folder with a fixed environment; repository() fills in dir and
// env before any call.
struct Git
{
    QString dir;
    QProcessEnvironment env;

    // Waits at most 60 seconds. On a timeout the CliRun is returned as default-constructed,
    // without git's output.
    CliRun run(const QStringList &args) const
    {
        QProcess p;
        p.setWorkingDirectory(dir);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("git"), args);
        CliRun r;
        if (!p.waitForFinished(60000))
            return r;
        r.exitCode = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // On failure the command and git's standard error are printed, so a failing QVERIFY shows the
    // cause.
    bool ok(const QStringList &args) const
    {
        const CliRun r = run(args);
        if (r.exitCode != 0)
            qWarning().noquote() << "git" << args.join(QLatin1Char(' ')) << "failed:" << r.err;
        return r.exitCode == 0;
    }
    // Overwrites chart.org, stages it and commits it. The && chain stops at the first step that
    // fails and returns false.
    bool commit(const QByteArray &text, const char *message) const
    {
        return writeFile(dir + QStringLiteral("/chart.org"), text)
               && ok({QStringLiteral("add"), QStringLiteral("chart.org")})
               && ok({QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                      QString::fromLatin1(message)});
    }
};

} // namespace

class TestMergeVerb : public QObject
{
    Q_OBJECT

private:
    // Every fixture file of every test goes into this one folder. Each test uses its own names
    // (b.org, b2.org, b3.org, …) so no test overwrites another's inputs.
    QTemporaryDir tmp;

    // The result of writeFile is not checked here; a failed write shows up later as a parse or
    // merge failure.
    QString put(const QString &name, const QByteArray &text)
    {
        const QString path = tmp.filePath(name);
        writeFile(path, text);
        return path;
    }

    // A repository whose .org files go through `tavelo merge`, with one commit of `base` on
    // main and a branch "theirs" beside it.
    std::optional<Git> repository(const QString &name, const QByteArray &base)
    {
        Git git;
        git.dir = tmp.filePath(name);
        QDir().mkpath(git.dir);
        git.env = QProcessEnvironment::systemEnvironment();
        git.env.insert(QStringLiteral("HOME"), git.dir); // no user or system settings
        git.env.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
        // With no user or system configuration read, these variables give commits an identity, so
        // git commit can succeed.
        git.env.insert(QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Test"));
        git.env.insert(QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("test@example.com"));
        git.env.insert(QStringLiteral("GIT_COMMITTER_NAME"), QStringLiteral("Test"));
        git.env.insert(QStringLiteral("GIT_COMMITTER_EMAIL"), QStringLiteral("test@example.com"));
        // The driver is the tavelo executable from the build tree, whose folder is set by the
        // compile-time TAVELO_BINARY_DIR.
        const QString tavelo = QStringLiteral(TAVELO_BINARY_DIR "/src/cli/tavelo");
        // The steps run in order and stop at the first failure, which gives nullopt. Init on main,
        // then register the driver: git fills %O with base, %A with ours and %B with theirs, and
        // -o %A writes the result back over ours. The path is quoted for the shell git runs it
        // through. Then route *.org files to the driver, commit the attributes and the base chart,
        // and branch "theirs" off that commit.
        if (!git.ok({QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"),
                     QStringLiteral("main")})
            || !git.ok({QStringLiteral("config"), QStringLiteral("merge.tavelo.driver"),
                        QLatin1Char('\'') + tavelo + QStringLiteral("' merge %O %A %B -o %A")})
            || !writeFile(git.dir + QStringLiteral("/.gitattributes"), "*.org merge=tavelo\n")
            || !git.ok({QStringLiteral("add"), QStringLiteral(".gitattributes")})
            || !git.commit(base, "base")
            || !git.ok({QStringLiteral("branch"), QStringLiteral("theirs")}))
            return std::nullopt;
        return git;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(tmp.isValid()); }

    void cleanMergeExitsZero()
    {
        // Base has a and b as Dev. Ours changes only a, to Lead, and theirs changes only b, to QA.
        // The two sides touch different members, so the merge is clean and takes both changes.
        const QString base = put("b.org", chart("Org", {{"a", "Dev"}, {"b", "Dev"}}));
        const QString ours = put("o.org", chart("Org", {{"a", "Lead"}, {"b", "Dev"}}));
        const QString theirs = put("t.org", chart("Org", {{"a", "Dev"}, {"b", "QA"}}));
        const QString out = tmp.filePath("out.org");
        const CliRun run = runTavelo({"merge", base, ours, theirs, "-o", out});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        const OrgFile merged = parseFile(out);
        QCOMPARE(titleOf(merged, "a"), QStringLiteral("Lead"));
        QCOMPARE(titleOf(merged, "b"), QStringLiteral("QA"));
        // A clean merge adds no versions and leaves no conflict record.
        QVERIFY(merged.versions.empty());
        QVERIFY(!mergeConflictRecord(merged.data));

        // Without -o the merge goes to standard output; an empty base is a document without
        // members (git's stand-in when both sides added the file).
        const QString empty = put("empty.org", QByteArray());
        const QString more
            = put("more.org", chart("Org", {{"a", "Lead"}, {"b", "Dev"}, {"c", "QA"}}));
        // With an empty base, both sides add a and b with equal fields and only "more" adds c. The
        // result is department r plus a, b and c, which gives 4 members.
        const CliRun toStdout = runTavelo({"merge", empty, ours, more});
        QCOMPARE(toStdout.exitCode, 0);
        const auto printed = parseOrgFile(toStdout.out);
        QVERIFY(printed);
        QCOMPARE(printed.value().data.members.size(), size_t(4));
        // Both sides adding the same member with different fields is a conflict like any other.
        QCOMPARE(runTavelo({"merge", empty, ours, theirs}).exitCode, 1);
    }

    void conflictsExitOneAndKeepTheirSide()
    {
        const QString base = put("b2.org", chart("Org", {{"a", "Dev"}}));
        const QString ours = put("o2.org", chart("Org", {{"a", "Lead"}}));
        const QString theirs = put("t2.org", chart("Org", {{"a", "Chief"}}));
        // -o names the ours file itself, as git does with %A, so the result replaces ours.
        const CliRun run = runTavelo({"merge", base, ours, theirs, "-o", ours});
        QCOMPARE(run.exitCode, 1);
        // Traced: base says Dev, ours Lead and theirs Chief for the same title of a, which gives
        // exactly one conflict, listed with both values.
        QVERIFY2(run.err.contains(QStringLiteral("1 conflict;")), qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("\"title\" changed on both sides")),
                 qPrintable(run.err));
        QVERIFY(run.err.contains(QStringLiteral("\"Lead\"")) && run.err.contains("\"Chief\""));
        const OrgFile merged = parseFile(ours);
        // The tree keeps ours' title; theirs' title is kept only in the single draft version.
        QCOMPARE(titleOf(merged, "a"), QStringLiteral("Lead"));
        QCOMPARE(merged.versions.size(), size_t(1));
        QCOMPARE(merged.versions.front().state(), QStringLiteral("draft"));
        // Index 1 is person a, because chart puts department r first.
        QCOMPARE(versionMembers(merged.versions.front())[1].title(), QStringLiteral("Chief"));
        const auto record = mergeConflictRecord(merged.data);
        QVERIFY(record);
        // The conflict record points to the draft by its id and holds the one conflict.
        QCOMPARE(record->theirsVersionId, merged.versions.front().id());
        QCOMPARE(record->conflicts.size(), 1);
    }

    void refusedFilesAreNotMerged_data()
    {
        QTest::addColumn<QByteArray>("theirsText");
        QTest::addColumn<QString>("message");
        // Each row gives a theirs file the verb must refuse, with the message expected for it:
        // text that is not JSON, JSON that is not a document, and a document that uses an id
        // twice.
        QTest::newRow("not JSON") << QByteArray("{\"version\": 1, <<<<<<< ours")
                                  << QStringLiteral("not a document tavelo can open");
        QTest::newRow("not a document") << QByteArray(R"({"version":2,"members":[]})")
                                        << QStringLiteral("not a document tavelo can open");
        QTest::newRow("an id used twice")
            << QByteArray(R"({"version":1,"organizationName":"","members":[)"
                          R"({"id":"x","parentId":null,"order":0,"type":"person","name":"A"},)"
                          R"({"id":"x","parentId":null,"order":1,"type":"person","name":"B"}]})")
            << QStringLiteral("uses the member id \"x\" more than once");
    }
    void refusedFilesAreNotMerged()
    {
        QFETCH(QByteArray, theirsText);
        QFETCH(QString, message);
        const QByteArray oursText = chart("Org", {{"a", "Lead"}});
        const QString base = put("b3.org", chart("Org", {{"a", "Dev"}}));
        const QString ours = put("o3.org", oursText);
        const QString theirs = put("t3.org", theirsText);
        // -o names ours, so a refused merge that wrote anything would change that file.
        const CliRun run = runTavelo({"merge", base, ours, theirs, "-o", ours});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.err.contains(QStringLiteral("nothing was merged and nothing written")));
        // Ours must still be byte for byte what was written, which shows that nothing was written
        // even though -o pointed at it.
        QCOMPARE(readFile(ours), oursText);
    }

    void usage()
    {
        // Two files where three are needed is a usage error, which gives exit code 2.
        QCOMPARE(runTavelo({"merge", "a.org", "b.org"}).exitCode, 2);
        const CliRun help = runTavelo({"merge", "--help"});
        QCOMPARE(help.exitCode, 0);
        // The help text names the git configuration key, so it tells how to set up the driver.
        QVERIFY(help.out.contains("merge.tavelo.driver"));
    }

    void gitMergesBranchesWithTheDriver()
    {
        const auto git = repository("clean", chart("Org", {{"a", "Dev"}, {"b", "Dev"}}));
        QVERIFY(git);
        QVERIFY(git->ok({"checkout", "-q", "theirs"}));
        // Theirs changes b and adds c. Ours renames the organization and changes a. All three
        // kinds of change must appear in the merged file.
        QVERIFY(git->commit(chart("Org", {{"a", "Dev"}, {"b", "QA"}, {"c", "New"}}), "theirs"));
        QVERIFY(git->ok({"checkout", "-q", "main"}));
        QVERIFY(git->commit(chart("Org Inc", {{"a", "Lead"}, {"b", "Dev"}}), "ours"));
        const CliRun merge = git->run({"merge", "--no-edit", "theirs"});
        // On failure the message shows both of git's streams, because git prints the driver's
        // output as well as its own.
        QVERIFY2(merge.exitCode == 0, qPrintable(merge.err + QString::fromUtf8(merge.out)));
        const OrgFile merged = parseFile(git->dir + "/chart.org");
        QCOMPARE(merged.data.organizationName, QStringLiteral("Org Inc"));
        QCOMPARE(titleOf(merged, "a"), QStringLiteral("Lead"));
        QCOMPARE(titleOf(merged, "b"), QStringLiteral("QA"));
        QCOMPARE(titleOf(merged, "c"), QStringLiteral("New"));
        // An empty porcelain status means git made the merge commit and left nothing unmerged or
        // changed.
        QVERIFY(git->run({"status", "--porcelain"}).out.isEmpty());
    }

    void gitKeepsAConflictedMergeUnmerged()
    {
        const auto git = repository("conflict", chart("Org", {{"a", "Dev"}}));
        QVERIFY(git);
        QVERIFY(git->ok({"checkout", "-q", "theirs"}));
        QVERIFY(git->commit(chart("Org", {{"a", "Chief"}}), "theirs"));
        QVERIFY(git->ok({"checkout", "-q", "main"}));
        QVERIFY(git->commit(chart("Org", {{"a", "Lead"}}), "ours"));
        const CliRun merge = git->run({"merge", "--no-edit", "theirs"});
        // The driver's exit code 1 makes git stop with its own nonzero exit.
        QVERIFY(merge.exitCode != 0);
        QVERIFY2(merge.err.contains(QStringLiteral("changed on both sides")),
                 qPrintable(merge.err));
        // ls-files -u lists unmerged index entries; a non-empty list means git left chart.org
        // unmerged for the user.
        QVERIFY(!git->run({"ls-files", "-u", "chart.org"}).out.isEmpty());
        // The working file holds the merge: ours in the tree, theirs in a draft, the record.
        const OrgFile merged = parseFile(git->dir + "/chart.org");
        QCOMPARE(titleOf(merged, "a"), QStringLiteral("Lead"));
        QCOMPARE(merged.versions.size(), size_t(1));
        QVERIFY(mergeConflictRecord(merged.data));
    }

    void gitKeepsItsOwnConflictForARefusedFile()
    {
        const QByteArray oursText = chart("Org", {{"a", "Lead"}});
        const auto git = repository("refused", chart("Org", {{"a", "Dev"}}));
        QVERIFY(git);
        QVERIFY(git->ok({"checkout", "-q", "theirs"}));
        // Theirs commits text that is not a complete JSON document, so the driver refuses the
        // merge.
        QVERIFY(git->commit("{\"version\": 1, \"broken\"", "theirs"));
        QVERIFY(git->ok({"checkout", "-q", "main"}));
        QVERIFY(git->commit(oursText, "ours"));
        const CliRun merge = git->run({"merge", "--no-edit", "theirs"});
        QVERIFY(merge.exitCode != 0);
        QVERIFY2(merge.err.contains(QStringLiteral("nothing was merged")), qPrintable(merge.err));
        QVERIFY(!git->run({"ls-files", "-u", "chart.org"}).out.isEmpty());
        // The driver wrote nothing, so the working file still holds ours unchanged while the index
        // entries stay unmerged.
        QCOMPARE(readFile(git->dir + "/chart.org"), oursText);
    }
};

QTEST_GUILESS_MAIN(TestMergeVerb)
#include "tst_mergeverb.moc"
