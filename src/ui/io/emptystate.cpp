/*
 * Builds the start screen as a centred column inside a scroll area: an icon tile, a heading and a
 * description, the recent-files section, a grid of four option cards and two text links. Most
 * clicks are passed on as signals for the owner to act on. The scratch card adds a member to the
 * store and then signals, and the sample link loads sample data into the store. placeCards keeps
 * the column width, the cards' shared height and their four- or two-column grid in step with the
 * widget's width; it runs once after construction, on every resize and after a language change.
 */
#include "emptystate.h"
#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "core/io/orgtemplate.h"
#include "optioncard.h"
#include "recentfilessection.h"
#include "render/icons.h"
#include "render/palette.h"

#include <boost/json/object.hpp>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavelo {

namespace {

// The widest the centre column may get; placeCards narrows it on small windows but never below
// 320.
constexpr int kColumnWidth = 672;

// The cards' icon colours: blue, violet, green and amber.
const QColor kBlue(0x3b, 0x82, 0xf6);
const QColor kViolet(0x8b, 0x5c, 0xf6);
const QColor kGreen(0x22, 0xc5, 0x5e);
const QColor kAmber(0xf5, 0x9e, 0x0b);

// A text link in the muted colour, with an optional icon.
QPushButton *mutedLink(const QString &iconName, QWidget *parent)
{
    auto *link = new QPushButton(parent);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    if (!iconName.isEmpty())
        link->setIcon(icons::icon(iconName, Palette::current().mutedForeground));
    QPalette pal = link->palette();
    pal.setColor(QPalette::ButtonText, Palette::current().mutedForeground);
    link->setPalette(pal);
    return link;
}

} // namespace

