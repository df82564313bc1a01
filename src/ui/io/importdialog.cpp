/*
 * Runs a two-step modal import: the upload step turns a file, pasted text or a spreadsheet link
 * into a loaded roster, and the mapping step lets the user map columns to fields and pick a
 * hierarchy and import mode before committing to the store. Reading, fetching and row checks run
 * on the thread pool when their input is large and inline otherwise. Two generation counters, one
 * for loads and one for checks, make every late callback compare its captured number and drop
 * stale results. isBusy() combines three flags, and busyChanged is emitted only when that combined
 * value flips. Accepting or rejecting ends in resetState(), which brings the dialog back to an
 * empty upload step.
 */
#include "importdialog.h"
#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "core/io/rostersource.h"
#include "host/files/filecommands.h"
#include "host/net/sheetsfetcher.h"
#include "importmappingpage.h"
#include "importuploadpage.h"
#include "render/palette.h"
#include "ui/common/dialogs.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace tavelo {

namespace {

constexpr int kDialogWidth = 672;
// The dialog scrolls rather than grow past this share of the window's height.
constexpr double kMaxHeightShare = 0.9;

// Runs `work` on the thread pool and hands its result to `done` on the UI thread, unless
// `context` is gone by then.
template<typename T, typename Work, typename Done>
void runInBackground(QObject *context, Work work, Done done)
{
    // The watcher is a child of context, so it dies with it, and using context as the connection's
    // receiver means done is never called after context is destroyed.
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcher<T>::finished, context, [watcher, done] {
        // deleteLater lets the watcher's result be read inside done before the watcher goes away.
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

} // namespace

ImportDialog::ImportDialog(OrgStore &store, Dialogs &dialogs, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("import-dialog"));
    setModal(true);
    setSizeGripEnabled(false);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("import-title"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    m_title->setFont(titleFont);
    m_stepLine = new QLabel(this);
    m_stepLine->setObjectName(QStringLiteral("import-steps"));
    m_stepLine->setTextFormat(Qt::RichText);
    m_stepLine->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The step line only ever holds one link, the first step, so any activated link returns to the
    // upload step.
    connect(m_stepLine, &QLabel::linkActivated, this, [this] { setStep(Step::Upload); });

    m_upload = new ImportUploadPage(this);
    m_mappingPage = new ImportMappingPage(this);
    // Only the current step is shown, so the dialog is as tall as that step.
    m_mappingPage->hide();

    auto *body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 4, 0);
    bodyLayout->addWidget(m_upload);
    bodyLayout->addWidget(m_mappingPage);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("import-scroll"));
    m_scroll->setWidget(body);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    layout->addWidget(m_title);
    layout->addWidget(m_stepLine);
    layout->addWidget(m_scroll, 1);

    connect(m_upload, &ImportUploadPage::fileChosen, this, &ImportDialog::loadFile);
    connect(m_upload, &ImportUploadPage::browseRequested, this, [this] {
        // A cancelled file dialog yields no path and leaves everything unchanged.
        if (const auto path = m_dialogs.openRosterFile(this))
            loadFile(*path);
    });
    connect(m_upload, &ImportUploadPage::pasteSubmitted, this, &ImportDialog::loadPastedText);
    connect(m_upload, &ImportUploadPage::sheetLoadRequested, this, &ImportDialog::loadSheet);
    connect(m_upload, &ImportUploadPage::templateRequested, this, &ImportDialog::downloadTemplate);
    connect(m_upload, &ImportUploadPage::tabChanged, this, [this] {
        if (isVisible())
            fitToWindow();
    });
    // An error line makes the step taller: the dialog grows with it instead of clipping it.
    connect(m_upload, &ImportUploadPage::linesChanged, this, [this] {
        if (isVisible() && m_step == Step::Upload)
            fitToWindow();
    });

    connect(m_mappingPage, &ImportMappingPage::fieldChosen, this, &ImportDialog::chooseField);
    connect(m_mappingPage, &ImportMappingPage::hierarchyChosen, this,
            &ImportDialog::setHierarchyMode);
    connect(m_mappingPage, &ImportMappingPage::importModeChosen, this,
            &ImportDialog::setImportMode);
    connect(m_mappingPage, &ImportMappingPage::changeFileRequested, this,
            [this] { setStep(Step::Upload); });
    // Cancel hides the dialog and keeps its state for the next opening.
    connect(m_mappingPage, &ImportMappingPage::cancelRequested, this,
            [this] { QDialog::done(QDialog::Rejected); });
    connect(m_mappingPage, &ImportMappingPage::confirmRequested, this, &ImportDialog::confirm);

