/*
 * Turns an assistant run's change set into a list inside the chat where each change can be taken
 * or left. ChangeDescriber maps member ids to names once and turns each proposed change, and for a
 * conflict the user's own edit, into translated lines. setProposal stores the proposal and the
 * current document, seeds m_take from the proposal's default choice, then rebuild fills the list:
 * a plain change becomes a checkable item, a conflict becomes a row widget with a keep-mine or
 * take-theirs combo, and m_conflictRow records which is which. Check boxes and combos both write
 * into m_take, which choice() returns. fitList sizes the rows and the list, and runs again
 * whenever the card's or the list's width changes.
 */
#include "proposalcard.h"

#include "core/i18n/catalog.h"
#include "render/palette.h"
#include "ui/widgets/panelstyle.h"

#include <boost/json.hpp>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace tavelo {

namespace {

// Looks the field up under the chat.proposal.field. prefix; a catalog that hands back the key
// unchanged is taken to have no text for it. For example, key "email" becomes
// "chat.proposal.field.email", and if that comes back as is, the line shows just "email".
QString fieldLabel(const std::string &key)
{
    const QString catalogKey = QStringLiteral("chat.proposal.field.") + QString::fromStdString(key);
    const QString label = Catalog::instance().text(catalogKey);
    // A field the program does not know is named as the file names it.
    return label == catalogKey ? QString::fromStdString(key) : label;
}

// Empty text becomes the catalog's "none" word, so a field that was blank or absent still shows as
// a word in the change line.
QString shown(const QString &value)
{
    return value.isEmpty() ? text("chat.proposal.none") : value;
}

} // namespace

// QHash::insert replaces the value of an id already present, which is what lets the later lists in
// the loop win.
ChangeDescriber::ChangeDescriber(const ChangeProposal &proposal, const OrgData &current)
{
    // Names as the assistant left them, then the user's, then as sent: a parent's name is the
    // newest one known.
    for (const MemberList *list :
         {&proposal.base.members, &current.members, &proposal.returned.members})
        for (const auto &m : *list)
            m_names.insert(m.id(), m.name());
}

// A missing parent id means the top level; an id found in none of the three lists falls back to
// the id itself, so a parent is never shown blank.
QString ChangeDescriber::nameOf(const std::optional<QString> &id) const
{
    if (!id)
        return text("chat.proposal.topLevel");
    return m_names.value(*id, *id);
}

// One member's field as a line of text: a list joined, a type translated.
static QString valueText(const OrgMember &member, const std::string &key)
{
    // A null member (the absent side of an add or a remove) or a field it lacks gives empty text,
    // which shown() later turns into the "none" word.
    if (member.isNull() || !member.has(key))
        return {};
    // The type field is translated for the two known kinds; any other type string is shown as
    // stored.
    if (key == "type")
        return member.isPerson()       ? text("chat.proposal.person")
               : member.isDepartment() ? text("chat.proposal.department")
                                       : member.type();
    const auto value = member.value(key);
    // Strings are copied out of the JSON buffer by their size, so no terminating zero is needed.
    if (value->is_string())
        return QString::fromUtf8(value->get_string().data(), qsizetype(value->get_string().size()));
    // Arrays go through member.list and are joined with a comma and a space; entries a and b give
    // "a, b".
    if (value->is_array()) {
        const QStringList entries = member.list(key);
        return entries.join(QStringLiteral(", "));
    }
    // Any other value (number, boolean, object) is shown as serialized JSON; a JSON null counts as
    // no value.
    const boost::json::value json = value->json();
    if (json.is_null())
        return {};
    return QString::fromStdString(boost::json::serialize(json));
}

QString ChangeDescriber::fieldLines(const OrgMember &from, const OrgMember &to,
                                    const std::vector<std::string> &fields) const
{
    QStringList lines;
    // The name comes from the "from" side unless that side is null, as it is for an added member.
    const QString name = from.isNull() ? to.name() : from.name();
    // One translated line per field, all naming the same member; joining them with newlines lets a
    // single list item wrap them as one entry.
    for (const auto &key : fields)
        lines << text("chat.proposal.fieldChange",
                      {{QStringLiteral("name"), name},
                       {QStringLiteral("field"), fieldLabel(key)},
                       {QStringLiteral("before"), shown(valueText(from, key))},
                       {QStringLiteral("after"), shown(valueText(to, key))}});
    return lines.join(QLatin1Char('\n'));
}

