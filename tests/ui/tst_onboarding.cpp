// The start screen, the template picker, the getting-started guide and the export dialog,
// driven through the real window.
#include "core/i18n/phrasebreak.h"
#include "core/io/onboardingstate.h"
#include "core/settings/keyvaluestorage.h"
#include "render/documentexport.h"
#include "ui/app/iopanels.h"
#include "ui/io/emptystate.h"
#include "ui/io/exportdialog.h"
#include "ui/io/gettingstartedguide.h"
#include "ui/io/importdialog.h"
#include "ui/io/recentfilessection.h"
#include "ui/io/templatepicker.h"
#include "ui/views/chartview.h"
#include "ui/widgets/sidesheet.h"
#include "uitestsupport.h"

#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

using namespace tavelo;
using namespace tavelo::test;

namespace {

// Drives the start screen, the recent files list, the template picker, the getting-started guide
// and the export dialog through a real MainWindow built by WindowFixture. Small helpers turn UTF-8
// literals into QStrings, find children by object name and read whole files. Every test function
// gets a fresh fixture from init. The guide test also rebuilds the window over the fixture's
// storage, to check that guide state survives a restart. Answers for confirm, open, save and
// export dialogs are queued on the fixture's dialogs object before the action that asks for them.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

template<typename T>
T *find(QWidget *root, const QString &name)
{
    // A recursive search; it returns null when no child of type T has that name.
    return root->findChild<T *>(name);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file gives an empty array, so a missing export shows up as failed
    // content checks rather than as an error here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestOnboarding : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fx;

    // Reads m_fx->window on every call, so it follows the new window after the guide test replaces
    // it.
    IoPanels &io() { return m_fx->window->io(); }

private Q_SLOTS:
    void init() { m_fx = std::make_unique<WindowFixture>(); }
    void cleanup() { m_fx.reset(); }

    void startScreenFollowsMembers();
    void startFromScratchAndSample();
    void recentFilesSection();
    void timeSince_data();
    void timeSince();
    void templatePickerChipsAndApply();
    void guideTicksAndKeepsItsStateAcrossRestarts();
    void guideClosesItselfWhenDone();
    void guideStaysUnderAnOpenSheet();
    void guideHintsNameThePlatformsKeys_data();
    void guideHintsNameThePlatformsKeys();
    void exportWritesChosenFile_data();
    void exportWritesChosenFile();
    void exportFailureStaysOpen();
};

void TestOnboarding::startScreenFollowsMembers()
{
    auto *area = find<QStackedWidget>(m_fx->window.get(), u("main-area"));
    // With no members the main area shows the empty-state page. Adding one member switches away
    // from it, and undo brings it back.
    QCOMPARE(area->currentWidget(), io().emptyState());
    m_fx->addPerson(u("A"));
    QVERIFY(area->currentWidget() != io().emptyState());
    m_fx->store().undo();
    QCOMPARE(area->currentWidget(), io().emptyState());

    // Each card asks for its panel.
    QSignalSpy panels(&m_fx->root(), &AppRoot::panelRequested);
    find<QAbstractButton>(io().emptyState(), u("empty-state-ai"))->click();
    QCOMPARE(panels.count(), 1);
    // The signal's first argument is the requested panel.
    QCOMPARE(panels.at(0).at(0).value<AppRoot::Panel>(), AppRoot::Panel::Chat);
    find<QAbstractButton>(io().emptyState(), u("empty-state-import"))->click();
    QVERIFY(io().importDialog()->isVisible());
    io().importDialog()->reject();
    find<QAbstractButton>(io().emptyState(), u("empty-state-template"))->click();
    QVERIFY(io().templatePicker()->isVisible());
    io().templatePicker()->reject();
    // Opening a file over a dirty document asks for confirmation first. The queued true answer
    // lets the open dialog run, and openCalls counts that run.
    m_fx->dialogs.confirmAnswers.push_back(true); // the undo left the document dirty
    find<QAbstractButton>(io().emptyState(), u("empty-state-open-file"))->click();
    QCOMPARE(m_fx->dialogs.openCalls, 1);
}

void TestOnboarding::startFromScratchAndSample()
{
    QSignalSpy form(&m_fx->root(), &AppRoot::memberFormRequested);
    find<QAbstractButton>(io().emptyState(), u("empty-state-scratch"))->click();
    // Starting from scratch adds one top-level person with the default name, selects it, and asks
    // for the member form on it.
    QCOMPARE(m_fx->store().members().size(), size_t(1));
    const OrgMember &added = m_fx->store().members()[0];
    QCOMPARE(added.name(), u("新しいメンバー"));
    QCOMPARE(added.type(), u("person"));
    QVERIFY(!added.hasParent());
    QCOMPARE(m_fx->store().selectedNodeId(), std::optional<QString>(added.id()));
    QCOMPARE(form.count(), 1);
    QCOMPARE(m_fx->root().memberFormTarget().editingId, std::optional<QString>(added.id()));

    // Undo removes the scratch member, so the empty state and its sample card are shown again.
    m_fx->store().undo();
    find<QAbstractButton>(io().emptyState(), u("empty-state-sample"))->click();
    // The sample fills in five members and its own organization name.
    QCOMPARE(m_fx->store().members().size(), size_t(5));
    QCOMPARE(m_fx->store().organizationName(), u("サンプル株式会社"));
}

void TestOnboarding::recentFilesSection()
{
    QTemporaryDir dir;
    QStringList paths;
    // Writes seven files, more than the section shows. Each one is a minimal version 1 file with a
    // single member.
    for (int i = 0; i < 7; ++i) {
        const QString path = dir.filePath(QStringLiteral("f%1.org").arg(i));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            R"({"version":1,"organizationName":"X","members":[{"id":"a","parentId":null,"order":0,"type":"person","name":"A","createdAt":"2024-01-01T00:00:00.000Z","updatedAt":"2024-01-01T00:00:00.000Z"}]})");
        paths << path;
    }
    RecentFilesSection *section = io().emptyState()->recentSection();
    // The section stays hidden while the recent list is empty.
    QVERIFY(!section->isVisibleTo(io().emptyState()));
    for (const QString &path : paths)
        m_fx->window->recentFiles().add(path);
    QVERIFY(section->isVisibleTo(io().emptyState()));
    // Seven paths are added, but the entry count is capped at kShownEntries.
    QCOMPARE(section->entryCount(), RecentFilesSection::kShownEntries);
    // Rows of earlier lists go on the next turn of the event loop.
    QTRY_COMPARE(section->findChildren<QWidget *>(u("recent-file-entry")).size(), 5);
    const auto names = section->findChildren<QLabel *>(u("recent-file-name"));
    QCOMPARE(names.first()->text(), u("f6.org")); // newest first

