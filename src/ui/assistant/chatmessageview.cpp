#include "chatmessageview.h"

#include "chathistoryview.h"
#include "chatmessagemodel.h"
#include "core/i18n/catalog.h"
#include "render/icons.h"
#include "render/palette.h"
#include "replydocument.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <cmath>

namespace tavelo {

// A message is laid out in parts: a long reply is cut into pieces of a few thousand
// characters, each laid out only when it first comes into view, and painted only where it is
// visible. The cutting itself goes only as far as the reply has been shown: the rest waits as
// one last part whose height is estimated from a sample, so opening a reply of megabytes costs
// about as much as opening its first pages. Short messages are one part, laid out at once and
// sized to fit their text.
struct ChatMessageDelegate::Layout
{
    struct Part
    {
        qsizetype start = 0; // in `source`
        qsizetype length = 0;
        std::unique_ptr<QTextDocument> document; // null until the part is first shown
        int top = 0;
        int height = 0;       // laid out, or estimated while `document` is null
        bool rest = false;    // the uncut rest of the reply (always the last part)
        bool inFence = false; // the part starts inside a code fence
    };
    QString source;          // the message's text, shared with the model
    std::vector<Part> parts; // empty until prepared
    bool user = false;
    QSize bubble;      // laid out, or estimated until prepared
    int reported = -1; // the row height last given to the view