QString ChangeDescriber::describe(const ProposedChange &change) const
{
    using Kind = ProposedChange::Kind;
    // Each kind has its own catalog text. An added member is described by where it lands: the
    // pool, the top level or under a named parent. A Changed change can give field lines, a move
    // line, both, or an empty string when neither applies.
    switch (change.kind) {
    case Kind::Renamed:
        return text("chat.proposal.renamed", {{QStringLiteral("before"), shown(change.nameBefore)},
                                              {QStringLiteral("after"), shown(change.nameAfter)}});
    case Kind::Added: {
        const QString name = change.after.name();
        if (change.inPool)
            return text("chat.proposal.addedPool", {{QStringLiteral("name"), name}});
        if (!change.after.hasParent())
            return text("chat.proposal.addedTop", {{QStringLiteral("name"), name}});
        return text("chat.proposal.added",
                    {{QStringLiteral("name"), name},
                     {QStringLiteral("parent"), nameOf(change.after.parentId())}});
    }
    case Kind::Removed:
        return text(change.inPool ? "chat.proposal.removedPool" : "chat.proposal.removed",
                    {{QStringLiteral("name"), change.before.name()}});
    case Kind::Changed: {
        QStringList lines;
        if (!change.changedFields.empty())
            lines << fieldLines(change.before, change.after, change.changedFields);
        if (change.moved)
            lines << text("chat.proposal.moved",
                          {{QStringLiteral("name"), change.after.name()},
                           {QStringLiteral("from"), nameOf(change.before.parentId())},
                           {QStringLiteral("to"), nameOf(change.after.parentId())}});
        return lines.join(QLatin1Char('\n'));
    }
    }
    // Fallback for a kind no case handles: an empty line.
    return {};
}

// Compares the base member with the user's current one, not with the assistant's result, so it
// shows only what the user changed since the message was sent.
QString ChangeDescriber::describeMine(const ProposedChange &change,
                                      const QString &currentName) const
{
    // A rename conflict is about the organisation name, so only the user's current name is shown.
    if (change.kind == ProposedChange::Kind::Renamed)
        return shown(currentName);
    // A member the user deleted meanwhile gets a single "removed by you" line.
    if (change.current.isNull())
        return text("chat.proposal.removedByYou");
    QStringList lines;
    const auto fields = differingFields(change.before, change.current);
    if (!fields.empty())
        lines << fieldLines(change.before, change.current, fields);
    if (change.before.parentId() != change.current.parentId())
        lines << text("chat.proposal.moved",
                      {{QStringLiteral("name"), change.current.name()},
                       {QStringLiteral("from"), nameOf(change.before.parentId())},
                       {QStringLiteral("to"), nameOf(change.current.parentId())}});
    return lines.join(QLatin1Char('\n'));
}

ProposalCard::ProposalCard(QWidget *parent)
    : QWidget(parent)
{
    // The object names are what the style sheet in applyTheme and lookups by name address.
    setObjectName(QStringLiteral("chat-proposal"));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("chat-proposal-title"));
    QFont heading = m_title->font();
    heading.setWeight(QFont::DemiBold);
    m_title->setFont(heading);
    m_list = new QListWidget(this);
    // The conflict rows follow the list's own width, which settles after the card's.
    m_list->viewport()->installEventFilter(this);
    m_list->setObjectName(QStringLiteral("chat-proposal-list"));
    m_list->setWordWrap(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // Rows are never selected; they are toggled only through their check boxes or combos.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // With no horizontal scrolling, wrapped lines and conflict rows have to fit the viewport's
    // width, which fitList enforces.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_apply = panelButton(QStringLiteral("primary"), {}, QStringLiteral("check"), this);
    m_apply->setObjectName(QStringLiteral("chat-proposal-apply"));
    m_discard = panelButton(QStringLiteral("outline"), {}, QStringLiteral("x"), this);
    m_discard->setObjectName(QStringLiteral("chat-proposal-discard"));
    m_diff = panelButton(QStringLiteral("ghost"), {}, QStringLiteral("arrow-left-right"), this);
    m_diff->setObjectName(QStringLiteral("chat-proposal-diff"));

    // Compare sits on the left; discard and apply are pushed to the right by the stretch.
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(6);
    buttons->addWidget(m_diff);
    buttons->addStretch();
    buttons->addWidget(m_discard);
    buttons->addWidget(m_apply);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(6);
    layout->addWidget(m_title);
    layout->addWidget(m_list);
    layout->addLayout(buttons);

    connect(m_apply, &QPushButton::clicked, this, &ProposalCard::applyRequested);
    connect(m_discard, &QPushButton::clicked, this, &ProposalCard::discardRequested);
    connect(m_diff, &QPushButton::clicked, this, &ProposalCard::diffRequested);
    // Plain rows report their check box toggles here. The item's UserRole holds the change index.
    // Conflict rows are skipped because their combo writes m_take itself, and rebuild blocks this
    // signal while it sets the initial check states.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        const int change = item->data(Qt::UserRole).toInt();
        if (change >= 0 && size_t(change) < m_take.size() && m_conflictRow[size_t(change)] < 0)
            m_take[size_t(change)] = item->checkState() == Qt::Checked;
    });
    // Texts and colours are set once here; both methods are also public so they can run again
    // later.
    retranslate();
    applyTheme();
}