    // The remove button drops the entry without opening it.
    auto rows = section->findChildren<QWidget *>(u("recent-file-entry"));
    // Removing the newest entry leaves six paths and loads nothing, so the store stays empty.
    rows.first()->findChild<QToolButton *>(u("recent-file-remove"))->click();
    QCOMPARE(m_fx->window->recentFiles().paths().size(), 6);
    QVERIFY(!m_fx->window->recentFiles().paths().contains(paths[6]));
    QVERIFY(m_fx->store().members().empty());

    // Choosing an entry opens it.
    QTRY_COMPARE(section->findChildren<QWidget *>(u("recent-file-entry")).size(), 5);
    QWidget *first = section->findChildren<QWidget *>(u("recent-file-entry")).first();
    // After the removal f5 is the newest, so clicking near the first row's left edge opens
    // paths[5].
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(20, 10));
    QCOMPARE(m_fx->store().currentFilePath(), std::optional<QString>(paths[5]));
    QCOMPARE(m_fx->store().members().size(), size_t(1));
}

void TestOnboarding::timeSince_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");
    // Each row sits at the top edge of its unit: 59 seconds still reads as now, and 59 minutes 59
    // seconds stays in minutes.
    QTest::newRow("now") << qint64(59) << u("今");
    QTest::newRow("minutes") << qint64(59 * 60 + 59) << u("59分前");
    QTest::newRow("hours") << qint64(23 * 3600 + 3599) << u("23時間前");
    QTest::newRow("days") << qint64(6 * 86400 + 86399) << u("6日前");
    // 34 days gives 4 weeks, since 34 / 7 is 4.86 rounded down, while 35 days already moves to
    // months.
    QTest::newRow("weeks") << qint64(34 * 86400) << u("4週間前");
    QTest::newRow("months") << qint64(35 * 86400) << u("1ヶ月前");
    // 365 days reads as 12 months, so no year unit appears in these rows.
    QTest::newRow("a year") << qint64(365 * 86400) << u("12ヶ月前");
}

