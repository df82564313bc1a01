/*
 * Shows a floating checklist panel over a host widget, with a clickable header (title, done count,
 * fold and close buttons) above a body holding a progress bar, one row per onboarding step and an
 * auto-close notice. Progress lives in an OnboardingState that is loaded from key-value storage on
 * construction and written back by save() after every change. Chart changes from the store run
 * detect(), which may tick steps, while row activations, folding and dismissing change the state
 * directly. Each of these paths ends in refresh(), which relabels everything, rebuilds the rows
 * and then re-runs visibility, placement and the auto-close timer. Event filters on the host and
 * on the keep-clear widget re-place the panel whenever either moves or resizes.
 */
#include "gettingstartedguide.h"
#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "core/settings/keyvaluestorage.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/common/commandregistry.h"
#include "ui/common/menubuilder.h"
#include "ui/widgets/floatingpanel.h"
#include "ui/widgets/overlaylayer.h"
#include "ui/widgets/sidesheet.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavelo {

namespace {

// Accent colour shared by the header's sparkle icon, the ticks of done steps and the progress bar.
const QColor kBlue(0x3b, 0x82, 0xf6);

// The header: clicking anywhere on it (but its buttons) folds the panel.
class GuideHeader : public QWidget
{
public:
    using QWidget::QWidget;
    // Set by the guide to fold or unfold the panel; with no callback set, a release does nothing.
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && onClick)
            onClick();
    }
    // Fills the header with a horizontal gradient from the palette's accent to its popover colour.
    void paintEvent(QPaintEvent *) override
    {
        const Palette &pal = Palette::current();
        QPainter p(this);
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, pal.accent);
        gradient.setColorAt(1, pal.popover);
        QPainterPath path;
        const qreal r = Palette::radius;
        // The rounded rect extends r pixels below the header and the clip cuts that part off, so
        // only the top corners come out rounded. With r = 8 and a 40 px header, the path is 48 px
        // tall and its bottom 8 px, with the lower corners, are never drawn.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, r), r, r);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(rect());
        p.fillPath(path, gradient);
    }
};

// One step: its tick, label and (until done) hint; Enter, Space or a click activate it.
class StepRow : public QWidget
{
public:
    // Builds the row from the catalog under "gettingStarted.steps.<stepId>": its label becomes the
    // title and the accessible name. A done step gets a checked tick, a struck-out title, no hint
    // and half opacity over the whole row.
    StepRow(const QString &stepId, bool done, const QString &hintText, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("guide-step-") + stepId);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        const QString base = QStringLiteral("gettingStarted.steps.") + stepId;
        const QString label = Catalog::instance().text(base + QStringLiteral(".label"));
        setAccessibleName(label);
        auto *tick = new QLabel(this);
        tick->setPixmap(icons::pixmap(
            done ? QStringLiteral("circle-check") : QStringLiteral("circle"),
            done ? kBlue : Palette::current().mutedForeground, 16, devicePixelRatioF()));
        tick->setAlignment(Qt::AlignTop);
        auto *title = new QLabel(keepPhrasesTogether(label), this);
        title->setWordWrap(true);
        QFont f = title->font();
        f.setStrikeOut(done);
        title->setFont(f);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(title);
        if (!done) {
            auto *hint = new QLabel(keepPhrasesTogether(hintText), this);
            hint->setObjectName(QStringLiteral("guide-step-hint"));
            hint->setWordWrap(true);
            hint->setForegroundRole(QPalette::PlaceholderText);
            QFont small = hint->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            hint->setFont(small);
            texts->addWidget(hint);
        }
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 5, 8, 5);
        layout->addWidget(tick, 0, Qt::AlignTop);
        layout->addLayout(texts, 1);
        if (done) {
            auto *dim = new QGraphicsOpacityEffect(this);
            dim->setOpacity(0.5);
            setGraphicsEffect(dim);
        }
    }
    // Called on a left-button release or on Enter, Return or Space while the row has focus.
    std::function<void()> onActivate;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && onActivate)
            onActivate();
    }
    // Any other key, or any key when no callback is set, goes to QWidget so focus navigation keeps
    // working.
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
             || event->key() == Qt::Key_Space)
            && onActivate) {
            onActivate();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    // The row has no background of its own: it draws the accent highlight only while hovered or
    // focused, and adds a ring outline only for keyboard focus.
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse() && !hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(hasFocus() ? QPen(withAlpha(Palette::current().ring, 0.8), 1.5) : Qt::NoPen);
        p.setBrush(Palette::current().accent);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    // Hover state only changes the painting, so entering and leaving just ask for a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
};

} // namespace