// Both are copied so rebuild can describe the changes against them. Every call resets the choice
// to the proposal's default, so earlier picks are dropped.
void ProposalCard::setProposal(const ChangeProposal &proposal, const OrgData &current)
{
    m_proposal = proposal;
    m_current = current;
    m_take = proposal.defaultChoice();
    rebuild();
}

std::vector<bool> ProposalCard::choice() const
{
    return m_take;
}

// Sets one change's choice and mirrors it in its control: the combo for a conflict, the check box
// otherwise. An index out of range is ignored. The control's own signal then writes the same value
// into m_take again.
void ProposalCard::setTaken(int change, bool take)
{
    if (change < 0 || size_t(change) >= m_take.size())
        return;
    m_take[size_t(change)] = take;
    const int row = m_conflictRow[size_t(change)];
    if (row >= 0) {
        if (auto *combo = m_list->itemWidget(m_list->item(row))->findChild<QComboBox *>())
            combo->setCurrentIndex(take ? 1 : 0);
        return;
    }
    for (int r = 0; r < m_list->count(); ++r)
        if (m_list->item(r)->data(Qt::UserRole).toInt() == change)
            m_list->item(r)->setCheckState(take ? Qt::Checked : Qt::Unchecked);
}

void ProposalCard::rebuild()
{
    // Blocks itemChanged while items are filled, so setting their check states does not run the
    // handler.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    // Every change starts as a plain row; only conflicts overwrite their entry with a row number.
    m_conflictRow.assign(m_proposal.changes.size(), -1);
    const ChangeDescriber describer(m_proposal, m_current);
    const Palette &pal = Palette::current();
    for (size_t i = 0; i < m_proposal.changes.size(); ++i) {
        const ProposedChange &change = m_proposal.changes[i];
        const QString line = describer.describe(change);
        auto *item = new QListWidgetItem(m_list);
        // The change index stored on the item is read back by the itemChanged handler and by
        // setTaken.
        item->setData(Qt::UserRole, int(i));
        if (!change.conflict) {
            item->setText(line);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(m_take[i] ? Qt::Checked : Qt::Unchecked);
            continue;
        }
        // A conflict shows both sides and a choice between them.
        auto *row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("chat-proposal-conflict"));
        // The assistant's side comes first, marked with a warning sign; the user's side follows in
        // the destructive colour.
        auto *theirs = new QLabel(QStringLiteral("⚠ ") + line, row);
        theirs->setWordWrap(true);
        auto *mine = new QLabel(
            text(change.kind == ProposedChange::Kind::Renamed ? "chat.proposal.conflictNameNote"
                                                              : "chat.proposal.conflictNote",
                 {{QStringLiteral("mine"),
                   describer.describeMine(change, m_current.organizationName)}}),
            row);
        mine->setWordWrap(true);
        QPalette minePalette = mine->palette();
        minePalette.setColor(QPalette::WindowText, pal.destructive);
        mine->setPalette(minePalette);
        auto *pick = new QComboBox(row);
        pick->setObjectName(QStringLiteral("chat-proposal-pick"));
        pick->addItem(text("chat.proposal.keepMine"));
        pick->addItem(text("chat.proposal.takeTheirs"));
        // Index 0 keeps the user's side and 1 takes the assistant's, matching m_take being true
        // for the assistant's side. The index is set before the connect, so this does not fire the
        // lambda.
        pick->setCurrentIndex(m_take[i] ? 1 : 0);
        // i is captured by value, so each combo writes only its own change's entry.
        connect(pick, &QComboBox::currentIndexChanged, this,
                [this, i](int index) { m_take[i] = index == 1; });
        auto *rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(4, 4, 4, 4);
        rowLayout->setSpacing(2);
        rowLayout->addWidget(theirs);
        rowLayout->addWidget(mine);
        rowLayout->addWidget(pick, 0, Qt::AlignLeft);
        // Not checkable: for a conflict the combo is the only control.
        item->setFlags(Qt::ItemIsEnabled);
        m_list->setItemWidget(item, row);
        // Recorded so that setTaken can reach this row's combo.
        m_conflictRow[i] = m_list->row(item);
    }
    // The title shows the change count, which the new proposal may have changed.
    retranslate();
    fitList();
}

