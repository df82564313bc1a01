/*
 * A feedback dialog built as two pages in a stacked widget: a form (type cards, title, details,
 * error line, cancel and send) and a thanks view, both driven by one status of Idle, Sending, Done
 * or Error. submit hands a FeedbackReport to FeedbackDelivery, and its callback moves the status
 * to Done or Error. setStatus, reset and title edits lead to refresh, which works out the page,
 * the read-only state, the send button, the card heights and the dialog size from the status, type
 * and title. retranslate reloads every catalog text and applyStyle rebuilds the style sheet from
 * the current palette; both end in refresh.
 */
#include "feedbackdialog.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "host/feedback/feedbackdelivery.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/common/uiconstants.h"
#include "ui/widgets/spinner.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace tavelo {

namespace {

// Icon names for the type cards, indexed like types(): index 0 is bug, 1 feature, 2 other.
const std::array<QString, 3> kIcons
    = {QStringLiteral("bug"), QStringLiteral("sparkles"), QStringLiteral("message-circle")};

// Style sheet rules on dynamic properties such as "selected" are matched only when a widget is
// polished, so after setProperty the label has to be unpolished and polished again for its new
// colour to show.
void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

// Built once on first call. Its order is the index shared by kIcons and the m_type* arrays, so the
// three must stay in step.
const std::array<QString, 3> &FeedbackDialog::types()
{
    static const std::array<QString, 3> list
        = {QStringLiteral("bug"), QStringLiteral("feature"), QStringLiteral("other")};
    return list;
}

FeedbackDialog::FeedbackDialog(FeedbackDelivery &delivery, QWidget *parent)
    : QDialog(parent)
    , m_delivery(delivery)
{
    setObjectName(QStringLiteral("FeedbackDialog"));
    setModal(true);
    // refresh's card width arithmetic assumes this width, the 24 px side margins and the 8 px
    // gaps.
    setFixedWidth(kWidth);

    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("feedback-title"));
    QFont headingFont = m_heading->font();
    headingFont.setPixelSize(18);
    headingFont.setWeight(QFont::DemiBold);
    m_heading->setFont(headingFont);

