/*
 * Builds and drives the mapping step: a source line, a grid with one drop-down per import field,
 * cards for the hierarchy and import modes, a preview of the first rows, the issue list, an
 * organisation-name field and the buttons. The owner pushes state in through the setters, and the
 * user's choices leave only as signals. The page keeps only the roster and the import mode, which
 * it needs for the source line, the preview and the confirm label. setRoster must come before
 * setMapping, because it refills the drop-downs from the roster's headers and setMapping does
 * nothing without a roster. After setRoster, drop-down index 0 is "(not used)" and header i sits
 * at index i + 1.
 */
#include "importmappingpage.h"
#include "core/i18n/catalog.h"
#include "importissuemodel.h"
#include "optioncard.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/wheelguard.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavelo {

namespace {

// At most this many roster rows are previewed.
constexpr int kPreviewRows = 5;
// Cap in pixels on a preview column, applied after fitting to contents and also as the most the
// user can drag it to.
constexpr int kPreviewCellWidth = 140;
// The issue list grows up to this many rows, then scrolls.
constexpr int kVisibleIssueRows = 6;

// Order of the cards on screen. A button's id in its group is its index here, which is how a click
// is mapped back to a mode.
constexpr std::array<HierarchyMode, 3> kHierarchyModes
    = {HierarchyMode::ParentName, HierarchyMode::Path, HierarchyMode::Flat};
constexpr std::array<ImportMode, 3> kImportModes
    = {ImportMode::Replace, ImportMode::Append, ImportMode::Pool};

QLabel *sectionTitle(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

QString key(const QString &prefix, const QString &name)
{
    return prefix + name;
}

QString catalogText(const QString &key)
{
    return Catalog::instance().text(key);
}

// "{{count}} 行" of "{{name}} ({{count}} 行)": the row count with the catalog's unit.
QString rowCountText(int count)
{
    // Borrows the unit from the file-info text so the two read alike. The part between the first
    // '(' and the last ')' is filled with the count and wrapped in parentheses again. With
    // "{{name}} ({{count}} rows)" and 12 this gives "(12 rows)". A text without such a pair falls
    // back to "(12)".
    const QString info = catalogText(QStringLiteral("import.fileInfo"));
    const qsizetype open = info.indexOf(QLatin1Char('('));
    const qsizetype close = info.lastIndexOf(QLatin1Char(')'));
    const QString unit = open >= 0 && close > open ? info.mid(open + 1, close - open - 1)
                                                   : QStringLiteral("{{count}}");
    return QLatin1Char('(')
           + Catalog::fill(unit, {{QStringLiteral("count"), QString::number(count)}})
           + QLatin1Char(')');
}

} // namespace

ImportMappingPage::ImportMappingPage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("import-mapping-step"));

    // 1. The source and its row count, with the way back.
    m_sourceName = new QLabel(this);
    m_sourceName->setObjectName(QStringLiteral("import-source-name"));
    QFont bold = m_sourceName->font();
    bold.setBold(true);
    m_sourceName->setFont(bold);
    // Plain text, so a source name containing markup is shown as written.
    m_sourceName->setTextFormat(Qt::PlainText);
    m_rowCount = new QLabel(this);
    m_rowCount->setObjectName(QStringLiteral("import-row-count"));
    m_rowCount->setForegroundRole(QPalette::PlaceholderText);
    m_changeFile = new QPushButton(this);
    m_changeFile->setObjectName(QStringLiteral("import-change-file"));
    m_changeFile->setFlat(true);
    connect(m_changeFile, &QPushButton::clicked, this, &ImportMappingPage::changeFileRequested);
    auto *sourceRow = new QHBoxLayout;
    sourceRow->addWidget(m_sourceName);
    sourceRow->addWidget(m_rowCount);
    sourceRow->addStretch();
    sourceRow->addWidget(m_changeFile);

    // 2. The mapping grid.
    m_mappingTitle = sectionTitle(this);
    QWidget *grid = buildMappingGrid();

    // 3. How the tree is built.
    m_hierarchyTitle = sectionTitle(this);
    m_hierarchyGroup = new QButtonGroup(this);
    auto *hierarchyRow = new QHBoxLayout;
    for (size_t i = 0; i < kHierarchyModes.size(); ++i) {
        auto *card = new OptionCard(this);
        card->setCheckable(true);
        card->setObjectName(QStringLiteral("import-hierarchy-")
                            + hierarchyModeKey(kHierarchyModes[i]));
        m_hierarchyGroup->addButton(card, int(i));
        m_hierarchyCards[i] = card;
        hierarchyRow->addWidget(card);
    }
    // idClicked fires only on a user click, not on setChecked, so state pushed in through
    // setHierarchyMode is never reported back as a choice.
    connect(m_hierarchyGroup, &QButtonGroup::idClicked, this,
            [this](int id) { Q_EMIT hierarchyChosen(kHierarchyModes[size_t(id)]); });

    // 4. The first rows as they were read.
    m_previewTitle = sectionTitle(this);
    m_preview = new QTableWidget(this);
    m_preview->setObjectName(QStringLiteral("import-preview"));
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setWordWrap(false);
    m_preview->setTextElideMode(Qt::ElideRight);
    m_preview->verticalHeader()->hide();
    m_preview->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_preview->horizontalHeader()->setMaximumSectionSize(kPreviewCellWidth);
    m_preview->setSelectionMode(QAbstractItemView::NoSelection);
    m_preview->setFocusPolicy(Qt::NoFocus);

    // 5. The issues, errors first.
    m_issueModel = new ImportIssueModel(this);
    m_issues = new QListView(this);
    m_issues->setObjectName(QStringLiteral("import-issues"));
    m_issues->setModel(m_issueModel);
    // The delegate is parented to the view and draws every row. Uniform sizes let the view take
    // one row's height for all of them.
    m_issues->setItemDelegate(new ImportIssueDelegate(m_issues));
    m_issues->setUniformItemSizes(true);
    m_issues->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Hidden until setIssues has something to show.
    m_issues->hide();

    // 6. What happens to the chart.
    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setForegroundRole(QPalette::Mid);
    m_modeTitle = sectionTitle(this);
    m_modeGroup = new QButtonGroup(this);
    auto *modeRow = new QHBoxLayout;
    for (size_t i = 0; i < kImportModes.size(); ++i) {
        auto *card = new OptionCard(this);
        card->setCheckable(true);
        card->setObjectName(QStringLiteral("import-mode-") + importModeKey(kImportModes[i]));
        m_modeGroup->addButton(card, int(i));
        m_modeCards[i] = card;
        modeRow->addWidget(card);
    }
    connect(m_modeGroup, &QButtonGroup::idClicked, this,
            [this](int id) { Q_EMIT importModeChosen(kImportModes[size_t(id)]); });
    m_orgNameLabel = new QLabel(this);
    m_orgName = new QLineEdit(this);
    m_orgName->setObjectName(QStringLiteral("import-org-name"));
    // The buddy lets the label's mnemonic move focus to the field.
    m_orgNameLabel->setBuddy(m_orgName);

    // 7. The buttons.
    m_checking = new Spinner(16, this);
    m_checking->setObjectName(QStringLiteral("import-checking"));
    m_checking->hide();
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("import-cancel"));
    // Neither button is an auto-default button, so Enter in the organisation-name field does not
    // cancel or import.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &ImportMappingPage::cancelRequested);
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("import-confirm"));
    m_confirm->setAutoDefault(false);
    connect(m_confirm, &QPushButton::clicked, this, &ImportMappingPage::confirmRequested);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_checking);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addLayout(sourceRow);
    layout->addSpacing(4);
    layout->addWidget(m_mappingTitle);
    layout->addWidget(grid);
    layout->addSpacing(4);
    layout->addWidget(m_hierarchyTitle);
    layout->addLayout(hierarchyRow);
    layout->addSpacing(4);
    layout->addWidget(m_previewTitle);
    layout->addWidget(m_preview);
    layout->addWidget(m_issues);
    layout->addSpacing(4);
    layout->addWidget(separator);
    layout->addWidget(m_modeTitle);
    layout->addLayout(modeRow);
    layout->addWidget(m_orgNameLabel);
    layout->addWidget(m_orgName);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    // Keyboard order runs from the change-file button through the drop-downs in field order.
    QWidget::setTabOrder(m_changeFile, m_fieldCombos[0]);
    for (int i = 1; i < kImportFieldCount; ++i)
        QWidget::setTabOrder(m_fieldCombos[size_t(i - 1)], m_fieldCombos[size_t(i)]);
    // Fills every text now. The drop-downs are still empty at this point, so their first item gets
    // its text from setRoster.
    retranslate();
}