// Conflict rows wrap their texts to the list's width; the list grows with its rows up to a
// few lines, then scrolls.
void ProposalCard::fitList()
{
    // Resizing rows can resize the viewport, whose event filter calls fitList again; the flag
    // stops that re-entry, and the rollback clears it on every way out.
    if (m_fitting)
        return;
    const QScopedValueRollback fitting(m_fitting, true);
    // 120 pixels is a floor while the viewport is still narrower than that.
    const int width = std::max(120, m_list->viewport()->width());
    for (int r = 0; r < m_list->count(); ++r) {
        QWidget *row = m_list->itemWidget(m_list->item(r));
        if (!row)
            continue;
        row->setFixedWidth(width);
        // The size hint has to carry the height the wrapped labels need at this width; otherwise
        // the row keeps the list's default height and the text is cut.
        m_list->item(r)->setSizeHint(QSize(width, row->layout()->heightForWidth(width)));
    }
    m_list->doItemsLayout();
    // A few pixels of slack plus each row's height: three rows of 40 give 124, under the 150
    // limit, so all show without scrolling. A taller list stops at kListMaxHeight and scrolls, and
    // an empty one keeps 24.
    int height = 4;
    for (int r = 0; r < m_list->count(); ++r)
        height += m_list->sizeHintForRow(r);
    m_list->setFixedHeight(std::min(kListMaxHeight, std::max(24, height)));
}

bool ProposalCard::eventFilter(QObject *watched, QEvent *event)
{
    // Only width changes of the viewport matter because rows wrap to width; height changes,
    // including those fitList causes, are ignored.
    if (watched == m_list->viewport() && event->type() == QEvent::Resize
        && static_cast<QResizeEvent *>(event)->oldSize().width()
               != static_cast<QResizeEvent *>(event)->size().width())
        fitList();
    return QWidget::eventFilter(watched, event);
}

void ProposalCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The card's own width change refits at once; the viewport filter catches the list's width
    // when it settles later.
    if (event->oldSize().width() != event->size().width())
        fitList();
}

void ProposalCard::retranslate()
{
    // The count goes into the title text, so this runs again after every rebuild.
    m_title->setText(text("chat.proposal.title",
                          {{QStringLiteral("count"), QString::number(m_proposal.changes.size())}}));
    m_apply->setText(text("chat.proposal.apply"));
    m_discard->setText(text("chat.proposal.discard"));
    m_diff->setText(text("chat.proposal.showDiff"));
}

void ProposalCard::applyTheme()
{
    const Palette &pal = Palette::current();
    // The list's background and text use the palette's muted and foreground colours, written as
    // ARGB hex so their alpha is kept.
    setStyleSheet(
        panelStyleSheet(pal)
        + QStringLiteral("#chat-proposal-list { background: %1; color: %2; "
                         "border-radius: 6px; }")
              .arg(pal.muted.name(QColor::HexArgb), pal.foreground.name(QColor::HexArgb)));
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, pal.foreground);
    m_title->setPalette(titlePalette);
    refreshButtonIcons(this);
}

} // namespace tavelo
