/*
 * A left side sheet that lists the store's pool members, adds them one at a time or in bulk, and
 * edits or deletes them inline. A PoolListModel over the store feeds the list. One stacked body
 * shows the list, an empty-pool page or a no-match page, and a stacked footer swaps the add
 * buttons for a short add form. Editing places a form widget on the edited row; m_editingId,
 * m_editTexts and m_editForm hold that state, so the form can be rebuilt after a model reset or a
 * language change without losing what was typed. Every change goes through the store's addToPool,
 * updatePoolMember and removeFromPool.
 */
#include "memberpoolpanel.h"
#include "bulkadddialog.h"
#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "poolfields.h"
#include "poollistmodel.h"
#include "poollistview.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/widgets/overlaylayer.h"
#include "ui/widgets/panelstyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace tavelo {

namespace {

QLineEdit *entry(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

void setInvalid(QLineEdit *edit, bool invalid)
{
    // Style sheets read a dynamic property only when the widget is polished, so it is unpolished
    // and polished again for a new `invalid` value to show.
    edit->setProperty("invalid", invalid);
    edit->style()->unpolish(edit);
    edit->style()->polish(edit);
}

} // namespace

MemberPoolPanel::MemberPoolPanel(OrgStore &store, QWidget *host)
    : SideSheet(Edge::Left, host)
    , m_store(store)
{
    setObjectName(QStringLiteral("pool-panel"));
    setWidthRule([](int) { return kWidth; });
    // The model is created before build because build connects widgets to it; retranslate,
    // applyTheme and updateBody come after, because they fill the widgets that build creates.
    m_model = new PoolListModel(store, this);
    build();
    retranslate();
    applyTheme();
    updateBody();
    connect(&Catalog::instance(), &Catalog::languageChanged, this, &MemberPoolPanel::retranslate);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        updateBody();
        // A changed pool rebuilds the rows; the row being edited keeps its form and texts.
        if (!m_editingId.isEmpty()) {
            if (!poolfields::contains(m_store.poolMembers(), m_editingId)) {
                cancelEdit();
                return;
            }
            placeEditForm();
        }
    });
    connect(this, &SideSheet::openChanged, this, [this](bool open) {
        // Each opening starts clean: no edit, no search, no add form and no leftover drag state.
        if (open)
            resetWorkingValues();
    });
}