    QString textOf(const Part &part) const { return source.mid(part.start, part.length); }
};

namespace {

constexpr double kBubbleShare = 0.85;
constexpr int kSpinnerSize = 14;

QColor bubbleFill(bool user, bool error, const Palette &pal)
{
    // In the dark theme accent and muted are the same grey: the user's bubbles take the
    // department teal's dark tint there so the two sides stay apart.
    if (user)
        return pal.isDark ? pal.deptBg : pal.accent;
    if (error)
        return withAlpha(pal.destructive, pal.isDark ? 0.18 : 0.08);
    return pal.muted;
}

QColor bubbleText(bool user, bool error, const Palette &pal)
{
    if (user)
        return pal.isDark ? pal.deptText : pal.accentForeground;
    if (error)
        return pal.destructive;
    return pal.foreground;
}

QColor linkColor(const Palette &pal)
{
    return pal.isDark ? QColor(0x5e, 0xd6, 0xd2) : QColor(0x00, 0x7f, 0x7c);
}

// Where the part of a long reply that starts at `start` ends: after about `size` characters,
// at a blank line outside code fences where there is one in the second half of the part, else
// at a line end, else anywhere (never inside a surrogate pair). `inFence` says whether `start`
// is inside a code fence and comes back as it is at the cut.
qsizetype nextCut(QStringView text, qsizetype start, qsizetype size, bool &inFence)
{
    if (text.size() - start <= size)
        return text.size();
    qsizetype lineStart = start;
    qsizetype lastBlank = -1;
    qsizetype lastLine = -1;
    const char16_t *chars = text.utf16();
    for (qsizetype i = start; i < text.size(); ++i) {
        if (chars[i] == u'\n') {
            const QStringView line = text.mid(lineStart, i - lineStart).trimmed();
            if (line.startsWith(u"```"))
                inFence = !inFence;
            if (!inFence) {
                lastLine = i + 1;
                if (line.isEmpty())
                    lastBlank = i + 1;
            }
            lineStart = i + 1;
            continue;
        }
        if (i - start < size)
            continue;
        const qsizetype half = start + size / 2;
        if (lastBlank > half || lastLine > half) {
            inFence = false; // line ends are only taken outside fences
            return lastBlank > half ? lastBlank : lastLine;
        }
        return QChar(chars[i]).isLowSurrogate() ? i - 1 : i;
    }
    return text.size();
}

} // namespace

ChatMessageDelegate::ChatMessageDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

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

void ChatMessageDelegate::dropLayouts()
{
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
// over the text. A very long text is judged by its first pages and their share of line ends
// and wide characters, so that the estimate costs the same for any length.
int ChatMessageDelegate::estimateHeight(QStringView text) const
{
    const QFontMetrics fm(m_font);
    const double narrow = std::max(1, fm.averageCharWidth());
    const double wide = fm.height();
    const double available = maxTextWidth();
    constexpr qsizetype kSample = 4 * kPartChars;
    if (text.size() > 2 * kSample) {
        const QStringView sample = text.left(kSample);
        const double scale = double(text.size()) / double(sample.size());
        double width = 0;
        qsizetype breaks = 0;
        for (const QChar c : sample) {
            if (c == QLatin1Char('\n'))
                ++breaks;
            else
                width += c.unicode() < 0x1100 ? narrow : wide;
        }
        const double lines = (double(breaks) + 1) * scale;
        // Each line wraps on its own: about half a line more than its width alone needs.
        const double wrapped = width * scale / available + lines / 2;
        return int(std::ceil(std::max(lines, wrapped))) * fm.lineSpacing();
    }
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
           && !m_layouts[size_t(row)]->parts.empty();
}

std::unique_ptr<QTextDocument> ChatMessageDelegate::makeDocument(const QString &text,
                                                                 bool user) const
{
    if (user) {
        auto document = std::make_unique<QTextDocument>();
        document->setDocumentMargin(0);
        document->setUndoRedoEnabled(false);
        document->setDefaultFont(m_font);
        document->setPlainText(text);
        return document;
    }
    auto reply = std::make_unique<ReplyDocument>();
    reply->setDefaultFont(m_font);
    reply->setReply(text);
    reply->setLinkColor(linkColor(Palette::current()));
    return reply;
}

void ChatMessageDelegate::prepare(const QModelIndex &index) const
{
    if (index.data(ChatMessageModel::IsRunningRowRole).toBool())
        return;
    Layout &layout = layoutFor(index);
    if (!layout.parts.empty())
        return;
    layout.source = index.data(ChatMessageModel::MessageRole).toString();
    layout.user = index.data(ChatMessageModel::IsUserRole).toBool();
    const int available = maxTextWidth();
    if (layout.user || layout.source.size() <= kPartChars) {
        Layout::Part part;
        part.length = layout.source.size();
        part.document = makeDocument(layout.source, layout.user);
        part.document->setTextWidth(available);
        // Short texts get a bubble that fits them; long ones fill the available width.
        const int ideal = std::min(available, int(std::ceil(part.document->idealWidth())));
        part.document->setTextWidth(std::max(ideal, 1));
        const QSizeF size = part.document->size();
        part.height = int(std::ceil(size.height()));
        layout.bubble = QSize(int(std::ceil(size.width())) + 2 * kPadH, part.height + 2 * kPadV);
        layout.parts.push_back(std::move(part));
        return;
    }
    Layout::Part rest;
    rest.length = layout.source.size();
    rest.rest = true;
    rest.height = estimateHeight(layout.source);
    layout.parts.push_back(std::move(rest));
    layout.bubble = QSize(available + 2 * kPadH, layout.parts.back().height + 2 * kPadV);
    cutRest(layout);
}

// The uncut rest of a reply gives up its first part; what remains stays the rest.
void ChatMessageDelegate::cutRest(Layout &layout) const
{
    Layout::Part &rest = layout.parts.back();
    if (!rest.rest)
        return;
    const qsizetype end = rest.start + rest.length;
    bool fence = rest.inFence;
    const qsizetype cut
        = nextCut(QStringView(layout.source).left(end), rest.start, kPartChars, fence);
    rest.rest = false;
    rest.length = cut - rest.start;
    rest.height = estimateHeight(QStringView(layout.source).mid(rest.start, rest.length));
    int bottom = rest.top + rest.height;
    if (cut < end) {
        Layout::Part next;
        next.start = cut;
        next.length = end - cut;
        next.rest = true;
        next.inFence = fence;
        next.top = bottom;
        next.height = estimateHeight(QStringView(layout.source).mid(next.start, next.length));
        bottom += next.height;
        layout.parts.push_back(std::move(next));
    }
    layout.bubble.setHeight(bottom + 2 * kPadV);
}

bool ChatMessageDelegate::layOutPart(Layout &layout, size_t i) const
{
    if (layout.parts[i].document)
        return false;
    const int before = layout.bubble.height();
    if (layout.parts[i].rest)
        cutRest(layout);
    auto &part = layout.parts[i];
    part.document = makeDocument(layout.textOf(part), layout.user);
    part.document->setTextWidth(maxTextWidth());
    part.height = int(std::ceil(part.document->size().height()));
    int top = part.top + part.height;
    for (size_t k = i + 1; k < layout.parts.size(); ++k) {
        layout.parts[k].top = top;
        top += layout.parts[k].height;
    }
    layout.bubble.setHeight(top + 2 * kPadV);
    return layout.bubble.height() != before;
}

QTextDocument *ChatMessageDelegate::partAt(const QModelIndex &index, int y, int *top) const
{
    prepare(index);
    Layout &layout = layoutFor(index);
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        if (y < layout.parts[i].top + layout.parts[i].height || i + 1 == layout.parts.size()) {
            if (layOutPart(layout, i))
                Q_EMIT rowHeightChanged(index);
            *top = layout.parts[i].top;
            return layout.parts[i].document.get();
        }
    }
    return nullptr;
}

size_t ChatMessageDelegate::partIndexAt(const Layout &layout, int y) const
{
    for (size_t i = 0; i < layout.parts.size(); ++i)
        if (y < layout.parts[i].top + layout.parts[i].height)
            return i;
    return layout.parts.empty() ? 0 : layout.parts.size() - 1;
}

ChatMessageDelegate::TextPos ChatMessageDelegate::positionAt(const QModelIndex &index,
                                                             QPointF point) const
{
    if (index.data(ChatMessageModel::IsRunningRowRole).toBool())
        return {};
    prepare(index);
    Layout &layout = layoutFor(index);
    if (layout.parts.empty() || point.y() < 0)
        return {};
    // A part laid out may turn out shorter than its estimate, or cut a new part from the rest
    // of the reply: the search goes on until the part holding the point is laid out.
    size_t i = partIndexAt(layout, int(point.y()));
    bool relaidOut = layOutPart(layout, i);
    while (i + 1 < layout.parts.size() && point.y() >= layout.parts[i].top + layout.parts[i].height)
        relaidOut |= layOutPart(layout, ++i);
    if (relaidOut)
        Q_EMIT rowHeightChanged(index);
    const auto &part = layout.parts[i];
    QTextDocument *document = part.document.get();
    const int end = std::max(0, document->characterCount() - 1);
    if (point.y() >= part.top + part.height)
        return {int(i), end};
    const QPointF local(point.x(), point.y() - part.top);
    const int hit = document->documentLayout()->hitTest(local, Qt::FuzzyHit);
    return {int(i), std::clamp(hit, 0, end)};
}

QString ChatMessageDelegate::textBetween(const QModelIndex &index, TextPos a, TextPos b) const
{
    if (b < a)
        std::swap(a, b);
    if (a == b || index.data(ChatMessageModel::IsRunningRowRole).toBool())
        return {};
    prepare(index);
    Layout &layout = layoutFor(index);
    QStringList texts;
    bool relaidOut = false;
    for (int i = std::max(a.part, 0); i <= b.part && size_t(i) < layout.parts.size(); ++i) {
        relaidOut |= layOutPart(layout, size_t(i));
        QTextDocument *document = layout.parts[size_t(i)].document.get();
        const int end = std::max(0, document->characterCount() - 1);
        QTextCursor cursor(document);
        cursor.setPosition(i == a.part ? std::clamp(a.offset, 0, end) : 0);
        cursor.setPosition(i == b.part ? std::clamp(b.offset, 0, end) : end,
                           QTextCursor::KeepAnchor);
        texts << cursor.selectedText();
    }
    if (relaidOut)
        Q_EMIT rowHeightChanged(index);
    QString text = texts.join(QLatin1Char('\n'));
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void ChatMessageDelegate::setSelection(const QPersistentModelIndex &row, TextPos anchor,
                                       TextPos cursor)
{
    m_selectedRow = row;
    m_anchor = anchor;
    m_cursor = cursor;
}

QString ChatMessageDelegate::selectedText() const
{
    return hasSelection() ? textBetween(m_selectedRow, m_anchor, m_cursor) : QString();
}

QString ChatMessageDelegate::plainText(const QModelIndex &index) const
{
    prepare(index);
    const Layout &layout = layoutFor(index);
    QStringList texts;
    for (const auto &part : layout.parts)
        texts << (part.document ? part.document->toPlainText()
                                : makeDocument(layout.textOf(part), layout.user)->toPlainText());
    return texts.join(QLatin1Char('\n'));
}

QSize ChatMessageDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    if (index.data(ChatMessageModel::IsRunningRowRole).toBool())
        return QSize(m_width, QFontMetrics(m_font).height() + 2 * kPadV + 2 * kRowGap);
    Layout &layout = layoutFor(index);
    if (layout.parts.empty() && layout.bubble.isEmpty())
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
        const int width
            = kSpinnerSize + 6 + fm.horizontalAdvance(text("chat.processing")) + 2 * kPadH;
        b.rect = QRect(inner.left(), inner.top(), width, fm.height() + 2 * kPadV);
        return b;
    }
    prepare(index);
    Layout &layout = layoutFor(index);
    const bool user = index.data(ChatMessageModel::IsUserRole).toBool();
    const QSize size = layout.bubble;
    const int x = user ? inner.right() + 1 - size.width() : inner.left();
    b.rect = QRect(QPoint(x, inner.top()), size);
    b.document = layout.parts.size() == 1 ? layout.parts.front().document.get() : nullptr;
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

