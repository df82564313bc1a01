/*
 * Builds the start screen's list of recent files from a RecentFiles store, and rebuilds it
 * whenever the store changes or the language switches. refresh discards every row and creates one
 * RecentEntryRow per entry, up to kShownEntries. Each row reports an open through its onOpen
 * callback, which the section turns into openRequested, and its remove button calls back into the
 * store. A removal therefore runs the store change, then refresh, then the deletion of the clicked
 * row itself, so rows are deleted later rather than at once. timeSince and folderOf are pure
 * helpers that give the rows their secondary text.
 */
#include "recentfilessection.h"
#include "core/i18n/catalog.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/common/recentfiles.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavelo {

namespace {

// One entry: a clickable row whose remove button appears while the pointer is over it.
class RecentEntryRow : public QWidget
{
public:
    RecentEntryRow(const RecentFileEntry &entry, const QDateTime &now, QWidget *parent)
        : QWidget(parent)
        , m_path(entry.path)
    {
        setObjectName(QStringLiteral("recent-file-entry"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(entry.name);
        const Palette &pal = Palette::current();
        auto *icon = new QLabel(this);
        icon->setPixmap(icons::pixmap(QStringLiteral("file-text"), pal.mutedForeground, 16,
                                      devicePixelRatioF()));
        auto *name = new QLabel(entry.name, this);
        name->setObjectName(QStringLiteral("recent-file-name"));
        name->setTextFormat(Qt::PlainText);
        m_folder = new QLabel(this);
        m_folder->setObjectName(QStringLiteral("recent-file-folder"));
        m_folder->setTextFormat(Qt::PlainText);
        m_folder->setForegroundRole(QPalette::PlaceholderText);
        m_folder->setMinimumWidth(40);
        // The Ignored horizontal policy keeps a long folder path from widening the row.
        // resizeEvent fits the text to whatever width the label gets, and the tooltip keeps the
        // full folder.
        m_folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QFont small = m_folder->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        m_folder->setFont(small);
        m_folderText = RecentFilesSection::folderOf(entry.path);
        m_folder->setToolTip(m_folderText);
        // An openedAt string that does not parse as an ISO date with milliseconds gives an invalid
        // QDateTime, which timeSince treats as zero minutes.
        auto *when = new QLabel(RecentFilesSection::timeSince(
                                    QDateTime::fromString(entry.openedAt, Qt::ISODateWithMs), now),
                                this);
        when->setObjectName(QStringLiteral("recent-file-time"));
        when->setForegroundRole(QPalette::PlaceholderText);
        when->setFont(small);
        m_remove = new QToolButton(this);
        m_remove->setObjectName(QStringLiteral("recent-file-remove"));
        m_remove->setIcon(icons::icon(QStringLiteral("x"), pal.mutedForeground));
        m_remove->setAutoRaise(true);
        const QString label
            = text("recentFiles.removeAriaLabel", {{QStringLiteral("name"), entry.name}});
        m_remove->setToolTip(label);
        m_remove->setAccessibleName(label);
        // Keeps its place while hidden so the row does not shift under the pointer.
        QSizePolicy keep = m_remove->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        m_remove->setSizePolicy(keep);
        m_remove->hide();

        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(name);
        texts->addWidget(m_folder);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 6, 6, 6);
        layout->addWidget(icon);
        layout->addLayout(texts, 1);
        layout->addWidget(when);
        layout->addWidget(m_remove);
    }

    QToolButton *removeButton() const { return m_remove; }
    const QString &path() const { return m_path; }
    // The section sets this after construction. Both open handlers check it before calling, so a
    // row without it ignores clicks and keys.
    std::function<void()> onOpen;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Cut from the left so the end of the folder, the part that tells folders apart, stays.
        m_folder->setText(
            m_folder->fontMetrics().elidedText(m_folderText, Qt::ElideLeft, m_folder->width()));
    }
    void enterEvent(QEnterEvent *event) override
    {
        m_remove->show();
        update();
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        // The remove button stays visible while the row is hovered or focused. Leave and focus-out
        // each hide it only when the other condition no longer holds.
        if (!hasFocus())
            m_remove->hide();
        update();
        QWidget::leaveEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        m_remove->show();
        update();
        QWidget::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        if (!underMouse())
            m_remove->hide();
        update();
        QWidget::focusOutEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Opens only when the release lands inside the row, so pressing and then dragging off
        // cancels the open.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
            && onOpen)
            onOpen();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
             || event->key() == Qt::Key_Space)
            && onOpen) {
            onOpen();
            return;
        }
        // Delete acts like the remove button. Its click removes the entry from the store and
        // triggers refresh, which schedules this row's deletion.
        if (event->key() == Qt::Key_Delete) {
            m_remove->click();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const Palette &pal = Palette::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Hover and focus share the accent background; only focus adds the ring outline.
        if (underMouse() || hasFocus()) {
            p.setPen(hasFocus() ? QPen(withAlpha(pal.ring, 0.8), 1.5) : Qt::NoPen);
            p.setBrush(pal.accent);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
    }

private:
    QString m_path;
    QString m_folderText;
    QLabel *m_folder = nullptr;
    QToolButton *m_remove = nullptr;
};

} // namespace

