/*
 * A search palette shown over a host widget behind a click-to-dismiss overlay, listing results in
 * sections with headings for the typed text. open builds a SearchRanking from the store's members,
 * at once for small lists or on a worker through QtConcurrent when the list exceeds
 * kAsyncThreshold. In the worker case onTextChanged keeps only the newest text in m_waiting and
 * scoreNext sends it out when the running job has finished. m_generation rises on open, close and
 * each sort toggle, and a finished job stamped with an older m_runningGeneration is dropped. Keys
 * reach handleKey through the input's event filter; picking an entry toggles a store filter or
 * emits memberPicked, then closes.
 */
#include "searchpalette.h"
#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "render/icons.h"
#include "render/palette.h"
#include "searchresultsmodel.h"
#include "ui/widgets/overlaylayer.h"
#include "ui/widgets/panelstyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace tavelo {

SearchPalette::SearchPalette(OrgStore &store, QWidget *host)
    : QWidget(host)
    , m_store(store)
    , m_host(host)
    , m_overlay(new OverlayLayer(host))
{
    setObjectName(QStringLiteral("search-palette"));
    setAccessibleName(QStringLiteral("Command Palette"));
    setAccessibleDescription(QStringLiteral("Search for a command to run..."));
    connect(m_overlay, &OverlayLayer::clicked, this, &SearchPalette::dismiss);
    // Watching the host lets eventFilter re-place the palette whenever the host is resized.
    host->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(12, 4, 8, 4);
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("search-input"));
    m_input->setFrame(false);
    m_input->setMinimumHeight(40);
    // The input's events pass through eventFilter, which handles the palette's keys before the
    // line edit sees them.
    m_input->installEventFilter(this);
    addSearchIcon(m_input);
    m_close = panelButton(QStringLiteral("ghost"), QString(), QStringLiteral("x"), this);
    m_close->setObjectName(QStringLiteral("search-close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setFixedSize(28, 28);
    // The buttons and the list take no focus, so typing always stays in the input.
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_close, &QPushButton::clicked, this, &SearchPalette::dismiss);
    m_sortByReading = panelButton(QStringLiteral("ghost"), QString(), QString(), this);
    m_sortByReading->setObjectName(QStringLiteral("search-sort-reading"));
    m_sortByReading->setCheckable(true);
    m_sortByReading->setFocusPolicy(Qt::NoFocus);
    connect(m_sortByReading, &QPushButton::toggled, this, [this] {
        // While closed nothing is ranked; open calls startRanking anyway and reads the button's
        // state then.
        if (!m_open)
            return;
        // The member section is listed again in the new order; the text stays.
        ++m_generation;
        m_waiting.reset();
        startRanking();
        // startRanking already shows results for empty text. With text on the worker path
        // m_ranking is still null, so onTextChanged queues the text and scoreNext sends it once
        // the new ranking arrives.
        if (!m_input->text().isEmpty())
            onTextChanged(m_input->text());
    });
    top->addWidget(m_input, 1);
    top->addWidget(m_sortByReading);
    top->addWidget(m_close);
    layout->addLayout(top);
    auto *rule = new QWidget(this);
    rule->setObjectName(QStringLiteral("search-rule"));
    rule->setFixedHeight(1);
    rule->setAttribute(Qt::WA_StyledBackground);
    layout->addWidget(rule);

    m_model = new SearchResultsModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("search-results"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SearchResultDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setMouseTracking(true);
    // No selection: the highlight is the list's current index, which highlight sets.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMaximumHeight(kMaxResultsHeight);
    m_list->setContentsMargins(4, 4, 4, 4);
    m_list->viewport()->setAutoFillBackground(false);
    // With mouse tracking, hovering moves the highlight; headings are skipped.
    connect(m_list, &QListView::entered, this, [this](const QModelIndex &index) {
        if (m_model->isEntry(index.row()))
            highlight(index.row());
    });
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &index) { pickRow(index.row()); });
    layout->addWidget(m_list);

    // Shown in place of the list when non-empty text matches nothing.
    m_empty = new QWidget(this);
    m_empty->setObjectName(QStringLiteral("search-empty"));
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(16, 24, 16, 24);
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyHint = new QLabel(m_empty);
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setProperty("muted", true);
    m_emptyHint->setWordWrap(true);
    emptyLayout->addWidget(m_emptyTitle);
    emptyLayout->addWidget(m_emptyHint);
    layout->addWidget(m_empty);
    m_empty->hide();

    connect(m_input, &QLineEdit::textChanged, this, &SearchPalette::onTextChanged);
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this] {
        // Cleared before the generation check, so a stale job still frees the worker for the next
        // text.
        m_scoring = false;
        if (m_runningGeneration != m_generation)
            return; // the palette was closed (and maybe opened again) meanwhile
        Scored scored = m_watcher.result();
        // Only the first job after startRanking brings a new ranking; jobs from scoreNext carry
        // the one already held.
        if (!m_ranking) {
            m_ranking = scored.ranking;
            // An aliasing shared_ptr: the model points at the lists while sharing ownership of the
            // whole ranking, so the ranking lives as long as the model holds them.
            m_model->setSource(std::shared_ptr<const SearchLists>(m_ranking, &m_ranking->lists()),
                               m_store.members());
        }
        // With a newer text waiting these results are already out of date: score that one.
        if (!m_waiting)
            showResults(scored.results);
        // Does nothing when no text is waiting.
        scoreNext();
    });
    connect(&Catalog::instance(), &Catalog::languageChanged, this, &SearchPalette::retranslate);
    retranslate();
    applyTheme();
    hide();
}