    // The form.
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("feedback-form"));
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(8);

    auto *typeRow = new QHBoxLayout;
    typeRow->setSpacing(8);
    auto *group = new QButtonGroup(this);
    QFont labelFont = font();
    labelFont.setPixelSize(13);
    labelFont.setWeight(QFont::DemiBold);
    QFont descFont = font();
    descFont.setPixelSize(10);
    for (size_t i = 0; i < types().size(); ++i) {
        auto *button = new QPushButton(form);
        button->setObjectName(QStringLiteral("feedback-type-") + types()[i]);
        // The style sheet's QPushButton[typeCard="true"] rules pick out the cards by this
        // property.
        button->setProperty("typeCard", true);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button);
        auto *inner = new QVBoxLayout(button);
        inner->setContentsMargins(6, 10, 6, 8);
        inner->setSpacing(2);
        m_typeIcons[i] = new QLabel(button);
        m_typeIcons[i]->setAlignment(Qt::AlignCenter);
        m_typeLabels[i] = new QLabel(button);
        m_typeLabels[i]->setFont(labelFont);
        m_typeLabels[i]->setAlignment(Qt::AlignCenter);
        // "Feature Request" is wider than a third of the dialog: it takes two lines rather
        // than losing both ends.
        m_typeLabels[i]->setWordWrap(true);
        m_typeDescs[i] = new QLabel(button);
        m_typeDescs[i]->setFont(descFont);
        m_typeDescs[i]->setAlignment(Qt::AlignCenter);
        m_typeDescs[i]->setWordWrap(true);
        m_typeDescs[i]->setProperty("desc", true);
        for (QLabel *label : {m_typeIcons[i], m_typeLabels[i], m_typeDescs[i]}) {
            // Clicks on a label pass through to its button, so the whole card toggles wherever it
            // is pressed.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            inner->addWidget(label);
        }
        inner->addStretch();
        const QString type = types()[i];
        // The type is captured by value; selectType checks it against types() before using it.
        connect(button, &QPushButton::clicked, this, [this, type] { selectType(type); });
        m_typeButtons[i] = button;
        typeRow->addWidget(button, 1);
    }
    formLayout->addLayout(typeRow);
    formLayout->addSpacing(4);

    m_titleLabel = new QLabel(form);
    m_title = new QLineEdit(form);
    m_title->setObjectName(QStringLiteral("feedback-title-input"));
    // The line edit itself caps typed and pasted text at 100 characters; QPlainTextEdit has no
    // such setting, so the body is cut in its textChanged handler.
    m_title->setMaxLength(kMaxTitleLength);
    m_titleLabel->setBuddy(m_title);
    // Send is enabled as soon as the trimmed title is non-empty, so each edit re-runs refresh.
    connect(m_title, &QLineEdit::textChanged, this, &FeedbackDialog::refresh);
    formLayout->addWidget(m_titleLabel);
    formLayout->addWidget(m_title);

    m_bodyLabel = new QLabel(form);
    m_body = new QPlainTextEdit(form);
    m_body->setObjectName(QStringLiteral("feedback-body-input"));
    m_body->setTabChangesFocus(true);
    const int lineHeight = m_body->fontMetrics().lineSpacing();
    // Four text lines plus the top and bottom frame plus 12 px of room: with a line spacing of 17
    // and a frame width of 1 the box is 17*4 + 2 + 12 = 82 px tall.
    m_body->setFixedHeight(lineHeight * 4 + 2 * m_body->frameWidth() + 12);
    m_bodyLabel->setBuddy(m_body);
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        const QString body = m_body->toPlainText();
        // Pasting 1200 characters keeps the first 1000. setPlainText fires textChanged again, but
        // the text is then exactly kMaxBodyLength long and the check fails, so this does not loop;
        // it also puts the cursor at the start, hence the move to the end.
        if (body.size() > kMaxBodyLength) {
            m_body->setPlainText(body.left(kMaxBodyLength));
            m_body->moveCursor(QTextCursor::End);
        }
    });
    formLayout->addWidget(m_bodyLabel);
    formLayout->addWidget(m_body);

    m_error = new QLabel(form);
    m_error->setObjectName(QStringLiteral("feedback-error"));
    // The style sheet colours labels with this property in the palette's destructive colour.
    m_error->setProperty("destructive", true);
    m_error->setWordWrap(true);
    m_error->hide();
    formLayout->addWidget(m_error);

    m_cancel = panelButton(QStringLiteral("outline"), QString(), QString(), form);
    m_cancel->setObjectName(QStringLiteral("feedback-cancel"));
    m_cancel->setAutoDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_send = panelButton(QStringLiteral("primary"), QString(), QStringLiteral("send"), form);
    m_send->setObjectName(QStringLiteral("feedback-submit"));
    // Return sends from the title field, as in any form.
    m_send->setAutoDefault(true);
    m_send->setDefault(true);
    connect(m_send, &QPushButton::clicked, this, &FeedbackDialog::submit);
    // The spinner is a child of the send button; refresh places it inside the button and pads the
    // label so the two do not overlap.
    m_spinner = new Spinner(14, m_send);
    m_spinner->hide();
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_send);
    formLayout->addSpacing(4);
    formLayout->addLayout(buttons);

    // The thanks after sending.
    auto *done = new QWidget;
    done->setObjectName(QStringLiteral("feedback-done"));
    auto *doneLayout = new QVBoxLayout(done);
    doneLayout->setContentsMargins(0, 16, 0, 0);
    doneLayout->setSpacing(8);
    m_doneIcon = new QLabel(done);
    m_doneIcon->setAlignment(Qt::AlignCenter);
    m_doneTitle = new QLabel(done);
    m_doneTitle->setObjectName(QStringLiteral("feedback-done-title"));
    m_doneTitle->setAlignment(Qt::AlignCenter);
    QFont boldFont = m_doneTitle->font();
    boldFont.setWeight(QFont::DemiBold);
    m_doneTitle->setFont(boldFont);
    m_doneDesc = new QLabel(done);
    m_doneDesc->setAlignment(Qt::AlignCenter);
    m_doneDesc->setWordWrap(true);
    m_doneDesc->setProperty("muted", true);
    m_close = panelButton(QStringLiteral("outline"), QString(), QString(), done);
    m_close->setObjectName(QStringLiteral("feedback-close"));
    m_close->setAutoDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    doneLayout->addWidget(m_doneIcon);
    doneLayout->addWidget(m_doneTitle);
    doneLayout->addWidget(m_doneDesc);
    doneLayout->addSpacing(8);
    doneLayout->addWidget(m_close, 0, Qt::AlignCenter);

    m_pages = new QStackedWidget(this);
    m_pages->addWidget(form);
    m_pages->addWidget(done);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    layout->addWidget(m_heading);
    layout->addWidget(m_pages);

    // Closing by any way empties the form only after a report went out.
    connect(this, &QDialog::finished, this, [this] {
        if (m_status != Status::Done)
            return;
        QTimer::singleShot(kResetDelayMs, this, [this] {
            if (!isVisible() && m_status == Status::Done)
                reset();
        });
    });

    connect(&Catalog::instance(), &Catalog::languageChanged, this, &FeedbackDialog::retranslate);
    // Both calls end in refresh, so the final size takes in both the texts and the style sheet.
    retranslate();
    applyStyle();
}

