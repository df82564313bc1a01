/*
 * A modal dialog that loads the template list from the service, shows it as a filterable grid of
 * cards and applies the chosen template to the store. openDialog resets the state and starts an
 * asynchronous fetch, and showList takes the result. rebuildCards recreates the cards for the
 * current category, and updateColumns places them in one or two columns. selectTemplate and apply
 * drive the selection panel and the Apply button through updateSelection. A generation counter,
 * raised on each opening, makes callbacks from an earlier opening do nothing.
 */
#include "templatepicker.h"
#include "core/document/orgstore.h"
#include "core/i18n/phrasebreak.h"
#include "core/io/iotexts.h"
#include "host/net/templateservice.h"
#include "render/icons.h"
#include "render/palette.h"
#include "templatecard.h"
#include "ui/common/dialogs.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavelo {

namespace {

constexpr int kDialogWidth = 672;
constexpr double kMaxHeightShare = 0.85;
// Below this width the cards stack in one column.
constexpr int kTwoColumnWidth = 520;

// Wraps a UTF-8 text constant as a QString.
QString fixed(const char *text)
{
    return QString::fromUtf8(text);
}

// Rounded outline chips that fill with the primary colour when checked and take the ring colour
// when focused.
QString chipStyle(const Palette &pal)
{
    return QStringLiteral("QPushButton{border:1px solid %1;border-radius:13px;padding:3px 12px;"
                          "background:%2;color:%3;}"
                          "QPushButton:checked{background:%4;color:%5;border-color:%4;}"
                          "QPushButton:focus{border-color:%6;}")
        .arg(pal.border.name(), pal.background.name(), pal.foreground.name(), pal.primary.name(),
             pal.primaryForeground.name(), pal.ring.name());
}

} // namespace

TemplatePicker::TemplatePicker(OrgStore &store, Dialogs &dialogs, TemplateService &service,
                               QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_dialogs(dialogs)
    , m_service(service)
{
    setObjectName(QStringLiteral("template-picker"));
    setModal(true);
    setWindowTitle(fixed(iotext::kPickerTitle));
    const Palette &pal = Palette::current();

    auto *title = new QLabel(fixed(iotext::kPickerTitle), this);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    title->setFont(titleFont);
    auto *description = new QLabel(keepPhrasesTogether(fixed(iotext::kPickerDescription)), this);
    description->setWordWrap(true);
    description->setForegroundRole(QPalette::PlaceholderText);

    // Category chips.
    m_chips = new QButtonGroup(this);
    // In an exclusive group, checking one chip unchecks the others. rebuildCards also sets each
    // chip from m_category, so category changes made in code keep the chips in step.
    m_chips->setExclusive(true);
    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    for (const auto &chip : templateCategoryChips()) {
        auto *button = new QPushButton(chip.label, this);
        button->setObjectName(QStringLiteral("template-chip-") + chip.key);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(chipStyle(pal));
        // The key is stored on the button so rebuildCards can compare it with m_category.
        button->setProperty("categoryKey", chip.key);
        m_chips->addButton(button);
        chipRow->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, key = chip.key] { setCategory(key); });
    }
    chipRow->addStretch();

    // The cards, or the loading line.
    m_loadingLabel = new QLabel(fixed(iotext::kPickerLoading), this);
    m_loadingLabel->setObjectName(QStringLiteral("template-loading"));
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    m_loadingLabel->setForegroundRole(QPalette::PlaceholderText);
    m_gridHost = new QWidget(this);
    m_grid = new QGridLayout(m_gridHost);
    m_grid->setContentsMargins(0, 0, 4, 0);
    m_grid->setSpacing(10);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("template-grid"));
    m_scroll->setWidget(m_gridHost);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The stack holds the loading line and the scrolling grid; openDialog shows the first and
    // showList the second.
    m_gridStack = new QStackedWidget(this);
    m_gridStack->addWidget(m_loadingLabel);
    m_gridStack->addWidget(m_scroll);

    // The selection and the organisation name.
    m_selection = new QWidget(this);
    m_selection->setObjectName(QStringLiteral("template-selection"));
    auto *chevron = new QLabel(m_selection);
    chevron->setPixmap(
        icons::pixmap(QStringLiteral("chevron-right"), pal.primary, 16, devicePixelRatioF()));
    m_selectionName = new QLabel(m_selection);
    m_selectionName->setObjectName(QStringLiteral("template-selection-name"));
    QFont bold = m_selectionName->font();
    bold.setBold(true);
    m_selectionName->setFont(bold);
    auto *nameLabel = new QLabel(fixed(iotext::kPickerNameLabel), m_selection);
    m_nameField = new QLineEdit(m_selection);
    m_nameField->setObjectName(QStringLiteral("template-org-name"));
    nameLabel->setBuddy(m_nameField);
    // Return in the name field applies, the same as the Apply button.
    connect(m_nameField, &QLineEdit::returnPressed, this, &TemplatePicker::apply);
    auto *selectionTop = new QHBoxLayout;
    selectionTop->setContentsMargins(0, 0, 0, 0);
    selectionTop->addWidget(chevron);
    selectionTop->addWidget(m_selectionName, 1);
    auto *selectionLayout = new QVBoxLayout(m_selection);
    selectionLayout->setContentsMargins(0, 4, 0, 0);
    selectionLayout->addLayout(selectionTop);
    selectionLayout->addWidget(nameLabel);
    selectionLayout->addWidget(m_nameField);
    m_selection->hide();

    m_cancel = new QPushButton(fixed(iotext::kPickerCancel), this);
    m_cancel->setObjectName(QStringLiteral("template-cancel"));
    // With auto-default off, Return in the dialog does not press Cancel or Apply.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_apply = new QPushButton(fixed(iotext::kPickerApply), this);
    m_apply->setObjectName(QStringLiteral("template-apply"));
    m_apply->setAutoDefault(false);
    connect(m_apply, &QPushButton::clicked, this, &TemplatePicker::apply);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(description);
    layout->addLayout(chipRow);
    layout->addWidget(m_gridStack, 1);
    layout->addWidget(m_selection);
    layout->addLayout(buttons);
    // Hides the selection panel and disables Apply, since nothing is selected yet.
    updateSelection();
}