    // The parent check reads the chart, so the issues follow its edits.
    connect(&m_store, &OrgStore::changed, this, [this](OrgStore::Changes changes) {
        // Organization-name changes only refresh the page's label, but member changes re-run the
        // check, and only once a roster is loaded.
        if (changes & OrgStore::OrganizationName)
            m_mappingPage->setCurrentOrganizationName(m_store.organizationName());
        if ((changes & OrgStore::Members) && m_roster)
            startCheck();
    });
    connect(&Catalog::instance(), &Catalog::languageChanged, this, &ImportDialog::retranslate);

    resetState();
    retranslate();
}

ImportDialog::~ImportDialog()
{
    // Bumps both generations and deletes any fetcher, so no pending callback acts on the dialog
    // during its destruction.
    cancelWork();
}

void ImportDialog::retranslate()
{
    setWindowTitle(text("import.title"));
    m_title->setText(text("import.title"));
    m_upload->retranslate();
    m_mappingPage->retranslate();
    updateStepLine();
}

void ImportDialog::updateStepLine()
{
    const Palette &pal = Palette::current();
    // Catalog texts are HTML-escaped so they show literally inside the rich-text label.
    const QString step1 = text("import.step1").toHtmlEscaped();
    const QString step2 = text("import.step2").toHtmlEscaped();
    const QString current = QStringLiteral("<b style=\"color:%1\">%2</b>");
    const QString other = QStringLiteral("<span style=\"color:%1\">%2</span>");
    const QString muted = pal.mutedForeground.name();
    QString html;
    if (m_step == Step::Upload) {
        html = current.arg(pal.primary.name(), step1);
        html += other.arg(muted, QStringLiteral("&nbsp;&nbsp;→&nbsp;&nbsp;"));
        html += other.arg(muted, step2);
    } else {
        html = QStringLiteral("<a href=\"upload\" style=\"color:%1\">%2</a>")
                   .arg(pal.primary.name(), step1);
        html += other.arg(muted, QStringLiteral("&nbsp;&nbsp;→&nbsp;&nbsp;"));
        html += current.arg(pal.primary.name(), step2);
    }
    m_stepLine->setText(html);
}

void ImportDialog::openDialog()
{
    // The organization name is refreshed on every opening, since the store may have changed while
    // the dialog was hidden.
    m_mappingPage->setCurrentOrganizationName(m_store.organizationName());
    fitToWindow();
    show();
    raise();
    activateWindow();
}

void ImportDialog::showEvent(QShowEvent *event)
{
    fitToWindow();
    QDialog::showEvent(event);
}

void ImportDialog::fitToWindow()
{
    QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
    // Height is capped at 90% of the parent window, so an 800 px window allows 720 px; with no
    // parent the cap is a fixed 720.
    const int maxHeight = host ? int(host->height() * kMaxHeightShare) : 720;
    setFixedWidth(kDialogWidth);
    setMaximumHeight(maxHeight);
    const int wanted = m_scroll->widget()->sizeHint().height() + m_stepLine->sizeHint().height()
                       + m_title->sizeHint().height() + 60;
    resize(kDialogWidth, qMin(maxHeight, wanted));
    if (host)
        move(host->geometry().center() - rect().center());
}

void ImportDialog::setStep(Step step)
{
    if (m_step == step)
        return;
    m_step = step;
    m_upload->setVisible(step == Step::Upload);
    m_mappingPage->setVisible(step == Step::Mapping);
    updateStepLine();
    if (isVisible())
        fitToWindow();
    // Scrolls back to the top so the new step is shown from its start.
    m_scroll->ensureVisible(0, 0);
    Q_EMIT stepChanged(step);
}

bool ImportDialog::isBusy() const
{
    return m_reading || m_fetching || m_checkPending;
}

// --- sources ------------------------------------------------------------------------------