QWidget *ImportMappingPage::buildMappingGrid()
{
    auto *grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("import-mapping-grid"));
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(16);
    layout->setVerticalSpacing(6);
    for (int i = 0; i < kImportFieldCount; ++i) {
        const ImportField field = kImportFields[size_t(i)];
        auto *label = new QLabel(grid);
        auto *combo = new QComboBox(grid);
        combo->setObjectName(QStringLiteral("import-field-") + importFieldKey(field));
        // Width follows a minimum content length of 10 characters, not the longest header, so long
        // headers do not widen the grid.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(10);
        // Scrolling the page over the grid must not pick another column.
        WheelGuard::install(combo);
        label->setBuddy(combo);
        m_fieldLabels[size_t(i)] = label;
        m_fieldCombos[size_t(i)] = combo;
        // Two fields per line: label and drop-down, then the next pair.
        const int row = i / 2;
        const int col = (i % 2) * 2;
        layout->addWidget(label, row, col);
        layout->addWidget(combo, row, col + 1);
        // activated fires only on a user choice, not on setCurrentIndex. Subtracting 1 turns "(not
        // used)" at index 0 into -1 and header i at index i + 1 back into i.
        connect(combo, &QComboBox::activated, this,
                [this, field](int index) { Q_EMIT fieldChosen(field, index - 1); });
    }
    // Only the drop-down columns take extra width.
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(3, 1);
    return grid;
}