    // Only the parts in view are laid out and drawn, and of those only their visible lines.
    Layout &layout = layoutFor(index);
    QRect visible = option.rect;
    if (option.widget)
        visible &= option.widget->rect();
    bool relaidOut = false;
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = option.palette;
    context.palette.setColor(QPalette::Text, bubbleText(user, error, pal));
    context.palette.setColor(QPalette::Link, linkColor(pal));
    const bool selected = hasSelection() && m_selectedRow == index;
    const TextPos from = std::min(m_anchor, m_cursor);
    const TextPos to = std::max(m_anchor, m_cursor);
    QTextCharFormat selectionFormat;
    selectionFormat.setBackground(withAlpha(pal.ring, pal.isDark ? 0.45 : 0.3));
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        const QRect area(b.textOrigin.x(), b.textOrigin.y() + layout.parts[i].top, b.rect.width(),
                         layout.parts[i].height);
        if (!area.intersects(visible))
            continue;
        // Laying out may cut the rest of the reply into a new part: the reference is taken after.
        relaidOut |= layOutPart(layout, i);
        auto &part = layout.parts[i];
        painter->save();
        painter->translate(b.textOrigin + QPoint(0, part.top));
        const QRectF shown = QRectF(visible).translated(-(b.textOrigin + QPoint(0, part.top)));
        context.clip = shown.intersected(QRectF(QPointF(0, 0), part.document->size()));
        context.selections.clear();
        if (selected && int(i) >= from.part && int(i) <= to.part) {
            const int end = std::max(0, part.document->characterCount() - 1);
            QTextCursor cursor(part.document.get());
            cursor.setPosition(int(i) == from.part ? std::clamp(from.offset, 0, end) : 0);
            cursor.setPosition(int(i) == to.part ? std::clamp(to.offset, 0, end) : end,
                               QTextCursor::KeepAnchor);
            context.selections.append({cursor, selectionFormat});
        }
        part.document->documentLayout()->draw(painter, context);
        painter->restore();
    }
    painter->restore();
    if (relaidOut)
        Q_EMIT rowHeightChanged(index);

    // The estimate was off: the view lays the rows out again with the real height.
    if (estimated >= 0 && layoutFor(index).bubble.height() + 2 * kRowGap != estimated)
        Q_EMIT rowHeightChanged(index);
}