QString ImportDialog::loadErrorText(const RosterLoadError &error) const
{
    switch (error.kind) {
    case RosterLoadError::None:
        return {};
    case RosterLoadError::NotCsv:
        return text("import.fileError");
    case RosterLoadError::TooLarge:
        // Integer division gives whole MiB, so a byte limit that is not a whole number of MiB is
        // rounded down in the message.
        return text("import.fileTooLarge",
                    {{QStringLiteral("limit"),
                      QString::number(rosterload::kMaxFileBytes / (1024 * 1024))}});
    case RosterLoadError::NotText:
        return text("import.fileNotText");
    case RosterLoadError::UnknownEncoding:
        return text("import.fileUnknownEncoding");
    case RosterLoadError::Unreadable:
        return text("import.fileUnreadable", {{QStringLiteral("reason"), error.reason}});
    case RosterLoadError::TooManyColumns:
        return text("import.fileTooManyColumns",
                    {{QStringLiteral("limit"), QString::number(kMaxImportColumns)}});
    }
    return {};
}

void ImportDialog::setReading(bool reading)
{
    // Busy is compared before and after so that a flag changing while another flag is still set
    // emits nothing.
    const bool wasBusy = isBusy();
    m_reading = reading;
    m_upload->setReading(reading);
    if (wasBusy != isBusy())
        Q_EMIT busyChanged(isBusy());
}

void ImportDialog::setFetching(bool fetching)
{
    const bool wasBusy = isBusy();
    m_fetching = fetching;
    m_upload->setSheetsLoading(fetching);
    if (wasBusy != isBusy())
        Q_EMIT busyChanged(isBusy());
}

void ImportDialog::loadFile(const QString &path)
{
    m_upload->setCurrentTab(ImportUploadPage::FileTab);
    // Name and size are checked before anything is read, so a wrong or huge file is refused
    // at once and leaves everything as it was.
    const RosterLoadError refused = rosterload::checkFile(path);
    if (refused.kind != RosterLoadError::None) {
        m_upload->setFileError(loadErrorText(refused));
        return;
    }
    m_upload->setFileError(QString());
    // Each new load bumps the generation, so a slower earlier read finishing later is ignored. Its
    // callback then returns without clearing m_reading, which the newer load or resetState owns.
    const quint64 generation = ++m_loadGeneration;
    // The store revision at the start tells the callback whether the issues found during the read
    // still match the chart.
    const quint64 revision = m_store.revision();
    setReading(true);
    runInBackground<RosterLoadResult>(
        this, [path, members = m_store.members()] { return rosterload::readFile(path, members); },
        [this, generation, revision](const RosterLoadResult &result) {
            // A newer load, a reset or the destructor changed the generation, so this result is
            // dropped.
            if (generation != m_loadGeneration)
                return;
            setReading(false);
            if (!result.roster) {
                m_upload->setFileError(loadErrorText(result.error));
                return;
            }
            // The rows were checked with the file; again only if the chart changed meanwhile.
            if (result.issues && revision == m_store.revision())
                takeRoster(result.roster, *result.issues);
            else
                takeRoster(result.roster);
        });
}

void ImportDialog::loadPastedText(const QString &pasted)
{
    if (isBlankImportText(pasted))
        return;
    const QString sourceName = text("import.sourceTab.paste");
    // The generation is bumped even on the inline path, so a background parse of an earlier paste
    // cannot overwrite this roster.
    const quint64 generation = ++m_loadGeneration;
    if (pasted.size() <= kInlineParseChars) {
        takeRoster(rosterload::parse(pasted, sourceName));
        return;
    }
    setReading(true);
    runInBackground<LoadedRosterPtr>(
        this, [pasted, sourceName] { return rosterload::parse(pasted, sourceName); },
        [this, generation](const LoadedRosterPtr &roster) {
            if (generation != m_loadGeneration)
                return;
            setReading(false);
            takeRoster(roster);
        });
}