void ImportMappingPage::retranslate()
{
    m_changeFile->setText(catalogText(QStringLiteral("import.changeFile")));
    m_mappingTitle->setText(catalogText(QStringLiteral("import.mapping")));
    for (int i = 0; i < kImportFieldCount; ++i) {
        m_fieldLabels[size_t(i)]->setText(catalogText(
            key(QStringLiteral("import.fields."), importFieldKey(kImportFields[size_t(i)]))));
        // Before the first roster the drop-downs have no item to rename.
        if (m_fieldCombos[size_t(i)]->count() > 0)
            m_fieldCombos[size_t(i)]->setItemText(
                0, catalogText(QStringLiteral("import.fieldNotUsed")));
    }
    m_hierarchyTitle->setText(catalogText(QStringLiteral("import.hierarchyMode")));
    for (size_t i = 0; i < kHierarchyModes.size(); ++i) {
        const QString mode = hierarchyModeKey(kHierarchyModes[i]);
        m_hierarchyCards[i]->setTitle(catalogText(QStringLiteral("import.hierarchyModes.") + mode));
        m_hierarchyCards[i]->setDescription(
            catalogText(QStringLiteral("import.hierarchyModes.") + mode + QStringLiteral("Desc")));
    }
    m_previewTitle->setText(catalogText(QStringLiteral("import.preview")));
    m_modeTitle->setText(catalogText(QStringLiteral("import.mode")));
    for (size_t i = 0; i < kImportModes.size(); ++i) {
        const QString mode = importModeKey(kImportModes[i]);
        m_modeCards[i]->setTitle(catalogText(QStringLiteral("import.modes.") + mode));
        m_modeCards[i]->setDescription(
            catalogText(QStringLiteral("import.modes.") + mode + QStringLiteral("Desc")));
    }
    m_orgNameLabel->setText(catalogText(QStringLiteral("import.orgName")));
    m_cancel->setText(catalogText(QStringLiteral("import.cancel")));
    // The source line and the confirm label are built from catalog text, so they are rebuilt too.
    updateSourceLine();
    updateConfirmText();
}

void ImportMappingPage::setRoster(const LoadedRosterPtr &roster)
{
    m_roster = roster;
    // With no roster, each drop-down holds only "(not used)".
    const QStringList headers = roster ? roster->table.headers : QStringList();
    for (QComboBox *combo : m_fieldCombos) {
        // Clearing drops the previous selection, so the mapping has to be pushed again after this.
        combo->clear();
        combo->addItem(catalogText(QStringLiteral("import.fieldNotUsed")));
        combo->addItems(headers);
    }
    updateSourceLine();
    fillPreview();
    updateConfirmText();
}

void ImportMappingPage::updateSourceLine()
{
    m_sourceName->setText(m_roster ? m_roster->sourceName : QString());
    // With no roster the count reads as 0, in the same unit.
    m_rowCount->setText(rowCountText(m_roster ? m_roster->table.rowCount() : 0));
}