void TemplatePicker::openDialog()
{
    // Sized against the parent's top-level window: 85% of its height, and 672 px wide but no wider
    // than the window less 32. For example, a 600x800 window gives 568x680. Without a parent the
    // dialog is 672x680 and is not moved.
    QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
    const int maxHeight = host ? int(host->height() * kMaxHeightShare) : 680;
    resize(qMin(kDialogWidth, host ? host->width() - 32 : kDialogWidth), maxHeight);
    setMaximumHeight(maxHeight);
    if (host)
        move(host->geometry().center() - rect().center());

    // Resets everything before showing. Reopening starts on the "all" category with no selection,
    // no typed name and the loading line in place of cards.
    m_selectedId.clear();
    m_nameField->clear();
    m_category = QStringLiteral("all");
    m_applying = false;
    m_loading = true;
    m_metas.clear();
    rebuildCards();
    m_gridStack->setCurrentWidget(m_loadingLabel);
    updateSelection();
    show();
    raise();
    activateWindow();
    // Each opening raises the generation. A list that arrives for an older opening is dropped, so
    // a slow earlier fetch cannot replace the current one.
    const quint64 generation = ++m_generation;
    m_service.fetchTemplateList([this, generation](std::vector<OrgTemplateMeta> metas) {
        if (generation != m_generation)
            return;
        showList(std::move(metas));
    });
}

// Stores the list, switches to the grid, rebuilds the cards and emits listLoaded. An empty list
// gives an empty grid.
void TemplatePicker::showList(std::vector<OrgTemplateMeta> metas)
{
    m_loading = false;
    m_metas = std::move(metas);
    m_gridStack->setCurrentWidget(m_scroll);
    rebuildCards();
    updateSelection();
    Q_EMIT listLoaded();
}

// The selection is left alone. A selected template that the filter hides stays selected, and Apply
// stays enabled, because updateSelection looks it up in m_metas, not in the cards.
void TemplatePicker::setCategory(const QString &key)
{
    m_category = key;
    rebuildCards();
}

void TemplatePicker::rebuildCards()
{
    // The cards are deleted and recreated on each rebuild. The checked state carries over by
    // comparing each template's id with m_selectedId.
    for (QAbstractButton *chip : m_chips->buttons())
        chip->setChecked(chip->property("categoryKey").toString() == m_category);
    for (TemplateCard *card : m_cards)
        delete card;
    m_cards.clear();
    // Only templates that pass the category filter get cards, in the filter's order.
    for (const auto &meta : filterTemplatesByCategory(m_metas, m_category)) {
        auto *card = new TemplateCard(meta, m_gridHost);
        card->setChecked(meta.id == m_selectedId);
        connect(card, &TemplateCard::clicked, this, [this, id = meta.id] { selectTemplate(id); });
        m_cards.push_back(card);
    }
    updateColumns();
}

