/*
 * Lets the organisation name be edited in place by swapping a label for a line edit in the same
 * layout. Event filters on both children drive the flow: a mouse release on the label calls
 * startEditing, while Enter or focus loss commits and Escape cancels. commit and cancel both
 * restore the label and call refresh, which reloads the name and rebuilds colours from the current
 * palette. m_finishing marks the hide-and-show step so a focus loss it causes does not start a
 * second commit.
 */
#include "organizationnameeditor.h"

#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "render/palette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace tavelo {

OrganizationNameEditor::OrganizationNameEditor(OrgStore &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("organization-name-editor"));
    // Only one of heading and entry is shown, so the editor is as wide as what it shows.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("organization-name-heading"));
    m_heading->setCursor(Qt::PointingHandCursor);
    m_heading->setAttribute(Qt::WA_Hover);
    m_heading->installEventFilter(this);
    QFont f = m_heading->font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    m_heading->setFont(f);

    m_entry = new QLineEdit(this);
    m_entry->setObjectName(QStringLiteral("organization-name-input"));
    m_entry->setFixedWidth(160);
    m_entry->setFrame(false);
    m_entry->setFont(f);
    m_entry->installEventFilter(this);
    connect(m_entry, &QLineEdit::returnPressed, this, &OrganizationNameEditor::commit);

    layout->addWidget(m_heading);
    layout->addWidget(m_entry);
    // The entry starts hidden; isEditing reads that hidden state.
    m_entry->hide();
    refresh();
}

bool OrganizationNameEditor::isEditing() const
{
    // isHidden tracks the explicit hide, so the answer stays right even when the whole editor is
    // not shown.
    return !m_entry->isHidden();
}

void OrganizationNameEditor::startEditing()
{
    // The entry is seeded with the stored name, which can be empty, unlike the heading that shows
    // a default.
    m_entry->setText(m_store.organizationName());
    m_heading->hide();
    m_entry->show();
    m_entry->setFocus(Qt::MouseFocusReason);
    // Everything is selected so typing replaces the name.
    m_entry->selectAll();
}

void OrganizationNameEditor::refresh()
{
    const Palette &pal = Palette::current();
    const QString name = m_store.organizationName();
    m_heading->setText(name.isEmpty() ? text("toolbar.defaultOrgName") : name);
    m_heading->setToolTip(text("toolbar.editOrgName"));
    m_heading->setStyleSheet(QStringLiteral("QLabel { color: %1; } QLabel:hover { color: %2; }")
                                 .arg(pal.foreground.name(QColor::HexArgb),
                                      withAlpha(pal.foreground, 0.7).name(QColor::HexArgb)));
    m_entry->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: %1; "
                       "border: none; border-bottom: 1px solid %2; padding: 1px 0; }")
            .arg(pal.foreground.name(QColor::HexArgb), pal.primary.name(QColor::HexArgb)));
}

void OrganizationNameEditor::commit()
{
    if (!isEditing() || m_finishing)
        return;
    m_finishing = true;
    // The text is read before the entry hides.
    const QString name = m_entry->text().trimmed();
    m_entry->hide();
    m_heading->show();
    m_finishing = false;
    // A blank or all-space entry keeps the old name: "   " trims to empty and the store is not
    // called.
    if (!name.isEmpty())
        m_store.setOrganizationName(name);
    refresh();
}

void OrganizationNameEditor::cancel()
{
    if (!isEditing())
        return;
    m_finishing = true;
    m_entry->hide();
    m_heading->show();
    m_finishing = false;
    refresh();
}

bool OrganizationNameEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The click is consumed after it opens the entry.
    if (watched == m_heading && event->type() == QEvent::MouseButtonRelease) {
        startEditing();
        return true;
    }
    if (watched == m_entry) {
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
        // The event is not consumed, so the entry still handles its own focus loss.
        if (event->type() == QEvent::FocusOut && !m_finishing)
            commit();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tavelo