// --- the view ------------------------------------------------------------------------------

ChatMessageView::ChatMessageView(QWidget *parent)
    : QListView(parent)
    , m_delegate(new ChatMessageDelegate(this))
    , m_scroll(new QPropertyAnimation(this))
    , m_spinner(new QTimer(this))
{
    setObjectName(QStringLiteral("chat-message-list"));
    setItemDelegate(m_delegate);
    setUniformItemSizes(false);
    setUpChatList(this);
    // Clicked, a message can be copied with the keyboard.
    setFocusPolicy(Qt::ClickFocus);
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
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this] { m_anchor = QPersistentModelIndex(); });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (m_anchor.isValid()) {
            keepAnchor();
            return;
        }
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
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_pinned = true;
        m_selecting = false;
        m_delegate->clearSelection();
    });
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
                const QModelIndex newest = this->model()->index(last, 0);
                if (!newest.data(ChatMessageModel::IsRunningRowRole).toBool()
                    && !newest.data(ChatMessageModel::IsUserRole).toBool())
                    scrollToReplyStart(newest);
                else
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
    m_anchor = QPersistentModelIndex();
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

// A new reply taller than the list is shown from its first line, where reading starts.
void ChatMessageView::scrollToReplyStart(const QPersistentModelIndex &reply)
{
    m_pinned = true;
    QTimer::singleShot(0, this, [this, reply] {
        if (!reply.isValid())
            return;
        // The rows above it are laid out too, so that none changes height under it later.
        for (int row = reply.row(); row >= std::max(0, reply.row() - 24); --row)
            m_delegate->prepare(model()->index(row, 0));
        scheduleDelayedItemsLayout();
        executeDelayedItemsLayout();
        if (visualRect(reply).height() <= viewport()->height()) {
            scrollToNewest(true);
            return;
        }
        m_scroll->stop();
        m_pinned = false;
        m_anchor = reply;
        keepAnchor();
    });
}