void ImportDialog::loadSheet(const QString &linkText)
{
    // While a fetch runs, further requests are ignored rather than queued.
    if (m_fetching)
        return;
    // The link is checked before any network request; an unusable link only sets the error line.
    if (!toSheetsCsvUrl(trimImportText(linkText))) {
        m_upload->setLinkError(text("import.sheetsInvalidUrl"));
        return;
    }
    m_upload->setLinkError(QString());
    // One fetcher per request: deleting it (closing the dialog) aborts the download.
    auto *fetcher = new SheetsFetcher(this);
    if (m_sheetsTestBase.isValid())
        fetcher->setBaseUrlForTesting(m_sheetsTestBase);
    m_fetcher = fetcher;
    const quint64 generation = ++m_loadGeneration;
    setFetching(true);
    fetcher->fetch(linkText, [this, fetcher, generation](Result<QString> result) {
        // The fetcher is released however the callback turns out, including when its result is
        // stale.
        fetcher->deleteLater();
        if (generation != m_loadGeneration)
            return;
        setFetching(false);
        if (!result) {
            m_upload->setLinkError(text("import.sheetsError"));
            return;
        }
        const QString body = std::move(result).value();
        const QString sourceName = text("import.sourceTab.sheets");
        if (body.size() <= kInlineParseChars) {
            takeRoster(rosterload::parse(body, sourceName));
            return;
        }
        // A second bump for the parse, so a new load started while the body is parsed also
        // discards the parsed result.
        const quint64 parseGeneration = ++m_loadGeneration;
        setReading(true);
        runInBackground<LoadedRosterPtr>(
            this, [body, sourceName] { return rosterload::parse(body, sourceName); },
            [this, parseGeneration](const LoadedRosterPtr &roster) {
                if (parseGeneration != m_loadGeneration)
                    return;
                setReading(false);
                takeRoster(roster);
            });
    });
}

void ImportDialog::downloadTemplate()
{
    const QString name = QString::fromLatin1(kCsvTemplateFileName);
    const auto path = m_dialogs.saveExportFile(this, name, QStringLiteral("CSV (*.csv)"));
    // No path means the user cancelled the save dialog.
    if (!path)
        return;
    const auto written = FileCommands::writeFile(*path, csvTemplateText());
    if (!written) {
        // A failed write is logged and shown to the user; on success nothing more happens.
        qWarning().noquote() << QStringLiteral("CSV template download failed:") << written.error();
        m_dialogs.message(
            this, text("import.templateSaveFailed", {{QStringLiteral("reason"), written.error()}}));
    }
}

// --- the mapping step -----------------------------------------------------------------------

void ImportDialog::takeRoster(const LoadedRosterPtr &roster, std::vector<ImportIssue> issues)
{
    takeRosterUnchecked(roster);
    // Issues found with the file are applied directly, and bumping the check generation makes any
    // check still running for an older roster drop its result.
    ++m_checkGeneration;
    applyIssues(std::move(issues));
}

void ImportDialog::takeRoster(const LoadedRosterPtr &roster)
{
    takeRosterUnchecked(roster);
    startCheck();
}

// Takes the roster's own mapping and hierarchy but keeps the import mode the user chose. Issues
// are cleared until a check or the caller supplies new ones, and the dialog moves to the mapping
// step.
void ImportDialog::takeRosterUnchecked(const LoadedRosterPtr &roster)
{
    m_roster = roster;
    m_mapping = roster->mapping;
    m_hierarchy = roster->hierarchy;
    m_issues.clear();
    m_mappingPage->setRoster(roster);
    m_mappingPage->setMapping(m_mapping);
    m_mappingPage->setHierarchyMode(m_hierarchy);
    m_mappingPage->setImportMode(m_importMode);
    m_mappingPage->setIssues({});
    setStep(Step::Mapping);
}

void ImportDialog::chooseField(ImportField field, int headerIndex)
{
    if (!m_roster)
        return;
    // Any index outside the headers, a negative one included, clears the field's mapping instead
    // of setting it.
    if (headerIndex < 0 || headerIndex >= m_roster->table.headers.size())
        m_mapping.clear(field);
    else
        m_mapping.set(field, m_roster->table.headers[headerIndex]);
    m_mappingPage->setMapping(m_mapping);
    startCheck();
}

void ImportDialog::setHierarchyMode(HierarchyMode mode)
{
    m_hierarchy = mode;
    m_mappingPage->setHierarchyMode(mode);
    startCheck();
}

void ImportDialog::setImportMode(ImportMode mode)
{
    m_importMode = mode;
    m_mappingPage->setImportMode(mode);
    // The import mode is not an input of the row check, so only the confirm button's state is
    // updated.
    updateConfirm();
}

