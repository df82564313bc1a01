// The import dialog driven through the real window: a roster from a file, pasted cells or a
// shared sheet, through the mapping step into the store; refused input; closing rules.
#include "../host/loopbackhttpserver.h"
#include "core/i18n/phrasebreak.h"
#include "core/io/rostersource.h"
#include "ui/app/iopanels.h"
#include "ui/io/importdialog.h"
#include "ui/io/importissuemodel.h"
#include "ui/io/importmappingpage.h"
#include "ui/io/importuploadpage.h"
#include "ui/io/optioncard.h"
#include "ui/io/rosterload.h"
#include "uitestsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QWheelEvent>

using namespace tavelo;
using namespace tavelo::test;

namespace {

QString u(const char *utf8)
{
    // Short helper that reads UTF-8 literals, used for all the Japanese text below.
    return QString::fromUtf8(utf8);
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    // Opening WriteOnly truncates, so names reused across tests start over. The QFile closes when
    // it leaves scope, and an empty string is returned if it cannot be opened.
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}

const OrgMember *memberNamed(const OrgStore &store, const QString &name)
{
    // Returns the first member with that name, or nullptr.
    for (const auto &m : store.members())
        if (m.name() == name)
            return &m;
    return nullptr;
}

QString parentNameOf(const OrgStore &store, const QString &name)
{
    // Returns an empty string for an unknown name or a top-level member. It returns "<dangling>"
    // when the parent id matches no member, so a broken link fails a comparison instead of passing
    // as top level.
    const OrgMember *m = memberNamed(store, name);
    if (!m || !m->hasParent())
        return {};
    for (const auto &p : store.members())
        if (p.idView() == m->parentIdView())
            return p.name();
    return QStringLiteral("<dangling>");
}

template<typename T>
T *find(QWidget *root, const QString &name)
{
    // findChild searches recursively by object name and returns nullptr when no such widget
    // exists.
    return root->findChild<T *>(name);
}

} // namespace

class TestImportDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<WindowFixture> m_fx;
    // One temporary folder serves every test of this object, while the fixture is rebuilt per
    // test.
    QTemporaryDir m_files;

    // Each test's new fixture brings its own window, and so its own dialog.
    ImportDialog *dialog() { return m_fx->window->io().importDialog(); }
    QPushButton *confirmButton() { return find<QPushButton>(dialog(), u("import-confirm")); }

    // Opens the dialog the way the menu does and loads a file through it.
    void loadThroughDialog(const QString &path)
    {
        // Runs the same action id the menu uses.
        m_fx->run(QStringLiteral("file_import"));
        QVERIFY(dialog()->isVisible());
        dialog()->loadFile(path);
        // Loading is asynchronous: the first wait is for the mapping step, the second for the busy
        // state to clear.
        QTRY_COMPARE(dialog()->step(), ImportDialog::Step::Mapping);
        QTRY_VERIFY(!dialog()->isBusy());
    }

private Q_SLOTS:
    void init()
    {
        // A fresh fixture per test keeps dialog steps and choices from carrying over.
        m_fx = std::make_unique<WindowFixture>();
        QVERIFY(m_files.isValid());
    }
    void cleanup() { m_fx.reset(); }

    void rosterThroughBothSteps_data();
    void rosterThroughBothSteps();
    void appendKeepsMembersAndPoolIsOneUndoStep();
    void refusedRows_data();
    void refusedRows();
    void refusedFiles_data();
    void refusedFiles();
    void textCheckOnFileBytes_data();
    void textCheckOnFileBytes();
    void shiftJisRosterImportsItsNames_data();
    void shiftJisRosterImportsItsNames();
    void pastedCellsAndMappingByKeyboard();
    void wheelOverMappingScrollsWithoutChoosing();
    void previewShowsTheFirstRowsAsRead();
    void sharedSheetLink();
    void closingRules();
    void dropOnWindowOpensDialog();
    void largeRosterParsesOffTheUiThread();
    void templateDownload();
    void errorLineIsNotClipped();
};

