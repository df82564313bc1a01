/*
 * Styles the window's own dialog buttons with style sheets built from the current palette, and
 * builds the modal question and message box on them. ConfirmDialog puts a wrapped plain-text label
 * above a right-aligned button row. The accept button is always there and is the default; the
 * reject button exists only for a question. Button texts come from the catalog unless
 * setButtonTexts gave others, and are redone on every language change. Button styles are redone on
 * every show, so they follow the current theme.
 */
#include "confirmdialog.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "render/palette.h"
#include "ui/common/uiconstants.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavelo {

void styleDialogButton(QPushButton *button, DialogButtonLook look)
{
    const Palette &pal = Palette::current();
    // HexArgb keeps the alpha channel in the sheet, which the withAlpha hover colour of the
    // primary look needs.
    const auto hex = [](const QColor &c) {
        return c.name(QColor::HexArgb);
    };
    // The base sheet has two slots: %1 takes the normal-state rules and %2 the hover rules. Each
    // look fills both, and all looks drop the focus outline.
    const QString base = QStringLiteral("QPushButton { border-radius: 6px; padding: 6px 14px; "
                                        "min-height: 22px; font-weight: 500; %1 }"
                                        "QPushButton:hover { %2 }"
                                        "QPushButton:focus { outline: none; }");
    switch (look) {
    case DialogButtonLook::Primary:
        button->setStyleSheet(
            base.arg(QStringLiteral("background: %1; color: %2; border: 1px solid %1;")
                         .arg(hex(pal.primary), hex(pal.primaryForeground)),
                     QStringLiteral("background: %1; border-color: %1;")
                         .arg(hex(withAlpha(pal.primary, 0.9)))));
        break;
    case DialogButtonLook::Outlined:
        button->setStyleSheet(
            base.arg(QStringLiteral("background: %1; color: %2; border: 1px solid %3;")
                         .arg(hex(pal.background), hex(pal.foreground), hex(pal.border)),
                     QStringLiteral("background: %1; color: %2;")
                         .arg(hex(pal.accent), hex(pal.accentForeground))));
        break;
    // At rest the plain look is transparent, with a transparent 1px border, so it keeps the same
    // size as an outlined button; on hover it takes the accent colours.
    case DialogButtonLook::Plain:
        button->setStyleSheet(base.arg(QStringLiteral("background: transparent; color: %1; "
                                                      "border: 1px solid transparent;")
                                           .arg(hex(pal.foreground)),
                                       QStringLiteral("background: %1; color: %2;")
                                           .arg(hex(pal.accent), hex(pal.accentForeground))));
        break;
    }
}

ConfirmDialog::ConfirmDialog(Kind kind, const QString &text, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("confirm-dialog"));
    setModal(true);
    // Long questions wrap inside the 380–520 px width and make the dialog taller rather than
    // wider.
    setMinimumWidth(380);
    setMaximumWidth(520);

    m_text = new QLabel(keepPhrasesTogether(text), this);
    m_text->setObjectName(QStringLiteral("confirm-text"));
    // File and member names inside the question are shown as typed, never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont body = m_text->font();
    body.setPixelSize(14);
    m_text->setFont(body);

    m_accept = new QPushButton(this);
    m_accept->setObjectName(QStringLiteral("confirm-accept"));
    m_accept->setDefault(true);
    m_accept->setAutoDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The leading stretch pushes the buttons to the right edge, with reject (when present) to the
    // left of accept.
    buttons->addStretch();
    if (kind == Kind::Question) {
        m_reject = new QPushButton(this);
        m_reject->setObjectName(QStringLiteral("confirm-reject"));
        // Only the primary button reacts to Return.
        m_reject->setAutoDefault(false);
        buttons->addWidget(m_reject);
        connect(m_reject, &QPushButton::clicked, this, &QDialog::reject);
    }
    buttons->addWidget(m_accept);
    connect(m_accept, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    layout->addWidget(m_text);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    connect(&Catalog::instance(), &Catalog::languageChanged, this, &ConfirmDialog::retranslate);
    // Texts and styles are set once here so the dialog is complete before its first show;
    // showEvent repeats the styling.
    retranslate();
    applyPalette();
}

void ConfirmDialog::setButtonTexts(const QString &accept, const QString &reject)
{
    m_acceptText = accept;
    m_rejectText = reject;
    // Empty strings fall back to the catalog's OK and cancel texts in retranslate. Custom texts
    // are stored, so a language change keeps them as given.
    retranslate();
}

void ConfirmDialog::retranslate()
{
    setWindowTitle(uitext::appName);
    m_accept->setText(m_acceptText.isEmpty() ? tavelo::text("confirm.ok") : m_acceptText);
    // m_reject is null for a message, hence this check and the one in applyPalette.
    if (m_reject)
        m_reject->setText(m_rejectText.isEmpty() ? tavelo::text("confirm.cancel") : m_rejectText);
}

void ConfirmDialog::applyPalette()
{
    styleDialogButton(m_accept, DialogButtonLook::Primary);
    if (m_reject)
        styleDialogButton(m_reject, DialogButtonLook::Outlined);
}

void ConfirmDialog::showEvent(QShowEvent *event)
{
    // The theme may have changed since the dialog was made.
    applyPalette();
    QDialog::showEvent(event);
    // The accept button takes the focus each time the dialog appears, so Return or Space answers
    // it.
    m_accept->setFocus(Qt::OtherFocusReason);
}

} // namespace tavelo