// Builds the header and body, wires the store, catalog and timer, then runs detect() and refresh()
// so the panel starts with any steps the current chart already satisfies.
GettingStartedGuide::GettingStartedGuide(OrgStore &store, KeyValueStorage &storage,
                                         QWidget *overlayHost)
    : QWidget(overlayHost)
    , m_store(store)
    , m_storage(storage)
    , m_host(overlayHost)
{
    setObjectName(QStringLiteral("getting-started-guide"));
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_StyledBackground, false);
    // A missing stored value is passed on as empty text.
    m_state = OnboardingState::fromJson(
        m_storage.value(storagekeys::Onboarding).value_or(QString()).toUtf8());

    addFloatingShadow(this);

    auto *header = new GuideHeader(this);
    header->setObjectName(QStringLiteral("guide-header"));
    header->setCursor(Qt::PointingHandCursor);
    header->onClick = [this] {
        toggleCollapsed();
    };
    m_header = header;
    m_icon = new QLabel(header);
    m_icon->setPixmap(icons::pixmap(QStringLiteral("sparkles"), kBlue, 16, devicePixelRatioF()));
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("guide-title"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_count = new QLabel(header);
    m_count->setObjectName(QStringLiteral("guide-count"));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    QFont small = m_count->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_count->setFont(small);
    m_chevron = new QToolButton(header);
    m_chevron->setObjectName(QStringLiteral("guide-toggle"));
    m_chevron->setAutoRaise(true);
    // Both the chevron and a click on the bare header call toggleCollapsed.
    connect(m_chevron, &QToolButton::clicked, this, &GettingStartedGuide::toggleCollapsed);
    m_close = new QToolButton(header);
    m_close->setObjectName(QStringLiteral("guide-close"));
    m_close->setAutoRaise(true);
    m_close->setIcon(icons::icon(QStringLiteral("x"), Palette::current().mutedForeground));
    connect(m_close, &QToolButton::clicked, this, &GettingStartedGuide::dismiss);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 6, 8);
    headerLayout->setSpacing(6);
    headerLayout->addWidget(m_icon);
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(m_count);
    headerLayout->addStretch();
    headerLayout->addWidget(m_chevron);
    headerLayout->addWidget(m_close);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("guide-body"));
    m_progress = new ThinProgressBar(kBlue, m_body);
    m_progress->setObjectName(QStringLiteral("guide-progress"));
    auto *stepHost = new QWidget(m_body);
    // The rows live in this layout; rebuildSteps empties and refills it, and its parent widget
    // becomes each row's parent.
    m_steps = new QVBoxLayout(stepHost);
    m_steps->setContentsMargins(0, 0, 0, 0);
    m_steps->setSpacing(0);
    m_autoClose = new QLabel(m_body);
    m_autoClose->setObjectName(QStringLiteral("guide-auto-close"));
    m_autoClose->setAlignment(Qt::AlignCenter);
    m_autoClose->setForegroundRole(QPalette::PlaceholderText);
    m_autoClose->setFont(small);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(10, 8, 10, 10);
    bodyLayout->setSpacing(6);
    bodyLayout->addWidget(m_progress);
    bodyLayout->addWidget(stepHost);
    bodyLayout->addWidget(m_autoClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_body);

    m_autoCloseTimer = new QTimer(this);
    // Single-shot: once the timer fires, dismiss() makes the guide hidden for good, so it never
    // needs to repeat.
    m_autoCloseTimer->setSingleShot(true);
    m_autoCloseTimer->setInterval(kAutoCloseMs);
    connect(m_autoCloseTimer, &QTimer::timeout, this, &GettingStartedGuide::dismiss);

    // Only member and dirty-state changes can complete a document step, so other store changes
    // skip detection.
    connect(&m_store, &OrgStore::changed, this, [this](OrgStore::Changes changes) {
        if (changes & (OrgStore::Members | OrgStore::Dirty))
            detect();
    });
    connect(&Catalog::instance(), &Catalog::languageChanged, this, &GettingStartedGuide::refresh);
    // Lets place() follow the host's resizes and layout requests.
    m_host->installEventFilter(this);

    detect();
    // detect() refreshes only when it ticked something new, so this refresh builds the labels and
    // rows in every other case.
    refresh();
}