void TestOnboarding::timeSince()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);
    // A fixed instant keeps the results independent of the clock.
    const QDateTime now = QDateTime::fromString(u("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);
    QCOMPARE(RecentFilesSection::timeSince(now.addSecs(-seconds), now), expected);
    // folderOf keeps the slash for a file at the root and drops the trailing slash everywhere
    // else.
    QCOMPARE(RecentFilesSection::folderOf(u("/a.org")), u("/"));
    QCOMPARE(RecentFilesSection::folderOf(u("/Users/me/Team.org")), u("/Users/me"));
}

void TestOnboarding::templatePickerChipsAndApply()
{
    // Sets up a member, a level name and a pool entry before opening the picker, to show which of
    // these a template replaces.
    m_fx->addPerson(u("既存"));
    m_fx->store().setLevelName(0, u("経営層"));
    boost::json::object poolEntry;
    poolEntry["type"] = "person";
    poolEntry["name"] = "待機";
    m_fx->store().addToPool(poolEntry);
    // Records the undo depth, so the apply below can be shown to add exactly one step.
    const int past = m_fx->store().pastCount();

    m_fx->run(u("template_open"));
    TemplatePicker *picker = io().templatePicker();
    QVERIFY(picker->isVisible());
    // Templates load without blocking, so the list is read only once loading has ended.
    QTRY_VERIFY(!picker->isLoading());
    QCOMPARE(picker->visibleTemplateIds(),
             (QStringList{u("startup-10"), u("smb-30"), u("smb-functional"), u("enterprise-100"),
                          u("flat")}));
    auto *apply = find<QPushButton>(picker, u("template-apply"));
    // Apply stays disabled until a card is chosen.
    QVERIFY(!apply->isEnabled());

    find<QPushButton>(picker, u("template-chip-startup"))->click();
    // The startup chip leaves startup-10 and flat, so flat is also listed under that chip.
    QCOMPARE(picker->visibleTemplateIds(), (QStringList{u("startup-10"), u("flat")}));
    QVERIFY(find<QPushButton>(picker, u("template-chip-startup"))->isChecked());
    find<QPushButton>(picker, u("template-chip-smb"))->click();
    // Clicking another chip switches to that category instead of adding to it, which leaves only
    // smb-30.
    QCOMPARE(picker->visibleTemplateIds(), QStringList{u("smb-30")});
    // Switches back to startup so the flat card is listed for the click below.
    find<QPushButton>(picker, u("template-chip-startup"))->click();

    find<QAbstractButton>(picker, u("template-card-flat"))->click();
    QVERIFY(apply->isEnabled());
    QCOMPARE(find<QLabel>(picker, u("template-selection-name"))->text(),
             u("フラット組織（15名）を選択中"));
    QCOMPARE(find<QLineEdit>(picker, u("template-org-name"))->placeholderText(),
             u("フラット組織株式会社"));
    apply->click();
    QTRY_VERIFY(!picker->isVisible());

    // Applying replaces the members and the organization name, keeps the pool and the level names,
    // and counts as a single undo step.
    QCOMPARE(m_fx->store().members().size(), size_t(15));
    QCOMPARE(m_fx->store().organizationName(), u("フラット組織株式会社"));
    QCOMPARE(m_fx->store().poolMembers().size(), size_t(1));
    QCOMPARE(m_fx->store().data().levelNames.as_array().at(0).as_string(), "経営層");
    QCOMPARE(m_fx->store().pastCount(), past + 1);

    // Opening again starts afresh; a typed name wins over the template's.
    m_fx->run(u("template_open"));
    QTRY_VERIFY(!picker->isLoading());
    QCOMPARE(picker->category(), u("all"));
    QVERIFY(picker->selectedId().isEmpty());
    picker->selectTemplate(u("startup-10"));
    // The spaces around the typed name are trimmed away before it is used.
    find<QLineEdit>(picker, u("template-org-name"))->setText(u("  ABC  "));
    apply->click();
    QTRY_VERIFY(!picker->isVisible());
    QCOMPARE(m_fx->store().organizationName(), u("ABC"));
    QCOMPARE(m_fx->store().members().size(), size_t(10));
}

void TestOnboarding::guideTicksAndKeepsItsStateAcrossRestarts()
{
    GettingStartedGuide *guide = io().guide();
    // Hidden while the chart is empty.
    QVERIFY(!guide->isVisible());

    // A saved file whose members are all top-level: "add_member" and "save_file" at once.
    QTemporaryDir dir;
    const QString path = dir.filePath(u("flat.org"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            R"({"version":1,"organizationName":"X","members":[)"
            R"({"id":"a","parentId":null,"order":0,"type":"person","name":"A","createdAt":"2024-01-01T00:00:00.000Z","updatedAt":"2024-01-01T00:00:00.000Z"},)"
            R"({"id":"b","parentId":null,"order":1,"type":"person","name":"B","createdAt":"2024-01-01T00:00:00.000Z","updatedAt":"2024-01-01T00:00:00.000Z"}]})");
    }
    m_fx->root().handleOpenFile(path);
    QVERIFY(guide->isVisible());
    QCOMPARE(guide->state().completed, (QStringList{u("add_member"), u("save_file")}));
    // The counter reads done/total.
    QCOMPARE(find<QLabel>(guide, u("guide-count"))->text(), u("2/5"));
    // Puts the right edge kMargin inside the root. QRect::right() is x + width - 1, hence the - 1.
    QCOMPARE(guide->geometry().right(), m_fx->root().width() - 1 - GettingStartedGuide::kMargin);
    QCOMPARE(guide->width(), GettingStartedGuide::kWidth);
    // The chart's overview shares the corner: the guide stays clear of it.
    auto *minimap = find<QWidget>(m_fx->window.get(), u("chart-minimap"));
    QVERIFY(minimap && minimap->isVisible());
    QVERIFY(!guide->geometry().intersects(
        QRect(minimap->mapTo(&m_fx->root(), QPoint(0, 0)), minimap->size())));

    // The search step opens the search and ticks itself though nothing was searched.
    QSignalSpy panels(&m_fx->root(), &AppRoot::panelRequested);
    QTest::mouseClick(find<QWidget>(guide, u("guide-step-search")), Qt::LeftButton);
    // Polled, because the tick lands after the click is handled.
    QTRY_COMPARE(guide->state().doneCount(), 3);
    QCOMPARE(panels.count(), 1);
    QCOMPARE(panels.at(0).at(0).value<AppRoot::Panel>(), AppRoot::Panel::Search);

    // Folding is remembered, and the close button dismisses for good.
    find<QToolButton>(guide, u("guide-toggle"))->click();
    // The collapsed flag is held in the guide state, which is what the restart below reads back.
    QVERIFY(guide->state().collapsed);
    QVERIFY(!find<QWidget>(guide, u("guide-body"))->isVisibleTo(guide));

    // A restart reads the same state from storage.
    m_fx->window.reset();
    m_fx->window
        = std::make_unique<MainWindow>(&m_fx->dialogs, m_fx->storage.get(), &m_fx->appearance);
    m_fx->window->show();
    m_fx->window->root().startUp();
    GettingStartedGuide *again = m_fx->window->io().guide();
    QCOMPARE(again->state().completed, (QStringList{u("add_member"), u("save_file"), u("search")}));
    QVERIFY(again->state().collapsed);
    // The guide only shows when the chart has members, so one is added before checking.
    m_fx->addPerson(u("X"));
    QVERIFY(again->isVisible());
    find<QToolButton>(again, u("guide-close"))->click();
    QVERIFY(!again->isVisible());
    // dismissed is stored, and the second restart checks that it still holds with members present.
    QVERIFY(again->state().dismissed);

    m_fx->window.reset();
    m_fx->window
        = std::make_unique<MainWindow>(&m_fx->dialogs, m_fx->storage.get(), &m_fx->appearance);
    m_fx->window->show();
    m_fx->window->root().startUp();
    m_fx->addPerson(u("Y"));
    QVERIFY(m_fx->window->io().guide()->state().dismissed);
    QVERIFY(!m_fx->window->io().guide()->isVisible());
}

// The guide shares the bottom-right corner with the side sheets (versions, pool): an open
// sheet stays on top of it while the chart changes underneath.
void TestOnboarding::guideStaysUnderAnOpenSheet()
{
    GettingStartedGuide *guide = io().guide();
    m_fx->addPerson(u("A"));
    QVERIFY(guide->isVisible());
    QVERIFY(m_fx->run(QStringLiteral("versions_open")));
    auto *sheet = find<QWidget>(&m_fx->root(), u("version-panel"));
    QVERIFY(sheet);
    // Waits past the sheet's slide-in so its geometry is final.
    QTest::qWait(SideSheet::kOpenMs + 100);
    QVERIFY(sheet->geometry().intersects(guide->geometry()));
    // True when the widget found at the guide's centre, seen from the root, is the guide or one of
    // its children. False means something else, here the sheet, lies on top at that point.
    const auto topAtGuide = [&] {
        const QPoint centre = guide->geometry().center();
        QWidget *top = m_fx->root().childAt(centre);
        return top == guide || (top && guide->isAncestorOf(top));
    };
    QVERIFY(!topAtGuide());
    // A change of the chart refreshes the guide without bringing it over the sheet.
    m_fx->addPerson(u("B"));
    QVERIFY(guide->isVisible());
    QVERIFY(!topAtGuide());
}

void TestOnboarding::guideClosesItselfWhenDone()
{
    GettingStartedGuide *guide = io().guide();
    const QString boss = m_fx->addPerson(u("A"));
    // A member placed under a parent ticks add_child.
    m_fx->addPerson(u("B"), boss);
    QCOMPARE(guide->state().completed, (QStringList{u("add_member"), u("add_child")}));
    // activateStep runs a step as a click on it would. search ticks itself, and ai_chat asks for
    // the chat panel.
    guide->activateStep(u("search"));
    QSignalSpy panels(&m_fx->root(), &AppRoot::panelRequested);
    guide->activateStep(u("ai_chat"));
    QCOMPARE(panels.at(0).at(0).value<AppRoot::Panel>(), AppRoot::Panel::Chat);
    // No countdown yet, because save_file is still open.
    QVERIFY(!guide->isAutoClosePending());
    // Saving ticks the last step: "done", the closing line, and the 4-second countdown.
    m_fx->dialogs.saveAnswers.push_back(m_fx->path(u("done.org")));
    // The document has no path yet, so saving asks for one and gets the queued answer.
    QVERIFY(m_fx->window->files().saveFile());
    QVERIFY(guide->state().allDone());
    QCOMPARE(find<QLabel>(guide, u("guide-title"))->text(), u("セットアップ完了！"));
    QVERIFY(find<QLabel>(guide, u("guide-auto-close"))->isVisibleTo(guide));
    QVERIFY(guide->isAutoClosePending());
    // Waits for the whole countdown plus some slack.
    QTRY_VERIFY_WITH_TIMEOUT(guide->state().dismissed, GettingStartedGuide::kAutoCloseMs + 3000);
    QVERIFY(!guide->isVisible());
    // Reads the stored JSON back, to show the dismissal reached storage and not just the widget.
    const auto stored = OnboardingState::fromJson(
        m_fx->storage->value(storagekeys::Onboarding).value_or(QString()).toUtf8());
    QVERIFY(stored.dismissed);
}

void TestOnboarding::guideHintsNameThePlatformsKeys_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("hint");
#ifdef Q_OS_MACOS
    // On macOS the hint names the command key with no plus sign; elsewhere it uses Ctrl+.
    const QString ctrl = u("⌘");
#else
    const QString ctrl = u("Ctrl+");
#endif
    QTest::newRow("search") << u("search") << ctrl + u("K でメンバーをすばやく検索できます");
    QTest::newRow("save") << u("save_file") << ctrl + u("S で保存、または右上の「保存」ボタン");
}

