// The version panel through the real window: groups, the archived toggle, creating, opening,
// publishing, deleting and comparing, what lands in the file, and a save that fails.
#include "core/i18n/phrasebreak.h"
#include "uitestsupport.h"
#include "versionfixture.h"

#include "core/document/versions.h"
#include "ui/panels/versionpanel.h"

#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace tavelo;
using namespace tavelo::test;

// Each test builds a fresh window with init's WindowFixture and drives its version panel through
// commands, clicks and the fixture's scripted dialogs.
class TestVersionPanel : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and destroyed in cleanup, so no window state carries over between tests.
    std::unique_ptr<WindowFixture> fx;
    VersionPanel *panel = nullptr;
    // Path of the loaded document; set by loadFile (or directly) and read back by stateOnDisk.
    QString file;

    // Searches the whole window, so dialogs parented to it are found as well as the panel's own
    // widgets.
    template<typename T = QWidget>
    T *find(const QString &name)
    {
        return fx->window->findChild<T *>(name);
    }
    // Writes a document with one member, Alice, plus the given versions, then loads those same
    // bytes so memory and disk start out identical.
    void loadFile(std::vector<boost::json::object> versions)
    {
        file = fx->path(QStringLiteral("doc.org"));
        const QByteArray text = orgFile(body({member("a", nullptr, "Alice")}), std::move(versions));
        QVERIFY(writeText(file, text));
        QVERIFY(fx->window->files().loadFromFile(file, text));
    }
    // isOpen holds as soon as the command runs, but the panel becomes visible later, hence the
    // QTRY.
    void openPanel()
    {
        fx->run(QStringLiteral("versions_open"));
        QVERIFY(panel->isOpen());
        QTRY_VERIFY(panel->isVisible());
    }
    // Reads the file back and lists each stored version as "name=state" in file order, so tests
    // check what was saved, not only what the store holds.
    QStringList stateOnDisk()
    {
        QStringList out;
        for (const auto &v : versionsOnDisk(file))
            out << QString::fromStdString(std::string(v.as_object().at("name").as_string()))
                       + QLatin1Char('=')
                       + QString::fromStdString(std::string(v.as_object().at("state").as_string()));
        return out;
    }