EmptyState::EmptyState(OrgStore &store, RecentFiles &recent, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("empty-state"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    const Palette &pal = Palette::current();

    auto *column = new QWidget(this);
    m_column = column;
    column->setObjectName(QStringLiteral("empty-state-column"));
    column->setMaximumWidth(kColumnWidth);

    m_tile = new QLabel(column);
    m_tile->setFixedSize(56, 56);
    m_tile->setAlignment(Qt::AlignCenter);
    // The pixmap is drawn for the device pixel ratio at construction time.
    m_tile->setPixmap(
        icons::pixmap(QStringLiteral("sparkles"), pal.primary, 28, devicePixelRatioF()));
    // A 12% tint of the primary colour sits behind the icon; the HexArgb name keeps the alpha in
    // the style sheet.
    m_tile->setStyleSheet(QStringLiteral("background:%1;border-radius:14px;")
                              .arg(withAlpha(pal.primary, 0.12).name(QColor::HexArgb)));
    m_heading = new QLabel(column);
    m_heading->setObjectName(QStringLiteral("empty-state-heading"));
    QFont headingFont = m_heading->font();
    // The heading is 1.6 times the default point size, so 10 pt text becomes 16 pt.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.6);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    m_heading->setAlignment(Qt::AlignCenter);
    m_description = new QLabel(column);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setForegroundRole(QPalette::PlaceholderText);

    m_recent = new RecentFilesSection(recent, column);
    connect(m_recent, &RecentFilesSection::openRequested, this, &EmptyState::recentFileRequested);

    // looks and names are indexed in card order, and that order must match the four connect calls
    // below: 0 scratch, 1 import, 2 assistant, 3 template.
    const std::array<std::pair<QString, QColor>, 4> looks = {{
        {QStringLiteral("user-plus"), kBlue},
        {QStringLiteral("upload"), kViolet},
        {QStringLiteral("message-circle"), kGreen},
        {QStringLiteral("layout-template"), kAmber},
    }};
    const std::array<QString, 4> names
        = {QStringLiteral("empty-state-scratch"), QStringLiteral("empty-state-import"),
           QStringLiteral("empty-state-ai"), QStringLiteral("empty-state-template")};
    for (size_t i = 0; i < m_cards.size(); ++i) {
        auto *card = new OptionCard(column);
        card->setObjectName(names[i]);
        card->setIcon(looks[i].first, looks[i].second);
        card->setStacked(true);
        m_cards[i] = card;
    }
    connect(m_cards[0], &OptionCard::clicked, this, &EmptyState::startFromScratch);
    connect(m_cards[1], &OptionCard::clicked, this, &EmptyState::importRequested);
    connect(m_cards[2], &OptionCard::clicked, this, &EmptyState::chatRequested);
    connect(m_cards[3], &OptionCard::clicked, this, &EmptyState::templateRequested);
    // The grid starts empty; placeCards adds the cards once the column count is known.
    auto *cardHost = new QWidget(column);
    m_cardGrid = new QGridLayout(cardHost);
    m_cardGrid->setContentsMargins(0, 0, 0, 0);
    m_cardGrid->setSpacing(12);

    m_openFile = mutedLink(QStringLiteral("folder-open"), column);
    m_openFile->setObjectName(QStringLiteral("empty-state-open-file"));
    connect(m_openFile, &QPushButton::clicked, this, &EmptyState::openFileRequested);
    auto *dot = new QLabel(QStringLiteral("·"), column);
    dot->setForegroundRole(QPalette::PlaceholderText);
    m_sample = mutedLink(QString(), column);
    m_sample->setObjectName(QStringLiteral("empty-state-sample"));
    connect(m_sample, &QPushButton::clicked, this, &EmptyState::loadSample);
    auto *links = new QHBoxLayout;
    links->addStretch();
    links->addWidget(m_openFile);
    links->addWidget(dot);
    links->addWidget(m_sample);
    links->addStretch();

    auto *columnLayout = new QVBoxLayout(column);
    // These 24-pixel side margins are the 48 that placeCards subtracts from the column width.
    columnLayout->setContentsMargins(24, 24, 24, 24);
    columnLayout->setSpacing(10);
    columnLayout->addWidget(m_tile, 0, Qt::AlignHCenter);
    columnLayout->addSpacing(4);
    columnLayout->addWidget(m_heading);
    columnLayout->addWidget(m_description);
    columnLayout->addSpacing(14);
    columnLayout->addWidget(m_recent);
    columnLayout->addSpacing(6);
    columnLayout->addWidget(cardHost);
    columnLayout->addSpacing(6);
    columnLayout->addLayout(links);

    // Centred; scrolls when the window is too low for everything.
    auto *centre = new QWidget(this);
    auto *centreLayout = new QVBoxLayout(centre);
    // The stretches above and below centre the column vertically while it is shorter than the
    // viewport.
    centreLayout->addStretch();
    centreLayout->addWidget(column, 0, Qt::AlignHCenter);
    centreLayout->addStretch();
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(centre);
    // widgetResizable lets the centre widget grow to the viewport so the stretches have room;
    // taller content makes the area scroll.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Neither the viewport nor the centre widget fills its background, so they don't paint over
    // the AlternateBase background set above.
    scroll->viewport()->setAutoFillBackground(false);
    centre->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(&Catalog::instance(), &Catalog::languageChanged, this, &EmptyState::retranslate);
    // Here retranslate skips placeCards because m_columns is still 0, so the first placement is
    // made explicitly.
    retranslate();
    placeCards();
}

void EmptyState::retranslate()
{
    m_heading->setText(text("emptyState.heading"));
    m_description->setText(keepPhrasesTogether(text("emptyState.description")));
    const std::array<std::pair<const char *, const char *>, 4> texts = {{
        {"emptyState.startFromScratch", "emptyState.startFromScratchDesc"},
        {"emptyState.importCsv", "emptyState.importCsvDesc"},
        {"emptyState.withAI", "emptyState.withAIDesc"},
        {"emptyState.fromTemplate", "emptyState.fromTemplateDesc"},
    }};
    for (size_t i = 0; i < m_cards.size(); ++i) {
        m_cards[i]->setTitle(text(texts[i].first));
        m_cards[i]->setDescription(text(texts[i].second));
    }
    // New texts can wrap to other heights, so the cards are measured again, but only once a first
    // placement has set m_columns.
    if (m_columns)
        placeCards();
    m_openFile->setText(text("emptyState.openFile"));
    m_sample->setText(text("emptyState.loadSample"));
}

void EmptyState::placeCards()
{
    // With kFourColumnWidth at 900, a 1000-pixel-wide screen gets 4 columns and a 600-pixel one
    // gets 2.
    const int columns = width() >= kFourColumnWidth ? 4 : 2;
    // The column is as wide as the window allows, up to its limit; the cards are as tall as
    // their wrapped texts need at the width they get.
    const int columnWidth = qMin(kColumnWidth, qMax(320, width() - 32));
    m_column->setFixedWidth(columnWidth);
    // The 48 is the column layout's side margins. Examples: 4 columns at 672 give (672 - 48 - 36)
    // / 4 = 147, and 2 columns at 568 give (568 - 48 - 12) / 2 = 254.
    const int cardWidth = (columnWidth - 48 - m_cardGrid->spacing() * (columns - 1)) / columns;
    int cardHeight = 0;
    // Every card gets the tallest card's height at that width, so rows line up.
    for (OptionCard *card : m_cards)
        cardHeight = qMax(cardHeight, card->heightForWidth(cardWidth));
    for (OptionCard *card : m_cards)
        card->setMinimumHeight(cardHeight);
    // Heights are updated on every call, but the grid is rebuilt only when the column count
    // changes.
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (OptionCard *card : m_cards)
        m_cardGrid->removeWidget(card);
    for (size_t i = 0; i < m_cards.size(); ++i)
        m_cardGrid->addWidget(m_cards[i], int(i) / columns, int(i) % columns);
}

void EmptyState::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCards();
}

// Adds one top-level person (null parentId, order 0) with the translated default name, then emits
// the id that addMember returns.
void EmptyState::startFromScratch()
{
    boost::json::object fields;
    fields["parentId"] = nullptr;
    fields["order"] = 0;
    fields["type"] = "person";
    fields["name"] = text("emptyState.newMemberName").toStdString();
    const QString id = m_store.addMember(std::move(fields));
    Q_EMIT startFromScratchDone(id);
}

// Loads the sample data straight into the store; no signal is emitted here.
void EmptyState::loadSample()
{
    loadSampleData(m_store);
}

} // namespace tavelo