void TestImportDialog::rosterThroughBothSteps_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("presetMode");
    QTest::addColumn<QString>("chosenMode");
    QTest::addColumn<QStringList>("expectedParents"); // "child>parent", "" parent = top level

    // The third column holds another row's name, or nothing for the top row.
    const QByteArray byParent = "名前,役職,上司\n社長,CEO,\n営業部長,部長,社長\n営業A,,営業部長\n";
    // Each path lists the ancestors joined by "/" and ends with the row's own name.
    const QByteArray byPath = "name,path\n社長,社長\n部長,社長/部長\n担当,社長/部長/担当\n";
    QTest::newRow("parent_name") << byParent << u("parent_name") << u("parent_name")
                                 << QStringList{u("社長>"), u("営業部長>社長"),
                                                u("営業A>営業部長")};
    QTest::newRow("path") << byPath << u("path") << u("path")
                          << QStringList{u("社長>"), u("部長>社長"), u("担当>部長")};
    // Choosing flat overrides the detected parent column, so every row lands at top level.
    QTest::newRow("flat chosen over a parent column")
        << byParent << u("parent_name") << u("flat")
        << QStringList{u("社長>"), u("営業部長>"), u("営業A>")};
}

void TestImportDialog::rosterThroughBothSteps()
{
    QFETCH(QByteArray, csv);
    QFETCH(QString, presetMode);
    QFETCH(QString, chosenMode);
    QFETCH(QStringList, expectedParents);

    m_fx->addPerson(u("既存"));
    m_fx->store().setOrganizationName(u("旧社名"));
    // Recorded so the check at the end can show the import added exactly one undo step.
    const int pastBefore = m_fx->store().pastCount();
    loadThroughDialog(writeFile(m_files, u("roster.csv"), csv));

    // The dialog presets the hierarchy mode from the columns, and the matching option card is
    // checked.
    QCOMPARE(hierarchyModeKey(dialog()->hierarchyMode()), presetMode);
    QVERIFY(find<OptionCard>(dialog(), u("import-hierarchy-") + presetMode)->isChecked());
    QCOMPARE(find<QLabel>(dialog(), u("import-source-name"))->text(), u("roster.csv"));
    // The header line is not counted: three data rows.
    QCOMPARE(find<QLabel>(dialog(), u("import-row-count"))->text(), u("(3 行)"));
    // Nothing reaches the document before the confirm button.
    QCOMPARE(m_fx->store().members().size(), size_t(1));

    // For the first two rows the chosen mode equals the preset, so the click must keep it.
    find<QAbstractButton>(dialog(), u("import-hierarchy-") + chosenMode)->click();
    QCOMPARE(hierarchyModeKey(dialog()->hierarchyMode()), chosenMode);
    QVERIFY(confirmButton()->isEnabled());
    QCOMPARE(confirmButton()->text(), u("3件をインポート"));
    confirmButton()->click();

    // After confirming, the dialog hides and resets to the upload step.
    QVERIFY(!dialog()->isVisible());
    QCOMPARE(dialog()->step(), ImportDialog::Step::Upload);
    QCOMPARE(m_fx->store().members().size(), size_t(3)); // replace is the default mode
    for (const QString &pair : expectedParents) {
        const QStringList parts = pair.split(QLatin1Char('>'));
        QCOMPARE(parentNameOf(m_fx->store(), parts[0]), parts[1]);
    }
    // A blank name field keeps the organisation's name.
    QCOMPARE(m_fx->store().organizationName(), u("旧社名"));
    // One undo brings back the single original member.
    QCOMPARE(m_fx->store().pastCount(), pastBefore + 1);
    m_fx->store().undo();
    QCOMPARE(m_fx->store().members().size(), size_t(1));
    QCOMPARE(m_fx->store().members()[0].name(), u("既存"));
}

void TestImportDialog::appendKeepsMembersAndPoolIsOneUndoStep()
{
    // The chart member that the CSV rows name as a parent; its id is kept to check its position.
    const QString boss = m_fx->addPerson(u("社長"));
    const QByteArray csv = "名前,上司\n部長,社長\n課長,部長\n担当,\n";

    // Append: the chart's own members stay first, and a parent may be a chart member.
    loadThroughDialog(writeFile(m_files, u("a.csv"), csv));
    find<QAbstractButton>(dialog(), u("import-mode-append"))->click();
    // Append mode hides the organisation-name field.
    QVERIFY(!find<QLineEdit>(dialog(), u("import-org-name"))->isVisibleTo(dialog()));
    confirmButton()->click();
    // One existing member plus three rows; the existing one stays at index 0, and "部長" resolves
    // its parent to it.
    QCOMPARE(m_fx->store().members().size(), size_t(4));
    QCOMPARE(m_fx->store().members()[0].id(), boss);
    QCOMPARE(parentNameOf(m_fx->store(), u("部長")), u("社長"));

    // Pool: one entry per row, the tree untouched, and the whole import one undo step.
    const auto membersBefore = m_fx->store().members();
    loadThroughDialog(writeFile(m_files, u("b.csv"), csv));
    find<QAbstractButton>(dialog(), u("import-mode-pool"))->click();
    QCOMPARE(confirmButton()->text(), u("3件をプールに追加"));
    confirmButton()->click();
    QCOMPARE(m_fx->store().poolMembers().size(), size_t(3));
    QCOMPARE(m_fx->store().members().size(), membersBefore.size());
    // Pool entries carry no parent even though the CSV names one.
    for (const auto &entry : m_fx->store().poolMembers())
        QVERIFY(!entry.hasParent());
    QVERIFY(m_fx->store().isDirty());
    // A single undo removes all three pool entries, and a single redo restores them.
    m_fx->store().undo();
    QCOMPARE(m_fx->store().poolMembers().size(), size_t(0));
    QCOMPARE(m_fx->store().members().size(), membersBefore.size());
    m_fx->store().redo();
    QCOMPARE(m_fx->store().poolMembers().size(), size_t(3));
}