// Rows laid out afresh or a resize of the list keep the reply's start in place until the user
// scrolls.
void ChatMessageView::keepAnchor()
{
    if (!m_anchor.isValid())
        return;
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->value() + visualRect(m_anchor).top());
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
        if (m_anchor.isValid())
            keepAnchor();
        else if (pinned)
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
    if (m_anchor.isValid())
        QTimer::singleShot(0, this, [this] {
            executeDelayedItemsLayout();
            keepAnchor();
        });
    else if (m_pinned)
        scrollToNewest(false);
}

void ChatMessageView::wheelEvent(QWheelEvent *event)
{
    m_anchor = QPersistentModelIndex();
    QListView::wheelEvent(event);
}

void ChatMessageView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        m_delegate->setFont(font());
        scheduleDelayedItemsLayout();
    }
    // Link colours are part of the laid-out replies: a theme change lays them out again.
    if (event->type() == QEvent::PaletteChange && m_themeStamp.update()) {
        m_delegate->dropLayouts();
        scheduleDelayedItemsLayout();
    }
    QListView::changeEvent(event);
}

QString ChatMessageView::linkAt(const QPoint &viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid() || index.data(ChatMessageModel::IsUserRole).toBool()
        || index.data(ChatMessageModel::IsRunningRowRole).toBool())
        return {};
    const auto b = m_delegate->bubble(index, visualRect(index));
    if (!b.rect.contains(viewportPos))
        return {};
    int top = 0;
    auto *reply = qobject_cast<ReplyDocument *>(
        m_delegate->partAt(index, viewportPos.y() - b.textOrigin.y(), &top));
    if (!reply)
        return {};
    return reply->linkAt(QPointF(viewportPos - b.textOrigin - QPoint(0, top)));
}