SearchPalette::~SearchPalette()
{
    // Waits for the watched job so it cannot finish into a destroyed palette.
    m_watcher.waitForFinished();
}

void SearchPalette::retranslate()
{
    m_input->setPlaceholderText(text("search.placeholder"));
    m_sortByReading->setText(text("reading.sort"));
    m_sortByReading->setToolTip(text("reading.sortTip"));
    m_emptyTitle->setText(text("search.empty"));
    m_emptyHint->setText(keepPhrasesTogether(text("search.emptyHint")));
    m_list->viewport()->update();
}

void SearchPalette::applyTheme()
{
    // changeEvent calls applyTheme only when m_theme.update() returns true; applyTheme calls it
    // first as well, so direct calls bring it up to date too.
    m_theme.update();
    const Palette &pal = Palette::current();
    setStyleSheet(panelStyleSheet(pal)
                  + QStringLiteral("QLineEdit#search-input { border: none; background: transparent;"
                                   " font-size: 14px; padding-left: 4px; }"
                                   "QLabel[muted=\"true\"] { color: %1; }"
                                   "QWidget#search-rule { background: %2; }"
                                   "QListView { background: transparent; }")
                        .arg(pal.mutedForeground.name(), pal.border.name(QColor::HexArgb)));
    // value(0) yields null when the input has no actions, so the icon is set only when one exists.
    if (auto *action = m_input->actions().value(0))
        action->setIcon(icons::icon(QStringLiteral("search"), pal.mutedForeground));
    refreshButtonIcons(this);
    update();
}

void SearchPalette::changeEvent(QEvent *event)
{
    // The m_list check covers a palette change that arrives before the constructor has built the
    // list.
    if (event->type() == QEvent::PaletteChange && m_list && m_theme.update())
        applyTheme();
    QWidget::changeEvent(event);
}

void SearchPalette::paintEvent(QPaintEvent *)
{
    const Palette &pal = Palette::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset puts the antialiased 1 px border on pixel centres, so it is not blurred
    // over two pixels.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Palette::radius,
                        Palette::radius);
    p.fillPath(card, pal.popover);
    p.setPen(pal.border);
    p.drawPath(card);
}

void SearchPalette::place()
{
    if (!m_host)
        return;
    const QRect host = m_host->rect();
    // 32 px of host margin, capped at kMaxWidth and never below 200; e.g. a 500 px host gives 468
    // when kMaxWidth is larger.
    const int w = qMax(200, qMin(kMaxWidth, host.width() - 32));
    const int h = sizeHint().height();
    // Centred, as dialogs are; a short result list keeps the entry where it was.
    setGeometry((host.width() - w) / 2, qMax(16, (host.height() - kMaxResultsHeight - 60) / 2), w,
                h);
}

namespace {

// Must match the keys handleKey consumes, so only shortcuts the palette really handles are
// claimed; the letters count only with Ctrl or Meta.
bool isPaletteKey(const QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    case Qt::Key_P:
    case Qt::Key_K:
    case Qt::Key_N:
    case Qt::Key_J:
        return ctrl;
    default:
        return false;
    }
}

} // namespace

