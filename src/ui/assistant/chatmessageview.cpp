#include "chatmessageview.h"

#include "chatmessagemodel.h"
#include "replydocument.h"
#include "core/i18n/catalog.h"
#include "render/icons.h"
#include "render/palette.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>

#include <cmath>

namespace tavelo {

struct ChatMessageDelegate::Layout
{
    std::unique_ptr<QTextDocument> document;
    QSize bubble;       // laid out, or estimated while `document` is null
    int reported = -1;  // the row height last given to the view
};

namespace {

constexpr double kBubbleShare = 0.85;
constexpr int kSpinnerSize = 14;

QColor bubbleFill(bool user, bool error, const Palette &pal)
{
    if (user)
        return pal.accent;
    if (error)
        return withAlpha(pal.destructive, pal.isDark ? 0.18 : 0.08);
    return pal.muted;
}

QColor bubbleText(bool user, bool error, const Palette &pal)
{
    if (user)
        return pal.accentForeground;
    if (error)
        return pal.destructive;
    return pal.foreground;
}

} // namespace

ChatMessageDelegate::ChatMessageDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

ChatMessageDelegate::~ChatMessageDelegate() = default;

void ChatMessageDelegate::setWidth(int width)
{
    width = std::max(width, 120);
    if (width == m_width)
        return;
    m_width = width;
    for (auto &layout : m_layouts)
        layout.reset();
}

void ChatMessageDelegate::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    for (auto &layout : m_layouts)
        layout.reset();
}

void ChatMessageDelegate::reset(int rows)
{
    m_layouts.clear();
    m_layouts.resize(size_t(std::max(rows, 0)));
}

void ChatMessageDelegate::rowsInserted(int first, int count)
{
    if (first < 0 || count <= 0 || size_t(first) > m_layouts.size())
        return;
    std::vector<std::unique_ptr<Layout>> fresh(static_cast<size_t>(count));
    m_layouts.insert(m_layouts.begin() + first, std::make_move_iterator(fresh.begin()),
                     std::make_move_iterator(fresh.end()));
}

void ChatMessageDelegate::rowsRemoved(int first, int count)
{
    if (first < 0 || count <= 0 || size_t(first + count) > m_layouts.size())
        return;
    m_layouts.erase(m_layouts.begin() + first, m_layouts.begin() + first + count);
}

int ChatMessageDelegate::maxTextWidth() const
{
    return std::max(60, int(m_width * kBubbleShare) - 2 * kPadH - kSideMargin);
}

// Lines times line height, counting wide (CJK) characters at the font's height and the rest
// at its average width: close enough for rows that have not been seen yet, and costs one pass
// over the text.
int ChatMessageDelegate::estimateHeight(const QString &text) const
{
    const QFontMetrics fm(m_font);
    const double narrow = std::max(1, fm.averageCharWidth());
    const double wide = fm.height();
    const double available = maxTextWidth();
    int lines = 0;
    double run = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            lines += std::max(1, int(std::ceil(run / available)));
            run = 0;
            continue;
        }
        run += c.unicode() < 0x1100 ? narrow : wide;
    }
    lines += std::max(1, int(std::ceil(run / available)));
    return lines * fm.lineSpacing();
}

ChatMessageDelegate::Layout &ChatMessageDelegate::layoutFor(const QModelIndex &index) const
{
    const size_t row = size_t(index.row());
    if (row >= m_layouts.size())
        m_layouts.resize(row + 1);
    auto &slot = m_layouts[row];
    if (!slot)
        slot = std::make_unique<Layout>();
    return *slot;
}

bool ChatMessageDelegate::isPrepared(int row) const
{
    return row >= 0 && size_t(row) < m_layouts.size() && m_layouts[size_t(row)]
           && m_layouts[size_t(row)]->document;
}

void ChatMessageDelegate::prepare(const QModelIndex &index) const
{
    if (index.data(ChatMessageModel::IsRunningRowRole).toBool())
        return;
    Layout &layout = layoutFor(index);
    if (layout.document)
        return;
    const QString content = index.data(ChatMessageModel::MessageRole).toString();
    const bool user = index.data(ChatMessageModel::IsUserRole).toBool();
    std::unique_ptr<QTextDocument> document;
    if (user) {
        document = std::make_unique<QTextDocument>();
        document->setDocumentMargin(0);
        document->setUndoRedoEnabled(false);
        document->setDefaultFont(m_font);
        document->setPlainText(content);
    } else {
        auto reply = std::make_unique<ReplyDocument>();
        reply->setDefaultFont(m_font);
        reply->setReply(content);
        document = std::move(reply);
    }
    const int available = maxTextWidth();
    document->setTextWidth(available);
    // Short texts get a bubble that fits them; long ones fill the available width.
    const int ideal = std::min(available, int(std::ceil(document->idealWidth())));
    document->setTextWidth(std::max(ideal, 1));
    const QSizeF size = document->size();
    layout.bubble = QSize(int(std::ceil(size.width())) + 2 * kPadH,
                          int(std::ceil(size.height())) + 2 * kPadV);
    layout.document = std::move(document);
}

