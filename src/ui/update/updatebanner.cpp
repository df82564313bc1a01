#include "updatebanner.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "render/icons.h"
#include "render/palette.h"
#include "spinningicon.h"
#include "ui/widgets/floatingpanel.h"
#include "updatestate.h"
#include "updatestyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavelo {

namespace {
const QString kGuideName = QStringLiteral("getting-started-guide");
} // namespace

UpdateBanner::UpdateBanner(std::shared_ptr<UpdateBackend> backend, QWidget *overlayHost,
                           int firstCheckDelayMs)
    : QWidget(overlayHost)
    , m_state(new UpdateState(std::move(backend), this,
                              firstCheckDelayMs < 0 ? UpdateState::kFirstCheckDelayMs
                                                    : firstCheckDelayMs))
    , m_host(overlayHost)
{
    setObjectName(QStringLiteral("update-banner"));
    setMinimumWidth(kMinimumWidth);
    setAttribute(Qt::WA_StyledBackground, false);

    addFloatingShadow(this);

    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("update-banner-text"));
    QFont bold = m_text->font();
    bold.setWeight(QFont::DemiBold);
    m_text->setFont(bold);

    m_button = panelButton(QStringLiteral("primary"), QString(), QString(), this);
    m_button->setObjectName(QStringLiteral("update-banner-button"));
    m_button->setProperty("compact", true);
    m_buttonIcon = new SpinningIcon(m_button, 14);
    connect(m_button, &QPushButton::clicked, m_state, &UpdateState::installUpdate);

    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("update-banner-close"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QToolButton::clicked, this, &UpdateBanner::closeForRun);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(m_text, 1);
    row->addWidget(m_button);
    row->addWidget(m_close);

    m_progress = new ThinProgressBar({}, this);
    m_progress->setObjectName(QStringLiteral("update-banner-progress"));
    m_size = new QLabel(this);
    m_size->setObjectName(QStringLiteral("update-banner-size"));
    m_size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_size->setProperty("muted", true);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("update-banner-error"));
    m_error->setWordWrap(true);
    m_error->setProperty("destructive", true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 10, 12);
    layout->setSpacing(8);
    layout->addLayout(row);
    layout->addWidget(m_progress);
    layout->addWidget(m_size);
    layout->addWidget(m_error);

    m_slide = new QPropertyAnimation(this, "pos", this);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);

    connect(m_state, &UpdateState::changed, this, &UpdateBanner::refresh);
    connect(&Catalog::instance(), &Catalog::languageChanged, this, &UpdateBanner::refresh);
    m_host->installEventFilter(this);
    for (QObject *child : m_host->children())
        watchGuide(child);

    applyTheme();
    refresh();
}

UpdateBanner::~UpdateBanner() = default;

void UpdateBanner::closeForRun()
{
    m_closed = true;
    refresh();
}

void UpdateBanner::refresh()
{
    const UpdateState &s = *m_state;
    const Palette &pal = Palette::current();
    m_text->setText(
        s.installed() ? text("updateBanner.installed", {{QStringLiteral("version"), s.version()}})
                      : text("updateBanner.available", {{QStringLiteral("version"), s.version()}}));

    const int percent = updatetext::percent(s.downloadedBytes(), s.totalBytes());
    if (s.downloading()) {
        m_button->setText(s.totalBytes() > 0 ? QString::number(percent) + QLatin1Char('%')
                                             : text("updateBanner.downloading"));
        m_buttonIcon->set(QStringLiteral("loader-circle"), pal.primaryForeground, true);
    } else if (s.installed()) {
        m_button->setText(text("updateBanner.restart"));
        m_buttonIcon->set(QStringLiteral("refresh-cw"), pal.primaryForeground, false);
    } else {
        m_button->setText(text("updateBanner.update"));
        m_buttonIcon->set(QStringLiteral("download"), pal.primaryForeground, false);
    }
    m_button->setEnabled(!s.downloading());
    m_close->setVisible(!s.downloading());
    m_close->setToolTip(text("unsaved.cancel"));
    m_close->setAccessibleName(text("unsaved.cancel"));

    m_progress->setVisible(s.downloading());
    m_progress->setShare(percent / 100.0);
    m_size->setVisible(s.downloading() && s.totalBytes() > 0);
    m_size->setText(updatetext::megabytes(s.downloadedBytes()) + QStringLiteral(" / ")
                    + updatetext::megabytes(s.totalBytes()));
    m_error->setVisible(!s.error().isEmpty());
    m_error->setText(
        keepPhrasesTogether(text("updateBanner.error", {{QStringLiteral("error"), s.error()}})));

    const bool shown = s.available() && !m_closed;
    if (!shown) {
        m_slide->stop();
        hide();
        return;
    }
    const bool appearing = !isVisible();
    show();
    place(appearing && !std::exchange(m_wasShown, true));
    raise();
}

QPoint UpdateBanner::restingPosition() const
{
    return {m_host->width() - width() - kMargin, m_host->height() - height() - kMargin};
}

void UpdateBanner::place(bool animate)
{
    adjustSize();
    const QPoint target = restingPosition();
    if (animate) {
        m_slide->stop();
        m_slide->setStartValue(QPoint(target.x(), m_host->height()));
        m_slide->setEndValue(target);
        m_slide->start();
        return;
    }
    if (m_slide->state() == QAbstractAnimation::Running)
        m_slide->setEndValue(target);
    else
        move(target);
}

void UpdateBanner::watchGuide(QObject *child)
{
    if (m_guide || child == this || child->objectName() != kGuideName || !child->isWidgetType())
        return;
    m_guide = static_cast<QWidget *>(child);
    m_guide->installEventFilter(this);
}

bool UpdateBanner::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host) {
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
            watchGuide(static_cast<QChildEvent *>(event)->child());
        if ((event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            && isVisible())
            place(false);
    } else if (watched == m_guide && isVisible()
               && (event->type() == QEvent::ZOrderChange || event->type() == QEvent::Show)) {
        // The guide raises itself whenever it changes; the banner stays on top of it.
        QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void UpdateBanner::applyTheme()
{
    m_theme.update();
    const Palette &pal = Palette::current();
    setStyleSheet(updateStyleSheet(pal));
    m_close->setIcon(icons::icon(QStringLiteral("x"), pal.mutedForeground));
    refresh();
}

void UpdateBanner::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange && m_close && m_theme.update())
        applyTheme();
    QWidget::changeEvent(event);
}

void UpdateBanner::paintEvent(QPaintEvent *)
{
    paintFloatingPanel(this);
}

} // namespace tavelo