void TestImportDialog::refusedRows_data()
{
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QStringList>("issueTexts"); // in display order: errors, then warnings

    // Row numbers count data lines from 1, not counting the header. ",person" is row 2 (empty
    // name), the capitalised type is row 3, and a repeat of "A" is row 4.
    QTest::newRow("empty name and unknown type")
        << QByteArray("name,type\nA,person\n,person\nB,Department\nA,\n")
        << QStringList{u("行2: 名前が空です"),
                       u("行3: type は \"person\" か \"department\" で指定してください（現在: "
                         "\"Department\"）"),
                       u("行4: 名前「A」が重複しています")};
    // This message has no row prefix. Only containment of each expected text is checked, not the
    // full list.
    QTest::newRow("missing parent") << QByteArray("name,parent\nA,\nB,Nobody\n")
                                    << QStringList{u("親ノード「Nobody」が見つかりません")};
    // No text is expected here: only the presence of errors and the refused confirm are checked.
    QTest::newRow("parent cycle") << QByteArray("name,parent\nA,B\nB,A\n") << QStringList{};
}

void TestImportDialog::refusedRows()
{
    QFETCH(QByteArray, csv);
    QFETCH(QStringList, issueTexts);
    m_fx->addPerson(u("既存"));
    const auto before = m_fx->store().members();
    loadThroughDialog(writeFile(m_files, u("bad.csv"), csv));

    QVERIFY(!confirmButton()->isEnabled());
    QVERIFY(hasImportErrors(dialog()->issues()));
    auto *list = find<QListView>(dialog(), u("import-issues"));
    QVERIFY(list->isVisibleTo(dialog()));
    QStringList shown;
    // Collects every row's display text; QVERIFY2 prints them all if one is missing.
    for (int r = 0; r < list->model()->rowCount(); ++r)
        shown << list->model()->index(r, 0).data().toString();
    for (const QString &expected : issueTexts)
        QVERIFY2(shown.contains(expected), qPrintable(shown.join(u(" | "))));
    // Errors come before warnings.
    const auto sev = [list](int r) {
        return list->model()->index(r, 0).data(ImportIssueModel::SeverityRole).toString();
    };
    for (int r = 1; r < list->model()->rowCount(); ++r)
        QVERIFY(!(sev(r - 1) == u("warning") && sev(r) == u("error")));

    // Calling confirm directly bypasses the disabled button, yet it still imports nothing and
    // keeps the dialog open.
    dialog()->confirm();
    QCOMPARE(m_fx->store().members().size(), before.size());
    QVERIFY(dialog()->isVisible());
}

void TestImportDialog::textCheckOnFileBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("text");
    const QByteArray replacement("\xEF\xBF\xBD");
    const QByteArray emoji("\xF0\x9F\x98\x80"); // two units of decoded text
    QTest::newRow("plain utf-8") << QByteArray("名前\nA") << true;
    // The explicit length 6 keeps the trailing NUL, which the literal alone would drop.
    QTest::newRow("NUL in valid utf-8") << QByteArray("name\n\0", 6) << false;
    // These two rows set the boundary for text made only of replacement characters: eight pass,
    // nine are refused.
    QTest::newRow("eight replacement characters") << replacement.repeated(8) << true;
    QTest::newRow("nine") << replacement.repeated(9) << false;
    // 450 emoji, 100 letters and the replacement characters: 1,010 units allow 10 of them.
    QTest::newRow("one in a hundred units")
        << emoji.repeated(450) + QByteArray(100, 'a') + replacement.repeated(10) << true;
    // 900 + 99 + 11 = 1,010 units, with 11 replacement characters against the 10 allowed.
    QTest::newRow("more than one in a hundred")
        << emoji.repeated(450) + QByteArray(99, 'a') + replacement.repeated(11) << false;
    // Length 5 is the 3-byte mark, "a" and the NUL; the mark does not excuse the NUL.
    QTest::newRow("mark then NUL") << QByteArray("\xEF\xBB\xBF"
                                                 "a\0",
                                                 5)
                                   << false;
    QTest::newRow("invalid utf-8") << QByteArray("a\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF") << false;
    // With the UTF-16LE byte-order mark, the NUL bytes are halves of two-byte units and the text
    // passes.
    QTest::newRow("utf-16le") << QByteArray("\xFF\xFEn\0a\0", 6) << true;
}