void ImportDialog::startCheck()
{
    if (!m_roster)
        return;
    const quint64 generation = ++m_checkGeneration;
    // Small tables are checked at once on the UI thread; larger ones go to the pool with confirm
    // disabled until the result arrives.
    if (m_roster->table.rowCount() <= kInlineCheckRows) {
        applyIssues(validateImportRows(m_roster->table, m_mapping, m_hierarchy, m_store.members()));
        return;
    }
    // Read before m_checkPending is set, so busyChanged(true) is emitted only when nothing else
    // was running.
    const bool wasBusy = isBusy();
    m_checkPending = true;
    m_mappingPage->setChecking(true);
    updateConfirm();
    if (!wasBusy)
        Q_EMIT busyChanged(true);
    runInBackground<std::vector<ImportIssue>>(
        this,
        [roster = m_roster, mapping = m_mapping, hierarchy = m_hierarchy,
         members = m_store.members()] {
            return validateImportRows(roster->table, mapping, hierarchy, members);
        },
        [this, generation](const std::vector<ImportIssue> &issues) {
            if (generation != m_checkGeneration)
                return;
            applyIssues(issues);
        });
}

void ImportDialog::applyIssues(std::vector<ImportIssue> issues)
{
    const bool wasBusy = isBusy();
    m_issues = std::move(issues);
    m_checkPending = false;
    m_mappingPage->setChecking(false);
    m_mappingPage->setIssues(m_issues);
    updateConfirm();
    if (wasBusy != isBusy())
        Q_EMIT busyChanged(isBusy());
    // Emitted for every applied result, even when the list is unchanged.
    Q_EMIT issuesChanged();
}

bool ImportDialog::canConfirm() const
{
    // Confirm needs a roster with at least one row, no check still running, and no issue that
    // hasImportErrors counts as an error.
    return m_roster && m_roster->table.rowCount() > 0 && !m_checkPending
           && !hasImportErrors(m_issues);
}

void ImportDialog::updateConfirm()
{
    m_mappingPage->setConfirmEnabled(canConfirm());
}

void ImportDialog::confirm()
{
    if (!canConfirm())
        return;
    ImportRequest request;
    request.table = m_roster->table;
    request.mapping = m_mapping;
    request.hierarchy = m_hierarchy;
    request.mode = m_importMode;
    request.organizationName = m_mappingPage->organizationNameField();
    // A failed commit keeps the dialog open with its roster and mapping, so the user can try
    // again.
    if (!commitImport(m_store, request))
        return;
    Q_EMIT imported();
    QDialog::done(QDialog::Accepted);
    // The reset runs after the dialog is closed, so the next opening starts on an empty upload
    // step.
    resetState();
}

// --- closing --------------------------------------------------------------------------------

void ImportDialog::reject()
{
    // Rejecting clears everything, unlike the mapping page's cancel, which calls done() directly
    // and keeps the state.
    QDialog::reject();
    resetState();
}

void ImportDialog::cancelWork()
{
    ++m_loadGeneration;
    ++m_checkGeneration;
    // Deleting the fetcher aborts its download; m_fetcher is read through .data() and checked
    // first, so a fetcher that is already gone is skipped.
    if (m_fetcher)
        delete m_fetcher.data();
}

void ImportDialog::resetState()
{
    // Taken before the flags are cleared, so one busyChanged(false) covers all three flags.
    const bool wasBusy = isBusy();
    cancelWork();
    m_reading = false;
    m_fetching = false;
    m_checkPending = false;
    m_roster.reset();
    m_mapping = ColumnMapping();
    m_hierarchy = HierarchyMode::Flat;
    m_importMode = ImportMode::Replace;
    m_issues.clear();
    m_upload->reset();
    m_mappingPage->setRoster(nullptr);
    m_mappingPage->setIssues({});
    m_mappingPage->setChecking(false);
    m_mappingPage->setHierarchyMode(m_hierarchy);
    m_mappingPage->setImportMode(m_importMode);
    m_mappingPage->clearOrganizationNameField();
    updateConfirm();
    // setStep does nothing when already on upload, so the step line and page visibility stay as
    // they are in that case.
    setStep(Step::Upload);
    if (wasBusy)
        Q_EMIT busyChanged(false);
}

} // namespace tavelo