private Q_SLOTS:
    // The panel exists under its object name even before it is opened.
    void init()
    {
        fx = std::make_unique<WindowFixture>();
        panel = fx->window->findChild<VersionPanel *>(QStringLiteral("version-panel"));
        QVERIFY(panel);
    }
    void cleanup() { fx.reset(); }

    void widthFollowsTheWindow()
    {
        openPanel();
        // The panel sits flush with the window's right edge; geometry().right() is width minus
        // one.
        QTRY_COMPARE(panel->geometry().right(), fx->root().width() - 1);
        QCOMPARE(panel->width(), VersionPanel::kWideWidth);
    }

    // The create button stays disabled for empty or blank names. Return submits and clears the
    // input at once, and saveFinished(true) marks the end of the save.
    void createWritesTheDraftToTheFile()
    {
        loadFile({});
        fx->addPerson(QStringLiteral("Unsaved edit"));
        openPanel();
        auto *name = find<QLineEdit>(QStringLiteral("version-name-input"));
        auto *create = find<QPushButton>(QStringLiteral("version-create-button"));
        QVERIFY(!create->isEnabled());
        name->setText(QStringLiteral("   "));
        QVERIFY(!create->isEnabled());
        name->setText(QStringLiteral("  2026 Q2  "));
        QVERIFY(create->isEnabled());
        QSignalSpy saved(panel, &VersionPanel::saveFinished);
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY(panel->isCreating());
        QCOMPARE(name->text(), QString());
        QVERIFY(saved.wait());
        QCOMPARE(saved.at(0).at(0).toBool(), true);
        QVERIFY(!panel->isCreating());
        // The name "  2026 Q2  " is stored trimmed as "2026 Q2", and a new version starts as a
        // draft.
        QCOMPARE(stateOnDisk(), QStringList{"2026 Q2=draft"});
        // The save wrote the unsaved edit too: the document is clean.
        QVERIFY(!fx->store().isDirty());
        QVERIFY(find(QStringLiteral("versions-group-drafts")));
        QCOMPARE(find<QLabel>(QStringLiteral("versions-group-drafts"))->text(),
                 QStringLiteral("下書き (1)"));
    }

    // Four versions, one per state. The drafts heading counts both Next and Later, so scheduled
    // versions are grouped with drafts; the archived one stays hidden until the toggle is clicked.
    void groupsAndArchivedToggle()
    {
        loadFile({version("p", "Old", "published", body({})),
                  version("d", "Next", "draft", body({})),
                  version("s", "Later", "scheduled", body({})),
                  version("x", "Ancient", "archived", body({}))});
        openPanel();
        QVERIFY(find(QStringLiteral("versions-group-published")));
        QCOMPARE(find<QLabel>(QStringLiteral("versions-group-drafts"))->text(),
                 QStringLiteral("下書き (2)"));
        auto *toggle = find<QPushButton>(QStringLiteral("versions-archived-toggle"));
        QVERIFY(toggle);
        QCOMPARE(toggle->text(), QStringLiteral("アーカイブ (1)"));
        QVERIFY(!find(QStringLiteral("version-card-x")));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_VERIFY(find(QStringLiteral("version-card-x")));
        // Buttons by state: drafts offer everything, the others only the comparison.
        QVERIFY(find(QStringLiteral("version-open-d")));
        QVERIFY(find(QStringLiteral("version-publish-d")));
        QVERIFY(find(QStringLiteral("version-delete-d")));
        for (const char *id : {"p", "s", "x"}) {
            QVERIFY(find(QStringLiteral("version-diff-") + QLatin1String(id)));
            QVERIFY(!find(QStringLiteral("version-publish-") + QLatin1String(id)));
            QVERIFY(!find(QStringLiteral("version-delete-") + QLatin1String(id)));
        }
        // The toggle keeps its position between openings.
        panel->close();
        openPanel();
        // The archived toggle's open state survives closing and reopening the panel.
        QVERIFY(panel->isArchivedOpen());
        QTRY_VERIFY(find(QStringLiteral("version-card-x")));
    }

    void openForEditingAsksWhenDirty()
    {
        boost::json::object draftBody = body({member("z", nullptr, "Zed")});
        loadFile({version("d", "Next", "draft", draftBody)});
        fx->addPerson(QStringLiteral("Unsaved"));
        openPanel();
        // confirmAnswers scripts the replies to confirmation prompts in order; declining here must
        // leave no version current.
        fx->dialogs.confirmAnswers = {false};
        panel->openForEditing(QStringLiteral("d"));
        QCOMPARE(fx->dialogs.confirmTexts.size(), 1);
        QCOMPARE(fx->store().currentVersionId(), std::nullopt);

        fx->dialogs.confirmAnswers = {true};
        QTest::mouseClick(find<QPushButton>(QStringLiteral("version-open-d")), Qt::LeftButton);
        QCOMPARE(fx->store().currentVersionId(), std::optional<QString>(QStringLiteral("d")));
        // Opening the draft replaces the working members with the draft's own: Zed instead of
        // Alice.
        QCOMPARE(fx->store().members().front().name(), QStringLiteral("Zed"));
        // The current card: marked, and no "open" button any more.
        QTRY_VERIFY(find(QStringLiteral("version-card-d")));
        QVERIFY(find(QStringLiteral("version-card-d"))->property("current").toBool());
        QVERIFY(find(QStringLiteral("version-current-dot")));
        QVERIFY(!find(QStringLiteral("version-open-d")));
    }

    void publishArchivesThePreviousAndSaves()
    {
        loadFile(
            {version("p", "Old", "published", body({})), version("d", "Next", "draft", body({}))});
        openPanel();
        fx->dialogs.confirmAnswers = {false};
        // Calling publish directly asks the same question as the button; a refusal must leave the
        // file untouched.
        panel->publish(QStringLiteral("d"));
        QVERIFY(
            fx->dialogs.confirmTexts.last().contains(QStringLiteral("「Next」を公開しますか？")));
        QCOMPARE(stateOnDisk(), (QStringList{"Old=published", "Next=draft"}));

        fx->dialogs.confirmAnswers = {true};
        QSignalSpy saved(panel, &VersionPanel::saveFinished);
        QTest::mouseClick(find<QPushButton>(QStringLiteral("version-publish-d")), Qt::LeftButton);
        QVERIFY(saved.wait());
        // Publishing archives the previously published version, publishes the draft and saves; the
        // new archived entry makes the toggle appear.
        QCOMPARE(stateOnDisk(), (QStringList{"Old=archived", "Next=published"}));
        QCOMPARE(fx->store().currentVersionState(),
                 std::optional<VersionState>(VersionState::Published));
        QTRY_VERIFY(find(QStringLiteral("versions-archived-toggle")));
    }

    void deleteConfirmsThenRemovesFromFile()
    {
        loadFile(
            {version("d", "Next", "draft", body({})), version("e", "Other", "draft", body({}))});
        openPanel();
        // The first delete is cancelled in the dialog, so both versions remain; the second is
        // confirmed and saved.
        QTest::mouseClick(find<QPushButton>(QStringLiteral("version-delete-d")), Qt::LeftButton);
        auto *dialog = find<QDialog>(QStringLiteral("version-delete-dialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(withoutPhraseJoiners(find<QLabel>(QStringLiteral("version-delete-text"))->text()),
                 QStringLiteral("「Next」を削除します。この操作は取り消せません。"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("version-delete-cancel")),
                          Qt::LeftButton);
        QCOMPARE(fx->store().versions().size(), size_t(2));

        QTest::mouseClick(find<QPushButton>(QStringLiteral("version-delete-d")), Qt::LeftButton);
        // The spy is created before the confirm click so the save signal cannot be missed.
        QSignalSpy saved(panel, &VersionPanel::saveFinished);
        QTRY_VERIFY(find<QDialog>(QStringLiteral("version-delete-dialog")));
        QTest::mouseClick(find<QDialog>(QStringLiteral("version-delete-dialog"))
                              ->findChild<QPushButton *>(QStringLiteral("version-delete-confirm")),
                          Qt::LeftButton);
        QVERIFY(saved.wait());
        QCOMPARE(stateOnDisk(), QStringList{"Other=draft"});
    }

    void compareShowsTheDiffAndClosesThePanel()
    {
        loadFile({version("d", "Draft", "draft", body({})),
                  version("p", "Live", "published", body({}))});
        openPanel();
        // The comparison runs from d to the clicked version p, and the panel closes to make room
        // for the diff view.
        QTest::mouseClick(find<QPushButton>(QStringLiteral("version-diff-p")), Qt::LeftButton);
        QVERIFY(fx->store().diffTarget());
        QCOMPARE(fx->store().diffTarget()->from.id(), QStringLiteral("d"));
        QCOMPARE(fx->store().diffTarget()->to.id(), QStringLiteral("p"));
        QVERIFY(!panel->isOpen());
        // Opening the panel closes the diff view.
        openPanel();
        QVERIFY(!fx->store().diffTarget());
    }

    // A folder takes the file's place, so the save fails. The new version stays in the store and
    // the document stays dirty. One error message with code [VER-002] is shown, and the panel
    // leaves its creating state.
    void failedSaveKeepsTheChangeAndSaysWhy()
    {
        file = fx->path(QStringLiteral("doc.org"));
        const QByteArray text = orgFile(body({member("a", nullptr, "Alice")}), {});
        QVERIFY(writeText(file, text));
        QVERIFY(fx->window->files().loadFromFile(file, text));
        // A folder takes the file's place: no write can succeed there. (Replacing what is
        // on disk now is agreed to when asked.)
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir(fx->home.path()).mkdir(QStringLiteral("doc.org")));
        // Two yes answers, one for each confirmation prompt the save may raise before it fails.
        fx->dialogs.confirmAnswers = {true, true};

        openPanel();
        QSignalSpy saved(panel, &VersionPanel::saveFinished);
        find<QLineEdit>(QStringLiteral("version-name-input"))->setText(QStringLiteral("Plan"));
        QTest::mouseClick(find<QPushButton>(QStringLiteral("version-create-button")),
                          Qt::LeftButton);
        QVERIFY(saved.wait());
        QCOMPARE(saved.at(0).at(0).toBool(), false);
        QCOMPARE(fx->store().versions().size(), size_t(1));
        QVERIFY(fx->store().isDirty());
        QCOMPARE(fx->dialogs.messages.size(), 1);
        QVERIFY(fx->dialogs.messages.first().startsWith(QStringLiteral("[VER-002]")));
        QVERIFY(!panel->isCreating());
        QVERIFY(find<QPushButton>(QStringLiteral("version-create-button")) != nullptr);
    }

    void timeFormat_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ja") << QStringLiteral("ja") << QStringLiteral("2026年3月1日 09:05");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Mar 1, 2026, 09:05 AM");
    }
    // formatVersionTime spells the same moment in Japanese and English; the 12-hour English form
    // keeps the leading zero, as in 09:05 AM.
    void timeFormat()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QCOMPARE(formatVersionTime(QDateTime(QDate(2026, 3, 1), QTime(9, 5)), language), expected);
    }
};

QTEST_MAIN(TestVersionPanel)
#include "tst_versionpanel.moc"