RecentFilesSection::RecentFilesSection(RecentFiles &recent, QWidget *parent)
    : QWidget(parent)
    , m_recent(recent)
{
    setObjectName(QStringLiteral("recent-files-section"));
    auto *clock = new QLabel(this);
    clock->setPixmap(icons::pixmap(QStringLiteral("clock"), Palette::current().mutedForeground, 14,
                                   devicePixelRatioF()));
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("recent-files-heading"));
    m_heading->setForegroundRole(QPalette::PlaceholderText);
    QFont f = m_heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 0.9);
    m_heading->setFont(f);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(4, 0, 0, 0);
    head->addWidget(clock);
    head->addWidget(m_heading, 1);

    auto *listFrame = new QWidget(this);
    m_list = new QVBoxLayout(listFrame);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addLayout(head);
    layout->addWidget(listFrame);

    // Both signals go to refresh, which rebuilds the heading and rows, so translated text and
    // relative times are recomputed then. Between rebuilds the times stay as they were last
    // computed.
    connect(&m_recent, &RecentFiles::changed, this, &RecentFilesSection::refresh);
    connect(&Catalog::instance(), &Catalog::languageChanged, this, &RecentFilesSection::refresh);
    refresh();
}

QString RecentFilesSection::timeSince(const QDateTime &openedAt, const QDateTime &now)
{
    // Counts whole minutes, truncated. An invalid time, or a time after now, gives less than one
    // and falls into the first case.
    const qint64 minutes = openedAt.isValid() ? openedAt.secsTo(now) / 60 : 0;
    if (minutes < 1)
        return QStringLiteral("今");
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("分前");
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + QStringLiteral("時間前");
    const qint64 days = hours / 24;
    if (days < 7)
        return QString::number(days) + QStringLiteral("日前");
    // With 34 days, weeks is 4, giving "4週間前". With 40 days, weeks is 5, past the limit, so the
    // result is 40 / 30 = 1 month.
    const qint64 weeks = days / 7;
    if (weeks < 5)
        return QString::number(weeks) + QStringLiteral("週間前");
    return QString::number(days / 30) + QStringLiteral("ヶ月前");
}

QString RecentFilesSection::folderOf(const QString &path)
{
    // Only '/' separates components. "/a/b.csv" gives "/a". "/b.csv" leaves an empty prefix and
    // "b.csv" has no slash; both are shown as "/".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : path.left(slash);
    return folder.isEmpty() ? QStringLiteral("/") : folder;
}

int RecentFilesSection::entryCount() const
{
    // Counts layout items, which refresh keeps at one row per shown entry.
    return m_list->count();
}

void RecentFilesSection::refresh()
{
    m_heading->setText(text("recentFiles.heading"));
    // Rows go later: this may run inside a click of a row's own remove button.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            // Each row is hidden now so it vanishes at once, even though its deletion waits for
            // the event loop. delete item frees only the layout item, not the widget.
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    const RecentFileList entries = m_recent.entries();
    // One timestamp is used for all rows, so their ages are measured against the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (qsizetype i = 0; i < entries.size() && i < kShownEntries; ++i) {
        // The row is created with this section as parent; addWidget then reparents it to the list
        // frame that owns the layout.
        auto *row = new RecentEntryRow(entries[i], now, this);
        const QString path = entries[i].path;
        // path is copied by value so the callbacks stay valid after entries goes out of scope.
        row->onOpen = [this, path] {
            Q_EMIT openRequested(path);
        };
        connect(row->removeButton(), &QToolButton::clicked, this,
                [this, path] { m_recent.remove(path); });
        m_list->addWidget(row);
    }
    // Visibility follows the full list, so the section shows whenever the store holds any entry,
    // even beyond the shown limit.
    setVisible(!entries.isEmpty());
}

} // namespace tavelo