void ImportMappingPage::fillPreview()
{
    // clear() removes the items and header labels but keeps the row and column counts; those are
    // set again below.
    m_preview->clear();
    if (!m_roster) {
        m_preview->setRowCount(0);
        m_preview->setColumnCount(0);
        return;
    }
    const ImportTable &table = m_roster->table;
    // For example, 120 rows give 5 preview rows and 3 rows give 3.
    const int rows = qMin(kPreviewRows, table.rowCount());
    m_preview->setColumnCount(int(table.headers.size()));
    m_preview->setRowCount(rows);
    m_preview->setHorizontalHeaderLabels(table.headers);
    for (int r = 0; r < rows; ++r) {
        table.forEachCell(r, [&](int c, std::string_view text) {
            const QString cell = QString::fromUtf8(text.data(), qsizetype(text.size()));
            auto *item = new QTableWidgetItem(cell);
            item->setToolTip(cell);
            m_preview->setItem(r, c, item);
            return true;
        });
    }
    // Fit, then cap: a column narrower than 140 keeps its fitted width.
    m_preview->resizeColumnsToContents();
    for (int c = 0; c < m_preview->columnCount(); ++c)
        m_preview->setColumnWidth(c, qMin(m_preview->columnWidth(c), kPreviewCellWidth));
    const int rowHeight = m_preview->verticalHeader()->defaultSectionSize();
    // The table is sized to show all its preview rows without scrolling. qMax keeps the height of
    // one row when the roster has none.
    m_preview->setFixedHeight(m_preview->horizontalHeader()->sizeHint().height()
                              + rowHeight * qMax(rows, 1) + 2 * m_preview->frameWidth() + 4);
}

void ImportMappingPage::setMapping(const ColumnMapping &mapping)
{
    // Without a roster the drop-downs hold no headers to select.
    if (!m_roster)
        return;
    for (int i = 0; i < kImportFieldCount; ++i) {
        const auto header = mapping.header(kImportFields[size_t(i)]);
        int index = 0;
        if (header) {
            // Matched by header text, and the first column with that text wins. A header missing
            // from this roster falls back to "(not used)". For example, a header in column 2
            // selects index 3.
            const int column = int(m_roster->table.headers.indexOf(*header));
            index = column >= 0 ? column + 1 : 0;
        }
        m_fieldCombos[size_t(i)]->setCurrentIndex(index);
    }
}

void ImportMappingPage::setHierarchyMode(HierarchyMode mode)
{
    // setChecked does not emit idClicked, so pushing a mode in never reports a choice back.
    for (size_t i = 0; i < kHierarchyModes.size(); ++i)
        m_hierarchyCards[i]->setChecked(kHierarchyModes[i] == mode);
}

void ImportMappingPage::setImportMode(ImportMode mode)
{
    // Kept for the confirm label, which uses a different text for the pool mode.
    m_mode = mode;
    for (size_t i = 0; i < kImportModes.size(); ++i)
        m_modeCards[i]->setChecked(kImportModes[i] == mode);
    // The name field is shown only in the Replace mode.
    m_orgNameLabel->setVisible(mode == ImportMode::Replace);
    m_orgName->setVisible(mode == ImportMode::Replace);
    updateConfirmText();
}

void ImportMappingPage::setIssues(const std::vector<ImportIssue> &issues)
{
    m_issueModel->setIssues(issues);
    m_issues->setVisible(!issues.empty());
    // When the view gives no positive height for its first row, for instance when it has no rows
    // yet, the delegate's row height is computed directly.
    const int rowHeight = m_issues->sizeHintForRow(0) > 0 ? m_issues->sizeHintForRow(0)
                                                          : fontMetrics().height() + 8;
    // For example, 9 issues show 6 rows and the rest scroll, while 2 issues show 2. With none the
    // list is hidden anyway.
    m_issues->setFixedHeight(rowHeight * qMin<int>(int(issues.size()), kVisibleIssueRows)
                             + 2 * m_issues->frameWidth() + 2);
}

void ImportMappingPage::setChecking(bool checking)
{
    // Shows only the spinner. Whether confirm is enabled is set separately through
    // setConfirmEnabled.
    m_checking->setVisible(checking);
}

void ImportMappingPage::setConfirmEnabled(bool enabled)
{
    m_confirm->setEnabled(enabled);
}

void ImportMappingPage::setCurrentOrganizationName(const QString &name)
{
    // The current name is only a placeholder, so the field's text stays empty unless the user
    // types a new name.
    m_orgName->setPlaceholderText(name);
}

QString ImportMappingPage::organizationNameField() const
{
    // Empty when nothing was typed, even while the placeholder shows a name.
    return m_orgName->text();
}

void ImportMappingPage::clearOrganizationNameField()
{
    m_orgName->clear();
}

void ImportMappingPage::updateConfirmText()
{
    const QString count = QString::number(m_roster ? m_roster->table.rowCount() : 0);
    // The count is the roster's full row count, not the number of preview rows.
    m_confirm->setText(text(m_mode == ImportMode::Pool ? "import.addToPool" : "import.doImport",
                            {{QStringLiteral("count"), count}}));
}

} // namespace tavelo