QString ChatMessageView::messageText(const QModelIndex &index) const
{
    if (!index.isValid() || index.data(ChatMessageModel::IsRunningRowRole).toBool())
        return {};
    // A reply is copied as the text it shows, without its Markdown marks.
    if (!index.data(ChatMessageModel::IsUserRole).toBool())
        return m_delegate->plainText(index);
    return index.data(ChatMessageModel::MessageRole).toString();
}

void ChatMessageView::copyMessage(const QModelIndex &index)
{
    const bool part = m_delegate->hasSelection() && m_delegate->selectedRow() == index;
    const QString text = part ? m_delegate->selectedText() : messageText(index);
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

// Extends the selection of the message the drag started in to the place under the pointer
// (above or below that message, to its start or end).
void ChatMessageView::extendSelection(const QPoint &viewportPos)
{
    const QPersistentModelIndex row = m_delegate->selectedRow();
    if (!row.isValid())
        return;
    const auto b = m_delegate->bubble(row, visualRect(row));
    const auto anchor = m_delegate->selectionAnchor();
    const auto cursor = m_delegate->positionAt(row, QPointF(viewportPos - b.textOrigin));
    m_delegate->setSelection(row, anchor, cursor);
    viewport()->update();
}

void ChatMessageView::contextMenuEvent(QContextMenuEvent *event)
{
    const QPersistentModelIndex index = indexAt(event->pos());
    if (messageText(index).isEmpty())
        return;
    setCurrentIndex(index);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("chat-message-menu"));
    QAction *copy = menu.addAction(text("chat.copy"));
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, this, [this, index] { copyMessage(index); });
    menu.exec(event->globalPos());
}

bool ChatMessageView::event(QEvent *event)
{
    // Ctrl+C here copies the message, ahead of the window's Copy command.
    if (event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)
        && currentIndex().isValid()) {
        event->accept();
        return true;
    }
    return QListView::event(event);
}

void ChatMessageView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copyMessage(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void ChatMessageView::mousePressEvent(QMouseEvent *event)
{
    // The list selects no rows, but the message clicked is the one Ctrl+C copies, and a drag
    // with the left button selects part of its text.
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    if (event->button() == Qt::LeftButton) {
        m_delegate->clearSelection();
        if (index.isValid() && !index.data(ChatMessageModel::IsRunningRowRole).toBool()) {
            const auto b = m_delegate->bubble(index, visualRect(index));
            const auto at = m_delegate->positionAt(index, QPointF(pos - b.textOrigin));
            m_delegate->setSelection(index, at, at);
            m_selecting = true;
        }
        viewport()->update();
    }
    m_pressedLink = event->button() == Qt::LeftButton ? linkAt(pos) : QString();
    QListView::mousePressEvent(event);
}

void ChatMessageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && std::exchange(m_selecting, false)) {
        extendSelection(event->position().toPoint());
        // Where the system has a selection clipboard, the selected text goes there too.
        if (QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard->supportsSelection() && m_delegate->hasSelection())
            clipboard->setText(m_delegate->selectedText(), QClipboard::Selection);
    }
    // A link opens on a click, not at the end of a drag that selected text.
    const QString pressed = std::exchange(m_pressedLink, QString());
    if (event->button() == Qt::LeftButton && !pressed.isEmpty() && !m_delegate->hasSelection()
        && linkAt(event->position().toPoint()) == pressed)
        ReplyDocument::openLink(pressed);
    QListView::mouseReleaseEvent(event);
}

void ChatMessageView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_selecting && (event->buttons() & Qt::LeftButton)) {
        extendSelection(event->position().toPoint());
        viewport()->setCursor(Qt::IBeamCursor);
        QListView::mouseMoveEvent(event);
        return;
    }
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