void TestImportDialog::textCheckOnFileBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, text);
    // The bare decoder and readRosterFile must agree, and accepted text must also pass
    // isPlainText.
    const DecodedText decoded = decodeText(bytes);
    QCOMPARE(decoded.refusal == TextRefusal::None, text);
    QCOMPARE(readRosterFile(bytes).refusal == TextRefusal::None, text);
    if (text)
        QVERIFY(isPlainText(decoded.text));
}

// A roster saved by a Japanese spreadsheet in Shift_JIS comes through with its names, however
// much or little Japanese it holds.
void TestImportDialog::shiftJisRosterImportsItsNames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");
    QTest::newRow("few kanji") << QByteArray("name,title\n\x8ER\x93"
                                             "c,\x95\x94\x92\xB7\n"
                                             "Smith,Engineer\nJones,Manager\n")
                               << u("山田");
    QTest::newRow("mostly Japanese")
        << QByteArray("\x96\xbc\x91\x4f,\x96\xf0\x90\x45\n\x8e\x52\x93\x63,\x8e\xd0\x92\xb7\n"
                      "\x8d\xb2\x93\xa1,\x95\x94\x92\xb7\n")
        << u("山田");
}

void TestImportDialog::shiftJisRosterImportsItsNames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);
    loadThroughDialog(writeFile(m_files, u("sjis.csv"), bytes));
    QVERIFY(dialog()->mapping().has(ImportField::Name));
    confirmButton()->click();
    // On failure, the first member's name is printed to show what the bytes were read as.
    QVERIFY2(memberNamed(m_fx->store(), name), qPrintable(m_fx->store().members().front().name()));
}

void TestImportDialog::refusedFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // A size of 0 writes the bytes as they are, a positive size grows the file to that length, and
    // -1 never creates the file.
    QTest::addColumn<qint64>("sparseSize");
    QTest::addColumn<QString>("message");

    // The name check comes first: valid content under a .txt name is still refused.
    QTest::newRow("not a csv name") << u("roster.txt") << QByteArray("name\nA\n") << qint64(0)
                                    << u("CSVファイルを選択してください");
    // The start of a PNG file, NUL bytes included (the literal's own terminator is not).
    static const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10";
    QTest::newRow("binary renamed csv")
        << u("photo.csv") << QByteArray(png, sizeof png - 1) << qint64(0)
        << u("テキスト形式のCSVファイルではありません。CSV（UTF-8）で保存し直してください。");
    QTest::newRow("other encoding")
        << u("latin1.csv") << QByteArray("name,title\nJos\xE9,Caf\xE9 na\xEFve\n") << qint64(0)
        << u("文字コードを判別できませんでした。UTF-8、Shift_JIS、EUC-JP、UTF-16 "
             "のいずれかで保存し直してください。");
    // 200 × 1024 × 1024 = 209,715,200 bytes, well past the 64 MB limit the message states.
    QTest::newRow("200 MB") << u("huge.csv") << QByteArray("name\n") << qint64(200) * 1024 * 1024
                            << u("ファイルが大きすぎます（上限 64 MB）。名簿を分割してください。");
    // An empty expected message means only the common prefix of the read error is checked.
    QTest::newRow("missing file") << u("gone.csv") << QByteArray() << qint64(-1) << QString();
}