void FeedbackDialog::openDialog()
{
    // The delivery's configuration is read afresh here, because refresh derives the send button's
    // state from it.
    refresh();
    open();
    // After a report went out the thanks page is showing and refresh has given focus to Close, so
    // it is not moved to the hidden title field.
    if (m_status != Status::Done)
        m_title->setFocus();
}

void FeedbackDialog::selectType(const QString &type)
{
    // An unknown type is ignored, so m_type stays one of the three and the placeholder key built
    // from it in retranslate names a real entry.
    if (std::find(types().begin(), types().end(), type) == types().end())
        return;
    m_type = type;
    // retranslate rather than refresh, because the placeholders depend on the type; its closing
    // refresh also updates which card is checked.
    retranslate();
}

void FeedbackDialog::submit()
{
    const QString title = m_title->text().trimmed();
    // submit is public and can be reached while the button is disabled, so the same conditions are
    // checked again here: an empty title, a send already in progress, or an unconfigured delivery.
    if (title.isEmpty() || m_status == Status::Sending || !m_delivery.isConfigured())
        return;
    FeedbackReport report;
    report.type = m_type;
    report.title = title;
    report.body = m_body->toPlainText().trimmed();
    report.appVersion = uitext::appVersion;
    // The status becomes Sending before send is called; if the callback ran at once, setting
    // Sending afterwards would overwrite its Done or Error.
    setStatus(Status::Sending);
    // The dialog may be destroyed before the delivery answers; the QPointer is then null and the
    // callback does nothing.
    QPointer<FeedbackDialog> self(this);
    m_delivery.send(report, [self](Result<Ok> outcome) {
        if (!self)
            return;
        // The typed text stays after a failure, so the user can send again.
        self->setStatus(outcome.ok() ? Status::Done : Status::Error);
        // If the dialog was closed while sending, finished saw a Sending status and scheduled no
        // reset, so the form is emptied here instead.
        if (outcome.ok() && !self->isVisible())
            self->reset();
    });
}

void FeedbackDialog::setStatus(Status status)
{
    // Setting the same status twice neither refreshes nor signals.
    if (m_status == status)
        return;
    m_status = status;
    refresh();
    Q_EMIT statusChanged(status);
}