// Rows are rebuilt at once so their hints pick up the registry's key names.
void GettingStartedGuide::setCommands(const CommandRegistry *commands)
{
    m_commands = commands;
    rebuildSteps();
}

// The previous widget stops being watched before the new one is, and a null widget just drops the
// constraint. m_keepClear is a QPointer, so a deleted widget reads as null afterwards.
void GettingStartedGuide::keepClearOf(QWidget *widget)
{
    if (m_keepClear)
        m_keepClear->removeEventFilter(this);
    m_keepClear = widget;
    if (widget)
        widget->installEventFilter(this);
    if (isVisible())
        place();
}

// Only "save_file" and "search" map to a command; for any other step, for a null registry or for
// an empty shortcut hint, the catalog text comes back unchanged.
QString GettingStartedGuide::stepHint(const QString &stepId) const
{
    QString hint
        = Catalog::instance().text(QStringLiteral("gettingStarted.steps.%1.hint").arg(stepId));
    // The catalog writes a step's key the Mac way ("⌘K"); show the key of the command itself.
    static const QHash<QString, QString> commandOfStep = {
        {QStringLiteral("save_file"), menuid::fileSave},
        {QStringLiteral("search"), menuid::editFind},
    };
    const QString command = commandOfStep.value(stepId);
    const QString keys
        = m_commands && !command.isEmpty() ? m_commands->shortcutHint(command) : QString();
    if (!keys.isEmpty())
        hint.replace(QRegularExpression(QStringLiteral("⌘\\S")), keys);
    return hint;
}

bool GettingStartedGuide::isAutoClosePending() const
{
    return m_autoCloseTimer->isActive();
}

void GettingStartedGuide::save()
{
    m_storage.setValue(storagekeys::Onboarding, QString::fromUtf8(m_state.toJson()));
}

void GettingStartedGuide::detect()
{
    // Once dismissed the guide never shows again, and once the document's three steps are
    // ticked there is nothing left to find: skip the walk over a large chart.
    const auto &ids = m_state.completed;
    const bool documentStepsDone = ids.contains(QStringLiteral("add_member"))
                                   && ids.contains(QStringLiteral("add_child"))
                                   && ids.contains(QStringLiteral("save_file"));
    // m_state.detect is given the members and the dirty flag, and a true result leads to a save
    // and a refresh. refresh() runs visibility and auto-close itself, hence the early return.
    if (!m_state.dismissed && !documentStepsDone
        && m_state.detect(m_store.members(), m_store.isDirty())) {
        save();
        refresh();
        return;
    }
    // Even with nothing new ticked, the member count may have changed, which decides whether the
    // panel shows and whether the auto-close timer runs.
    updateVisibility();
    updateAutoClose();
}

void GettingStartedGuide::activateStep(const QString &stepId)
{
    // Saves and refreshes only when complete() returns true; activating a step that is already
    // done still emits its signal below.
    if (m_state.complete(stepId)) {
        save();
        refresh();
    }
    if (stepId == QLatin1String("ai_chat"))
        Q_EMIT openChatRequested();
    else if (stepId == QLatin1String("search"))
        Q_EMIT openSearchRequested();
}

void GettingStartedGuide::toggleCollapsed()
{
    m_state.collapsed = !m_state.collapsed;
    save();
    refresh();
}

void GettingStartedGuide::dismiss()
{
    if (m_state.dismissed)
        return;
    m_state.dismissed = true;
    save();
    refresh();
}

void GettingStartedGuide::refresh()
{
    // Example: with 3 of 5 steps done the count reads "3/5" and the bar's share is 0.6. Once all
    // are done, the count is hidden and the title switches to the done text.
    const int done = m_state.doneCount();
    const int total = int(OnboardingState::stepIds().size());
    const bool allDone = m_state.allDone();
    m_title->setText(allDone ? text("gettingStarted.done") : text("gettingStarted.title"));
    m_count->setText(allDone ? QString() : QStringLiteral("%1/%2").arg(done).arg(total));
    m_count->setVisible(!allDone);
    const QColor muted = Palette::current().mutedForeground;
    m_chevron->setIcon(icons::icon(
        m_state.collapsed ? QStringLiteral("chevron-up") : QStringLiteral("chevron-down"), muted));
    m_close->setToolTip(text("unsaved.cancel"));
    m_close->setAccessibleName(text("unsaved.cancel"));
    // Folding hides only the body; the header with its count stays visible.
    m_body->setVisible(!m_state.collapsed);
    static_cast<ThinProgressBar *>(m_progress)->setShare(double(done) / total);
    m_autoClose->setText(text("gettingStarted.autoClose"));
    m_autoClose->setVisible(allDone);
    rebuildSteps();
    updateVisibility();
    updateAutoClose();
}

