/*
 * Shows two versions of the store's document side by side while the store has a diff target, and
 * hides itself when the target is cleared. Each target change bumps a generation counter, shows a
 * covering spinner, and on the next event-loop turn hands both versions to a worker that reads
 * their members, compares them and lays out one DiffChart per side. The future watcher's finished
 * signal brings the result back, and a result from an older generation is dropped. A short
 * single-shot timer later, both panes get one view fitted to the union of their bounds, the cover
 * hides and ready is emitted. From then on each view change reported by the pane last activated is
 * copied onto the other pane.
 */
#include "diffview.h"
#include "core/document/orgstore.h"
#include "core/document/versions.h"
#include "core/i18n/catalog.h"
#include "diffpane.h"
#include "render/diffmarks.h"
#include "render/palette.h"
#include "ui/widgets/panelstyle.h"
#include "ui/widgets/spinner.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tavelo {

namespace {

// The three tables below are indexed by Badge, so they must keep the order added, removed,
// changed, moved, the same order in which retranslate and showPrepared read the summary counts.
enum Badge { AddedBadge, RemovedBadge, ChangedBadge, MovedBadge };
const char *const kBadgeKeys[]
    = {"diffViewer.added", "diffViewer.removed", "diffViewer.changed", "diffViewer.moved"};
const char *const kBadgeNames[]
    = {"diff-badge-added", "diff-badge-removed", "diff-badge-changed", "diff-badge-moved"};
const DiffStatus kBadgeStatus[]
    = {DiffStatus::Added, DiffStatus::Removed, DiffStatus::Changed, DiffStatus::Moved};

// A pane with its version's name on a lightly shaded strip above it.
QWidget *paneColumn(QLabel *&name, DiffPane *&pane, const QString &id, QWidget *parent)
{
    // The new label and pane are handed back through the reference parameters; the pane gets
    // stretch 1, so the name strip keeps only its natural height.
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    name = new QLabel(column);
    name->setObjectName(QStringLiteral("diff-pane-name"));
    name->setAttribute(Qt::WA_StyledBackground);
    pane = new DiffPane(column);
    pane->setObjectName(id);
    layout->addWidget(name);
    layout->addWidget(pane, 1);
    return column;
}

} // namespace

