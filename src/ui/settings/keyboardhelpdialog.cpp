#include "keyboardhelpdialog.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "render/palette.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavelo {

namespace {

// The key caps as printed in the help on every platform: the footer explains ⌘ for keyboards
// without it, and arrows and ↵ read the same in both languages (the platform's key names are
// English words, or misspelt in Qt's Japanese translation).
QString capOf(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Up:
        return QStringLiteral("↑");
    case Qt::Key_Down:
        return QStringLiteral("↓");
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("↵");
    case Qt::Key_Escape:
        return QStringLiteral("Esc");
    case Qt::Key_Delete:
        return QStringLiteral("Del");
    case Qt::Key_Backspace:
        return QStringLiteral("BS");
    case Qt::Key_Minus:
        return QStringLiteral("\u2212");
    default:
        return QKeySequence(key).toString(QKeySequence::PortableText);
    }
}

QKeySequence cmd(int key, bool shift = false)
{
    return QKeySequence(int(Qt::CTRL) | (shift ? int(Qt::SHIFT) : 0) | key);
}

} // namespace

const QList<KeyboardHelpDialog::Section> &KeyboardHelpDialog::sections()
{
    static const QList<Section> list = {
        {QStringLiteral("file"),
         {{QStringLiteral("newFile"), {cmd(Qt::Key_N)}},
          {QStringLiteral("openFile"), {cmd(Qt::Key_O)}},
          {QStringLiteral("save"), {cmd(Qt::Key_S)}},
          {QStringLiteral("saveAs"), {cmd(Qt::Key_S, true)}}}},
        {QStringLiteral("edit"),
         {{QStringLiteral("undo"), {cmd(Qt::Key_Z)}},
          {QStringLiteral("redo"), {cmd(Qt::Key_Z, true)}},
          {QStringLiteral("delete"),
           {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}},
          {QStringLiteral("edit"), {QKeySequence(Qt::Key_Return)}}}},
        {QStringLiteral("navigation"),
         {{QStringLiteral("search"), {cmd(Qt::Key_K)}},
          {QStringLiteral("moveUp"), {QKeySequence(int(Qt::ALT) | Qt::Key_Up)}},
          {QStringLiteral("moveDown"), {QKeySequence(int(Qt::ALT) | Qt::Key_Down)}},
          {QStringLiteral("escape"), {QKeySequence(Qt::Key_Escape)}}}},
        {QStringLiteral("view"),
         {{QStringLiteral("zoomIn"), {cmd(Qt::Key_Plus)}},
          {QStringLiteral("zoomOut"), {cmd(Qt::Key_Minus)}},
          {QStringLiteral("fitView"), {cmd(Qt::Key_0)}},
          {QStringLiteral("help"), {QKeySequence(Qt::Key_Question)}}}},
    };
    return list;
}

QStringList KeyboardHelpDialog::keyCaps(const QList<QKeySequence> &keys)
{
    if (keys.isEmpty())
        return {};
    if (keys.size() > 1) {
        // Alternatives share one cap: "Del / BS".
        QStringList alternatives;
        for (const QKeySequence &k : keys)
            alternatives.append(keyCaps({k}).join(QLatin1Char('+')));
        return {alternatives.join(QStringLiteral(" / "))};
    }
    const QKeySequence &sequence = keys.first();
    if (sequence.isEmpty())
        return {};
    const QKeyCombination combination = sequence[0];
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    QStringList caps;
    if (modifiers & Qt::ControlModifier)
        caps.append(QStringLiteral("⌘"));
    if (modifiers & Qt::ShiftModifier)
        caps.append(QStringLiteral("⇧"));
    if (modifiers & Qt::AltModifier)
        caps.append(QStringLiteral("Alt"));
    caps.append(capOf(combination.key()));
    return caps;
}