void GettingStartedGuide::rebuildSteps()
{
    // Old rows are hidden at once, so they vanish from view, but are deleted later, since this can
    // run from inside a row's own event handler.
    while (QLayoutItem *item = m_steps->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    for (const QString &id : OnboardingState::stepIds()) {
        auto *row = new StepRow(id, m_state.completed.contains(id), stepHint(id),
                                m_steps->parentWidget());
        // The lambda keeps its own copy of id, so the queued call still knows the step after the
        // row itself is gone.
        row->onActivate = [this, id] {
            // The row is rebuilt by the activation; let the click finish first.
            QMetaObject::invokeMethod(
                this, [this, id] { activateStep(id); }, Qt::QueuedConnection);
        };
        m_steps->addWidget(row);
    }
}

void GettingStartedGuide::updateVisibility()
{
    // The panel shows only for a non-empty chart that has not been dismissed.
    const bool shown = !m_state.dismissed && !m_store.members().empty();
    setVisible(shown);
    if (!shown)
        return;
    place();
    // raise() first brings the guide to the top of its siblings; the loop below then lowers it
    // under the first open side sheet whose shade shares its parent.
    raise();
    // An open side sheet and its shade stay above the guide, which waits beneath them.
    for (auto *sheet : m_host->findChildren<SideSheet *>(Qt::FindDirectChildrenOnly)) {
        QWidget *shade = sheet->overlay();
        if (sheet->isOpen() && shade && shade->parentWidget() == parentWidget()) {
            stackUnder(shade);
            break;
        }
    }
}

// The timer is restarted only when all-done, the member count or dismissed changes, so repeated
// refreshes do not keep pushing the close back. Example: all done with 5 members starts the 4000
// ms timer; a later refresh with the same three values leaves it running; a sixth member restarts
// it from zero; dismissing stops it for good. The key's initial member count of -1 differs from
// any real size, so the first call always applies.
void GettingStartedGuide::updateAutoClose()
{
    const AutoCloseKey key{m_state.allDone(), qsizetype(m_store.members().size()),
                           m_state.dismissed};
    if (key == m_autoCloseKey)
        return;
    m_autoCloseKey = key;
    m_autoCloseTimer->stop();
    if (key.allDone && key.members > 0 && !key.dismissed)
        m_autoCloseTimer->start();
}

void GettingStartedGuide::place()
{
    // adjustSize first, so the placement uses the panel's current height after a fold or a
    // rebuild.
    adjustSize();
    // Bottom-right corner, kMargin from both edges: a 1000×700 host and a 288×200 panel give a
    // top-left of (696, 484).
    QRect where(QPoint(m_host->width() - width() - kMargin, m_host->height() - height() - kMargin),
                size());
    if (m_keepClear && m_keepClear->isVisible()) {
        const QRect clear(m_keepClear->mapTo(m_host, QPoint(0, 0)), m_keepClear->size());
        if (where.intersects(clear)) {
            // Stacked above the overview; beside it when the window is too low for that.
            const int above = clear.top() - kMargin - height();
            if (above >= kMargin)
                where.moveTop(above);
            else
                where.moveRight(clear.left() - kMargin - 1);
        }
    }
    move(where.topLeft());
}

bool GettingStartedGuide::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    const bool hostChanged
        = watched == m_host && (type == QEvent::Resize || type == QEvent::LayoutRequest);
    const bool clearChanged = watched == m_keepClear
                              && (type == QEvent::Move || type == QEvent::Resize
                                  || type == QEvent::Show || type == QEvent::Hide);
    // Events are only watched, never consumed: the base class decides the return value and the
    // watched widgets still get every event.
    if ((hostChanged || clearChanged) && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void GettingStartedGuide::paintEvent(QPaintEvent *)
{
    paintFloatingPanel(this);
}

} // namespace tavelo