DiffView::DiffView(OrgStore &store, QWidget *host)
    : QWidget(host)
    , m_store(store)
    , m_host(host)
    , m_firstViewTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("diff-view"));
    setAttribute(Qt::WA_StyledBackground);
    // Watching the host lets eventFilter keep this view stretched over the host's whole rect, as
    // an overlay.
    host->installEventFilter(this);
    m_firstViewTimer->setSingleShot(true);
    // Single-shot, so the start in showPrepared restarts the delay rather than repeating it.
    m_firstViewTimer->setInterval(kFirstViewDelayMs);
    connect(m_firstViewTimer, &QTimer::timeout, this, &DiffView::setFirstView);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("diff-header"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setFixedHeight(48);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 16, 0);
    row->setSpacing(10);
    m_close = panelButton(QStringLiteral("ghost"), QString(), QStringLiteral("x"), header);
    m_close->setObjectName(QStringLiteral("diff-close"));
    // Closing only clears the store's target; the store's change notification then hides and
    // empties the view in onDiffTargetChanged.
    connect(m_close, &QPushButton::clicked, this, [this] { m_store.setDiffTarget(std::nullopt); });
    auto *line = new QWidget(header);
    line->setObjectName(QStringLiteral("diff-header-line"));
    line->setAttribute(Qt::WA_StyledBackground);
    line->setFixedSize(1, 20);
    m_title = new QLabel(header);
    QFont tf = m_title->font();
    tf.setPixelSize(14);
    tf.setWeight(QFont::DemiBold);
    m_title->setFont(tf);
    m_names = new QLabel(header);
    m_names->setObjectName(QStringLiteral("diff-names"));
    m_names->setProperty("muted", true);
    row->addWidget(m_close);
    row->addWidget(line);
    row->addWidget(m_title);
    row->addWidget(m_names);
    row->addStretch(1);
    // kBadgeNames[b] becomes the object name that the per-badge rule built in applyTheme selects.
    for (int b = 0; b < 4; ++b) {
        m_badges[b] = new QLabel(header);
        m_badges[b]->setObjectName(QString::fromLatin1(kBadgeNames[b]));
        row->addWidget(m_badges[b], 0, Qt::AlignVCenter);
    }
    m_noDiff = new QLabel(header);
    m_noDiff->setObjectName(QStringLiteral("diff-no-changes"));
    m_noDiff->setProperty("muted", true);
    row->addWidget(m_noDiff);
    layout->addWidget(header);

    // The panes, and over them the cover with the spinner until the first view is set. Both
    // share one grid cell, so the panes are laid out (and measurable) while still covered.
    auto *body = new QWidget(this);
    auto *bodyLayout = new QGridLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto *panes = new QWidget(body);
    auto *panesLayout = new QHBoxLayout(panes);
    panesLayout->setContentsMargins(0, 0, 0, 0);
    panesLayout->setSpacing(1);
    panesLayout->addWidget(paneColumn(m_fromName, m_from, QStringLiteral("diff-pane-from"), panes),
                           1);
    panesLayout->addWidget(paneColumn(m_toName, m_to, QStringLiteral("diff-pane-to"), panes), 1);
    // Zoom buttons on the left pane.
    auto *zoom = new QWidget(m_from);
    zoom->setObjectName(QStringLiteral("diff-zoom-controls"));
    zoom->setAttribute(Qt::WA_StyledBackground);
    auto *zoomLayout = new QVBoxLayout(zoom);
    zoomLayout->setContentsMargins(2, 2, 2, 2);
    zoomLayout->setSpacing(0);
    const auto zoomButton = [&](const QString &icon, const QString &name) {
        auto *b = panelButton(QStringLiteral("ghost"), QString(), icon, zoom);
        b->setObjectName(name);
        b->setFixedSize(28, 28);
        zoomLayout->addWidget(b);
        return b;
    };
    connect(zoomButton(QStringLiteral("zoom-in"), QStringLiteral("diff-zoom-in")),
            &QPushButton::clicked, this, [this] { m_from->zoomBy(1.2); });
    connect(zoomButton(QStringLiteral("zoom-out"), QStringLiteral("diff-zoom-out")),
            &QPushButton::clicked, this, [this] { m_from->zoomBy(1 / 1.2); });
    connect(zoomButton(QStringLiteral("maximize"), QStringLiteral("diff-zoom-fit")),
            &QPushButton::clicked, this, [this] {
                // Emitting activated first makes the left pane the leader, so the fit is copied
                // from left to right.
                Q_EMIT m_from->activated();
                // A side whose bounds are null (no cards) is left out of the union; if both are
                // null, commonView falls back to offset 0, zoom 1.
                QRectF bounds = m_from->chart().bounds;
                if (!m_to->chart().bounds.isNull())
                    bounds = bounds.isNull() ? m_to->chart().bounds
                                             : bounds.united(m_to->chart().bounds);
                const View v = commonView(bounds, m_from->size());
                m_from->setView(v.offset, v.zoom);
                // setView does not report the change, so the right pane has to be made to follow
                // here explicitly.
                follow(m_from);
            });
    zoom->adjustSize();
    zoom->move(12, 12);
    // The cover is added after the panes to the same grid cell (0, 0), so it lies on top of them.
    m_cover = new QWidget(body);
    m_cover->setObjectName(QStringLiteral("diff-loading"));
    m_cover->setAttribute(Qt::WA_StyledBackground);
    auto *coverLayout = new QVBoxLayout(m_cover);
    m_spinner = new Spinner(32, m_cover);
    m_spinner->setObjectName(QStringLiteral("diff-spinner"));
    coverLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    bodyLayout->addWidget(panes, 0, 0);
    bodyLayout->addWidget(m_cover, 0, 0);
    layout->addWidget(body, 1);

    for (DiffPane *pane : {m_from, m_to}) {
        // Activation only records the leader; neither view moves.
        connect(pane, &DiffPane::activated, this, [this, pane] { m_leader = pane; });
        connect(pane, &DiffPane::viewChanged, this, [this, pane] {
            // Only the leader's changes are copied, and none before setFirstView has fitted both
            // panes; the follower's own setView emits nothing, so the copying cannot echo back.
            if (m_firstViewSet && pane == m_leader)
                follow(pane);
        });
    }

    // finished is delivered on the GUI thread after the worker returns; showPrepared decides
    // whether the result is still wanted.
    connect(&m_preparing, &QFutureWatcherBase::finished, this, &DiffView::showPrepared);
    connect(&m_store, &OrgStore::changed, this, [this](OrgStore::Changes changes) {
        if (changes & OrgStore::DiffTarget)
            onDiffTargetChanged();
    });
    connect(&Catalog::instance(), &Catalog::languageChanged, this, &DiffView::retranslate);
    // The badges get their text here from the default summary; onDiffTargetChanged hides them
    // until a result gives them real counts.
    retranslate();
    applyTheme();
    hide();
}

bool DiffView::isCovered() const
{
    // The cover is visible from a target change until setFirstView hides it.
    return m_cover->isVisible();
}