QSize ChatMessageDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    if (index.data(ChatMessageModel::IsRunningRowRole).toBool())
        return QSize(m_width, QFontMetrics(m_font).height() + 2 * kPadV + 2 * kRowGap);
    Layout &layout = layoutFor(index);
    if (!layout.document && layout.bubble.isEmpty())
        layout.bubble = QSize(maxTextWidth() + 2 * kPadH,
                              estimateHeight(index.data(ChatMessageModel::MessageRole).toString())
                                  + 2 * kPadV);
    layout.reported = layout.bubble.height() + 2 * kRowGap;
    return QSize(m_width, layout.reported);
}

ChatMessageDelegate::Bubble ChatMessageDelegate::bubble(const QModelIndex &index,
                                                        const QRect &rowRect) const
{
    Bubble b;
    const QRect inner = rowRect.adjusted(kSideMargin, kRowGap, -kSideMargin, -kRowGap);
    if (index.data(ChatMessageModel::IsRunningRowRole).toBool()) {
        const QFontMetrics fm(m_font);
        const int width = kSpinnerSize + 6 + fm.horizontalAdvance(text("chat.processing"))
                          + 2 * kPadH;
        b.rect = QRect(inner.left(), inner.top(), width, fm.height() + 2 * kPadV);
        return b;
    }
    prepare(index);
    Layout &layout = layoutFor(index);
    const bool user = index.data(ChatMessageModel::IsUserRole).toBool();
    const QSize size = layout.bubble;
    const int x = user ? inner.right() + 1 - size.width() : inner.left();
    b.rect = QRect(QPoint(x, inner.top()), size);
    b.document = layout.document.get();
    b.textOrigin = b.rect.topLeft() + QPoint(kPadH, kPadV);
    return b;
}

void ChatMessageDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    const Palette &pal = Palette::current();
    const bool runningRow = index.data(ChatMessageModel::IsRunningRowRole).toBool();
    const bool user = !runningRow && index.data(ChatMessageModel::IsUserRole).toBool();
    const bool error = !runningRow && index.data(ChatMessageModel::IsErrorRole).toBool();
    const int estimated = runningRow ? -1 : layoutFor(index).reported;
    const Bubble b = bubble(index, option.rect);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(error ? QPen(withAlpha(pal.destructive, 0.3), 1) : Qt::NoPen);
    painter->setBrush(bubbleFill(user, error, pal));
    painter->drawRoundedRect(QRectF(b.rect).adjusted(0.5, 0.5, -0.5, -0.5), Palette::radius,
                             Palette::radius);

    if (runningRow) {
        const QRect textRect = b.rect.adjusted(kPadH, kPadV, -kPadH, -kPadV);
        const QPointF centre(textRect.left() + kSpinnerSize / 2.0, textRect.center().y() + 0.5);
        painter->save();
        painter->translate(centre);
        painter->rotate(m_spinnerAngle);
        static QPixmap spinner;
        static QColor spinnerColor;
        if (spinner.isNull() || spinnerColor != pal.mutedForeground) {
            spinnerColor = pal.mutedForeground;
            spinner = icons::pixmap(QStringLiteral("loader-circle"), spinnerColor, kSpinnerSize,
                                    painter->device()->devicePixelRatioF());
        }
        painter->drawPixmap(QPointF(-kSpinnerSize / 2.0, -kSpinnerSize / 2.0), spinner);
        painter->restore();
        painter->setFont(m_font);
        painter->setPen(pal.mutedForeground);
        painter->drawText(textRect.adjusted(kSpinnerSize + 6, 0, 0, 0),
                          Qt::AlignVCenter | Qt::AlignLeft, text("chat.processing"));
        painter->restore();
        return;
    }

    if (b.document) {
        painter->translate(b.textOrigin);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = option.palette;
        context.palette.setColor(QPalette::Text, bubbleText(user, error, pal));
        context.palette.setColor(QPalette::Link, pal.isDark ? QColor(0x5e, 0xd6, 0xd2)
                                                            : QColor(0x00, 0x7f, 0x7c));
        context.clip = QRectF(QPointF(0, 0), b.document->size());
        b.document->documentLayout()->draw(painter, context);
    }
    painter->restore();

    // The estimate was off: the view lays the rows out again with the real height.
    if (estimated >= 0 && layoutFor(index).bubble.height() + 2 * kRowGap != estimated)
        Q_EMIT rowHeightChanged(index);
}

// --- the view ------------------------------------------------------------------------------

ChatMessageView::ChatMessageView(QWidget *parent)
    : QListView(parent),
      m_delegate(new ChatMessageDelegate(this)),
      m_scroll(new QPropertyAnimation(this)),
      m_spinner(new QTimer(this))
{
    setObjectName(QStringLiteral("chat-message-list"));
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setUniformItemSizes(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    m_delegate->setFont(font());

    m_scroll->setTargetObject(verticalScrollBar());
    m_scroll->setPropertyName("value");
    m_scroll->setDuration(180);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);

    m_spinner->setInterval(80);
    connect(m_spinner, &QTimer::timeout, this, &ChatMessageView::updateSpinner);
    connect(m_delegate, &ChatMessageDelegate::rowHeightChanged, this,
            &ChatMessageView::onRowHeightChanged);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (m_scroll->state() != QAbstractAnimation::Running)
            m_pinned = value >= verticalScrollBar()->maximum();
    });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        // Rows laid out afresh near the end keep the newest message in view.
        if (m_pinned && m_scroll->state() != QAbstractAnimation::Running)
            verticalScrollBar()->setValue(max);
    });
}