// m_status is set directly, so statusChanged is emitted even when the status was already Idle;
// retranslate brings back the bug placeholders and, through refresh, the form page.
void FeedbackDialog::reset()
{
    m_type = QStringLiteral("bug");
    m_title->clear();
    m_body->clear();
    m_status = Status::Idle;
    retranslate();
    Q_EMIT statusChanged(m_status);
}

void FeedbackDialog::refresh()
{
    const bool configured = m_delivery.isConfigured();
    const bool sending = m_status == Status::Sending;
    // Index 1 is the thanks page, as it was added second to m_pages.
    const int page = m_status == Status::Done ? 1 : 0;
    if (m_pages->currentIndex() != page) {
        m_pages->setCurrentIndex(page);
        if (page == 1)
            m_close->setFocus();
    }
    m_error->setVisible(m_status == Status::Error);
    m_title->setReadOnly(sending);
    m_body->setReadOnly(sending);

    // Send is enabled only when delivery is configured, nothing is being sent and the trimmed
    // title has text; a title of only spaces keeps it disabled.
    m_send->setEnabled(configured && !sending && !m_title->text().trimmed().isEmpty());
    if (!configured) {
        // Say so instead of letting a report vanish.
        m_send->setText(text("feedback.notConfigured"));
        m_send->setToolTip(text("feedback.notConfigured"));
        setButtonIcon(m_send, QString());
    } else if (sending) {
        // The four leading spaces leave room for the 14 px spinner placed at x = 12.
        m_send->setText(QStringLiteral("    ") + text("feedback.submitting"));
        setButtonIcon(m_send, QString());
    } else {
        // After a failure the same report is offered again: nothing was resent on its own.
        m_send->setText(text(m_status == Status::Error ? "feedback.resend" : "feedback.submit"));
        m_send->setToolTip(QString());
        setButtonIcon(m_send, QStringLiteral("send"));
    }
    m_spinner->setVisible(sending);
    if (sending)
        m_spinner->move(12, (m_send->height() - m_spinner->height()) / 2);
    // The type cards grow with their wrapped texts ("Feature Request" takes two lines); the
    // dialog's width is fixed, so each card gets a third of it less the gaps.
    const int cardWidth = (kWidth - 2 * 24 - 2 * 8) / 3;
    // (448 - 2*24 - 2*8) / 3 = 384 / 3 = 128 px per card. Each card is made as tall as the tallest
    // wrapped content plus 4 px, and never less than 92, so all three stay the same height.
    int cardHeight = 92;
    for (QPushButton *button : m_typeButtons)
        cardHeight = qMax(cardHeight, button->layout()->totalHeightForWidth(cardWidth) + 4);
    for (QPushButton *button : m_typeButtons)
        button->setMinimumHeight(cardHeight);
    // The done view is shorter than the form, and the error line comes and goes.
    m_pages->currentWidget()->adjustSize();
    // A QStackedWidget's size hint covers its largest page, so the height is fixed to the current
    // page's hint; without it the thanks view would keep the form's height and the error line
    // would leave a gap.
    m_pages->setFixedHeight(m_pages->currentWidget()->sizeHint().height());
    adjustSize();

    const Palette &pal = Palette::current();
    for (size_t i = 0; i < types().size(); ++i) {
        const bool selected = types()[i] == m_type;
        m_typeButtons[i]->setChecked(selected);
        for (QLabel *label : {m_typeLabels[i], m_typeDescs[i]}) {
            label->setProperty("selected", selected);
            repolish(label);
        }
        // The selected card's icon takes the primary colour and the others the muted one, drawn at
        // 20 px for the dialog's device pixel ratio.
        m_typeIcons[i]->setPixmap(icons::pixmap(
            kIcons[i], selected ? pal.primary : pal.mutedForeground, 20, devicePixelRatioF()));
    }
}