void TestOnboarding::guideHintsNameThePlatformsKeys()
{
    QFETCH(QString, step);
    QFETCH(QString, hint);
    m_fx->addPerson(u("A"));
    auto *row = find<QWidget>(io().guide(), u("guide-step-") + step);
    QVERIFY(row);
    auto *label = find<QLabel>(row, u("guide-step-hint"));
    QVERIFY(label);
    // Removes the phrase-joining characters from the label text, so the comparison sees plain
    // text.
    QCOMPARE(withoutPhraseJoiners(label->text()), hint);
}

void TestOnboarding::exportWritesChosenFile_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("suggested");
    QTest::newRow("png") << u("png") << u("org-chart.png");
    QTest::newRow("pdf") << u("pdf") << u("org-chart.pdf");
    QTest::newRow("svg") << u("svg") << u("org-chart.svg");
    // Markdown takes its suggested name from the organization name, while the picture formats
    // suggest a fixed one.
    QTest::newRow("markdown") << u("markdown") << u("営業本部.md");
}

void TestOnboarding::exportWritesChosenFile()
{
    QFETCH(QString, format);
    QFETCH(QString, suggested);
    m_fx->store().setOrganizationName(u("営業本部"));
    const QString boss = m_fx->addPerson(u("部長"));
    m_fx->addPerson(u("担当"), boss);
    m_fx->run(u("file_export"));
    ExportDialog *dialog = io().exportDialog();
    QVERIFY(dialog->isVisible());
    QVERIFY(m_fx->root().isPanelOpen(AppRoot::Panel::Export));

    // A cancelled save dialog writes nothing and keeps the dialog.
    auto *button = find<QToolButton>(dialog, u("export-") + format);
    // No export answer is queued yet, so the save dialog returns no path: the cancelled case.
    button->click();
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->producing().isEmpty());

    const QString target = m_fx->path(u("out-") + suggested);
    m_fx->dialogs.exportAnswers.push_back(target);
    QSignalSpy finished(dialog, &ExportDialog::exportFinished);
    button->click();
    // While an export runs, every format button is disabled and the progress label names the
    // format in upper case.
    QCOMPARE(dialog->producing(), format);
    for (const QString &other : ExportDialog::formats())
        QVERIFY(!find<QToolButton>(dialog, u("export-") + other)->isEnabled());
    QCOMPARE(find<QLabel>(dialog, u("export-progress"))->text(),
             format.toUpper() + u(" をエクスポート中..."));
    // The export finishes asynchronously. exportFinished carries success as its first argument.
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(!dialog->isVisible());
    // The name suggested to the last save dialog.
    QCOMPARE(m_fx->dialogs.exportSuggestions.constLast(), suggested);

    const QByteArray bytes = readAll(target);
    // The picture is the whole chart as the render layer draws it for the command line too.
    const auto rendered
        = render::renderDocumentPicture(m_fx->store().data(), dialog->pictureOptions(u("png")));
    QVERIFY(rendered);
    QImage reference;
    QVERIFY(reference.loadFromData(rendered.value(), "PNG"));
    const QSize picture = reference.size();
    if (format == u("markdown")) {
        QVERIFY(bytes.startsWith("# 営業本部\n"));
        // Nested bullets, indented two spaces per level, each with a person icon and a bold name.
        QVERIFY(bytes.contains("- 👤 **部長**\n  - 👤 **担当**"));
    } else if (format == u("png")) {
        QImage image;
        QVERIFY(image.loadFromData(bytes, "PNG"));
        QCOMPARE(image.size(), picture);
        // Both images are converted to RGB32 first, so a different pixel format or alpha channel
        // does not count as a difference.
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32),
                 reference.convertToFormat(QImage::Format_RGB32));
        // White under everything, as in both themes.
        QCOMPARE(QColor(image.pixel(image.width() - 1, image.height() - 1)), QColor(Qt::white));
    } else if (format == u("svg")) {
        QVERIFY(bytes.contains("<svg"));
        QVERIFY(bytes.contains(">部長</text>"));
    } else {
        QVERIFY(bytes.startsWith("%PDF"));
        // Page of W x 2/3 by H x 2/3 points for a W x H picture (to the nearest point).
        const qsizetype at = bytes.indexOf("/MediaBox [");
        QVERIFY(at >= 0);
        // Takes the text between "/MediaBox [" (11 characters) and the next "]", then splits out
        // the four numbers; entries 2 and 3 are width and height. For a 900 x 600 picture, the
        // page would be about 600 x 400 points.
        const QList<QByteArray> box
            = bytes.mid(at + 11, bytes.indexOf(']', at) - at - 11).simplified().split(' ');
        QCOMPARE(box.size(), 4);
        QVERIFY(qAbs(box[2].toDouble() - picture.width() * 2.0 / 3) <= 1);
        QVERIFY(qAbs(box[3].toDouble() - picture.height() * 2.0 / 3) <= 1);
        // Two cards side by side are wider than tall: a landscape page.
        QVERIFY(box[2].toDouble() > box[3].toDouble());
    }
}

