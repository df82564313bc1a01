/*
 * A popup form for adding or editing one member, person or department, placed beside an anchor
 * point inside a PopupLayer. open stores the Params and calls load, which copies the edited member
 * into the widgets (or blanks them for a new one) and then runs retranslate, restyle and place.
 * submit checks the email and the name, gathers a memberform::Values and either updates the edited
 * member or adds a new one, then closes. m_department, set in load, chooses between the department
 * view (name, reading, head list) and the person view. m_loaded remembers what was loaded so store
 * changes made elsewhere can refill the form. Head ticks are tracked in m_ticked and m_tickOrder
 * next to m_storedHeads, from which the saved head order is worked out.
 */
#include "memberform.h"

#include "core/document/memberreading.h"
#include "core/document/orgstore.h"
#include "core/document/treeops.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "editingtexts.h"
#include "host/readings/readingsuggester.h"
#include "memberformvalues.h"
#include "render/icons.h"
#include "render/palette.h"
#include "tagfield.h"
#include "ui/widgets/datefield.h"
#include "ui/widgets/popuplayer.h"
#include "ui/widgets/wheelguard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tavelo {

namespace {

// Least distance between the popup and any window edge.
constexpr int kMargin = 8;
// Distance between the anchor point and the popup's near corner.
constexpr int kAnchorGap = 16;
// Height cap of the head list; more rows scroll.
constexpr int kHeadListMaxHeight = 144;

// Order matches m_statusButtons by index, and each value is both the stored status and the suffix
// of its catalog key. The tab chain in build names buttons 0 to 3, so it relies on these four
// entries.
const QStringList kStatuses = {QStringLiteral("active"), QStringLiteral("leave_of_absence"),
                               QStringLiteral("leave"), QStringLiteral("planned")};
// Combo index i + 1 holds type i; index 0 is the empty choice.
const QStringList kEmploymentTypes
    = {QStringLiteral("full_time"), QStringLiteral("part_time"), QStringLiteral("contract"),
       QStringLiteral("dispatch"), QStringLiteral("advisor")};

QLabel *fieldLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // The role property picks the matching QLabel rule in restyle.
    label->setProperty("role", QStringLiteral("label"));
    return label;
}

QLabel *smallText(QWidget *parent, const char *name, const char *role)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setProperty("role", QString::fromLatin1(role));
    label->setWordWrap(true);
    return label;
}

QLineEdit *lineField(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // The field property picks the bordered field rule in restyle.
    edit->setProperty("field", true);
    return edit;
}

// A label over its field, and an optional line under it.
QVBoxLayout *group(QVBoxLayout *into)
{
    auto *box = new QVBoxLayout;
    box->setSpacing(6);
    into->addLayout(box);
    return box;
}

} // namespace

QRect MemberForm::placement(const QPoint &anchor, const QSize &windowSize, int height)
{
    // The popup starts to the right of the anchor and a little above it. If it would cross the
    // right margin it flips to the anchor's left: with anchor x 900 and a 1000 px window, the
    // right side is used only if 916 + kWidth <= 992.
    int left = anchor.x() + kAnchorGap;
    int top = anchor.y() - kAnchorGap;
    if (left + kWidth > windowSize.width() - kMargin)
        left = anchor.x() - kWidth - kAnchorGap;
    left = qMax(left, kMargin);
    top = qMax(top, kMargin);
    const int bottom = windowSize.height() - kMargin;
    // Opened near the bottom edge, the form would shrink to its header and buttons: it moves
    // up instead, as far as it must to be whole, and no further than the top margin.
    if (bottom - top < qMin(height, kMinRoomBelow))
        top = qMax(kMargin, bottom - height);
    // The height is clipped to the room left, and the fields scroll inside it; qMax keeps it from
    // going negative.
    return QRect(left, top, kWidth, qMax(0, qMin(height, bottom - top)));
}

