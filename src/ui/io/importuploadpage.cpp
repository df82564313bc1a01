/*
 * Builds the import's first step: a tab bar that chooses between a file drop zone, a paste box and
 * a shared-sheet link, each on its own page, plus a reading row with a spinner and a hint about
 * the next step. The page holds no roster. It turns user actions into signals and shows what its
 * owner pushes back through setReading, setSheetsLoading and the two error setters. The two flags
 * m_reading and m_sheetsLoading decide, through updateButtons, which controls accept input.
 * Changes that can alter the page's height emit linesChanged.
 */
#include "importuploadpage.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "core/io/importtext.h"
#include "dropzone.h"
#include "importdialog.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/widgets/spinner.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace tavelo {

namespace {

const QColor kErrorColor(0xdc, 0x26, 0x26);

// An alert icon and a red message; hidden while the message is empty.
QWidget *errorRow(QWidget *parent, QLabel *&label, const QString &objectName)
{
    // The label goes back to the caller through the reference parameter, so setFileError and
    // setLinkError can reach it. The returned row is what gets shown or hidden.
    auto *row = new QWidget(parent);
    auto *icon = new QLabel(row);
    icon->setPixmap(icons::pixmap(QStringLiteral("circle-alert"), kErrorColor, 16,
                                  parent->devicePixelRatioF()));
    // Keeps the icon beside the first line when the message wraps.
    icon->setAlignment(Qt::AlignTop);
    label = new QLabel(row);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, kErrorColor);
    label->setPalette(pal);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(icon);
    layout->addWidget(label, 1);
    row->hide();
    return row;
}

} // namespace

ImportUploadPage::ImportUploadPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("import-upload-step"));
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("import-source-tabs"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    const QColor fg = Palette::current().foreground;
    // currentTab casts the tab index straight to Tab, so the order the tabs are added in must
    // agree with the Tab values.
    m_tabs->addTab(icons::icon(QStringLiteral("file-spreadsheet"), fg), QString());
    m_tabs->addTab(icons::icon(QStringLiteral("clipboard-paste"), fg), QString());
    m_tabs->addTab(icons::icon(QStringLiteral("sheet"), fg), QString());

    // Only the current tab's page is shown, so the step is as tall as that page.
    m_tabPages = {buildFileTab(), buildPasteTab(), buildSheetsTab()};
    auto *pages = new QVBoxLayout;
    pages->setContentsMargins(0, 0, 0, 0);
    for (QWidget *page : m_tabPages)
        pages->addWidget(page);
    // Shows only the page whose index matches the new tab, then reports the change.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        for (int i = 0; i < int(m_tabPages.size()); ++i)
            m_tabPages[size_t(i)]->setVisible(i == index);
        Q_EMIT tabChanged();
    });
    // Tab 0 starts out current and currentChanged has not fired yet, so the other two pages are
    // hidden here.
    m_tabPages[1]->hide();
    m_tabPages[2]->hide();

    m_readingRow = new QWidget(this);
    m_readingRow->setObjectName(QStringLiteral("import-busy"));
    m_readingRow->setMinimumHeight(40);
    auto *spinner = new Spinner(20, m_readingRow);
    spinner->setObjectName(QStringLiteral("import-busy-spinner"));
    m_readingLabel = new QLabel(m_readingRow);
    m_readingLabel->setForegroundRole(QPalette::PlaceholderText);
    auto *readingLayout = new QHBoxLayout(m_readingRow);
    readingLayout->addStretch();
    readingLayout->addWidget(spinner);
    readingLayout->addWidget(m_readingLabel);
    readingLayout->addStretch();
    m_readingRow->hide();

    m_mappingHint = new QLabel(this);
    m_mappingHint->setObjectName(QStringLiteral("import-mapping-hint"));
    m_mappingHint->setWordWrap(true);
    m_mappingHint->setForegroundRole(QPalette::PlaceholderText);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_tabs);
    layout->addLayout(pages);
    layout->addWidget(m_readingRow);
    layout->addWidget(m_mappingHint);
    layout->addStretch();
    // Texts come first, then the button states, which depend on the still-empty paste box and
    // link.
    retranslate();
    updateButtons();
}

QWidget *ImportUploadPage::buildFileTab()
{
    auto *tab = new QWidget(this);
    m_dropZone = new DropZone(tab);
    m_dropZone->setObjectName(QStringLiteral("import-drop-zone"));
    // A dropped file is passed on as fileChosen, the same signal as any other chosen file.
    connect(m_dropZone, &DropZone::fileDropped, this, &ImportUploadPage::fileChosen);
    connect(m_dropZone, &DropZone::browseRequested, this, &ImportUploadPage::browseRequested);

    m_fileErrorRow = errorRow(tab, m_fileError, QStringLiteral("import-file-error"));

    m_template = new QPushButton(tab);
    m_template->setObjectName(QStringLiteral("import-download-template"));
    m_template->setIcon(icons::icon(QStringLiteral("download"), Palette::current().foreground));
    m_template->setFlat(true);
    connect(m_template, &QPushButton::clicked, this, &ImportUploadPage::templateRequested);

    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_dropZone);
    layout->addWidget(m_fileErrorRow);
    layout->addWidget(m_template, 0, Qt::AlignLeft);
    return tab;
}