void TestImportDialog::refusedFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, sparseSize);
    QFETCH(QString, message);

    QString path = m_files.filePath(name);
    if (sparseSize >= 0) {
        path = writeFile(m_files, name, bytes);
        if (sparseSize > 0)
            QVERIFY(QFile(path).resize(sparseSize)); // a sparse file: no 200 MB written
    }
    m_fx->addPerson(u("既存"));
    // Recorded to show that a refused file leaves the undo history untouched.
    const int past = m_fx->store().pastCount();
    m_fx->run(QStringLiteral("file_import"));
    dialog()->loadFile(path);
    // Only the busy state is waited on, because a refused file never reaches the mapping step.
    QTRY_VERIFY(!dialog()->isBusy());

    QCOMPARE(dialog()->step(), ImportDialog::Step::Upload);
    auto *error = find<QLabel>(dialog(), u("import-file-error"));
    QVERIFY(error->isVisibleTo(dialog()));
    // Texts are compared through withoutPhraseJoiners.
    if (message.isEmpty())
        QVERIFY(
            withoutPhraseJoiners(error->text()).startsWith(u("ファイルを読み込めませんでした: ")));
    else
        QCOMPARE(withoutPhraseJoiners(error->text()), message);
    QCOMPARE(m_fx->store().members().size(), size_t(1));
    QCOMPARE(m_fx->store().pastCount(), past);

    // A good file afterwards clears the error.
    dialog()->loadFile(writeFile(m_files, u("ok.csv"), "name\nA\n"));
    QTRY_COMPARE(dialog()->step(), ImportDialog::Step::Mapping);
    QVERIFY(!error->isVisibleTo(dialog()));
}

void TestImportDialog::pastedCellsAndMappingByKeyboard()
{
    m_fx->run(QStringLiteral("file_import"));
    auto *upload = dialog()->uploadPage();
    upload->setCurrentTab(ImportUploadPage::PasteTab);
    auto *paste = find<QPlainTextEdit>(dialog(), u("import-paste-text"));
    auto *next = find<QPushButton>(dialog(), u("import-paste-next"));
    // Next stays disabled for both an empty paste and a whitespace-only paste.
    QVERIFY(!next->isEnabled());
    paste->setPlainText(u("  \n\t"));
    QVERIFY(!next->isEnabled());
    // Tab-separated cells as a spreadsheet copies them; "Boss" is not a known header.
    paste->setPlainText(u("Name\tTitle\tBoss\n山田\tCEO\t\n佐藤\tCTO\t山田\n"));
    QVERIFY(next->isEnabled());
    next->click();
    QCOMPARE(dialog()->step(), ImportDialog::Step::Mapping);
    // Pasted input has a fixed source name instead of a file name.
    QCOMPARE(find<QLabel>(dialog(), u("import-source-name"))->text(), u("貼り付け"));
    // No column is recognised as a parent, so the preset mode is flat and Parent is unmapped.
    QCOMPARE(hierarchyModeKey(dialog()->hierarchyMode()), u("flat"));
    QVERIFY(!dialog()->mapping().has(ImportField::Parent));

    // Map the parent column with the keyboard alone: focus its drop-down and step down.
    auto *parentCombo = find<QComboBox>(dialog(), u("import-field-parent"));
    // Combo index 0 is the empty choice and the columns follow in order, so three steps down reach
    // column 3, "Boss".
    QCOMPARE(parentCombo->currentIndex(), 0);
    parentCombo->setFocus();
    QTest::keyClick(parentCombo, Qt::Key_Down);
    QTest::keyClick(parentCombo, Qt::Key_Down);
    QTest::keyClick(parentCombo, Qt::Key_Down);
    // QComboBox reports keyboard changes as activations, which the dialog follows.
    QCOMPARE(parentCombo->currentText(), u("Boss"));
    QCOMPARE(dialog()->mapping().header(ImportField::Parent), std::optional<QString>(u("Boss")));
    // Choosing the title's header for the name field takes it away from the title.
    dialog()->chooseField(ImportField::Name, 1);
    QVERIFY(!dialog()->mapping().has(ImportField::Title));
    QCOMPARE(find<QComboBox>(dialog(), u("import-field-title"))->currentIndex(), 0);
    // Gives Name its own column again so the import has names.
    dialog()->chooseField(ImportField::Name, 0);

    find<QAbstractButton>(dialog(), u("import-hierarchy-parent_name"))->click();
    QVERIFY(confirmButton()->isEnabled());
    confirmButton()->click();
    QCOMPARE(parentNameOf(m_fx->store(), u("佐藤")), u("山田"));
}

