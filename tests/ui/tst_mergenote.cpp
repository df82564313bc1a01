// The window's note about the conflicts a merge left: shown when such a file is opened, its
// review opens the diff view on the tree against their draft, and marking the conflicts
// resolved takes the record out of the file.
#include "uitestsupport.h"
#include "versionfixture.h"

#include "core/document/ids.h"
#include "core/document/mergerecord.h"
#include "core/document/orgmerge.h"
#include "core/document/versions.h"
#include "ui/views/diffview.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace tavelo;
using namespace tavelo::test;

// Checks the note the main window shows when an opened file carries a record of merge conflicts.
// Each test starts from a fresh WindowFixture, writes a file into the fixture's folder, loads it
// through the window's file handling, and finds the note's widgets by object name. The conflicted
// file comes from merging three parsed trees that differ only in one member's name. The conflicts
// are then recorded under a pinned draft id, and the result is formatted back to text. The cases
// cover a plain file with no note, the review button opening the diff, marking the conflicts
// resolved, and closing the note.
class TestMergeNote : public QObject
{
    Q_OBJECT

private:
    // Created by init and dropped by cleanup, so each test function gets its own window and store.
    std::unique_ptr<WindowFixture> fx;
    // Path of the file the last open call wrote. The close test loads it again, and the resolve
    // test reads it back after saving.
    QString file;

    template<typename T = QWidget>
    T *find(const QString &name)
    {
        // A recursive search by object name under the main window. It returns null when no child
        // of type T has that name, and callers that dereference the result at once rely on the
        // widget existing.
        return fx->window->findChild<T *>(name);
    }
    static OrgFile parsed(const boost::json::object &b)
    {
        // Serializes the body to JSON text and runs it through the same parser the app uses.
        // value() takes the result without a check, so the fixture bodies must parse.
        return parseOrgFile(QByteArray::fromStdString(boost::json::serialize(b))).value();
    }
    // A file as `tavelo merge` leaves it after both sides renamed Alice differently.
    QByteArray mergedWithConflict()
    {
        // The sides differ only in the name of member a, which sits under r, a department.
        auto named = [](const char *name) {
            return parsed(
                body({member("r", nullptr, "Office", "department"), member("a", "r", name)}));
        };
        // The expected diff pairs "Alicia" as the from tree and "Ally" as the to tree, so the
        // order of these three arguments matters. This one name is the only conflict the note
        // counts.
        MergeResult result = mergeOrgFiles(named("Alice"), named("Alicia"), named("Ally"));
        // Pins the id source only while the record is written, so the draft made for the other
        // side gets the id "theirs-draft", which the review test compares. The empty function
        // passed next restores the normal source.
        setIdSourceForTesting([] { return QStringLiteral("theirs-draft"); });
        recordMergeConflicts(result, QStringLiteral("Their side"),
                             QStringLiteral("2026-03-01T09:05:00.000Z"));
        setIdSourceForTesting({});
        // The formatted text includes the versions list, where the record's draft is kept beside
        // the data.
        return QByteArray::fromStdString(formatOrgFile(result.merged.data, result.merged.versions));
    }
    void open(const QByteArray &text)
    {
        file = fx->path(QStringLiteral("merged.org"));
        // The file is written to disk so that the later save and reload have a real path;
        // loadFromFile also receives the same text directly.
        QVERIFY(writeText(file, text));
        QVERIFY(fx->window->files().loadFromFile(file, text));
    }

private Q_SLOTS:
    void init() { fx = std::make_unique<WindowFixture>(); }
    void cleanup() { fx.reset(); }

    void noNoteWithoutConflicts()
    {
        // orgFile with an empty versions list gives a file without a conflict record. The note
        // widget still exists for such a file but stays hidden.
        open(orgFile(body({member("a", nullptr, "Alice")}), {}));
        auto *note = find(QStringLiteral("merge-conflict-note"));
        QVERIFY(note);
        QVERIFY(!note->isVisible());
    }

    void reviewOpensTheDiffOfTreeAndDraft()
    {
        open(mergedWithConflict());
        auto *note = find(QStringLiteral("merge-conflict-note"));
        // Polls the event loop, since the note can become visible after loadFromFile returns.
        QTRY_VERIFY(note->isVisible());
        const QString text = find<QLabel>(QStringLiteral("merge-conflict-note-text"))->text();
        // The text must carry the count of the single conflict and the side label passed to
        // recordMergeConflicts.
        QVERIFY2(text.contains(QStringLiteral("1")) && text.contains(QStringLiteral("Their side")),
                 qPrintable(text));
        // It lies under the toolbar, inside the window.
        auto *toolbar = find(QStringLiteral("toolbar"));
        // The toolbar's top-left is mapped into root coordinates, so the note's top is compared
        // against the toolbar's bottom edge in the same frame.
        QVERIFY(note->geometry().top()
                >= toolbar->mapTo(&fx->root(), QPoint(0, 0)).y() + toolbar->height());
        QVERIFY(fx->root().rect().contains(note->geometry()));

        find<QPushButton>(QStringLiteral("merge-conflict-note-review"))->click();
        // The click sets the store's diff target. Its from side is the merged tree and its to side
        // is the draft version.
        const auto &target = fx->store().diffTarget();
        QVERIFY(target);
        QCOMPARE(target->to.id(), QStringLiteral("theirs-draft"));
        // Index 1 is member a, since department r comes first in each tree.
        QCOMPARE(versionMembers(target->from)[1].name(), QStringLiteral("Alicia"));
        QCOMPARE(versionMembers(target->to)[1].name(), QStringLiteral("Ally"));
        auto *diff = fx->window->findChild<DiffView *>();
        QTRY_VERIFY(diff && diff->isVisible());
    }

    void markResolvedRemovesTheRecordFromTheFile()
    {
        open(mergedWithConflict());
        auto *note = find(QStringLiteral("merge-conflict-note"));
        QTRY_VERIFY(note->isVisible());
        // Resolving edits the document, so it turns dirty. saveFile then writes back to the loaded
        // path without needing a queued save answer.
        find<QPushButton>(QStringLiteral("merge-conflict-note-resolve"))->click();
        QVERIFY(!note->isVisible());
        QVERIFY(fx->store().isDirty());
        QVERIFY(fx->window->files().saveFile());
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const auto onDisk = parseOrgFile(saved.readAll());
        QVERIFY(onDisk);
        // The record must be gone from the data of the file as reparsed from disk, not only from
        // memory.
        QVERIFY(!mergeConflictRecord(onDisk.value().data));
        // Their draft stays; only the record went.
        QCOMPARE(onDisk.value().versions.size(), size_t(1));
    }

    void closingHidesTheNoteUntilTheFileIsOpenedAgain()
    {
        const QByteArray text = mergedWithConflict();
        open(text);
        auto *note = find(QStringLiteral("merge-conflict-note"));
        QTRY_VERIFY(note->isVisible());
        find<QToolButton>(QStringLiteral("merge-conflict-note-close"))->click();
        QVERIFY(!note->isVisible());
        // Closing only hides the note: the document is not changed, and the record stays in the
        // file. That is why loading the same text again brings the note back.
        QVERIFY(!fx->store().isDirty());
        QVERIFY(fx->window->files().loadFromFile(file, text));
        QTRY_VERIFY(note->isVisible());
    }
};

QTEST_MAIN(TestMergeNote)
#include "tst_mergenote.moc"