void FeedbackDialog::retranslate()
{
    setWindowTitle(text("feedback.title"));
    m_heading->setText(text("feedback.title"));
    for (size_t i = 0; i < types().size(); ++i) {
        // Keys such as "feedback.types.feature.label" and "feedback.types.feature.desc" are built
        // from each type.
        const QString base = QStringLiteral("feedback.types.") + types()[i];
        m_typeLabels[i]->setText(
            keepPhrasesTogether(Catalog::instance().text(base + QStringLiteral(".label"))));
        m_typeDescs[i]->setText(
            keepPhrasesTogether(Catalog::instance().text(base + QStringLiteral(".desc"))));
    }
    m_titleLabel->setText(text("feedback.titleLabel"));
    m_title->setPlaceholderText(
        Catalog::instance().text(QStringLiteral("feedback.titlePlaceholder.") + m_type));
    m_bodyLabel->setText(text("feedback.bodyLabel"));
    // Bug reports get their own placeholder; feature and other share one.
    m_body->setPlaceholderText(m_type == QLatin1String("bug")
                                   ? text("feedback.bodyPlaceholder.bug")
                                   : text("feedback.bodyPlaceholder.other"));
    m_error->setText(keepPhrasesTogether(text("feedback.error")));
    m_cancel->setText(text("feedback.cancel"));
    m_doneTitle->setText(text("feedback.doneTitle"));
    m_doneDesc->setText(keepPhrasesTogether(text("feedback.doneDesc")));
    m_close->setText(text("feedback.close"));
    refresh();
}

void FeedbackDialog::applyStyle()
{
    const Palette &pal = Palette::current();
    const auto c = [](const QColor &color) {
        // HexArgb keeps the alpha channel, which the checked card's background from
        // withAlpha(pal.primary, 0.08) needs; a plain #rrggbb name would drop it and make it
        // opaque.
        return color.name(QColor::HexArgb);
    };
    // The sheet is set on the dialog, so its rules reach every child widget. The numbered
    // placeholders map in order: %1 background, %2 muted text, %3 destructive, %4 input border, %5
    // text, %6 primary, %7 accent, %8 the faint primary.
    setStyleSheet(
        panelStyleSheet(pal)
        + QStringLiteral(
              "QDialog#FeedbackDialog { background: %1; }"
              "QLabel[muted=\"true\"] { color: %2; }"
              "QLabel[destructive=\"true\"] { color: %3; }"
              "QPlainTextEdit { border: 1px solid %4; border-radius: 6px; padding: 4px;"
              " background: %1; color: %5; }"
              "QPlainTextEdit:focus { border-color: %6; }"
              "QPushButton[typeCard=\"true\"] { border: 1px solid %4; border-radius: 8px;"
              " background: %1; padding: 0; min-height: 88px; }"
              "QPushButton[typeCard=\"true\"]:hover { background: %7; }"
              "QPushButton[typeCard=\"true\"]:checked { border: 2px solid %6; background: %8; }"
              "QPushButton[typeCard=\"true\"]:focus { border-color: %6; }"
              "QLabel[selected=\"true\"] { color: %6; }"
              "QLabel[selected=\"false\"] { color: %5; }"
              "QLabel[selected=\"false\"][desc=\"true\"] { color: %2; }")
              .arg(c(pal.background), c(pal.mutedForeground), c(pal.destructive), c(pal.input),
                   c(pal.foreground), c(pal.primary), c(pal.accent),
                   c(withAlpha(pal.primary, 0.08))));
    m_doneIcon->setPixmap(
        icons::pixmap(QStringLiteral("circle-check"), successColor(), 40, devicePixelRatioF()));
    m_spinner->setColor(pal.primaryForeground);
    refreshButtonIcons(this);
    refresh();
}

void FeedbackDialog::changeEvent(QEvent *event)
{
    // m_pages is assigned late in the constructor, so a palette change arriving before the widgets
    // exist is ignored. ThemeManager::apply sends PaletteChange to every widget when the theme
    // changes, and this is where the dialog rebuilds its style from it.
    if (event->type() == QEvent::PaletteChange && m_pages && m_themeStamp.update())
        applyStyle();
    QDialog::changeEvent(event);
}

} // namespace tavelo