// Scrolling the mapping page with the pointer over a drop-down leaves the column chosen for
// its field alone.
void TestImportDialog::wheelOverMappingScrollsWithoutChoosing()
{
    m_fx->run(QStringLiteral("file_import"));
    dialog()->uploadPage()->setCurrentTab(ImportUploadPage::PasteTab);
    find<QPlainTextEdit>(dialog(), u("import-paste-text"))
        ->setPlainText(u("Name,Manager,Email,Path\n山田,,y@example.com,山田\n"));
    find<QPushButton>(dialog(), u("import-paste-next"))->click();
    QCOMPARE(dialog()->step(), ImportDialog::Step::Mapping);
    const ColumnMapping before = dialog()->mapping();
    QCOMPARE(before.header(ImportField::Email), std::optional<QString>(u("Email")));

    auto *email = find<QComboBox>(dialog(), u("import-field-email"));
    auto *parent = find<QComboBox>(dialog(), u("import-field-parent"));
    // Sends one wheel event at the widget's centre. Each step is 120 units, and positive steps
    // give a negative y, scrolling down.
    const auto wheel = [](QWidget *target, int steps) {
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * steps),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    // Focus moves to another button first, so the combos are wheeled while unfocused.
    find<QPushButton>(dialog(), u("import-change-file"))->setFocus();
    for (QComboBox *combo : {email, parent}) {
        // Each combo must keep its index after a wheel step in each direction.
        const int index = combo->currentIndex();
        wheel(combo, 1);
        QCOMPARE(combo->currentIndex(), index);
        wheel(combo, -1);
        QCOMPARE(combo->currentIndex(), index);
    }
    QCOMPARE(dialog()->mapping().header(ImportField::Email), before.header(ImportField::Email));
    QCOMPARE(dialog()->mapping().header(ImportField::Parent), before.header(ImportField::Parent));
}

void TestImportDialog::previewShowsTheFirstRowsAsRead()
{
    m_fx->run(QStringLiteral("file_import"));
    dialog()->uploadPage()->setCurrentTab(ImportUploadPage::PasteTab);
    find<QPlainTextEdit>(dialog(), u("import-paste-text"))
        ->setPlainText(u("名前,役職,備考\n山田\n佐藤,CTO,\"東京, 大阪\",extra\n# note\n"
                         "鈴木,,x\n田中,a,b\n高橋,c,d\n伊藤,e,f\n"));
    find<QPushButton>(dialog(), u("import-paste-next"))->click();
    QCOMPARE(dialog()->step(), ImportDialog::Step::Mapping);

    auto *preview = find<QTableWidget>(dialog(), u("import-preview"));
    QCOMPARE(preview->columnCount(), 3);
    // Three columns, because the extra field adds none. The rows are the short line, the quoted
    // line, then "鈴木", "田中" and "高橋": the "#" line is left out and "伊藤" falls past the five-row
    // preview.
    QCOMPARE(preview->rowCount(), 5);
    QCOMPARE(preview->horizontalHeaderItem(2)->text(), u("備考"));
    QCOMPARE(preview->item(0, 0)->text(), u("山田"));
    QVERIFY(!preview->item(0, 1)); // a short line is not padded
    // Quotes are removed and the comma inside them is kept.
    QCOMPARE(preview->item(1, 2)->text(), u("東京, 大阪"));
    QCOMPARE(preview->item(2, 1)->text(), QString());
    QCOMPARE(preview->item(4, 0)->text(), u("高橋"));
}

