#pragma once

#include "rosterload.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <vector>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace tavelo {

class Dialogs;

// Lets a stacked widget take the size of its current page instead of its largest one.
void sizeStackToCurrentPage(QStackedWidget *stack);
class ImportMappingPage;
class ImportUploadPage;
class OrgStore;
class SheetsFetcher;

// Turns a roster (a CSV file, pasted cells or a shared spreadsheet) into members of the open
// chart in two steps: choose the source, then review the column mapping, the tree, the issues
// and the import mode. Reading, parsing and checking a large roster runs off the UI thread.
// The document changes only when the import is confirmed, through one store action.
//
// Escape and the close control end the dialog and forget everything it held; the cancel button
// only hides it, so reopening shows the same step with the same data.
class ImportDialog : public QDialog
{
    Q_OBJECT

public:
    enum class Step { Upload, Mapping };
    Q_ENUM(Step)

    // Pasted text up to this size is parsed at once; longer text and every file on a worker.
    static constexpr qsizetype kInlineParseChars = 256 * 1024;
    // Rosters up to this many rows are checked at once; longer ones on a worker.
    static constexpr int kInlineCheckRows = 5000;

    ImportDialog(OrgStore &store, Dialogs &dialogs, QWidget *parent = nullptr);
    ~ImportDialog() override;

    // Shows the dialog as it was left (first step when new).
    void openDialog();
    // A file from the drop zone, the file chooser or a drop on the window.
    void loadFile(const QString &path);
    void loadPastedText(const QString &text);
    void loadSheet(const QString &linkText);
    void downloadTemplate();
    // The confirm button: imports and closes when the roster has rows and no errors.
    void confirm();
    // Every piece of state back to its first value; a running read or fetch is dropped.
    void resetState();

    Step step() const { return m_step; }
    // Reading, parsing, fetching or checking is under way.
    bool isBusy() const;
    bool isChecking() const { return m_checkPending; }
    const LoadedRosterPtr &roster() const { return m_roster; }
    const ColumnMapping &mapping() const { return m_mapping; }
    HierarchyMode hierarchyMode() const { return m_hierarchy; }
    ImportMode importMode() const { return m_importMode; }
    const std::vector<ImportIssue> &issues() const { return m_issues; }
    bool canConfirm() const;

    void chooseField(ImportField field, int headerIndex);
    void setHierarchyMode(HierarchyMode mode);
    void setImportMode(ImportMode mode);

    ImportUploadPage *uploadPage() const { return m_upload; }
    ImportMappingPage *mappingPage() const { return m_mappingPage; }

    // Sends shared-sheet requests to this scheme, host and port instead (a local test server).
    void setSheetsBaseUrlForTesting(const QUrl &base) { m_sheetsTestBase = base; }

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    void stepChanged(tavelo::ImportDialog::Step step);
    void busyChanged(bool busy);
    // The rows were checked again; issues() is current.
    void issuesChanged();
    void imported();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setStep(Step step);
    void takeRoster(const LoadedRosterPtr &roster);
    void startCheck();
    void applyIssues(std::vector<ImportIssue> issues);
    void setReading(bool reading);
    void setFetching(bool fetching);
    void cancelWork();
    void updateConfirm();
    void updateStepLine();
    void fitToWindow();
    void retranslate();
    QString loadErrorText(const RosterLoadError &error) const;

    OrgStore &m_store;
    Dialogs &m_dialogs;

    QLabel *m_stepLine = nullptr;
    QScrollArea *m_scroll = nullptr;
    QStackedWidget *m_pages = nullptr;
    ImportUploadPage *m_upload = nullptr;
    ImportMappingPage *m_mappingPage = nullptr;

    Step m_step = Step::Upload;
    LoadedRosterPtr m_roster;
    ColumnMapping m_mapping;
    HierarchyMode m_hierarchy = HierarchyMode::Flat;
    ImportMode m_importMode = ImportMode::Replace;
    std::vector<ImportIssue> m_issues;

    // Work started before the latest reset or load is recognised by an older number and dropped.
    quint64 m_loadGeneration = 0;
    quint64 m_checkGeneration = 0;
    bool m_reading = false;
    bool m_fetching = false;
    bool m_checkPending = false;
    QPointer<SheetsFetcher> m_fetcher;
    QUrl m_sheetsTestBase;
};

} // namespace tavelo