void MemberPoolPanel::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_headerIcon = new QLabel(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("pool-title"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_close = panelButton(QStringLiteral("ghost"), QString(), QStringLiteral("x"), this);
    m_close->setObjectName(QStringLiteral("pool-close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setFixedSize(28, 28);
    connect(m_close, &QPushButton::clicked, this, &SideSheet::close);
    header->addWidget(m_headerIcon);
    header->addWidget(m_title, 1);
    header->addWidget(m_close);
    layout->addLayout(header);

    m_search = entry(QStringLiteral("pool-search"), this);
    m_search->setClearButtonEnabled(false);
    addSearchIcon(m_search);
    connect(m_search, &QLineEdit::textChanged, m_model, &PoolListModel::setFilter);
    layout->addWidget(m_search);

    m_body = new QStackedWidget(this);
    m_list = new PoolListView(m_body);
    m_list->setObjectName(QStringLiteral("pool-list"));
    m_list->setModel(m_model);
    connect(m_list, &PoolListView::editRequested, this, &MemberPoolPanel::startEdit);
    connect(m_list, &PoolListView::deleteRequested, this, [this](const QString &id) {
        // The edit is cancelled before the removal, while rowOf can still find the row whose form
        // must be taken off.
        if (id == m_editingId)
            cancelEdit();
        m_store.removeFromPool(id);
    });
    // A drag out of the list switches the overlay's pass-through on until the drag ends.
    connect(m_list, &PoolListView::dragStarted, this, [this] { setDragging(true); });
    connect(m_list, &PoolListView::dragFinished, this, [this] { setDragging(false); });

    m_empty = new QWidget(m_body);
    m_empty->setObjectName(QStringLiteral("pool-empty"));
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch();
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    QFont emptyFont = m_emptyTitle->font();
    emptyFont.setPixelSize(14);
    emptyFont.setWeight(QFont::Medium);
    m_emptyTitle->setFont(emptyFont);
    m_emptyDesc = new QLabel(m_empty);
    m_emptyDesc->setAlignment(Qt::AlignCenter);
    m_emptyDesc->setProperty("muted", true);
    emptyLayout->addWidget(m_emptyIcon);
    emptyLayout->addWidget(m_emptyTitle);
    emptyLayout->addWidget(m_emptyDesc);
    emptyLayout->addStretch(2);

    m_searchEmpty = new QWidget(m_body);
    m_searchEmpty->setObjectName(QStringLiteral("pool-search-empty"));
    auto *searchEmptyLayout = new QVBoxLayout(m_searchEmpty);
    searchEmptyLayout->addStretch();
    m_searchEmptyText = new QLabel(m_searchEmpty);
    m_searchEmptyText->setObjectName(QStringLiteral("pool-search-empty-text"));
    m_searchEmptyText->setAlignment(Qt::AlignCenter);
    m_searchEmptyText->setWordWrap(true);
    m_clearSearch = panelButton(QStringLiteral("link"), QString(), QString(), m_searchEmpty);
    m_clearSearch->setObjectName(QStringLiteral("pool-clear-search"));
    connect(m_clearSearch, &QPushButton::clicked, m_search, &QLineEdit::clear);
    searchEmptyLayout->addWidget(m_searchEmptyText);
    searchEmptyLayout->addWidget(m_clearSearch, 0, Qt::AlignHCenter);
    searchEmptyLayout->addStretch(2);

    m_body->addWidget(m_list);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_searchEmpty);
    layout->addWidget(m_body, 1);

    // Footer: the two add buttons, or the add form in their place.
    m_footer = new QStackedWidget(this);
    auto *buttons = new QWidget(m_footer);
    auto *buttonsLayout = new QVBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(8);
    m_addButton
        = panelButton(QStringLiteral("outline"), QString(), QStringLiteral("plus"), buttons);
    m_addButton->setObjectName(QStringLiteral("pool-add-button"));
    m_bulkButton
        = panelButton(QStringLiteral("outline"), QString(), QStringLiteral("user-plus"), buttons);
    m_bulkButton->setObjectName(QStringLiteral("pool-bulk-add-button"));
    buttonsLayout->addWidget(m_addButton);
    buttonsLayout->addWidget(m_bulkButton);
    connect(m_addButton, &QPushButton::clicked, this, [this] { showAddForm(true); });

    auto *form = new QWidget(m_footer);
    form->setObjectName(QStringLiteral("pool-add-form"));
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(6);
    m_addLabel = new QLabel(form);
    m_addName = entry(QStringLiteral("pool-add-name"), form);
    m_addTitle = entry(QStringLiteral("pool-add-title"), form);
    m_addDepartment = entry(QStringLiteral("pool-add-department"), form);
    auto *formButtons = new QHBoxLayout;
    m_addSubmit = panelButton(QStringLiteral("primary"), QString(), QString(), form);
    m_addSubmit->setObjectName(QStringLiteral("pool-add-submit"));
    m_addCancel = panelButton(QStringLiteral("outline"), QString(), QString(), form);
    m_addCancel->setObjectName(QStringLiteral("pool-add-cancel"));
    formButtons->addWidget(m_addSubmit, 1);
    formButtons->addWidget(m_addCancel, 1);
    formLayout->addWidget(m_addLabel);
    formLayout->addWidget(m_addName);
    formLayout->addWidget(m_addTitle);
    formLayout->addWidget(m_addDepartment);
    formLayout->addLayout(formButtons);
    // Return in any of the three entries submits, just like the add button.
    for (QLineEdit *e : {m_addName, m_addTitle, m_addDepartment})
        connect(e, &QLineEdit::returnPressed, this, &MemberPoolPanel::submitAdd);
    // The invalid mark from a refused submit clears as soon as the name is edited.
    connect(m_addName, &QLineEdit::textChanged, this, [this] { setInvalid(m_addName, false); });
    connect(m_addSubmit, &QPushButton::clicked, this, &MemberPoolPanel::submitAdd);
    connect(m_addCancel, &QPushButton::clicked, this, [this] { showAddForm(false); });

    m_footer->addWidget(buttons);
    m_footer->addWidget(form);
    // With Maximum vertically, the footer takes only the fixed height that showAddForm sets for
    // its current page.
    m_footer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(m_footer);

    m_bulk = new BulkAddDialog(m_store, window());
    connect(m_bulkButton, &QPushButton::clicked, m_bulk, &BulkAddDialog::openDialog);
}

// Re-applies every translated text. updateBody rebuilds the no-match text, and the edit form is
// rebuilt because its placeholders and button text are set only when it is built.
void MemberPoolPanel::retranslate()
{
    m_title->setText(text("pool.title"));
    m_search->setPlaceholderText(text("pool.search"));
    m_emptyTitle->setText(text("pool.emptyTitle"));
    m_emptyDesc->setText(text("pool.emptyDesc"));
    m_clearSearch->setText(text("pool.clearSearch"));
    m_addButton->setText(text("pool.addOne"));
    m_bulkButton->setText(text("pool.bulkAdd"));
    m_addLabel->setText(text("pool.addLabel"));
    m_addName->setPlaceholderText(text("pool.namePlaceholder"));
    m_addTitle->setPlaceholderText(text("pool.titlePlaceholder"));
    m_addDepartment->setPlaceholderText(text("pool.departmentPlaceholder"));
    m_addSubmit->setText(text("pool.add"));
    m_addCancel->setText(text("pool.cancel"));
    updateBody();
    if (m_editForm)
        placeEditForm();
}

void MemberPoolPanel::applyTheme()
{
    m_theme.update();
    const Palette &pal = Palette::current();
    setStyleSheet(
        panelStyleSheet(pal)
        + QStringLiteral("QLabel[muted=\"true\"] { color: %1; }"
                         "QWidget#pool-edit-form { background: %2; border-radius: 8px;"
                         " border: 1px solid %3; }")
              .arg(pal.mutedForeground.name(),
                   (pal.isDark ? QColor(0x17, 0x25, 0x54) : QColor(0xef, 0xf6, 0xff)).name(),
                   (pal.isDark ? QColor(0x1e, 0x3a, 0x8a) : QColor(0xbf, 0xdb, 0xfe)).name()));
    const qreal dpr = devicePixelRatioF();
    m_headerIcon->setPixmap(icons::pixmap(QStringLiteral("users"), pal.foreground, 20, dpr));
    m_emptyIcon->setPixmap(
        icons::pixmap(QStringLiteral("circle-check"), QColor(0x22, 0xc5, 0x5e), 40, dpr));
    m_search->actions().value(0)->setIcon(
        icons::icon(QStringLiteral("search"), pal.mutedForeground));
    refreshButtonIcons(this);
    m_list->viewport()->update();
}

void MemberPoolPanel::changeEvent(QEvent *event)
{
    // m_list is checked because a palette change can arrive before build has created the widgets
    // that applyTheme uses.
    if (event->type() == QEvent::PaletteChange && m_list && m_theme.update())
        applyTheme();
    SideSheet::changeEvent(event);
}

void MemberPoolPanel::resetWorkingValues()
{
    cancelEdit();
    m_search->clear();
    showAddForm(false);
    setDragging(false);
}

void MemberPoolPanel::updateBody()
{
    // The empty pool is checked first, so a search typed into an empty pool still shows the
    // empty-pool page. Example: a pool of five with a filter that matches no row shows the
    // no-match page, naming the query.
    if (m_model->poolSize() == 0) {
        m_body->setCurrentWidget(m_empty);
    } else if (m_model->rowCount() == 0) {
        m_searchEmptyText->setText(keepPhrasesTogether(
            text("pool.searchEmpty", {{QStringLiteral("query"), m_model->filter()}})));
        m_body->setCurrentWidget(m_searchEmpty);
    } else {
        m_body->setCurrentWidget(m_list);
    }
}

void MemberPoolPanel::showAddForm(bool show)
{
    // Hiding clears the entries and the invalid mark, so the next opening starts blank.
    if (!show) {
        m_addName->clear();
        m_addTitle->clear();
        m_addDepartment->clear();
        setInvalid(m_addName, false);
    }
    m_footer->setCurrentIndex(show ? 1 : 0);
    m_footer->currentWidget()->adjustSize();
    // A stacked widget's size hint covers its largest page, so the height is fixed to the current
    // page's hint; otherwise the buttons would keep the taller form's height.
    m_footer->setFixedHeight(m_footer->currentWidget()->sizeHint().height());
    if (show)
        m_addName->setFocus();
}

void MemberPoolPanel::submitAdd()
{
    if (m_addName->text().isEmpty()) {
        // Required: the submission is refused and the entry is pointed out.
        setInvalid(m_addName, true);
        m_addName->setFocus();
        return;
    }
    // The empty check above is exact, so a name of spaces only reaches newEntry, which can refuse
    // it without marking the entry.
    const auto fields
        = poolfields::newEntry(m_addName->text(), m_addTitle->text(), m_addDepartment->text());
    if (!fields)
        return; // spaces only: nothing to add, the form stays
    m_store.addToPool(*fields);
    showAddForm(false);
}

void MemberPoolPanel::startEdit(const QString &id)
{
    const OrgMember *member = poolfields::find(m_store.poolMembers(), id);
    if (!member)
        return;
    // cancelEdit removes any earlier form and clears m_editingId, so the new id and texts are set
    // only after it.
    cancelEdit();
    m_editingId = id;
    m_editTexts[0] = member->name();
    m_editTexts[1] = member->title();
    m_editTexts[2] = member->department();
    m_list->setEditingId(id);
    placeEditForm();
}

void MemberPoolPanel::placeEditForm()
{
    // The row is looked up before the old form is discarded; it is -1 when the member is filtered
    // out of the list.
    const int row = m_model->rowOf(m_editingId);
    // What was typed lives in m_editTexts, so a rebuilt form keeps it.
    if (m_editForm) {
        discardWidget(m_editForm);
        m_editForm = nullptr;
    }
    if (row < 0)
        return;
    // The form is created without a parent, because setIndexWidget below gives it to the list
    // view.
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("pool-edit-form"));
    form->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    const char *placeholders[] = {"pool.editName", "pool.editTitle", "pool.editDepartment"};
    const QString names[]
        = {QStringLiteral("pool-edit-form-name"), QStringLiteral("pool-edit-form-title"),
           QStringLiteral("pool-edit-form-department")};
    QLineEdit *edits[3];
    for (int i = 0; i < 3; ++i) {
        edits[i] = entry(names[i], form);
        edits[i]->setText(m_editTexts[i]);
        edits[i]->setPlaceholderText(text(placeholders[i]));
        edits[i]->setFixedHeight(26);
        // Each entry writes through to m_editTexts at its own index, which the lambda captures by
        // value.
        connect(edits[i], &QLineEdit::textChanged, this,
                [this, i](const QString &t) { m_editTexts[i] = t; });
        connect(edits[i], &QLineEdit::returnPressed, this, &MemberPoolPanel::submitEdit);
        layout->addWidget(edits[i]);
    }
    auto *buttons = new QHBoxLayout;
    // The button texts are set here rather than in retranslate, which is why a language change
    // rebuilds the form.
    auto *update = panelButton(QStringLiteral("primary"), text("pool.update"), QString(), form);
    update->setObjectName(QStringLiteral("pool-edit-submit"));
    auto *cancel = panelButton(QStringLiteral("ghost"), QStringLiteral("×"), QString(), form);
    cancel->setObjectName(QStringLiteral("pool-edit-cancel"));
    cancel->setFixedWidth(32);
    buttons->addWidget(update, 1);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(update, &QPushButton::clicked, this, &MemberPoolPanel::submitEdit);
    connect(cancel, &QPushButton::clicked, this, &MemberPoolPanel::cancelEdit);
    m_editForm = form;
    // The form must be built before it is set on the index; scrolling to the index brings an edit
    // started off screen into view.
    const QModelIndex index = m_model->index(row, 0);
    m_list->setIndexWidget(index, form);
    m_list->scrollTo(index);
    edits[0]->setFocus();
}

void MemberPoolPanel::cancelEdit()
{
    if (m_editForm) {
        // When the edited row is filtered out, rowOf gives -1, the index is invalid and only the
        // form itself is discarded.
        const QModelIndex index = m_model->index(m_model->rowOf(m_editingId), 0);
        if (index.isValid())
            m_list->setIndexWidget(index, nullptr);
        discardWidget(m_editForm);
        m_editForm = nullptr;
    }
    m_editingId.clear();
    m_list->setEditingId(QString());
}

void MemberPoolPanel::submitEdit()
{
    // When edit refuses the texts, the form stays open with what was typed.
    const auto fields = poolfields::edit(m_editTexts[0], m_editTexts[1], m_editTexts[2]);
    if (!fields)
        return;
    // The id is copied because cancelEdit clears m_editingId. Cancelling before the update means a
    // model reset caused by the update finds no edit in progress and places no form.
    const QString id = m_editingId;
    cancelEdit();
    m_store.updatePoolMember(id, *fields);
}

void MemberPoolPanel::setDragging(bool dragging)
{
    // Pass-through lasts exactly as long as a drag; resetWorkingValues turns it off again on each
    // opening.
    m_dragging = dragging;
    overlay()->setPassThrough(dragging);
}

} // namespace tavelo