void TestImportDialog::sharedSheetLink()
{
    LoopbackHttpServer server;
    // The first reply's body starts with a UTF-8 byte-order mark. The last flag set to true is the
    // slow case below, whose reply never arrives.
    server.answer("/spreadsheets/d/abc_123/export", {200,
                                                     QByteArray("\xEF\xBB\xBF"
                                                                "名前,役職\n山田,CEO\n"),
                                                     {},
                                                     false});
    server.answer("/spreadsheets/d/private/export", {403, "no", {}, false});
    server.answer("/spreadsheets/d/slow/export", {200, {}, {}, true});
    m_fx->run(QStringLiteral("file_import"));
    // Points the dialog at the loopback server.
    dialog()->setSheetsBaseUrlForTesting(server.base());
    dialog()->uploadPage()->setCurrentTab(ImportUploadPage::SheetsTab);
    auto *field = find<QLineEdit>(dialog(), u("import-sheets-url"));
    auto *load = find<QPushButton>(dialog(), u("import-sheets-load"));
    auto *error = find<QLabel>(dialog(), u("import-sheets-error"));
    // Load stays disabled while the field is empty.
    QVERIFY(!load->isEnabled());

    // A link that is not a spreadsheet link: said so at once, nothing requested.
    field->setText(u("https://example.com/spreadsheets/x"));
    // Return in the field starts the load. The wrong link is refused before any request, as the
    // empty request list shows.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(withoutPhraseJoiners(error->text()),
             u("Google スプレッドシートの共有 URL "
               "ではありません。「https://docs.google.com/spreadsheets/d/"
               "...」の形のリンクを貼り付けてください。"));
    QVERIFY(server.requests().isEmpty());
    // Editing the field clears the message.
    field->setText(u("https://docs.google.com/spreadsheets/d/private/edit"));
    QVERIFY(error->text().isEmpty());
    load->click();
    // The 403 reply yields the sharing message, and the dialog stays on the upload step.
    QTRY_VERIFY(!dialog()->isBusy());
    QCOMPARE(withoutPhraseJoiners(error->text()),
             u("取得に失敗しました。シートが「リンクを知っている全員」に公開されているか確認してく"
               "ださい。"));
    QCOMPARE(dialog()->step(), ImportDialog::Step::Upload);

    // A fetch that never answers spins until the dialog is closed, which abandons it.
    field->setText(u("https://docs.google.com/spreadsheets/d/slow/edit"));
    load->click();
    QVERIFY(dialog()->isBusy());
    QVERIFY(find<QWidget>(dialog(), u("import-sheets-spinner"))->isVisibleTo(dialog()));
    QVERIFY(!load->isEnabled());
    // Escape closes the dialog and clears the busy state while the fetch is still pending.
    QTest::keyClick(dialog(), Qt::Key_Escape);
    QVERIFY(!dialog()->isVisible());
    QVERIFY(!dialog()->isBusy());

    m_fx->run(QStringLiteral("file_import"));
    dialog()->uploadPage()->setCurrentTab(ImportUploadPage::SheetsTab);
    // Reopening after Escape shows an empty link field.
    QVERIFY(field->text().isEmpty());
    // The link is found inside surrounding text, and its gid fragment reaches the export query as
    // "format=csv&gid=0".
    field->setText(u("見て: https://docs.google.com/spreadsheets/d/abc_123/edit#gid=0"));
    load->click();
    QTRY_COMPARE(dialog()->step(), ImportDialog::Step::Mapping);
    QCOMPARE(find<QLabel>(dialog(), u("import-source-name"))->text(), u("Google スプレッドシート"));
    // The headers compare exactly, so the leading byte-order mark is not part of the first header.
    QCOMPARE(dialog()->roster()->table.headers, (QStringList{u("名前"), u("役職")}));
    QVERIFY(server.requests().constLast().contains("format=csv&gid=0"));
}

void TestImportDialog::closingRules()
{
    const QString path = writeFile(m_files, u("r.csv"), "name\nA\nB\n");
    loadThroughDialog(path);
    find<QAbstractButton>(dialog(), u("import-mode-append"))->click();

    // Cancel only hides: reopening shows the same step and choices.
    find<QPushButton>(dialog(), u("import-cancel"))->click();
    QVERIFY(!dialog()->isVisible());
    // Closing the dialog also marks the import panel closed in the root state.
    QVERIFY(!m_fx->root().isPanelOpen(AppRoot::Panel::Import));
    m_fx->run(QStringLiteral("file_import"));
    QCOMPARE(dialog()->step(), ImportDialog::Step::Mapping);
    QCOMPARE(dialog()->importMode(), ImportMode::Append);

    // "Change file" goes back and keeps everything.
    find<QPushButton>(dialog(), u("import-change-file"))->click();
    QCOMPARE(dialog()->step(), ImportDialog::Step::Upload);
    QVERIFY(dialog()->roster());

    // Escape forgets it all.
    QTest::keyClick(dialog(), Qt::Key_Escape);
    QVERIFY(!dialog()->isVisible());
    m_fx->run(QStringLiteral("file_import"));
    QCOMPARE(dialog()->step(), ImportDialog::Step::Upload);
    QVERIFY(!dialog()->roster());
    // The import mode returns to its Replace default.
    QCOMPARE(dialog()->importMode(), ImportMode::Replace);
    // The fixture started empty and nothing was imported.
    QVERIFY(m_fx->store().members().empty());
}

void TestImportDialog::dropOnWindowOpensDialog()
{
    const QString path = writeFile(m_files, u("dropped.csv"), "name,title\nA,CEO\n");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QWidget *target = m_fx->window.get();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // The drag enter must be accepted, or the drop would not be delivered.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);

    // The drop alone opens the dialog and starts loading the dropped file.
    QVERIFY(dialog()->isVisible());
    QVERIFY(m_fx->root().isPanelOpen(AppRoot::Panel::Import));
    QTRY_COMPARE(dialog()->step(), ImportDialog::Step::Mapping);
    QCOMPARE(dialog()->roster()->sourceName, u("dropped.csv"));
}