void ChatMessageView::setModel(QAbstractItemModel *model)
{
    if (this->model())
        this->model()->disconnect(this);
    QListView::setModel(model);
    if (!model)
        return;
    m_delegate->reset(model->rowCount());
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_pinned = true; });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_delegate->reset(this->model()->rowCount());
        // The newest bubbles are laid out at once; older ones when they are scrolled to.
        const int rows = this->model()->rowCount();
        for (int row = rows - 1; row >= std::max(0, rows - 24); --row)
            m_delegate->prepare(this->model()->index(row, 0));
        scrollToNewest(false);
    });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                m_delegate->rowsInserted(first, last - first + 1);
                updateSpinner();
                scrollToNewest(true);
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                m_delegate->rowsRemoved(first, last - first + 1);
                updateSpinner();
            });
}

void ChatMessageView::updateSpinner()
{
    auto *messages = qobject_cast<ChatMessageModel *>(model());
    const bool running = messages && messages->isRunning();
    if (!running) {
        m_spinner->stop();
        return;
    }
    if (!m_spinner->isActive())
        m_spinner->start();
    static int angle = 0;
    angle = (angle + 30) % 360;
    m_delegate->setSpinnerAngle(angle);
    viewport()->update(visualRect(model()->index(model()->rowCount() - 1, 0)));
}

void ChatMessageView::scrollToNewest(bool smooth)
{
    m_pinned = true;
    // After the pending layout, so the range already holds the new rows.
    QTimer::singleShot(0, this, [this, smooth] {
        executeDelayedItemsLayout();
        QScrollBar *bar = verticalScrollBar();
        m_scroll->stop();
        if (!smooth || !isVisible() || bar->maximum() - bar->value() <= 0) {
            bar->setValue(bar->maximum());
            return;
        }
        m_scroll->setStartValue(bar->value());
        m_scroll->setEndValue(bar->maximum());
        m_scroll->start();
    });
}

int ChatMessageView::contentHeight(int limit) const
{
    if (!model())
        return 0;
    int height = 0;
    QStyleOptionViewItem option;
    for (int row = model()->rowCount() - 1; row >= 0 && height < limit; --row)
        height += m_delegate->sizeHint(option, model()->index(row, 0)).height();
    return std::min(height, limit);
}

void ChatMessageView::onRowHeightChanged()
{
    if (m_relayoutQueued)
        return;
    m_relayoutQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_relayoutQueued = false;
        const bool pinned = m_pinned;
        scheduleDelayedItemsLayout();
        executeDelayedItemsLayout();
        if (pinned)
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        viewport()->update();
        Q_EMIT rowsRelaidOut();
    });
}

void ChatMessageView::resizeEvent(QResizeEvent *event)
{
    m_delegate->setWidth(viewport()->width());
    QListView::resizeEvent(event);
    scheduleDelayedItemsLayout();
    if (m_pinned)
        scrollToNewest(false);
}

void ChatMessageView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        m_delegate->setFont(font());
        scheduleDelayedItemsLayout();
    }
    QListView::changeEvent(event);
}

QString ChatMessageView::linkAt(const QPoint &viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid() || index.data(ChatMessageModel::IsUserRole).toBool())
        return {};
    const auto b = m_delegate->bubble(index, visualRect(index));
    auto *reply = qobject_cast<ReplyDocument *>(b.document);
    if (!reply || !b.rect.contains(viewportPos))
        return {};
    return reply->linkAt(QPointF(viewportPos - b.textOrigin));
}

void ChatMessageView::mousePressEvent(QMouseEvent *event)
{
    m_pressedLink = event->button() == Qt::LeftButton ? linkAt(event->position().toPoint())
                                                       : QString();
    QListView::mousePressEvent(event);
}

void ChatMessageView::mouseReleaseEvent(QMouseEvent *event)
{
    const QString pressed = std::exchange(m_pressedLink, QString());
    if (event->button() == Qt::LeftButton && !pressed.isEmpty()
        && linkAt(event->position().toPoint()) == pressed)
        ReplyDocument::openLink(pressed);
    QListView::mouseReleaseEvent(event);
}

void ChatMessageView::mouseMoveEvent(QMouseEvent *event)
{
    const QString link = linkAt(event->position().toPoint());
    viewport()->setCursor(ReplyDocument::isOpenableLink(link) ? Qt::PointingHandCursor
                                                              : Qt::ArrowCursor);
    if (ReplyDocument::isOpenableLink(link))
        setToolTip(link);
    else
        setToolTip(QString());
    QListView::mouseMoveEvent(event);
}

} // namespace tavelo