QWidget *ImportUploadPage::buildPasteTab()
{
    auto *tab = new QWidget(this);
    m_pasteHint = new QLabel(tab);
    m_pasteHint->setWordWrap(true);
    m_pasteHint->setForegroundRole(QPalette::PlaceholderText);
    m_paste = new QPlainTextEdit(tab);
    m_paste->setObjectName(QStringLiteral("import-paste-text"));
    // A fixed-width font keeps the pasted tab-separated columns aligned.
    m_paste->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_paste->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Pasted cells keep their tabs; the Tab key moves on, so the keyboard is never trapped here.
    m_paste->setTabChangesFocus(true);
    m_paste->setPlaceholderText(
        QStringLiteral("Name\tTitle\tDepartment\tManager\n山田 太郎\tCEO\tExecutive\t"));
    const int lines = 10;
    // The height is fixed at ten lines of that font plus padding, so the box does not grow with
    // pasted text.
    m_paste->setFixedHeight(m_paste->fontMetrics().lineSpacing() * lines + 16);
    // Each edit checks again whether the next button may be enabled.
    connect(m_paste, &QPlainTextEdit::textChanged, this, &ImportUploadPage::updateButtons);
    m_pasteNext = new QPushButton(tab);
    m_pasteNext->setObjectName(QStringLiteral("import-paste-next"));
    m_pasteNext->setIcon(icons::icon(QStringLiteral("arrow-right"), Palette::current().foreground));
    connect(m_pasteNext, &QPushButton::clicked, this,
            [this] { Q_EMIT pasteSubmitted(m_paste->toPlainText()); });
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_pasteHint);
    layout->addWidget(m_paste);
    layout->addWidget(m_pasteNext, 0, Qt::AlignRight);
    return tab;
}

QWidget *ImportUploadPage::buildSheetsTab()
{
    auto *tab = new QWidget(this);
    m_sheetsHint = new QLabel(tab);
    m_sheetsHint->setWordWrap(true);
    m_link = new QLineEdit(tab);
    m_link->setObjectName(QStringLiteral("import-sheets-url"));
    m_link->setPlaceholderText(QStringLiteral("https://docs.google.com/spreadsheets/d/..."));
    m_link->setClearButtonEnabled(true);
    connect(m_link, &QLineEdit::textChanged, this, [this] {
        // Editing the link clears its error at once.
        setLinkError(QString());
        updateButtons();
    });
    // Enter loads even a blank field, which then shows the link error.
    connect(m_link, &QLineEdit::returnPressed, this, [this] {
        // The load button is disabled while loading, but Enter reaches this handler regardless, so
        // the flag is checked here.
        if (!m_sheetsLoading)
            Q_EMIT sheetLoadRequested(m_link->text());
    });
    m_load = new QPushButton(tab);
    m_load->setObjectName(QStringLiteral("import-sheets-load"));
    m_load->setIcon(icons::icon(QStringLiteral("link"), Palette::current().primaryForeground));
    // Not a default button, so Enter elsewhere in the dialog never clicks it. Enter in the link
    // field goes through returnPressed instead.
    m_load->setDefault(false);
    m_load->setAutoDefault(false);
    connect(m_load, &QPushButton::clicked, this,
            [this] { Q_EMIT sheetLoadRequested(m_link->text()); });
    // The spinner sits where the button's icon is while the sheet is fetched.
    m_loadSpinner = new Spinner(14, m_load);
    m_loadSpinner->setObjectName(QStringLiteral("import-sheets-spinner"));
    // Placed on the button itself. Its vertical position is recomputed in setSheetsLoading once
    // the button has its real height.
    m_loadSpinner->move(10, 0);
    m_loadSpinner->hide();

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_link, 1);
    row->addWidget(m_load);
    m_linkErrorRow = errorRow(tab, m_linkError, QStringLiteral("import-sheets-error"));

    auto *notion = new QFrame(tab);
    notion->setObjectName(QStringLiteral("import-notion-box"));
    notion->setAutoFillBackground(true);
    QPalette np = notion->palette();
    np.setColor(QPalette::Window, Palette::current().muted);
    notion->setPalette(np);
    m_notionTitle = new QLabel(notion);
    QFont bold = m_notionTitle->font();
    bold.setBold(true);
    m_notionTitle->setFont(bold);
    m_notionDesc = new QLabel(notion);
    m_notionDesc->setWordWrap(true);
    m_notionDesc->setForegroundRole(QPalette::PlaceholderText);
    auto *notionLayout = new QVBoxLayout(notion);
    notionLayout->setContentsMargins(12, 10, 12, 10);
    notionLayout->addWidget(m_notionTitle);
    notionLayout->addWidget(m_notionDesc);

    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_sheetsHint);
    layout->addLayout(row);
    layout->addWidget(m_linkErrorRow);
    layout->addWidget(notion);
    return tab;
}

