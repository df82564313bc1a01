/*
 * A modal dialog for adding people to the pool one after another without closing it. submit turns
 * the three fields into a pool entry, adds it to the store, lists the name as added and clears the
 * fields for the next person. updateState keeps the submit button, the added list, its count and
 * the dialog size in step. The texts come from the catalog and are set again on a language change,
 * and the stylesheet is rebuilt when the palette changes.
 */
#include "bulkadddialog.h"
#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "poolfields.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/widgets/panelstyle.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tavelo {

namespace {
// After a submit or on opening, focus goes back to the name field after a short delay, not at
// once.
constexpr int kRefocusMs = 30;
constexpr int kOpenFocusMs = 50;
constexpr int kAddedListMaxHeight = 144;
} // namespace

BulkAddDialog::BulkAddDialog(OrgStore &store, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("bulk-add-dialog"));
    setModal(true);
    // Equal minimum and maximum widths fix the width; the height follows the content through
    // adjustSize.
    setMaximumWidth(kMaxWidth);
    setMinimumWidth(kMaxWidth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    m_icon = new QLabel(this);
    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    header->addWidget(m_icon);
    header->addWidget(m_title, 1);
    layout->addLayout(header);
    m_description = new QLabel(this);
    m_description->setWordWrap(true);
    m_description->setProperty("muted", true);
    layout->addWidget(m_description);

    // Each field is a label above a line edit. The dialog filters the edit's keys, so Enter in any
    // field submits.
    const auto field = [this, layout](QLabel *&label, QLineEdit *&edit, const QString &name) {
        label = new QLabel(this);
        edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->installEventFilter(this);
        layout->addWidget(label);
        layout->addWidget(edit);
    };
    field(m_nameLabel, m_name, QStringLiteral("bulk-add-name"));
    field(m_titleLabel, m_jobTitle, QStringLiteral("bulk-add-title"));
    field(m_departmentLabel, m_department, QStringLiteral("bulk-add-department"));
    // Only the name decides whether submit is enabled.
    connect(m_name, &QLineEdit::textChanged, this, &BulkAddDialog::updateState);

    auto *buttons = new QHBoxLayout;
    m_submit = panelButton(QStringLiteral("primary"), QString(), QStringLiteral("plus"), this);
    m_submit->setObjectName(QStringLiteral("bulk-add-submit"));
    m_done = panelButton(QStringLiteral("outline"), QString(), QString(), this);
    m_done->setObjectName(QStringLiteral("bulk-add-done"));
    buttons->addWidget(m_submit, 1);
    buttons->addWidget(m_done);
    layout->addLayout(buttons);
    connect(m_submit, &QPushButton::clicked, this, &BulkAddDialog::submit);
    // Done rejects the dialog, and everyone added so far stays in the store.
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);

    m_addedSection = new QWidget(this);
    auto *added = new QVBoxLayout(m_addedSection);
    added->setContentsMargins(0, 4, 0, 0);
    auto *rule = new QFrame(m_addedSection);
    rule->setFrameShape(QFrame::HLine);
    rule->setObjectName(QStringLiteral("bulk-add-rule"));
    m_addedCount = new QLabel(m_addedSection);
    m_addedCount->setObjectName(QStringLiteral("bulk-add-count"));
    m_addedList = new QListWidget(m_addedSection);
    m_addedList->setObjectName(QStringLiteral("bulk-added-list"));
    m_addedList->setFrameShape(QFrame::NoFrame);
    // The list is capped at 144 px; a longer list scrolls, and submit scrolls it to the newest
    // name.
    m_addedList->setMaximumHeight(kAddedListMaxHeight);
    m_addedList->setFocusPolicy(Qt::NoFocus);
    m_addedList->setSelectionMode(QAbstractItemView::NoSelection);
    added->addWidget(rule);
    added->addWidget(m_addedCount);
    added->addWidget(m_addedList);
    layout->addWidget(m_addedSection);
    // Hidden until the first person is added.
    m_addedSection->hide();

    retranslate();
    applyTheme();
    updateState();
    // Each later language change runs retranslate again, which also refreshes the added count.
    connect(&Catalog::instance(), &Catalog::languageChanged, this, &BulkAddDialog::retranslate);
}