// The zoom is the smallest of the two fit ratios with a 1.3 margin, capped at 1. Example: bounds
// 1000×400 at 0,0 in an 800×600 pane give 800/1300 ≈ 0.615, 600/520 ≈ 1.15 and 1, so the zoom is
// 0.615 and the offset is ((800 − 615.4)/2, (600 − 246.2)/2) ≈ (92.3, 176.9).
DiffView::View DiffView::commonView(const QRectF &bounds, const QSizeF &size)
{
    // Without cards, or with bounds that have no area, the identity view is returned.
    if (bounds.isNull() || bounds.width() <= 0 || bounds.height() <= 0)
        return {QPointF(0, 0), 1};
    const double zoom = std::min(
        {size.width() / (1.3 * bounds.width()), size.height() / (1.3 * bounds.height()), 1.0});
    // Since chart point c shows at c * zoom + offset, subtracting the scaled left and top edges
    // puts the middle of the bounds at the middle of the pane.
    return {QPointF((size.width() - bounds.width() * zoom) / 2 - bounds.left() * zoom,
                    (size.height() - bounds.height() * zoom) / 2 - bounds.top() * zoom),
            zoom};
}

void DiffView::retranslate()
{
    // Besides a language change, this also runs after each result, because the badge texts embed
    // the m_summary counts.
    m_close->setText(text("diffViewer.close"));
    m_title->setText(text("diffViewer.title"));
    m_noDiff->setText(text("diffViewer.noDiff"));
    const int counts[] = {m_summary.added, m_summary.removed, m_summary.changed, m_summary.moved};
    for (int b = 0; b < 4; ++b)
        m_badges[b]->setText(
            text(kBadgeKeys[b], {{QStringLiteral("count"), QString::number(counts[b])}}));
    m_from->update();
    m_to->update();
}

void DiffView::applyTheme()
{
    // m_theme is stamped before styling; changeEvent and onDiffTargetChanged reapply the theme
    // only when its update reports a change.
    m_theme.update();
    const Palette &pal = Palette::current();
    QString badges;
    for (int b = 0; b < 4; ++b) {
        // Each badge is a faint fill of its status colour (alpha 0.25 on dark themes, 0.15 on
        // light), with the text lightened or darkened by 130 so it stays readable on that fill.
        const QColor c = render::diffStatusColor(kBadgeStatus[b]);
        badges += QStringLiteral("QLabel#%1 { background: %2; color: %3; border-radius: 10px;"
                                 " padding: 2px 10px; font-size: 12px; font-weight: 600; }")
                      .arg(QString::fromLatin1(kBadgeNames[b]),
                           withAlpha(c, pal.isDark ? 0.25 : 0.15).name(QColor::HexArgb),
                           (pal.isDark ? c.lighter(130) : c.darker(130)).name());
    }
    setStyleSheet(
        panelStyleSheet(pal) + badges
        + QStringLiteral("QWidget#diff-view { background: %1; }"
                         "QWidget#diff-header { background: %1; border-bottom: 1px solid %2; }"
                         "QWidget#diff-header-line { background: %2; }"
                         "QWidget#diff-loading { background: %1; }"
                         "QLabel[muted=\"true\"] { color: %3; }"
                         "QLabel#diff-pane-name { background: %4; color: %3;"
                         " font-size: 12px; font-weight: 600; padding: 6px 12px;"
                         " border-bottom: 1px solid %2; }"
                         "QWidget#diff-zoom-controls { background: %5;"
                         " border: 1px solid %2; border-radius: 6px; }")
              .arg(pal.background.name(), pal.border.name(QColor::HexArgb),
                   pal.mutedForeground.name(), withAlpha(pal.muted, 0.6).name(QColor::HexArgb),
                   pal.card.name()));
    refreshButtonIcons(this);
}

void DiffView::changeEvent(QEvent *event)
{
    // The m_from check ignores palette changes that arrive while the constructor has not yet
    // created the panes.
    if (event->type() == QEvent::PaletteChange && m_from && m_theme.update())
        applyTheme();
    QWidget::changeEvent(event);
}

bool DiffView::eventFilter(QObject *watched, QEvent *event)
{
    // The event is still passed on, so the host handles its own resize as usual.
    if (watched == m_host && event->type() == QEvent::Resize)
        setGeometry(m_host->rect());
    return QWidget::eventFilter(watched, event);
}

