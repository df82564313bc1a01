/*
 * A frame that shows a list of tags as chips followed by a line edit, all in a flow layout so they
 * wrap. m_tags is the only source of truth. User changes rebuild the chips from it and emit
 * tagsChanged, while setTags replaces the list without emitting. Keys and focus changes reach the
 * field through an event filter on the line edit; it commits pending text, removes the last tag,
 * and toggles a focus ring that a dynamic-property style sheet draws. restyle rereads the current
 * palette for both the frame and the chips.
 */
#include "tagfield.h"

#include "editingtexts.h"
#include "memberformvalues.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/widgets/flowlayout.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace tavelo {

namespace {

// The three colours of a chip, taken from the palette.
struct ChipColors
{
    QColor background, text, border;
};

ChipColors chipColors(TagField::Tone tone, const Palette &pal)
{
    // Violet uses the palette's group colours; any other tone uses the skill colours.
    if (tone == TagField::Tone::Violet)
        return {pal.groupBg, pal.groupText, pal.groupBorder};
    return {pal.skillBg, pal.skillText, pal.skillBorder};
}

} // namespace

TagField::TagField(Tone tone, QWidget *parent)
    : QFrame(parent)
    , m_tone(tone)
{
    setObjectName(QStringLiteral("tag-field"));
    // Styled by this property: owners give the field their own object name.
    setProperty("tagField", true);
    setCursor(Qt::IBeamCursor);
    // A fixed height with height-for-width means the frame's height follows how many chip rows the
    // flow layout needs at the current width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_flow = new FlowLayout(this, 4);
    m_flow->setContentsMargins(6, 4, 6, 4);
    m_entry = new QLineEdit(this);
    m_entry->setObjectName(QStringLiteral("tag-entry"));
    m_entry->setFrame(false);
    m_entry->setMinimumWidth(60);
    // The filter routes the entry's key and focus events through eventFilter.
    m_entry->installEventFilter(this);
    // The entry is added first; chips are later inserted before it, so it always stays last.
    m_flow->addWidget(m_entry);
    // Giving the field focus gives it to the entry.
    setFocusProxy(m_entry);

    // restyle also builds the (still empty) chips and sets the placeholder.
    restyle();
}

void TagField::setTags(const QStringList &tags)
{
    // Replacing the tags discards any typed text and emits no tagsChanged.
    m_tags = tags;
    m_entry->clear();
    rebuildChips();
}

void TagField::setPlaceholder(const QString &text)
{
    m_placeholder = text;
    updatePlaceholder();
}

void TagField::updatePlaceholder()
{
    m_entry->setPlaceholderText(m_tags.isEmpty() ? m_placeholder : QString());
}

void TagField::commitPending()
{
    const QString text = m_entry->text();
    if (text.isEmpty())
        return;
    // The entry is cleared even when the text adds nothing new, for example when it is already a
    // tag; in that case no signal is sent.
    const QStringList next = memberform::commitTags(m_tags, text);
    m_entry->clear();
    if (next == m_tags)
        return;
    m_tags = next;
    rebuildChips();
    Q_EMIT tagsChanged(m_tags);
}