bool SearchPalette::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize && m_open)
        place();
    if (watched == m_input) {
        if (event->type() == QEvent::InputMethod) {
            // Keys pressed while an input method composes text belong to the composition.
            m_composing = !static_cast<QInputMethodEvent *>(event)->preeditString().isEmpty();
        } else if (event->type() == QEvent::ShortcutOverride && !m_composing) {
            // The palette's keys win over the window's shortcuts (Ctrl+N is also "new file",
            // Ctrl+K "search"): claiming the override delivers them here as key presses.
            if (isPaletteKey(static_cast<QKeyEvent *>(event))) {
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress && !m_composing) {
            // Keys handleKey doesn't consume fall through to the line edit.
            if (handleKey(static_cast<QKeyEvent *>(event)))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool SearchPalette::handleKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & (Qt::ControlModifier | Qt::MetaModifier);
    const bool alt = mods & Qt::AltModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        dismiss();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pickHighlighted();
        return true;
    case Qt::Key_Up:
        // Alt moves between sections, Ctrl jumps to the first or last entry, plain arrows move one
        // entry.
        if (alt)
            jumpSection(-1);
        else if (ctrl)
            highlight(0);
        else
            moveHighlight(-1);
        return true;
    case Qt::Key_Down:
        if (alt)
            jumpSection(1);
        else if (ctrl)
            highlight(m_model->rowCount() - 1);
        else
            moveHighlight(1);
        return true;
    case Qt::Key_Home:
        highlight(0);
        return true;
    case Qt::Key_End:
        highlight(m_model->rowCount() - 1);
        return true;
    case Qt::Key_P:
    case Qt::Key_K:
        if (!ctrl)
            return false;
        moveHighlight(-1);
        return true;
    case Qt::Key_N:
    case Qt::Key_J:
        if (!ctrl)
            return false;
        moveHighlight(1);
        return true;
    default:
        return false;
    }
}

int SearchPalette::highlightedRow() const
{
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Example: rows heading, entry, entry, heading, entry. highlight(0) lands on 1 and highlight(3) on
// 4; only when no entry follows does it search backwards.
void SearchPalette::highlight(int row)
{
    const int rows = m_model->rowCount();
    if (rows == 0)
        return;
    row = qBound(0, row, rows - 1);
    // Headings are not entries: land on the nearest entry, looking forwards first.
    int target = row;
    while (target < rows && !m_model->isEntry(target))
        ++target;
    if (target >= rows) {
        target = row;
        while (target >= 0 && !m_model->isEntry(target))
            --target;
    }
    // A model with headings only keeps the current highlight.
    if (target < 0)
        return;
    const QModelIndex index = m_model->index(target, 0);
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index);
    m_list->viewport()->update();
}

void SearchPalette::moveHighlight(int step)
{
    int row = highlightedRow();
    // With nothing highlighted either direction starts at the first entry.
    if (row < 0) {
        highlight(0);
        return;
    }
    // Stops at the ends.
    for (int r = row + step; r >= 0 && r < m_model->rowCount(); r += step) {
        if (m_model->isEntry(r)) {
            highlight(r);
            return;
        }
    }
}

void SearchPalette::jumpSection(int step)
{
    const int row = highlightedRow();
    if (row < 0)
        return;
    // The heading of the highlighted entry's section, then the neighbouring heading.
    int heading = row;
    while (heading > 0 && m_model->isEntry(heading))
        --heading;
    int r = heading + (step > 0 ? 1 : -1);
    while (r >= 0 && r < m_model->rowCount() && m_model->isEntry(r))
        r += step > 0 ? 1 : -1;
    if (r < 0 || r >= m_model->rowCount())
        return;
    if (step < 0) {
        // r is an entry of the previous section or its heading: go to that heading.
        while (r > 0 && m_model->isEntry(r))
            --r;
    }
    highlight(r + 1);
}

void SearchPalette::open()
{
    if (m_open)
        return;
    m_open = true;
    // Drops any job left from an earlier session.
    ++m_generation;
    m_waiting.reset();
    {
        // Blocking signals keeps the clear from reaching onTextChanged before the ranking exists.
        const QSignalBlocker block(m_input);
        m_input->clear();
    }
    startRanking();
    m_overlay->setPassThrough(false);
    m_overlay->setStrength(1);
    m_overlay->show();
    m_overlay->raise();
    show();
    raise();
    place();
    // Focus goes to the input so typing starts at once.
    m_input->setFocus(Qt::PopupFocusReason);
    Q_EMIT openChanged(true);
}

bool SearchPalette::sortsByReading() const
{
    return m_sortByReading->isChecked();
}

void SearchPalette::setSortByReading(bool on)
{
    m_sortByReading->setChecked(on);
}

void SearchPalette::startRanking()
{
    const MemberList &members = m_store.members();
    const bool byReading = sortsByReading();
    // m_alwaysAsync forces the worker path regardless of list size.
    m_async = m_alwaysAsync || int(members.size()) > kAsyncThreshold;
    if (m_async) {
        // A large list: the match texts are prepared on the worker as well, so the palette
        // shows and takes keystrokes at once; its entries follow.
        m_ranking.reset();
        m_model->clear();
        // The palette shows at once with an empty list; entries appear when the job finishes.
        showResults({});
        m_runningGeneration = m_generation;
        m_scoring = true;
        // members and byReading are captured by value, so the worker builds from its own copy
        // while the store may change.
        m_watcher.setFuture(QtConcurrent::run([members, byReading] {
            auto ranking = std::make_shared<SearchRanking>(members, byReading);
            auto results = ranking->update(QString());
            return Scored{std::move(ranking), std::move(results)};
        }));
    } else {
        m_ranking = std::make_shared<SearchRanking>(members, byReading);
        // Small lists rank synchronously and show all results for empty text right away.
        m_model->setSource(std::shared_ptr<const SearchLists>(m_ranking, &m_ranking->lists()),
                           members);
        showResults(m_ranking->update(QString()));
    }
}

void SearchPalette::dismiss()
{
    close(false);
}

void SearchPalette::close(bool choiceMade)
{
    if (!m_open)
        return;
    m_open = false;
    // The bump makes a job still running drop its results when it finishes.
    ++m_generation;
    m_waiting.reset();
    hide();
    m_overlay->hide();
    // Freeing the match texts of a large list takes a while: a worker does it, after the list
    // has let go of them.
    m_model->clear();
    if (m_ranking && m_async)
        (void)QtConcurrent::run([ranking = std::move(m_ranking)]() mutable { ranking.reset(); });
    m_ranking.reset();
    // Dismissing without a choice clears both filters; a pick keeps the filter it set.
    if (!choiceMade) {
        m_store.setSkillFilter(std::nullopt);
        m_store.setTeamTagFilter(std::nullopt);
    }
    Q_EMIT openChanged(false);
}

void SearchPalette::onTextChanged(const QString &query)
{
    if (!m_open)
        return;
    // The synchronous path rescores on every keystroke.
    if (!m_async) {
        showResults(m_ranking->update(query));
        return;
    }
    // Only the newest text is kept: fast typing replaces text not yet scored.
    m_waiting = query;
    if (!m_scoring)
        scoreNext();
}

bool SearchPalette::isBusy() const
{
    return m_scoring || m_waiting.has_value();
}

void SearchPalette::scoreNext()
{
    // With no ranking yet, the first job is still running; the text waits and the finish handler
    // calls this again.
    if (!m_waiting || !m_open || !m_ranking)
        return;
    const QString query = *m_waiting;
    m_waiting.reset();
    m_runningGeneration = m_generation;
    // The worker holds its own reference, so the ranking outlives a close that resets m_ranking.
    auto ranking = m_ranking;
    m_scoring = true;
    m_watcher.setFuture(QtConcurrent::run([ranking, query] {
        auto results = ranking->update(query);
        return Scored{ranking, std::move(results)};
    }));
}

void SearchPalette::showResults(const std::vector<SearchSectionResult> &results)
{
    m_model->setResults(results);
    // The empty state needs typed text; with empty text and no entries the list is just empty.
    const bool none = m_model->entryCount() == 0 && !m_input->text().isEmpty();
    m_list->setVisible(!none);
    m_empty->setVisible(none);
    // The list is as tall as its rows, up to the maximum.
    const int rows = m_model->rowCount();
    // Rows × the delegate's row height, plus 8 for the list's 4 px margins on top and bottom.
    m_list->setFixedHeight(qMin(kMaxResultsHeight, rows * SearchResultDelegate::kRowHeight + 8));
    highlight(0);
    // The height changed, so the palette's geometry follows.
    if (m_open)
        place();
    Q_EMIT resultsUpdated();
}

void SearchPalette::pickHighlighted()
{
    pickRow(highlightedRow());
}

void SearchPalette::pickRow(int row)
{
    // Headings can't be picked.
    if (!m_model->isEntry(row))
        return;
    const auto &r = m_model->row(row);
    const QString value = m_model->index(row, 0).data(SearchResultsModel::ValueRole).toString();
    switch (r.section) {
    case SearchSection::Groups:
        // The value is toggled in the store's filter; close(true) then keeps that filter.
        m_store.setTeamTagFilter(toggledFilter(m_store.teamTagFilter(), value));
        close(true);
        break;
    case SearchSection::Skills:
        m_store.setSkillFilter(toggledFilter(m_store.skillFilter(), value));
        close(true);
        break;
    case SearchSection::Members:
        // Closed first, so the palette is hidden and its ranking released before receivers react
        // to the pick.
        close(true);
        Q_EMIT memberPicked(value);
        break;
    }
}

} // namespace tavelo