void TemplatePicker::updateColumns()
{
    // Two columns from a dialog width of 520 px, else one. Card i goes to row i / columns and
    // column i % columns; for example, 5 cards in two columns fill rows 0 to 2, with the fifth
    // alone in column 0.
    m_columns = width() >= kTwoColumnWidth ? 2 : 1;
    for (TemplateCard *card : m_cards)
        m_grid->removeWidget(card);
    for (size_t i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards[i], int(i) / m_columns, int(i) % m_columns, Qt::AlignTop);
    // Cards keep their height; the space left over goes below the last row.
    for (int r = 0; r < m_grid->rowCount(); ++r)
        m_grid->setRowStretch(r, 0);
    // Only the row after the last card stretches, so spare height gathers below the cards; for 5
    // cards in 2 columns that is row (5 + 1) / 2 = 3. Row stretches are cleared first so one left
    // from an earlier layout with more rows does not linger.
    m_grid->setRowStretch(int(m_cards.size() + m_columns - 1) / m_columns, 1);
    // Tab moves from the last chip through the cards in grid order.
    QWidget *previous = m_chips->buttons().isEmpty() ? nullptr : m_chips->buttons().constLast();
    for (TemplateCard *card : m_cards) {
        if (previous)
            QWidget::setTabOrder(previous, card);
        previous = card;
    }
}

// Rebuilds the grid only when the width crosses the 520 px threshold, not on every resize.
void TemplatePicker::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int columns = width() >= kTwoColumnWidth ? 2 : 1;
    if (columns != m_columns)
        updateColumns();
}

// Choosing a template clears the name field, so a name typed for the previous choice is not used
// for this one.
void TemplatePicker::selectTemplate(const QString &id)
{
    m_selectedId = id;
    m_nameField->clear();
    for (TemplateCard *card : m_cards)
        card->setChecked(card->meta().id == id);
    updateSelection();
}

void TemplatePicker::updateSelection()
{
    const auto it = std::find_if(m_metas.begin(), m_metas.end(),
                                 [this](const OrgTemplateMeta &m) { return m.id == m_selectedId; });
    // A template counts as selected only when its id is set and is still in the loaded list. The
    // placeholder offers a name based on the template's name.
    const bool selected = !m_selectedId.isEmpty() && it != m_metas.end();
    m_selection->setVisible(selected);
    if (selected) {
        m_selectionName->setText(it->name + fixed(iotext::kPickerSelectedSuffix));
        m_nameField->setPlaceholderText(templateNamePlaceholder(it->name));
    }
    // Apply stays disabled while the chosen template is being fetched, and its label shows the
    // applying text meanwhile.
    m_apply->setEnabled(selected && !m_applying);
    m_apply->setText(fixed(m_applying ? iotext::kPickerApplying : iotext::kPickerApply));
}

// Lists the ids in card order, which is the grid order row by row.
QStringList TemplatePicker::visibleTemplateIds() const
{
    QStringList ids;
    for (const TemplateCard *card : m_cards)
        ids << card->meta().id;
    return ids;
}

void TemplatePicker::apply()
{
    // Does nothing when no template is selected or a fetch is already running, so repeated Returns
    // start only one fetch.
    if (m_selectedId.isEmpty() || m_applying)
        return;
    m_applying = true;
    updateSelection();
    // Reads the generation without raising it. If the dialog is reopened before the template
    // arrives, this callback does nothing and openDialog has already cleared m_applying.
    const quint64 generation = m_generation;
    m_service.fetchTemplate(m_selectedId, [this, generation](std::optional<OrgTemplate> found) {
        if (generation != m_generation)
            return;
        m_applying = false;
        // A failed fetch re-enables Apply and shows a message. The dialog stays open with the same
        // selection.
        if (!found) {
            updateSelection();
            m_dialogs.message(this, fixed(iotext::kPickerLoadFailed));
            return;
        }
        // The fetched template goes to applyTemplate with the typed name, which may be empty. The
        // dialog then emits applied and closes as accepted.
        applyTemplate(m_store, *found, m_nameField->text());
        updateSelection();
        Q_EMIT applied();
        accept();
    });
}

} // namespace tavelo