void DiffView::onDiffTargetChanged()
{
    // Bumping the generation disowns any queued prepare and any worker still running for an
    // earlier target; stopping the timer also keeps a stale first view from being applied.
    ++m_generation;
    m_firstViewTimer->stop();
    if (!m_store.diffTarget()) {
        hide();
        // Closing empties both panes as well as hiding the view, so their charts are released.
        m_from->setChart({});
        m_to->setChart({});
        return;
    }
    // The panes stay unlinked and leaderless until setFirstView fits the new charts.
    m_firstViewSet = false;
    m_leader = nullptr;
    // The theme may have changed while the view was hidden, without a palette change
    // reaching it.
    if (m_theme.update())
        applyTheme();
    m_cover->show();
    m_cover->raise();
    // m_host is a QPointer, so if the host is gone the view keeps its own rect.
    setGeometry(m_host ? m_host->rect() : rect());
    show();
    raise();
    // The header shows at once; the charts are prepared on the next turn of the event loop so
    // the spinner is on screen while they are.
    const quint64 generation = m_generation;
    // If the target changes again before this runs, the generation no longer matches and this call
    // does nothing; the newer change has queued its own call.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == m_generation)
            prepare();
    });
    const auto &target = *m_store.diffTarget();
    // The names show at once, while the charts are still being prepared.
    m_names->setText(target.from.name() + QStringLiteral(" → ") + target.to.name());
    m_fromName->setText(target.from.name());
    m_toName->setText(target.to.name());
    // Badges and the no-changes label stay hidden until showPrepared knows the counts.
    for (QLabel *badge : m_badges)
        badge->hide();
    m_noDiff->hide();
}

void DiffView::prepare()
{
    // The target is still set here: clearing it bumps the generation, and the queued call in
    // onDiffTargetChanged checks the generation before calling this.
    const auto &target = *m_store.diffTarget();
    // Both sides are taken from the document's own version list by id. Versions share their
    // data, so the copies handed to the worker are cheap.
    const OrgVersion *from = findVersion(m_store.versions(), target.from.id());
    const OrgVersion *to = findVersion(m_store.versions(), target.to.id());
    // A version not found in the list by id falls back to the copy held in the target.
    const OrgVersion fromVersion = from ? *from : target.from;
    const OrgVersion toVersion = to ? *to : target.to;
    // The generation is recorded so that showPrepared can tell whether this run's result is still
    // current.
    m_preparingGeneration = m_generation;
    // The lambda captures the versions by value and calls only free functions, so the worker never
    // touches the store; the Before statuses colour the left chart and the After statuses the
    // right.
    m_preparing.setFuture(QtConcurrent::run([fromVersion, toVersion] {
        const MemberList before = versionMembers(fromVersion);
        const MemberList after = versionMembers(toVersion);
        const MemberDiff diff = compareMemberLists(before, after);
        return Prepared{diff.summary,
                        DiffChart::build(before, diffStatuses(diff, DiffSide::Before)),
                        DiffChart::build(after, diffStatuses(diff, DiffSide::After))};
    }));
}

void DiffView::showPrepared()
{
    // Closed or compared anew meanwhile: a later preparation is on its way, or none is needed.
    if (m_preparingGeneration != m_generation || !m_store.diffTarget())
        return;
    // takeResult moves the result out of the future, so the charts are moved, not copied, into the
    // panes.
    Prepared prepared = m_preparing.future().takeResult();
    m_summary = prepared.summary;
    m_from->setChart(std::move(prepared.from));
    m_to->setChart(std::move(prepared.to));

    retranslate();
    const int counts[] = {m_summary.added, m_summary.removed, m_summary.changed, m_summary.moved};
    // Only non-zero counts get a badge; an empty summary shows the no-changes label instead.
    for (int b = 0; b < 4; ++b)
        m_badges[b]->setVisible(counts[b] > 0);
    m_noDiff->setVisible(m_summary.isEmpty());
    // The delay runs from here, after the panes hold their charts, so setFirstView measures charts
    // that are in place.
    m_firstViewTimer->start();
}

void DiffView::setFirstView()
{
    QRectF bounds = m_from->chart().bounds;
    if (!m_to->chart().bounds.isNull())
        bounds = bounds.isNull() ? m_to->chart().bounds : bounds.united(m_to->chart().bounds);
    // Both panes get the view computed for the left pane's size, so their cards line up at the
    // same zoom and offset.
    const View v = commonView(bounds, m_from->size());
    m_from->setView(v.offset, v.zoom);
    m_to->setView(v.offset, v.zoom);
    m_firstViewSet = true;
    m_cover->hide();
    Q_EMIT ready();
}

void DiffView::follow(DiffPane *source)
{
    // setView emits no viewChanged, so copying the view onto the other pane cannot trigger a copy
    // back.
    DiffPane *other = source == m_from ? m_to : m_from;
    other->setView(source->offset(), source->zoom());
}

} // namespace tavelo
