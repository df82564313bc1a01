#include "unsavedchangesdialog.h"
#include "core/i18n/catalog.h"
#include "render/palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavelo {

UnsavedChangesDialog::UnsavedChangesDialog(QWidget *parent) : QDialog(parent)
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
    const Palette &pal = Palette::current();
    const QString base = QStringLiteral("QPushButton { border-radius: 6px; padding: 6px 14px; "
                                        "min-height: 22px; font-weight: 500; %1 }"
                                        "QPushButton:hover { %2 }"
                                        "QPushButton:focus { outline: none; }");
    const auto hex = [](const QColor &c) { return c.name(QColor::HexArgb); };
    m_save->setStyleSheet(
        base.arg(QStringLiteral("background: %1; color: %2; border: 1px solid %1;")
                     .arg(hex(pal.primary), hex(pal.primaryForeground)),
                 QStringLiteral("background: %1; border-color: %1;")
                     .arg(hex(withAlpha(pal.primary, 0.9)))));
    m_cancel->setStyleSheet(
        base.arg(QStringLiteral("background: %1; color: %2; border: 1px solid %3;")
                     .arg(hex(pal.background), hex(pal.foreground), hex(pal.border)),
                 QStringLiteral("background: %1; color: %2;")
                     .arg(hex(pal.accent), hex(pal.accentForeground))));
    m_discard->setStyleSheet(
        base.arg(QStringLiteral("background: transparent; color: %1; border: 1px solid transparent;")
                     .arg(hex(pal.foreground)),
                 QStringLiteral("background: %1; color: %2;")
                     .arg(hex(pal.accent), hex(pal.accentForeground))));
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
    m_description->setText(text("unsaved.description"));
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
