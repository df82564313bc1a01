/*
 * Shows a floating note over the host widget while the store's data carries a merge conflict
 * record, and hides it otherwise. The constructor builds the icon, text, review, resolve and close
 * controls, then routes store changes and language changes into refresh. refresh rebuilds the
 * texts and visibility, then calls place, which centres the note under the host's toolbar; the
 * event filter repeats place when the host resizes. m_closed is shared state: the close button
 * sets it, and only a file path or data version change clears it.
 */
#include "mergeconflictnote.h"
#include "core/document/mergerecord.h"
#include "core/document/orgstore.h"
#include "core/document/versions.h"
#include "core/i18n/catalog.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/widgets/floatingpanel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace tavelo {

MergeConflictNote::MergeConflictNote(OrgStore &store, QWidget *overlayHost)
    : QWidget(overlayHost)
    , m_store(store)
    , m_host(overlayHost)
{
    setObjectName(QStringLiteral("merge-conflict-note"));
    // The background is drawn by paintFloatingPanel in paintEvent, not by the style sheet.
    setAttribute(Qt::WA_StyledBackground, false);
    addFloatingShadow(this);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("merge-conflict-note-icon"));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("merge-conflict-note-text"));
    m_text->setWordWrap(true);
    // Conflict entries and draft names are shown literally, never read as rich text.
    m_text->setTextFormat(Qt::PlainText);
    m_review = panelButton(QStringLiteral("primary"), QString(), QStringLiteral("arrow-left-right"),
                           this);
    m_review->setObjectName(QStringLiteral("merge-conflict-note-review"));
    m_review->setProperty("compact", true);
    m_resolve = panelButton(QStringLiteral("outline"), QString(), QString(), this);
    m_resolve->setObjectName(QStringLiteral("merge-conflict-note-resolve"));
    m_resolve->setProperty("compact", true);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("merge-conflict-note-close"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_review, 0, Qt::AlignVCenter);
    layout->addWidget(m_resolve, 0, Qt::AlignVCenter);
    layout->addWidget(m_close, 0, Qt::AlignTop);

    connect(m_review, &QPushButton::clicked, this, &MergeConflictNote::review);
    // The note is not touched here; it changes only when the store reports a change through the
    // handler below.
    connect(m_resolve, &QPushButton::clicked, this, [this] { m_store.clearMergeConflicts(); });
    connect(m_close, &QToolButton::clicked, this, [this] {
        // Setting the flag first makes the following refresh hide the note.
        m_closed = true;
        refresh();
    });
    connect(&m_store, &OrgStore::changed, this, [this](OrgStore::Changes changes) {
        // Another document (or the same one read again) shows its own record afresh.
        if (changes & (OrgStore::FilePath | OrgStore::DataVersion))
            m_closed = false;
        // A change in the versions can add or remove the draft, which changes the text and the
        // review button; a diff target hides the note.
        if (changes
            & (OrgStore::FilePath | OrgStore::DataVersion | OrgStore::Versions
               | OrgStore::DiffTarget))
            refresh();
    });
    connect(&Catalog::instance(), &Catalog::languageChanged, this, &MergeConflictNote::refresh);
    // The host's resize events are watched so the note can stay centred.
    m_host->installEventFilter(this);
    // applyTheme ends in refresh, so this also sets the note's first visibility and position.
    applyTheme();
}

void MergeConflictNote::refresh()
{
    const auto record = mergeConflictRecord(m_store.data());
    // The diff view covers the window; the note waits behind it.
    if (!record || m_closed || m_store.diffTarget()) {
        hide();
        return;
    }
    const OrgVersion *draft = findVersion(m_store.versions(), record->theirsVersionId);
    // The count is never below 1: a record with an empty conflict list still reads as one
    // conflict.
    const QString count = QString::number(std::max<qsizetype>(1, record->conflicts.size()));
    m_text->setText(draft ? text("merge.note", {{QStringLiteral("count"), count},
                                                {QStringLiteral("name"), draft->name()}})
                          : text("merge.noteNoDraft", {{QStringLiteral("count"), count}}));
    // The tooltip lists the conflicts, one per line.
    m_text->setToolTip(record->conflicts.join(QLatin1Char('\n')));
    m_review->setText(text("merge.review"));
    // Review is offered only when the draft named by the record is among the store's versions.
    m_review->setVisible(draft != nullptr);
    m_resolve->setText(text("merge.resolve"));
    m_close->setToolTip(text("diffViewer.close"));
    m_close->setAccessibleName(text("diffViewer.close"));
    // show comes before place because the event filter re-places only a visible note; raise keeps
    // it above the host's other children.
    show();
    place();
    raise();
}

void MergeConflictNote::review()
{
    auto pair = mergeReviewPair(m_store.data(), m_store.versions(), text("merge.tree"));
    // With no pair for this data, nothing happens.
    if (pair)
        m_store.setDiffTarget(std::move(pair));
}

void MergeConflictNote::place()
{
    // Example: a 1000-wide host gives min(640, 976) = 640; a 300-wide host gives 276; a 150-wide
    // host gives 126, raised to 200.
    const int width = std::min(kMaximumWidth, m_host->width() - 2 * kTopMargin);
    setFixedWidth(std::max(width, 200));
    // Width is fixed first so adjustSize finds the height the wrapped text needs.
    adjustSize();
    // Under the toolbar, over the chart.
    if (!m_below)
        m_below = m_host->findChild<QWidget *>(QStringLiteral("toolbar"));
    // The top is the toolbar's bottom edge in host coordinates plus 12, or just 12 with no visible
    // toolbar.
    const int top = (m_below && m_below->isVisible()
                         ? m_below->mapTo(m_host, QPoint(0, m_below->height())).y()
                         : 0)
                    + kTopMargin;
    // Example: host 1000 wide, note 640 wide, x = 180.
    move((m_host->width() - this->width()) / 2, top);
}

bool MergeConflictNote::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden note is skipped; refresh places it when it shows again.
    if (watched == m_host && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void MergeConflictNote::applyTheme()
{
    m_theme.update();
    const Palette &pal = Palette::current();
    setStyleSheet(panelStyleSheet(pal)
                  + QStringLiteral("QPushButton[compact=\"true\"] { padding: 3px 10px;"
                                   " font-size: 12px; min-height: 18px; }"
                                   "QLabel#merge-conflict-note-text { color: %1; font-size: 13px;"
                                   " background: transparent; }"
                                   "QToolButton { border: none; border-radius: 4px; padding: 2px; }"
                                   "QToolButton:hover { background: %2; }")
                        .arg(pal.popoverForeground.name(), pal.accent.name()));
    m_icon->setPixmap(icons::pixmap(QStringLiteral("git-merge"), QColor(0xea, 0xb3, 0x08), 18,
                                    devicePixelRatioF()));
    m_close->setIcon(icons::icon(QStringLiteral("x"), pal.mutedForeground));
    refreshButtonIcons(this);
    // Texts and position follow the new theme too.
    refresh();
}

void MergeConflictNote::changeEvent(QEvent *event)
{
    // m_close is checked so a palette change arriving before the controls exist does not reach
    // applyTheme; applyTheme runs only when m_theme.update() returns true.
    if (event->type() == QEvent::PaletteChange && m_close && m_theme.update())
        applyTheme();
    QWidget::changeEvent(event);
}

void MergeConflictNote::paintEvent(QPaintEvent *)
{
    paintFloatingPanel(this);
}

} // namespace tavelo