MemberForm::MemberForm(OrgStore &store, QWidget *window)
    : QObject(window)
    , m_store(store)
{
    m_layer = new PopupLayer(window, false);
    m_layer->setObjectName(QStringLiteral("member-form-layer"));
    build();
    m_layer->setPanel(m_panel);

    connect(m_layer, &PopupLayer::dismissed, this, &MemberForm::close);
    connect(m_layer, &PopupLayer::windowResized, this, &MemberForm::place);
    // A language change rewrites every text in place.
    connect(&Catalog::instance(), &Catalog::languageChanged, this, &MemberForm::retranslate);
    // Edits from elsewhere (an assistant run, undo) while the form is open refill it.
    connect(&m_store, &OrgStore::changed, this, [this](OrgStore::Changes changes) {
        // Only changes to members matter, and only while an existing member is being edited.
        if (!isOpen() || !m_params.editingId || !(changes & OrgStore::Members))
            return;
        const OrgMember now = editedMember();
        // A deleted member leaves the form as it is. An unchanged member causes no reload, so
        // edits to other members do not wipe what the user has typed.
        if (!now.isNull() && !now.sameRecord(m_loaded))
            load();
    });
}

void MemberForm::build()
{
    m_panel = new QWidget;
    m_panel->setObjectName(QStringLiteral("MemberForm"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    auto *outer = new QVBoxLayout(m_panel);
    // The 1 px margin keeps the panel's own border visible around its children.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->setSpacing(0);

    // Header: icon and title.
    m_header = new QWidget(m_panel);
    m_header->setObjectName(QStringLiteral("member-form-header"));
    m_header->setAttribute(Qt::WA_StyledBackground);
    auto *headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(16, 12, 16, 12);
    headerRow->setSpacing(8);
    m_icon = new QLabel(m_header);
    m_icon->setFixedSize(16, 16);
    m_title = new QLabel(m_header);
    m_title->setObjectName(QStringLiteral("member-form-title"));
    m_title->setProperty("role", QStringLiteral("heading"));
    headerRow->addWidget(m_icon);
    headerRow->addWidget(m_title, 1);
    outer->addWidget(m_header);

    // The fields scroll; header and buttons stay.
    m_scroll = new QScrollArea(m_panel);
    m_scroll->setObjectName(QStringLiteral("member-form-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The form has a fixed width, so only vertical scrolling is needed; the scroll area takes no
    // focus, so Tab skips it.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_fields = new QWidget;
    m_fields->setObjectName(QStringLiteral("member-form-fields"));
    auto *fields = new QVBoxLayout(m_fields);
    fields->setContentsMargins(16, 12, 16, 12);
    fields->setSpacing(14);

    auto *name = group(fields);
    m_nameLabel = fieldLabel(m_fields, "member-form-name-label");
    m_name = lineField(m_fields, "member-form-name");
    m_nameError = smallText(m_fields, "member-form-name-error", "error");
    m_nameError->hide();
    name->addWidget(m_nameLabel);
    name->addWidget(m_name);
    name->addWidget(m_nameError);

    auto *reading = group(fields);
    m_readingLabel = fieldLabel(m_fields, "member-form-reading-label");
    m_reading = lineField(m_fields, "member-form-reading");
    reading->addWidget(m_readingLabel);
    reading->addWidget(m_reading);
    m_suggestionRow = new QWidget(m_fields);
    auto *suggestion = new QHBoxLayout(m_suggestionRow);
    suggestion->setContentsMargins(0, 0, 0, 0);
    suggestion->setSpacing(6);
    m_suggestion = smallText(m_suggestionRow, "member-form-reading-suggestion", "hint");
    m_useSuggestion = new QPushButton(m_suggestionRow);
    m_useSuggestion->setObjectName(QStringLiteral("member-form-reading-use"));
    m_useSuggestion->setProperty("variant", QStringLiteral("outline"));
    m_useSuggestion->setAutoDefault(false);
    suggestion->addWidget(m_suggestion, 1);
    suggestion->addWidget(m_useSuggestion);
    reading->addWidget(m_suggestionRow);
    m_suggestionRow->hide();
    // A guess is only shown: it is stored when the user takes it and saves.
    connect(m_useSuggestion, &QPushButton::clicked, this, [this] {
        // Setting the reading fires textChanged, and refreshSuggestion then hides the row because
        // the reading is no longer empty.
        m_reading->setText(m_suggested);
        m_reading->setFocus(Qt::OtherFocusReason);
    });
    // The guess is recomputed when either field changes; any typed reading hides it.
    connect(m_name, &QLineEdit::textChanged, this, &MemberForm::refreshSuggestion);
    connect(m_reading, &QLineEdit::textChanged, this, &MemberForm::refreshSuggestion);

    m_headsGroup = new QWidget(m_fields);
    auto *heads = new QVBoxLayout(m_headsGroup);
    heads->setContentsMargins(0, 0, 0, 0);
    heads->setSpacing(6);
    m_headsLabel = fieldLabel(m_headsGroup, "member-form-heads-label");
    m_heads = new QListWidget(m_headsGroup);
    m_heads->setObjectName(QStringLiteral("member-form-heads"));
    // The check boxes are the only state, so row selection is switched off.
    m_heads->setSelectionMode(QAbstractItemView::NoSelection);
    m_heads->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    heads->addWidget(m_headsLabel);
    heads->addWidget(m_heads);
    fields->addWidget(m_headsGroup);
    // itemChanged also fires for text changes, but only the check state is read. New ticks go to
    // the end of m_tickOrder; unticking removes the id, and ticking it again appends it anew.
    connect(m_heads, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        const QString id = item->data(Qt::UserRole).toString();
        if (item->checkState() == Qt::Checked) {
            m_ticked.insert(id);
            if (!m_tickOrder.contains(id))
                m_tickOrder.append(id);
        } else {
            m_ticked.remove(id);
            m_tickOrder.removeAll(id);
        }
    });

    m_personGroup = new QWidget(m_fields);
    auto *person = new QVBoxLayout(m_personGroup);
    person->setContentsMargins(0, 0, 0, 0);
    person->setSpacing(14);
    fields->addWidget(m_personGroup);

    auto *title = group(person);
    m_jobTitleLabel = fieldLabel(m_personGroup, "member-form-job-title-label");
    m_jobTitle = lineField(m_personGroup, "member-form-job-title");
    title->addWidget(m_jobTitleLabel);
    title->addWidget(m_jobTitle);

    auto *email = group(person);
    m_emailLabel = fieldLabel(m_personGroup, "member-form-email-label");
    m_email = lineField(m_personGroup, "member-form-email");
    m_email->setPlaceholderText(editingtext::emailPlaceholder);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_emailError = smallText(m_personGroup, "member-form-email-error", "error");
    m_emailError->hide();
    email->addWidget(m_emailLabel);
    email->addWidget(m_email);
    email->addWidget(m_emailError);

    auto *status = group(person);
    m_statusLabel = fieldLabel(m_personGroup, "member-form-status-label");
    status->addWidget(m_statusLabel);
    auto *statusRow = new QGridLayout;
    statusRow->setSpacing(4);
    m_statusRow = statusRow;
    m_statusGroup = new QButtonGroup(this);
    // The group is not exclusive so that no button needs to be checked for a status the form does
    // not know; selectStatus sets the check marks itself and also re-checks a button clicked while
    // already checked.
    m_statusGroup->setExclusive(false);
    for (const QString &value : kStatuses) {
        auto *button = new QPushButton(m_personGroup);
        button->setObjectName(QStringLiteral("member-form-status-") + value);
        button->setProperty("variant", QStringLiteral("toggle"));
        button->setCheckable(true);
        button->setAutoDefault(false);
        // Ignored width lets the grid split the row evenly whatever the text widths;
        // arrangeStatusButtons picks the column count.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        connect(button, &QPushButton::clicked, this, [this, value] { selectStatus(value); });
        m_statusGroup->addButton(button);
        m_statusButtons.append(button);
    }
    status->addLayout(statusRow);

    auto *employment = group(person);
    m_employmentLabel = fieldLabel(m_personGroup, "member-form-employment-label");
    m_employment = new QComboBox(m_personGroup);
    m_employment->setObjectName(QStringLiteral("member-form-employment"));
    // Item 0 carries empty data, meaning no employment type.
    m_employment->addItem(QString(), QString());
    for (const QString &type : kEmploymentTypes)
        m_employment->addItem(QString(), type);
    m_employment->setMinimumHeight(30);
    WheelGuard::install(m_employment);
    employment->addWidget(m_employmentLabel);
    employment->addWidget(m_employment);

    auto *joined = group(person);
    m_joinedLabel = fieldLabel(m_personGroup, "member-form-joined-label");
    m_joined = new DateField(m_personGroup);
    m_joined->setObjectName(QStringLiteral("member-form-joined"));
    m_joined->setMinimumHeight(30);
    joined->addWidget(m_joinedLabel);
    joined->addWidget(m_joined);
    // Drawn beside the parent's connector instead of among its reports.
    m_assistant = new QCheckBox(m_personGroup);
    m_assistant->setObjectName(QStringLiteral("member-form-assistant"));
    joined->addWidget(m_assistant);

    auto *skills = group(person);
    m_skillsLabel = fieldLabel(m_personGroup, "member-form-skills-label");
    m_skills = new TagField(TagField::Tone::Blue, m_personGroup);
    m_skills->setObjectName(QStringLiteral("member-form-skills"));
    m_skills->setPlaceholder(editingtext::skillsPlaceholder);
    m_skillsHint = smallText(m_personGroup, "member-form-skills-hint", "hint");
    skills->addWidget(m_skillsLabel);
    skills->addWidget(m_skills);
    skills->addWidget(m_skillsHint);

    auto *groups = group(person);
    m_groupsLabel = fieldLabel(m_personGroup, "member-form-groups-label");
    m_groups = new TagField(TagField::Tone::Violet, m_personGroup);
    m_groups->setObjectName(QStringLiteral("member-form-groups"));
    m_groups->setPlaceholder(editingtext::teamTagsPlaceholder);
    m_groupsHint = smallText(m_personGroup, "member-form-groups-hint", "hint");
    groups->addWidget(m_groupsLabel);
    groups->addWidget(m_groups);
    groups->addWidget(m_groupsHint);

    auto *note = group(person);
    m_noteLabel = fieldLabel(m_personGroup, "member-form-note-label");
    m_note = new QPlainTextEdit(m_personGroup);
    m_note->setObjectName(QStringLiteral("member-form-note"));
    m_note->setProperty("field", true);
    // Tab leaves the note instead of inserting a tab character.
    m_note->setTabChangesFocus(true);
    m_note->setFixedHeight(64);
    note->addWidget(m_noteLabel);
    note->addWidget(m_note);

    // Spare height (a tall window) stays below the last field instead of stretching one.
    fields->addStretch(1);
    m_scroll->setWidget(m_fields);
    outer->addWidget(m_scroll, 1);

    // Buttons: submit takes the remaining width.
    m_buttonRow = new QWidget(m_panel);
    m_buttonRow->setObjectName(QStringLiteral("member-form-buttons"));
    m_buttonRow->setAttribute(Qt::WA_StyledBackground);
    auto *buttons = new QHBoxLayout(m_buttonRow);
    buttons->setContentsMargins(16, 12, 16, 12);
    buttons->setSpacing(8);
    m_submit = new QPushButton(m_buttonRow);
    m_submit->setObjectName(QStringLiteral("member-form-submit"));
    m_submit->setProperty("variant", QStringLiteral("primary"));
    m_submit->setAutoDefault(true);
    m_cancel = new QPushButton(m_buttonRow);
    m_cancel->setObjectName(QStringLiteral("member-form-cancel"));
    m_cancel->setProperty("variant", QStringLiteral("outline"));
    m_cancel->setAutoDefault(true);
    buttons->addWidget(m_submit, 1);
    buttons->addWidget(m_cancel);
    outer->addWidget(m_buttonRow);

    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
    connect(m_cancel, &QPushButton::clicked, this, &MemberForm::close);
    // Enter in a single-line field submits; the note is left out, so Enter there makes a new line.
    for (QLineEdit *edit : {m_name, m_reading, m_jobTitle, m_email})
        connect(edit, &QLineEdit::returnPressed, this, [this] { submit(); });
    // textEdited fires only on user input, so the error clears as the user types but not when load
    // sets the text.
    connect(m_name, &QLineEdit::textEdited, this, [this] { setNameError(false); });
    connect(m_email, &QLineEdit::textEdited, this, [this] { setEmailError(false); });

    // Tab follows the fields from top to bottom, then the buttons.
    QWidget *chain[] = {m_name,
                        m_reading,
                        m_heads,
                        m_jobTitle,
                        m_email,
                        m_statusButtons[0],
                        m_statusButtons[1],
                        m_statusButtons[2],
                        m_statusButtons[3],
                        m_employment,
                        m_joined,
                        m_assistant,
                        m_skills->entry(),
                        m_groups->entry(),
                        m_note,
                        m_submit,
                        m_cancel};
    // Each widget is chained to the next, pair by pair, from the first to the last.
    for (size_t i = 1; i < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// The status buttons share one row where all their texts fit it, and two rows otherwise (the
// English "Planned hire" is too wide for a quarter of the form).
void MemberForm::arrangeStatusButtons()
{
    // The buttons' text is 12 px with 2 px of padding and a 1 px border on each side.
    QFont font = m_statusButtons.front()->font();
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    // 17 px on each side is the 1 px panel margin plus the 16 px field margin.
    const int available = kWidth - 2 * 17;
    int needed = m_statusRow->horizontalSpacing() * int(m_statusButtons.size() - 1);
    for (QPushButton *button : std::as_const(m_statusButtons))
        needed += metrics.horizontalAdvance(button->text()) + 2 * (2 + 1) + 4;
    // Either every button in one row, or two columns, which gives two rows of two.
    const int columns = needed <= available ? int(m_statusButtons.size()) : 2;
    for (int i = 0; i < m_statusButtons.size(); ++i) {
        // Each button is taken out before being added again so it sits in exactly one cell.
        m_statusRow->removeWidget(m_statusButtons[i]);
        m_statusRow->addWidget(m_statusButtons[i], i / columns, i % columns);
    }
    // Columns beyond the count in use get no stretch, so two columns share the full width.
    for (int column = 0; column < m_statusButtons.size(); ++column)
        m_statusRow->setColumnStretch(column, column < columns ? 1 : 0);
}

void MemberForm::retranslate()
{
    // The edit or add wording is chosen by whether an id is being edited.
    const bool editing = m_params.editingId.has_value();
    if (m_department)
        m_title->setText(text(editing ? "memberForm.editDept" : "memberForm.addDept"));
    else
        m_title->setText(text(editing ? "memberForm.editPerson" : "memberForm.addPerson"));
    m_nameLabel->setText(text(m_department ? "memberForm.deptName" : "memberForm.name"));
    m_name->setPlaceholderText(
        text(m_department ? "memberForm.deptPlaceholder" : "memberForm.namePlaceholder"));
    m_nameError->setText(text("memberForm.nameRequired"));
    m_readingLabel->setText(text("memberForm.reading"));
    m_reading->setPlaceholderText(text("memberForm.readingPlaceholder"));
    m_useSuggestion->setText(text("memberForm.readingUse"));
    m_suggestion->setText(
        text("memberForm.readingSuggestion", {{QStringLiteral("reading"), m_suggested}}));
    m_headsLabel->setText(text("memberForm.headOf"));
    m_jobTitleLabel->setText(text("memberForm.title"));
    m_jobTitle->setPlaceholderText(text("memberForm.titlePlaceholder"));
    m_emailLabel->setText(text("memberForm.email"));
    m_emailError->setText(text("memberForm.emailInvalid"));
    m_statusLabel->setText(text("memberForm.status"));
    for (int i = 0; i < kStatuses.size(); ++i)
        m_statusButtons[i]->setText(
            text(("memberForm.statusOptions." + kStatuses[i].toStdString()).c_str()));
    // Text widths change with the language, so the rows are worked out again.
    arrangeStatusButtons();
    m_employmentLabel->setText(text("memberForm.employmentType"));
    m_employment->setItemText(0, text("memberForm.employmentTypeEmpty"));
    for (int i = 0; i < kEmploymentTypes.size(); ++i)
        m_employment->setItemText(
            i + 1, text(("employmentType." + kEmploymentTypes[i].toStdString()).c_str()));
    m_joinedLabel->setText(text("memberForm.joinedAt"));
    m_assistant->setText(text("memberForm.assistant"));
    m_skillsLabel->setText(text("memberForm.skills"));
    m_skillsHint->setText(keepPhrasesTogether(text("memberForm.skillsHint")));
    m_groupsLabel->setText(text("memberForm.teamTags"));
    m_groupsHint->setText(keepPhrasesTogether(text("memberForm.teamTagsHint")));
    m_noteLabel->setText(text("memberForm.note"));
    m_note->setPlaceholderText(text("memberForm.notePlaceholder"));
    m_submit->setText(text(editing ? "memberForm.update" : "memberForm.add"));
    m_cancel->setText(text("memberForm.cancel"));
}

void MemberForm::restyle()
{
    const Palette &pal = Palette::current();
    auto c = [](const QColor &color) {
        return color.name(QColor::HexArgb);
    };
    m_panel->setStyleSheet(
        QStringLiteral(
            "#MemberForm { background: %1; border: 1px solid %2; border-radius: 8px; }"
            "#member-form-header { border-bottom: 1px solid %2; background: transparent; }"
            "#member-form-buttons { border-top: 1px solid %2; background: transparent; }"
            "#member-form-scroll, #member-form-fields { background: transparent; }"
            "QLabel { color: %3; background: transparent; }"
            "QLabel[role=\"heading\"] { font-size: 14px; font-weight: 600; }"
            "QLabel[role=\"label\"] { font-size: 12px; font-weight: 500; }"
            "QLabel[role=\"hint\"] { font-size: 11px; color: %4; }"
            "QLabel[role=\"error\"] { font-size: 12px; color: %5; }"
            "QLineEdit[field=\"true\"], QPlainTextEdit[field=\"true\"] { border: 1px solid %6;"
            " border-radius: 6px; padding: 5px 8px; background: transparent; color: %3; }"
            // The focus ring is a thicker border with less padding, so the text stays put.
            "QLineEdit[field=\"true\"]:focus, QPlainTextEdit[field=\"true\"]:focus"
            " { border: 2px solid %7; padding: 4px 7px; }"
            "QLineEdit[error=\"true\"] { border-color: %5; }"
            "#member-form-heads { border: 1px solid %6; border-radius: 6px; background:"
            " %1; color: %3; padding: 2px; }"
            "QPushButton { border-radius: 6px; padding: 6px 12px; font-size: 13px; }"
            "QPushButton[variant=\"primary\"] { background: %8; color: %9; border: none;"
            " font-weight: 500; }"
            "QPushButton[variant=\"outline\"], QPushButton[variant=\"toggle\"] { background:"
            " transparent; color: %3; border: 1px solid %6; }"
            "QPushButton[variant=\"toggle\"] { padding: 5px 2px; font-size: 12px; }"
            "QPushButton[variant=\"toggle\"]:checked { background: %8; color: %9;"
            " border-color: %8; }"
            "QPushButton:focus { border: 1px solid %7; }"
            "QPushButton[variant=\"outline\"]:hover, QPushButton[variant=\"toggle\"]:hover"
            ":!checked { background: %10; }")
            .arg(c(pal.popover), c(pal.border), c(pal.popoverForeground), c(pal.mutedForeground),
                 c(pal.destructive), c(pal.input), c(pal.ring), c(pal.primary),
                 c(pal.primaryForeground))
            .arg(c(pal.accent)));
    m_skills->restyle();
    m_groups->restyle();
    // Departments get a building icon in the department colour, people a muted person icon.
    const QString icon = m_department ? QStringLiteral("building-2") : QStringLiteral("user");
    // The pixmap is drawn at the screen's pixel ratio so it stays sharp on high-density displays.
    m_icon->setPixmap(icons::pixmap(icon, m_department ? pal.dept : pal.mutedForeground, 16,
                                    m_panel->devicePixelRatioF()));
}

OrgMember MemberForm::editedMember() const
{
    // Adding a member gives a null member.
    if (!m_params.editingId)
        return {};
    const QByteArray id = m_params.editingId->toUtf8();
    const int pos = m_store.index().positionOf(toView(id));
    // A member removed from the store also gives a null member.
    return pos < 0 ? OrgMember() : m_store.members()[size_t(pos)];
}

void MemberForm::open(const Params &params)
{
    m_params = params;
    load();
    m_layer->showLayer();
    place();
    // Focus moves to the name once the popup is on screen.
    QTimer::singleShot(50, m_name, [this] {
        if (isOpen())
            m_name->setFocus(Qt::PopupFocusReason);
    });
    m_name->setFocus(Qt::PopupFocusReason);
}

void MemberForm::load()
{
    m_loaded = editedMember();
    const OrgMember &m = m_loaded;
    // A new member takes its kind from initialType; an existing one keeps its stored kind.
    m_department
        = m.isNull() ? m_params.initialType == QLatin1String("department") : m.isDepartment();
    m_name->setText(m.isNull() ? QString() : m.name());
    m_reading->setText(m.isNull() ? QString() : memberReading(m));
    m_jobTitle->setText(m.isNull() ? QString() : m.title());
    m_email->setText(m.isNull() ? QString() : m.email());
    m_note->setPlainText(m.isNull() ? QString() : m.note());
    m_skills->setTags(m.isNull() ? QStringList() : m.skills());
    m_groups->setTags(m.isNull() ? QStringList() : m.teamTags());
    const QString status = m.isNull() ? QString() : m.status();
    // An empty stored status is shown as active, and saving then writes active.
    selectStatus(status.isEmpty() ? QStringLiteral("active") : status);
    selectEmploymentType(m.isNull() ? QString() : m.employmentType());
    m_joined->setValue(m.isNull() ? QString() : m.joinedAt());
    // A new member always starts as not an assistant.
    m_assistant->setChecked(!m.isNull() && m.isAssistant());
    setNameError(false);
    setEmailError(false);

    // Head state from the previous member is cleared before any refill.
    m_storedHeads.clear();
    m_tickOrder.clear();
    m_ticked.clear();
    m_heads->clear();
    // Only an existing department can have people under it, so only then is the head list filled.
    if (!m.isNull() && m_department)
        fillHeads(m);
    // A department with no person directly under it shows no head list.
    m_headsGroup->setVisible(m_heads->count() > 0);
    m_personGroup->setVisible(!m_department);

    // Texts and icon depend on m_department and the editing id, so both must be set before these
    // run.
    retranslate();
    restyle();
    // Every load starts with the fields scrolled to the top.
    m_scroll->verticalScrollBar()->setValue(0);
    // When called from open, the form is not yet shown; open places it right after showing the
    // layer.
    if (isOpen())
        place();
}

void MemberForm::fillHeads(const OrgMember &department)
{
    m_storedHeads = department.headIds();
    // The ticks start from the heads already stored.
    m_ticked = QSet<QString>(m_storedHeads.begin(), m_storedHeads.end());
    const std::string_view id = department.idView();
    // Signals are blocked so the initial check states do not reach the itemChanged handler and
    // m_tickOrder.
    QSignalBlocker block(m_heads);
    for (const OrgMember &child : m_store.members()) {
        // Only people whose parent is this department are listed.
        if (!child.isPerson() || !child.hasParent() || child.parentIdView() != id)
            continue;
        const QString title = child.title();
        auto *item = new QListWidgetItem(
            title.isEmpty() ? child.name() : child.name() + QStringLiteral(" (") + title + u')',
            m_heads);
        item->setData(Qt::UserRole, child.id());
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(m_ticked.contains(child.id()) ? Qt::Checked : Qt::Unchecked);
    }
    const int rows = m_heads->count();
    const int rowHeight = rows ? m_heads->sizeHintForRow(0) : 0;
    // 6 px covers the list's border and padding: 3 rows of 24 px give 78, 10 rows would give 246
    // and are capped at 144.
    m_heads->setFixedHeight(qMin(kHeadListMaxHeight, rows * rowHeight + 6));
}

void MemberForm::place()
{
    const QSize window = m_layer->size();
    // Without an anchor the popup is placed beside the window's centre.
    const QPoint anchor = m_params.anchor.value_or(QPoint(window.width() / 2, window.height() / 2));
    // adjustSize refreshes the size hint after error lines, the suggestion row or whole groups
    // were shown or hidden.
    m_fields->adjustSize();
    const int natural = m_header->sizeHint().height() + m_fields->sizeHint().height()
                        + m_buttonRow->sizeHint().height() + 2;
    m_panel->setGeometry(placement(anchor, window, natural));
}

void MemberForm::close()
{
    if (!isOpen())
        return;
    m_layer->hide();
    Q_EMIT closed();
}

bool MemberForm::isOpen() const
{
    return m_layer->isVisible();
}

void MemberForm::selectStatus(const QString &status)
{
    m_status = status;
    // A status the form does not know stays as stored until another one is chosen.
    for (int i = 0; i < kStatuses.size(); ++i)
        m_statusButtons[i]->setChecked(kStatuses[i] == status);
}

void MemberForm::selectEmploymentType(const QString &type)
{
    // A type the list does not know is offered as it is, so saving does not drop it.
    while (m_employment->count() > kEmploymentTypes.size() + 1)
        m_employment->removeItem(m_employment->count() - 1);
    // An empty type finds item 0, the empty choice.
    int index = m_employment->findData(type);
    if (index < 0) {
        // The unknown type's raw value serves as its label.
        m_employment->addItem(type, type);
        index = m_employment->count() - 1;
    }
    m_employment->setCurrentIndex(index);
}

void MemberForm::refreshSuggestion()
{
    const QString name = m_name->text().trimmed();
    // A reading is guessed only while the name has text and the reading is empty.
    m_suggested = name.isEmpty() || !m_reading->text().trimmed().isEmpty()
                      ? QString()
                      : ReadingSuggester::instance().suggest(name);
    m_suggestion->setText(
        text("memberForm.readingSuggestion", {{QStringLiteral("reading"), m_suggested}}));
    // The popup is placed again only when the row's visibility flips, since only then does the
    // height change.
    if (m_suggestionRow->isHidden() != m_suggested.isEmpty()) {
        m_suggestionRow->setVisible(!m_suggested.isEmpty());
        if (isOpen())
            place();
    }
}

void MemberForm::setNameError(bool on)
{
    m_nameError->setVisible(on);
    m_name->setProperty("error", on);
    // Property selectors are not re-evaluated on their own; unpolish and polish re-apply the
    // stylesheet.
    m_name->style()->unpolish(m_name);
    m_name->style()->polish(m_name);
}

void MemberForm::setEmailError(bool on)
{
    m_emailError->setVisible(on);
    m_email->setProperty("error", on);
    m_email->style()->unpolish(m_email);
    m_email->style()->polish(m_email);
}

bool MemberForm::submit()
{
    if (!isOpen())
        return false;
    // The email is checked before the name, so with both wrong only the email error shows.
    // Departments skip the email check.
    const QString email = m_email->text().trimmed();
    if (!m_department && !email.isEmpty() && !memberform::isValidEmail(email)) {
        setEmailError(true);
        // The email field may be scrolled out of view, so it is brought into view first.
        m_scroll->ensureWidgetVisible(m_email);
        m_email->setFocus(Qt::OtherFocusReason);
        return false;
    }
    if (m_name->text().trimmed().isEmpty()) {
        setNameError(true);
        m_name->setFocus(Qt::OtherFocusReason);
        // The error line adds height, so the popup is placed again.
        if (isOpen())
            place();
        return false;
    }
    // Pending tag input is committed before the tags are read.
    m_skills->commitPending();
    m_groups->commitPending();

    memberform::Values values;
    values.department = m_department;
    values.name = m_name->text();
    values.reading = m_reading->text();
    values.title = m_jobTitle->text();
    values.email = m_email->text();
    values.note = m_note->toPlainText();
    values.skills = m_skills->tags();
    values.teamTags = m_groups->tags();
    values.status = m_status;
    values.employmentType = m_employment->currentData().toString();
    values.joinedAt = m_joined->value();
    values.assistant = m_assistant->isChecked();
    // Stored heads, the order of new ticks and the current ticks together give the saved head
    // list.
    values.headIds = memberform::orderedHeads(m_storedHeads, m_tickOrder, m_ticked);

    if (m_params.editingId) {
        m_store.updateMember(*m_params.editingId, memberform::editFields(values));
    } else {
        std::optional<QByteArray> parent;
        if (m_params.parentId)
            parent = m_params.parentId->toUtf8();
        // Without an insertOrder the member goes last among its siblings: a parent with 3 children
        // gives order 3. With no parent it counts the top-level members.
        const double order
            = m_params.insertOrder
                  ? *m_params.insertOrder
                  : double(countChildren(m_store.members(),
                                         parent ? std::optional(toView(*parent)) : std::nullopt));
        m_store.addMember(memberform::newMemberFields(values, m_params.parentId, order));
    }
    // The form closes only after the store has been changed.
    close();
    return true;
}

} // namespace tavelo
