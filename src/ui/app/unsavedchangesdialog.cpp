#include "unsavedchangesdialog.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "ui/common/confirmdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavelo {

UnsavedChangesDialog::UnsavedChangesDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("unsaved-changes-dialog"));
    setModal(true);
    setMinimumWidth(380);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("unsaved-title"));
    QFont heading = m_title->font();
    heading.setPointSizeF(heading.pointSizeF() * 1.2);
    heading.setBold(true);
    m_title->setFont(heading);
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("unsaved-description"));
    m_description->setWordWrap(true);

    m_discard = new QPushButton(this);
    m_discard->setObjectName(QStringLiteral("unsaved-discard"));
    m_discard->setFlat(true);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("unsaved-cancel"));
    m_save = new QPushButton(this);
    m_save->setObjectName(QStringLiteral("unsaved-save"));
    m_save->setDefault(true);
    m_save->setAutoDefault(true);
    // Only the primary button reacts to Return.
    m_discard->setAutoDefault(false);
    m_cancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_discard);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    layout->addWidget(m_title);
    layout->addWidget(m_description);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    connect(m_discard, &QPushButton::clicked, this, [this] { Q_EMIT answered(Answer::Discard); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { Q_EMIT answered(Answer::Cancel); });
    connect(m_save, &QPushButton::clicked, this, [this] { Q_EMIT answered(Answer::Save); });
    connect(&Catalog::instance(), &Catalog::languageChanged, this,
            &UnsavedChangesDialog::retranslate);
    retranslate();
    applyPalette();
}

void UnsavedChangesDialog::applyPalette()
{
    // 保存 is the primary button (filled), キャンセル outlined, 保存しない plain.
    styleDialogButton(m_save, DialogButtonLook::Primary);
    styleDialogButton(m_cancel, DialogButtonLook::Outlined);
    styleDialogButton(m_discard, DialogButtonLook::Plain);
}

void UnsavedChangesDialog::showEvent(QShowEvent *event)
{
    // The theme may have changed since the dialog was made.
    applyPalette();
    QDialog::showEvent(event);
}

void UnsavedChangesDialog::retranslate()
{
    setWindowTitle(text("unsaved.title"));
    m_title->setText(text("unsaved.title"));
    m_description->setText(keepPhrasesTogether(text("unsaved.description")));
    m_discard->setText(text("unsaved.discard"));
    m_cancel->setText(text("unsaved.cancel"));
    m_save->setText(text("unsaved.save"));
}

void UnsavedChangesDialog::reject()
{
    // Escape or the window's close control: the owner treats it as cancel and closes us.
    Q_EMIT answered(Answer::Cancel);
}

} // namespace tavelo