void TestImportDialog::largeRosterParsesOffTheUiThread()
{
    QByteArray csv = "社員番号,氏名,役職,上司\n";
    const int rows = 100000;
    for (int i = 0; i < rows; ++i)
        csv += "E" + QByteArray::number(i) + ",社員" + QByteArray::number(i) + ",メンバー,"
               + (i ? "社員" + QByteArray::number(i / 7) : QByteArray()) + "\n";
    const QString path = writeFile(m_files, u("big.csv"), csv);
    m_fx->run(QStringLiteral("file_import"));
    // The spy is connected before loading so it sees both the on and the off change.
    QSignalSpy busy(dialog(), &ImportDialog::busyChanged);
    dialog()->loadFile(path);

    // The call returns at once with the busy line up; the work finishes on its own.
    QVERIFY(dialog()->isBusy());
    QVERIFY(find<QWidget>(dialog(), u("import-busy"))->isVisibleTo(dialog()));
    QCOMPARE(dialog()->step(), ImportDialog::Step::Upload);
    // Allows up to 60 seconds for 100,000 rows.
    QTRY_VERIFY_WITH_TIMEOUT(dialog()->step() == ImportDialog::Step::Mapping && !dialog()->isBusy(),
                             60000);
    QVERIFY(!find<QWidget>(dialog(), u("import-busy"))->isVisibleTo(dialog()));
    QCOMPARE(dialog()->roster()->table.rowCount(), rows);
    QCOMPARE(hierarchyModeKey(dialog()->hierarchyMode()), u("parent_name"));
    // Every boss exists and there is no cycle, so there are no issues.
    QVERIFY(dialog()->issues().empty());
    QVERIFY(busy.count() >= 2);
    // The last busyChanged reports false: the work ended idle.
    QCOMPARE(busy.constLast().at(0).toBool(), false);
    QCOMPARE(confirmButton()->text(), u("100000件をインポート"));
    confirmButton()->click();
    QCOMPARE(m_fx->store().members().size(), size_t(rows));
}

void TestImportDialog::templateDownload()
{
    m_fx->run(QStringLiteral("file_import"));
    const QString target = m_files.filePath(u("saved-template.csv"));
    // Two answers are queued: the first (nullopt) cancels the export, the second writes to target.
    m_fx->dialogs.exportAnswers.push_back(std::nullopt); // cancelled: nothing written
    m_fx->dialogs.exportAnswers.push_back(target);
    auto *button = find<QPushButton>(dialog(), u("import-download-template"));
    button->click();
    QVERIFY(!QFile::exists(target));
    button->click();
    // Both clicks offer the same suggested name.
    QCOMPARE(m_fx->dialogs.exportSuggestions,
             (QStringList{u("org-template.csv"), u("org-template.csv")}));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), csvTemplateText());

    // The template imports as it is: a person, two departments below, a person in the first.
    dialog()->loadFile(target);
    QTRY_COMPARE(dialog()->step(), ImportDialog::Step::Mapping);
    QCOMPARE(hierarchyModeKey(dialog()->hierarchyMode()), u("parent_name"));
    QVERIFY(dialog()->canConfirm());
    confirmButton()->click();
    QCOMPARE(m_fx->store().members().size(), size_t(4));
    // "営業部" must sit under the template's first member.
    QCOMPARE(parentNameOf(m_fx->store(), u("営業部")), m_fx->store().members()[0].name());
}

// An error line under the drop zone makes the upload step taller: the dialog grows with it
// rather than hiding the step's last lines behind a scroll bar.
void TestImportDialog::errorLineIsNotClipped()
{
    m_fx->run(QStringLiteral("file_import"));
    QVERIFY(dialog()->isVisible());
    // Waits for the window to be exposed so layout sizes are real.
    QVERIFY(QTest::qWaitForWindowExposed(dialog()));
    auto *scroll = find<QScrollArea>(dialog(), u("import-scroll"));
    QVERIFY(scroll);
    // The starting layout needs no scroll bar.
    QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
    const int before = dialog()->height();
    dialog()->uploadPage()->setFileError(
        u("テキスト形式のCSVファイルではありません。CSV（UTF-8）で保存し直してください。"));
    // The new height arrives after a layout pass, hence QTRY.
    QTRY_VERIFY(dialog()->height() > before);
    QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
}

QTEST_MAIN(TestImportDialog)
#include "tst_importdialog.moc"