void TestOnboarding::exportFailureStaysOpen()
{
    m_fx->addPerson(u("A"));
    m_fx->run(u("file_export"));
    ExportDialog *dialog = io().exportDialog();
    // A folder that cannot be created: below a plain file.
    const QString blocker = m_fx->path(u("plain-file"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Writing needs the folder plain-file/sub, which cannot be created under a regular file, so
    // the export fails.
    m_fx->dialogs.exportAnswers.push_back(blocker + u("/sub/out.md"));
    QSignalSpy finished(dialog, &ExportDialog::exportFinished);
    // The failure logs this warning. Declaring it expected keeps it from being reported as an
    // unexpected message.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u("^Markdown export failed: ")));
    find<QToolButton>(dialog, u("export-markdown"))->click();
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->errorText(), u("エクスポートに失敗しました。もう一度お試しください。"));
    // The format buttons are enabled again after the failure, so another try is possible.
    QVERIFY(find<QToolButton>(dialog, u("export-png"))->isEnabled());
    // The error stays until the next production starts.
    dialog->reject();
    m_fx->run(u("file_export"));
    QCOMPARE(dialog->errorText(), u("エクスポートに失敗しました。もう一度お試しください。"));
}

QTEST_MAIN(TestOnboarding)
#include "tst_onboarding.moc"