void BulkAddDialog::retranslate()
{
    setWindowTitle(text("bulkAdd.title"));
    m_title->setText(text("bulkAdd.title"));
    m_description->setText(keepPhrasesTogether(text("bulkAdd.description")));
    // The name label carries a red asterisk as rich text.
    m_nameLabel->setText(text("memberForm.name")
                         + QStringLiteral(" <span style=\"color:#ef4444\">*</span>"));
    m_titleLabel->setText(text("memberForm.title"));
    m_departmentLabel->setText(text("pool.editDepartment"));
    m_name->setPlaceholderText(text("bulkAdd.namePlaceholder"));
    m_jobTitle->setPlaceholderText(text("bulkAdd.titlePlaceholder"));
    m_department->setPlaceholderText(text("bulkAdd.departmentPlaceholder"));
    m_submit->setText(text("bulkAdd.submit"));
    m_done->setText(text("bulkAdd.done"));
    m_addedCount->setText(
        text("bulkAdd.addedCount", {{QStringLiteral("count"), QString::number(m_added.size())}}));
}

void BulkAddDialog::applyTheme()
{
    m_theme.update();
    const Palette &pal = Palette::current();
    setStyleSheet(panelStyleSheet(pal)
                  + QStringLiteral("QDialog { background: %1; }"
                                   "QLabel[muted=\"true\"] { color: %2; }"
                                   "QListWidget { background: transparent; color: %3; }"
                                   "QFrame#bulk-add-rule { color: %4; }")
                        .arg(pal.background.name(), pal.mutedForeground.name(),
                             pal.foreground.name(), pal.border.name(QColor::HexArgb)));
    m_icon->setPixmap(
        icons::pixmap(QStringLiteral("user-plus"), pal.foreground, 20, devicePixelRatioF()));
    // After a theme change, the check icon on every listed name is set again.
    const QIcon check = icons::icon(QStringLiteral("check"), QColor(0x22, 0xc5, 0x5e));
    for (int i = 0; i < m_addedList->count(); ++i)
        m_addedList->item(i)->setIcon(check);
    refreshButtonIcons(this);
}

void BulkAddDialog::changeEvent(QEvent *event)
{
    // The m_addedList check skips a palette change that arrives before the constructor has built
    // the widgets. The theme is applied again only when m_theme.update() returns true.
    if (event->type() == QEvent::PaletteChange && m_addedList && m_theme.update())
        applyTheme();
    QDialog::changeEvent(event);
}

void BulkAddDialog::updateState()
{
    // Submit needs a name that is not blank; whitespace alone does not count.
    m_submit->setEnabled(!m_name->text().trimmed().isEmpty());
    m_addedSection->setVisible(!m_added.isEmpty());
    m_addedCount->setText(
        text("bulkAdd.addedCount", {{QStringLiteral("count"), QString::number(m_added.size())}}));
    // adjustSize makes the dialog grow when the added section appears and shrink when it hides on
    // reopen.
    adjustSize();
}

// Reopening clears the fields and the added list, so each session counts from zero. open() shows
// the dialog as modal without blocking the caller.
void BulkAddDialog::openDialog()
{
    m_name->clear();
    m_jobTitle->clear();
    m_department->clear();
    m_added.clear();
    m_addedList->clear();
    updateState();
    open();
    QTimer::singleShot(kOpenFocusMs, this, [this] { m_name->setFocus(); });
}

void BulkAddDialog::submit()
{
    const auto fields
        = poolfields::newEntry(m_name->text(), m_jobTitle->text(), m_department->text());
    // When newEntry returns nothing, no one is added and the fields keep their text.
    if (!fields)
        return;
    m_store.addToPool(*fields);
    // The trimmed name is listed; for example, "  Ana " shows as "Ana".
    const QString name = m_name->text().trimmed();
    m_added << name;
    auto *item = new QListWidgetItem(icons::icon(QStringLiteral("check"), QColor(0x22, 0xc5, 0x5e)),
                                     name, m_addedList);
    item->setData(Qt::UserRole, QStringLiteral("bulk-added-item"));
    m_addedList->scrollToBottom();
    // The fields are cleared so the next person can be typed at once.
    m_name->clear();
    m_jobTitle->clear();
    m_department->clear();
    updateState();
    QTimer::singleShot(kRefocusMs, this, [this] { m_name->setFocus(); });
}

bool BulkAddDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Return or Enter in any of the three edits is taken here, so the dialog's default-button
    // handling never sees it.
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit *>(watched)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter adds the person; Shift+Enter does nothing (and is not taken as the
            // dialog's default button either).
            if (!(key->modifiers() & Qt::ShiftModifier))
                submit();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tavelo