void ImportUploadPage::retranslate()
{
    m_tabs->setTabText(FileTab, text("import.sourceTab.file"));
    m_tabs->setTabText(PasteTab, text("import.sourceTab.paste"));
    m_tabs->setTabText(SheetsTab, text("import.sourceTab.sheets"));
    m_dropZone->setTexts(text("import.dropZone"), text("import.dropZoneHint"));
    m_readingLabel->setText(text("import.reading"));
    m_template->setText(text("import.downloadTemplate"));
    m_pasteHint->setText(keepPhrasesTogether(text("import.pasteHint")));
    m_pasteNext->setText(text("import.pasteNext"));
    // Both sheet texts share one label, joined by a line break, with the public wording filled
    // into the second text.
    m_sheetsHint->setText(
        keepPhrasesTogether(text("import.sheetsHint") + QLatin1Char('\n')
                            + text("import.sheetsPublicRequired",
                                   {{QStringLiteral("public"), text("import.sheetsPublic")}})));
    m_load->setText(text("import.sheetsLoad"));
    m_notionTitle->setText(text("import.notionHint"));
    m_notionDesc->setText(keepPhrasesTogether(text("import.notionDesc")));
    m_mappingHint->setText(keepPhrasesTogether(text("import.mappingHint")));
}

ImportUploadPage::Tab ImportUploadPage::currentTab() const
{
    return Tab(m_tabs->currentIndex());
}

void ImportUploadPage::setCurrentTab(Tab tab)
{
    m_tabs->setCurrentIndex(int(tab));
}

QString ImportUploadPage::pastedText() const
{
    return m_paste->toPlainText();
}

QString ImportUploadPage::linkText() const
{
    return m_link->text();
}

void ImportUploadPage::setFileError(const QString &message)
{
    m_fileError->setText(keepPhrasesTogether(message));
    // An empty message hides the whole row, icon included.
    m_fileErrorRow->setVisible(!message.isEmpty());
    // Showing or hiding the row can change the page's height.
    Q_EMIT linesChanged();
}

void ImportUploadPage::setLinkError(const QString &message)
{
    m_linkError->setText(keepPhrasesTogether(message));
    m_linkErrorRow->setVisible(!message.isEmpty());
    Q_EMIT linesChanged();
}

QString ImportUploadPage::fileError() const
{
    // The label holds the message after keepPhrasesTogether. This getter passes it through
    // withoutPhraseJoiners before returning it.
    return withoutPhraseJoiners(m_fileError->text());
}

QString ImportUploadPage::linkError() const
{
    return withoutPhraseJoiners(m_linkError->text());
}

void ImportUploadPage::setSheetsLoading(bool loading)
{
    m_sheetsLoading = loading;
    // The icon is removed while loading so the spinner can take its place.
    m_load->setIcon(
        loading ? QIcon()
                : icons::icon(QStringLiteral("link"), Palette::current().primaryForeground));
    // Centred on the button's current height. For example, a 32-pixel button and a 14-pixel
    // spinner give y = 9.
    m_loadSpinner->move(10, (m_load->height() - m_loadSpinner->height()) / 2);
    m_loadSpinner->setVisible(loading);
    updateButtons();
}

void ImportUploadPage::setReading(bool reading)
{
    m_reading = reading;
    // While a read runs, the drop zone is disabled and the paste box is read-only. The link field
    // is governed by setSheetsLoading instead.
    m_dropZone->setEnabled(!reading);
    m_readingRow->setVisible(reading);
    Q_EMIT linesChanged();
    m_paste->setReadOnly(reading);
    updateButtons();
}

void ImportUploadPage::updateButtons()
{
    const bool reading = m_reading;
    // Enabled only when no read runs and isBlankImportText does not reject the pasted text.
    m_pasteNext->setEnabled(!reading && !isBlankImportText(m_paste->toPlainText()));
    m_load->setEnabled(!m_sheetsLoading && !isBlankImportText(m_link->text()));
    // The link cannot be edited while a sheet is being fetched.
    m_link->setReadOnly(m_sheetsLoading);
}

void ImportUploadPage::reset()
{
    // Back to the file tab. currentChanged fires only if another tab was current, and its handler
    // then hides the other pages.
    setCurrentTab(FileTab);
    setFileError(QString());
    m_paste->clear();
    // Clearing a non-empty link fires its textChanged handler, which clears the error too. The
    // explicit call below covers a field that was already empty.
    m_link->clear();
    setLinkError(QString());
    // Both flags end up false, and each of these setters refreshes the buttons.
    setSheetsLoading(false);
    setReading(false);
}

} // namespace tavelo