void TagField::rebuildChips()
{
    // Old chips leave the layout at once but are deleted later. A remove button's click handler
    // may have started this rebuild while still running inside its own chip.
    for (QWidget *chip : std::as_const(m_chips)) {
        m_flow->removeWidget(chip);
        chip->deleteLater();
    }
    m_chips.clear();
    const ChipColors colors = chipColors(m_tone, Palette::current());
    // Chip i is inserted at layout index i, which is just before the entry that the earlier chips
    // pushed to position i.
    for (int i = 0; i < m_tags.size(); ++i) {
        const QString tag = m_tags.at(i);
        auto *chip = new QFrame(this);
        chip->setObjectName(QStringLiteral("tag-chip"));
        chip->setCursor(Qt::ArrowCursor);
        // Colours are applied through a per-chip style sheet. The #tag-chip rule matches only the
        // frame, and the QLabel rule covers the label inside it.
        chip->setStyleSheet(
            QStringLiteral("#tag-chip { background: %1; border: 1px solid %2; border-radius: 4px; }"
                           "QLabel { color: %3; background: transparent; border: none; }")
                .arg(colors.background.name(), colors.border.name(), colors.text.name()));
        auto *row = new QHBoxLayout(chip);
        row->setContentsMargins(6, 1, 2, 1);
        row->setSpacing(2);
        auto *label = new QLabel(tag, chip);
        // Plain text, so a tag containing markup characters shows literally.
        label->setTextFormat(Qt::PlainText);
        QFont small = label->font();
        small.setPixelSize(12);
        label->setFont(small);
        row->addWidget(label);
        auto *remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("tag-remove"));
        remove->setAccessibleName(tag + editingtext::removeTagSuffix);
        remove->setToolTip(remove->accessibleName());
        remove->setIcon(icons::icon(QStringLiteral("x"), colors.text));
        remove->setIconSize(QSize(12, 12));
        remove->setAutoRaise(true);
        // The × never takes focus; its handler puts the focus back in the entry.
        remove->setFocusPolicy(Qt::NoFocus);
        remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 1px; }"));
        // Removal is by text rather than position, so the captured tag stays correct however the
        // list changed before the click.
        connect(remove, &QToolButton::clicked, this, [this, tag] {
            m_tags.removeAll(tag);
            rebuildChips();
            Q_EMIT tagsChanged(m_tags);
            m_entry->setFocus();
        });
        row->addWidget(remove);
        m_flow->insertWidget(i, chip);
        m_chips.append(chip);
    }
    updatePlaceholder();
    // The chips change the height the field needs, so the layout has to ask again.
    updateGeometry();
}

bool TagField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_entry) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Backspace removes a chip only when nothing is typed, so ordinary deleting inside the
            // entry is untouched.
            if (key->key() == Qt::Key_Backspace && m_entry->text().isEmpty() && !m_tags.isEmpty()) {
                m_tags.removeLast();
                rebuildChips();
                Q_EMIT tagsChanged(m_tags);
                return true;
            }
            // A typed comma commits instead of being typed.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
                || key->text() == QLatin1String(",")) {
                // Enter adds the tag; it never submits the form around the field.
                commitPending();
                // Returning true stops the key here, so the line edit never sees it.
                return true;
            }
        } else if (event->type() == QEvent::FocusIn) {
            setFocusRing(true);
        } else if (event->type() == QEvent::FocusOut) {
            setFocusRing(false);
            // Losing focus commits whatever was typed, so tabbing or clicking away does not drop
            // it.
            commitPending();
        }
    }
    // All other events continue to the entry as usual.
    return QFrame::eventFilter(watched, event);
}

void TagField::setFocusRing(bool on)
{
    // Repolishes only on a real change, since focus events arrive often.
    if (property("focusRing").toBool() == on)
        return;
    setProperty("focusRing", on);
    // A style sheet selector on a dynamic property is re-evaluated only after unpolish and polish.
    style()->unpolish(this);
    style()->polish(this);
}

void TagField::mousePressEvent(QMouseEvent *event)
{
    // A click anywhere in the frame, such as between chips, puts the cursor in the entry.
    m_entry->setFocus(Qt::MouseFocusReason);
    QFrame::mousePressEvent(event);
}

void TagField::restyle()
{
    const Palette &pal = Palette::current();
    // The ring is a thicker border with less padding, so the chips do not move.
    setStyleSheet(QStringLiteral("QFrame[tagField=\"true\"] { border: 1px solid %1;"
                                 " border-radius: 6px; background: transparent; padding: 1px; }"
                                 "QFrame[tagField=\"true\"][focusRing=\"true\"] {"
                                 " border: 2px solid %2; padding: 0px; }"
                                 "#tag-entry { border: none; background: transparent; }")
                      .arg(pal.input.name(QColor::HexArgb), pal.ring.name(QColor::HexArgb)));
    // Chips carry their own style sheets built from the palette, so they must be rebuilt to pick
    // up a new theme.
    rebuildChips();
}

} // namespace tavelo