KeyboardHelpDialog::KeyboardHelpDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("KeyboardHelpDialog"));
    setModal(true);
    setFixedWidth(kWidth);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("keyboard-help-title"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);

    QFont headingFont = font();
    headingFont.setPixelSize(11);
    headingFont.setWeight(QFont::DemiBold);
    headingFont.setCapitalization(QFont::AllUppercase);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    QFont capFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    capFont.setPixelSize(11);
    QFont actionFont = font();
    actionFont.setPixelSize(13);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(16);
    int index = 0;
    for (const Section &section : sections()) {
        auto *box = new QWidget(this);
        box->setObjectName(QStringLiteral("keyboard-help-section-") + section.name);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto *heading = new QLabel(box);
        heading->setProperty("muted", true);
        heading->setProperty("catalogKey", QStringLiteral("keyboardHelp.sections.") + section.name);
        heading->setFont(headingFont);
        m_headings.append(heading);
        column->addWidget(heading);
        for (const Shortcut &shortcut : section.shortcuts) {
            auto *rowWidget = new QWidget(box);
            rowWidget->setObjectName(QStringLiteral("keyboard-help-") + shortcut.action);
            auto *rowLayout = new QHBoxLayout(rowWidget);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(3);
            auto *action = new QLabel(rowWidget);
            action->setObjectName(QStringLiteral("keyboard-help-action"));
            action->setProperty("catalogKey",
                                QStringLiteral("keyboardHelp.shortcuts.") + shortcut.action);
            action->setFont(actionFont);
            action->setWordWrap(true);
            m_actions.append(action);
            rowLayout->addWidget(action, 1);
            const QStringList caps = keyCaps(shortcut.keys);
            for (int i = 0; i < caps.size(); ++i) {
                if (i > 0) {
                    auto *plus = new QLabel(QStringLiteral("+"), rowWidget);
                    plus->setObjectName(QStringLiteral("key-plus"));
                    plus->setFont(capFont);
                    plus->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
                    rowLayout->addWidget(plus);
                }
                auto *cap = new QLabel(caps.at(i), rowWidget);
                cap->setObjectName(QStringLiteral("key-cap"));
                cap->setFont(capFont);
                cap->setAlignment(Qt::AlignCenter);
                // Room for the text and the cap's padding and border.
                cap->setMinimumWidth(
                    qMax(20, QFontMetrics(capFont).horizontalAdvance(caps.at(i)) + 12));
                cap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
                rowLayout->addWidget(cap);
            }
            column->addWidget(rowWidget);
        }
        column->addStretch();
        grid->addWidget(box, index / 2, index % 2);
        ++index;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("keyboard-help-footer"));
    m_footer->setAlignment(Qt::AlignCenter);
    m_footer->setProperty("muted", true);
    QFont footerFont = font();
    footerFont.setPixelSize(11);
    m_footer->setFont(footerFont);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(m_title);
    layout->addLayout(grid);
    layout->addWidget(m_footer);

    connect(&Catalog::instance(), &Catalog::languageChanged, this,
            &KeyboardHelpDialog::retranslate);
    retranslate();
    applyStyle();
}

void KeyboardHelpDialog::retranslate()
{
    setWindowTitle(text("keyboardHelp.title"));
    m_title->setText(text("keyboardHelp.title"));
    for (QLabel *label : m_headings)
        label->setText(Catalog::instance().text(label->property("catalogKey").toString()));
    for (QLabel *label : m_actions)
        label->setText(keepPhrasesTogether(
            Catalog::instance().text(label->property("catalogKey").toString())));
    m_footer->setText(text("keyboardHelp.footer"));
}

void KeyboardHelpDialog::applyStyle()
{
    const Palette &pal = Palette::current();
    const auto c = [](const QColor &color) {
        return color.name(QColor::HexArgb);
    };
    setStyleSheet(QStringLiteral("QDialog#KeyboardHelpDialog { background: %1; }"
                                 "QLabel { color: %2; }"
                                 "QLabel[muted=\"true\"] { color: %3; }"
                                 "QLabel#key-cap { border: 1px solid %4; border-radius: 4px;"
                                 " background: %5; padding: 1px 4px; color: %2; }"
                                 "QLabel#key-plus { color: %6; }")
                      .arg(c(pal.background), c(pal.foreground), c(pal.mutedForeground),
                           c(pal.border), c(pal.muted), c(withAlpha(pal.mutedForeground, 0.5))));
}

void KeyboardHelpDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange && m_title && m_themeStamp.update())
        applyStyle();
    QDialog::changeEvent(event);
}

} // namespace tavelo
