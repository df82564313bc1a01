/*
 * Lets the user pick one of four export formats and, for PDF, the range, paper, orientation, page
 * mode and department level; pictureOptions turns those choices into render options. updateOptions
 * reruns on every change to enable the matching controls, count the PDF pages and feed
 * PageGridPreview. startExport asks for a path, marks the format as producing and hands a worker
 * to QtConcurrent, which renders the chart or builds the Markdown and writes the file. The
 * worker's Outcome comes back to finish on the UI thread. finish clears the producing state and
 * then either closes the dialog or shows the error in it.
 */
#include "exportdialog.h"
#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "core/io/markdownexport.h"
#include "host/files/filecommands.h"
#include "render/cardpainter.h"
#include "render/chartexport.h"
#include "render/chartpainter.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/common/dialogs.h"
#include "ui/widgets/spinner.h"

#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace tavelo {

namespace {

// The dialog's fixed width in pixels.
constexpr int kDialogWidth = 384;
const QColor kErrorColor(0xdc, 0x26, 0x26);

// kIcons and kLabels are indexed like formats(): png, pdf, svg, markdown.
const std::array<QString, 4> kIcons = {QStringLiteral("file-image"), QStringLiteral("file-text"),
                                       QStringLiteral("file-image"), QStringLiteral("file-code")};
const std::array<QString, 4> kLabels = {QStringLiteral("PNG"), QStringLiteral("PDF"),
                                        QStringLiteral("SVG"), QStringLiteral("Markdown")};
// Draws the page tiles and the first per-department sheet in the preview.
const QColor kGridColor(0x25, 0x63, 0xeb);

// Any format other than png, pdf or svg gets the Markdown filter.
QString filterFor(const QString &format)
{
    if (format == QLatin1String("png"))
        return QStringLiteral("PNG (*.png)");
    if (format == QLatin1String("pdf"))
        return QStringLiteral("PDF (*.pdf)");
    if (format == QLatin1String("svg"))
        return QStringLiteral("SVG (*.svg)");
    return QStringLiteral("Markdown (*.md)");
}

// What a worker produces: the written path, or why nothing was written.
struct Outcome
{
    QString path;
    QString failure;
};

} // namespace

// The pages a PDF will have, drawn small: the chart's outline with the grid of readable pages
// over it, or the single page it is fitted to, or one sheet per page.
class PageGridPreview : public QWidget
{
public:
    explicit PageGridPreview(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("export-page-preview"));
        setMinimumHeight(140);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // updateOptions sets these before it calls update(). chart is in chart coordinates, already
    // padded and clipped to the chosen range.
    QRectF chart;
    render::PageSetup setup;
    // Only the per-department drawing reads this.
    int pageCount = 1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QRectF room = QRectF(rect()).adjusted(6, 6, -6, -6);
        const QColor ink = palette().color(QPalette::WindowText);
        // Nothing is drawn for an empty chart, as when the chosen range does not overlap the chart
        // at all.
        if (chart.isEmpty())
            return;
        if (setup.mode == render::PageMode::PerDepartment) {
            // One sheet per page, in a row that wraps.
            const QSizeF sheet
                = render::paperPoints(setup).scaled(QSizeF(28, 28), Qt::KeepAspectRatio);
            qreal x = room.left(), y = room.top();
            for (int i = 0; i < pageCount && y + sheet.height() <= room.bottom(); ++i) {
                // Sheets run left to right with 6-pixel gaps; a sheet that would pass the right
                // edge starts a new row.
                if (x + sheet.width() > room.right()) {
                    x = room.left();
                    y += sheet.height() + 6;
                }
                // The first sheet is outlined in the grid colour and the others in the text
                // colour.
                p.setPen(i == 0 ? kGridColor : ink);
                p.setBrush(Qt::white);
                p.drawRect(QRectF(QPointF(x, y), sheet));
                x += sheet.width() + 6;
            }
            return;
        }
        // In readable mode the outline grows to cover every tile, so the whole grid fits the
        // preview. In fit mode the grid stays empty and only the chart rectangle is drawn.
        QRectF outline = chart;
        render::PageGrid grid;
        if (setup.mode == render::PageMode::Readable) {
            grid = render::readablePageGrid(chart, setup);
            for (const QRectF &tile : grid.tiles)
                outline |= tile;
        }
        // This keeps the aspect ratio. An outline of 2000 by 1000 in a 300 by 128 room gives
        // min(0.15, 0.128) = 0.128.
        const qreal scale
            = std::min(room.width() / outline.width(), room.height() / outline.height());
        // The transform maps a chart point p to room.topLeft + scale × (p − outline.topLeft).
        const QTransform t = QTransform::fromTranslate(room.left(), room.top())
                                 .scale(scale, scale)
                                 .translate(-outline.left(), -outline.top());
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(QPalette::Mid));
        p.drawRect(t.mapRect(chart));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kGridColor, 1));
        QFont small = font();
        small.setPixelSize(9);
        p.setFont(small);
        for (size_t i = 0; i < grid.tiles.size(); ++i) {
            const QRectF r = t.mapRect(grid.tiles[i]);
            p.drawRect(r);
            // Tiles are stored row by row, so i % columns is the tile's column and i / columns its
            // row. A label is drawn only when the tile is larger than 18 by 12 pixels on screen.
            if (r.width() > 18 && r.height() > 12)
                p.drawText(r, Qt::AlignCenter,
                           render::pageLabel(int(i) % grid.columns, int(i) / grid.columns));
        }
    }
};

const std::array<QString, 4> &ExportDialog::formats()
{
    // This one static array gives the index shared by the buttons, spinners, kIcons and kLabels.
    static const std::array<QString, 4> keys = {QStringLiteral("png"), QStringLiteral("pdf"),
                                                QStringLiteral("svg"), QStringLiteral("markdown")};
    return keys;
}

ExportDialog::ExportDialog(OrgStore &store, Dialogs &dialogs, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("export-dialog"));
    setModal(true);
    setFixedWidth(kDialogWidth);

    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    m_title->setFont(titleFont);
    m_selectFormat = new QLabel(this);
    m_selectFormat->setForegroundRole(QPalette::PlaceholderText);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    const Palette &pal = Palette::current();
    for (size_t i = 0; i < formats().size(); ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("export-") + formats()[i]);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIcon(icons::icon(kIcons[i], pal.foreground));
        button->setIconSize(QSize(28, 28));
        button->setText(kLabels[i]);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(88);
        button->setFocusPolicy(Qt::StrongFocus);
        // Each button captures its own index, so a click asks for a path for that button's format.
        connect(button, &QToolButton::clicked, this, [this, i] { startExport(formats()[i]); });
        // The spinner takes the icon's place while this format is produced.
        auto *spinner = new Spinner(28, button);
        spinner->hide();
        m_buttons[i] = button;
        m_spinners[i] = spinner;
        row->addWidget(button);
    }

    m_rangeLabel = new QLabel(this);
    m_range = new QComboBox(this);
    m_range->setObjectName(QStringLiteral("export-range"));
    // retranslate fills the item texts; only the indices carry meaning. For the range, 0 is the
    // whole chart and 1 is what is in view.
    m_range->addItems({QString(), QString()});
    m_rangeLabel->setBuddy(m_range);
    m_paperLabel = new QLabel(this);
    m_paper = new QComboBox(this);
    m_paper->setObjectName(QStringLiteral("export-paper"));
    // Paper index 0 is the chart's own size, then A4, A3 and Letter; pictureOptions maps these
    // indices.
    m_paper->addItems(
        {QString(), QStringLiteral("A4"), QStringLiteral("A3"), QStringLiteral("Letter")});
    m_paperLabel->setBuddy(m_paper);
    m_orientation = new QComboBox(this);
    m_orientation->setObjectName(QStringLiteral("export-orientation"));
    // Orientation index 0 is portrait and 1 is landscape.
    m_orientation->addItems({QString(), QString()});
    m_pagesLabel = new QLabel(this);
    m_pages = new QComboBox(this);
    m_pages->setObjectName(QStringLiteral("export-pages"));
    // Page mode 0 is fit, 1 is readable and 2 is one page per department.
    m_pages->addItems({QString(), QString(), QString()});
    m_pagesLabel->setBuddy(m_pages);
    m_levelLabel = new QLabel(this);
    m_level = new QSpinBox(this);
    m_level->setObjectName(QStringLiteral("export-level"));
    // Department levels run from 0 to 20 and start at 1; the control is enabled only in
    // per-department mode.
    m_level->setRange(0, 20);
    m_level->setValue(1);
    m_levelLabel->setBuddy(m_level);
    m_preview = new PageGridPreview(this);
    m_pageCount = new QLabel(this);
    m_pageCount->setObjectName(QStringLiteral("export-page-count"));
    m_pageCount->setForegroundRole(QPalette::PlaceholderText);
    auto *paperRow = new QHBoxLayout;
    paperRow->addWidget(m_paper, 3);
    paperRow->addWidget(m_orientation, 2);
    auto *form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->addRow(m_rangeLabel, m_range);
    form->addRow(m_paperLabel, paperRow);
    form->addRow(m_pagesLabel, m_pages);
    form->addRow(m_levelLabel, m_level);
    // Any change reruns updateOptions, which updates the enabled states, the preview and the page
    // count.
    for (QComboBox *box : {m_range, m_paper, m_orientation, m_pages})
        connect(box, &QComboBox::currentIndexChanged, this, &ExportDialog::updateOptions);
    connect(m_level, &QSpinBox::valueChanged, this, &ExportDialog::updateOptions);

    m_exporting = new QLabel(this);
    m_exporting->setObjectName(QStringLiteral("export-progress"));
    m_exporting->setAlignment(Qt::AlignCenter);
    m_exporting->setForegroundRole(QPalette::PlaceholderText);
    m_exporting->hide();

    m_errorRow = new QWidget(this);
    auto *errorIcon = new QLabel(m_errorRow);
    errorIcon->setPixmap(
        icons::pixmap(QStringLiteral("circle-alert"), kErrorColor, 16, devicePixelRatioF()));
    m_error = new QLabel(m_errorRow);
    m_error->setObjectName(QStringLiteral("export-error"));
    m_error->setWordWrap(true);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, kErrorColor);
    m_error->setPalette(errorPalette);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->addWidget(errorIcon, 0, Qt::AlignTop);
    errorLayout->addWidget(m_error, 1);
    m_errorRow->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    layout->addWidget(m_title);
    layout->addWidget(m_selectFormat);
    layout->addLayout(row);
    layout->addLayout(form);
    layout->addWidget(m_preview);
    layout->addWidget(m_pageCount);
    layout->addWidget(m_exporting);
    layout->addWidget(m_errorRow);

    connect(&Catalog::instance(), &Catalog::languageChanged, this, &ExportDialog::retranslate);
    // This retranslate reaches updateOptions while the dialog is still hidden, so it only sets
    // enabled states.
    retranslate();
}

void ExportDialog::retranslate()
{
    setWindowTitle(text("export.title"));
    m_title->setText(text("export.title"));
    m_selectFormat->setText(text("export.selectFormat"));
    m_rangeLabel->setText(text("export.range"));
    m_range->setItemText(0, text("export.wholeChart"));
    m_range->setItemText(1, text("export.inView"));
    m_paperLabel->setText(text("export.paper"));
    m_paper->setItemText(0, text("export.paperChart"));
    m_orientation->setItemText(0, text("export.portrait"));
    m_orientation->setItemText(1, text("export.landscape"));
    m_pagesLabel->setText(text("export.pages"));
    m_pages->setItemText(0, text("export.pagesFit"));
    m_pages->setItemText(1, text("export.pagesReadable"));
    m_pages->setItemText(2, text("export.pagesPerDepartment"));
    m_levelLabel->setText(text("export.level"));
    updateOptions();
    // The progress text is rewritten only while a format is produced. isVisibleTo checks the error
    // row's own shown state, even while the dialog is hidden.
    if (!m_producing.isEmpty())
        m_exporting->setText(
            text("export.exporting", {{QStringLiteral("format"), m_producing.toUpper()}}));
    if (m_errorRow->isVisibleTo(this))
        m_error->setText(keepPhrasesTogether(text("export.error")));
}

render::DocumentPictureOptions ExportDialog::pictureOptions(const QString &format) const
{
    render::DocumentPictureOptions options;
    // Any format besides pdf and svg, markdown included, maps to Png.
    options.format = format == QLatin1String("pdf")   ? render::PictureFormat::Pdf
                     : format == QLatin1String("svg") ? render::PictureFormat::Svg
                                                      : render::PictureFormat::Png;
    options.direction = layoutDirectionFromString(m_store.layoutDirection());
    options.dark = Palette::current().isDark;
    options.collapsed = m_store.collapsedNodeIds();
    options.selectedId = m_store.selectedNodeId().value_or(QString());
    options.skillFilter = m_store.skillFilter().value_or(QString());
    options.teamTagFilter = m_store.teamTagFilter().value_or(QString());
    // Only the "in view" range sets an area; the whole chart leaves it unset. A missing callback
    // also yields the empty area.
    if (m_range->currentIndex() == 1) {
        const std::optional<QRectF> view = m_visibleArea ? m_visibleArea() : std::nullopt;
        // Nothing in view: an empty area, which the render refuses.
        options.area = view.value_or(QRectF());
    }
    const int paper = m_paper->currentIndex();
    // Paper index 1 is A4, 2 is A3, 3 is Letter, and anything else is the chart's own size.
    options.pages.paper = paper == 1   ? render::Paper::A4
                          : paper == 2 ? render::Paper::A3
                          : paper == 3 ? render::Paper::Letter
                                       : render::Paper::Chart;
    options.pages.landscape = m_orientation->currentIndex() == 1;
    const int pages = m_pages->currentIndex();
    options.pages.mode = pages == 1   ? render::PageMode::Readable
                         : pages == 2 ? render::PageMode::PerDepartment
                                      : render::PageMode::Fit;
    options.pages.departmentLevel = m_level->value();
    return options;
}

void ExportDialog::updateOptions()
{
    // The page settings matter only for PDF, so the options are built for that format.
    const render::DocumentPictureOptions options = pictureOptions(QStringLiteral("pdf"));
    // Pages other than "fit" need paper: A4 unless another is chosen.
    const bool paged = options.pages.mode != render::PageMode::Fit;
    // On chart-sized paper in fit mode the page takes the chart's shape, so orientation is
    // disabled there; any real paper or other mode enables it.
    m_orientation->setEnabled(options.pages.paper != render::Paper::Chart || paged);
    m_level->setEnabled(options.pages.mode == render::PageMode::PerDepartment);
    // While hidden, updateOptions stops after setting enabled states. openDialog shows the dialog
    // before calling it, so the preview is computed when it can be seen.
    if (!isVisible())
        return;
    render::PageSetup setup = options.pages;
    if (paged && setup.paper == render::Paper::Chart)
        setup.paper = render::Paper::A4;
    // The graph is built from the current members, folds, direction, card heights and compact
    // setting.
    const OrgGraph graph
        = buildOrgGraph(m_store.members(), m_store.collapsedNodeIds(), *options.direction,
                        &render::cardHeights(), compactLayoutFromString(m_store.compactLayout()));
    // 40 pixels of padding go on every side, so an 800 by 600 chart becomes 880 by 680 before it
    // is clipped to the view area.
    QRectF chart = render::chartBounds(graph).adjusted(-40, -40, 40, 40);
    if (options.area)
        chart = chart.intersected(*options.area);
    int count = 1;
    // The count is 1 plus the tiles or the departments at the chosen level. Six readable tiles
    // give 7 pages; fit mode always gives 1.
    if (setup.mode == render::PageMode::Readable) {
        count = 1 + int(render::readablePageGrid(chart, setup).tiles.size());
    } else if (setup.mode == render::PageMode::PerDepartment) {
        count += int(
            render::departmentsAtLevel(m_store.members(), graph, setup.departmentLevel).size());
    } else if (setup.paper == render::Paper::Chart) {
        setup.paper = render::Paper::A4;
        setup.landscape = chart.width() > chart.height();
    }
    m_preview->chart = chart;
    m_preview->setup = setup;
    m_preview->pageCount = count;
    m_preview->update();
    // The count label is always prefixed "PDF: ", whatever format is chosen.
    m_pageCount->setText(
        QStringLiteral("PDF: ")
        + text("export.pageCount", {{QStringLiteral("count"), QString::number(count)}}));
}

void ExportDialog::openDialog()
{
    show();
    updateOptions();
    raise();
    activateWindow();
    // Focus goes to the first button only when idle, because every button is disabled while a
    // format is produced.
    if (m_producing.isEmpty())
        m_buttons[0]->setFocus();
}

QString ExportDialog::errorText() const
{
    // Strips the joiners that keepPhrasesTogether added, so callers get the plain message.
    return m_errorRow->isVisibleTo(this) ? withoutPhraseJoiners(m_error->text()) : QString();
}

QString ExportDialog::suggestedFileName(const QString &format) const
{
    if (format == QLatin1String("png"))
        return QStringLiteral("org-chart.png");
    if (format == QLatin1String("pdf"))
        return QStringLiteral("org-chart.pdf");
    if (format == QLatin1String("svg"))
        return QStringLiteral("org-chart.svg");
    // The Markdown name is derived from the organization name.
    return markdownFileName(m_store.organizationName());
}

// An empty format means idle: all buttons are enabled again and every icon comes back.
void ExportDialog::setProducing(const QString &format)
{
    m_producing = format;
    for (size_t i = 0; i < formats().size(); ++i) {
        const bool mine = formats()[i] == format;
        // While any format is produced, all four buttons are disabled, not only the pressed one.
        m_buttons[i]->setEnabled(format.isEmpty());
        m_buttons[i]->setIcon(mine ? QIcon()
                                   : icons::icon(kIcons[i], Palette::current().foreground));
        // The spinner is centred across the button, 14 pixels from the top. A button 80 wide with
        // a 28-pixel spinner puts it at x = 26.
        if (mine)
            m_spinners[i]->move((m_buttons[i]->width() - m_spinners[i]->width()) / 2, 14);
        m_spinners[i]->setVisible(mine);
    }
    m_exporting->setVisible(!format.isEmpty());
    if (!format.isEmpty())
        m_exporting->setText(
            text("export.exporting", {{QStringLiteral("format"), format.toUpper()}}));
}

void ExportDialog::startExport(const QString &format)
{
    // A second export is ignored while one is running.
    if (!m_producing.isEmpty() || !formats().size())
        return;
    const auto path = m_dialogs.saveExportFile(this, suggestedFileName(format), filterFor(format));
    // A cancelled save dialog leaves everything unchanged.
    if (!path)
        return;
    m_errorRow->hide();
    setProducing(format);

    std::function<Outcome()> work;
    if (format == QLatin1String("markdown")) {
        // The init-captures hold their own copies of the store's values, so the worker thread
        // reads those and not the store.
        work = [path = *path, name = m_store.organizationName(), members = m_store.members(),
                levels = m_store.data().levelNames, versions = m_store.versions()] {
            // The outline includes the changes made since the published versions.
            const auto changes = changesSincePublished(versions, members);
            const QString markdown = buildMarkdownExport(name, members, levels, changes);
            const auto written = FileCommands::writeFile(path, markdown.toUtf8());
            return written ? Outcome{path, {}} : Outcome{{}, written.error()};
        };
    } else {
        // The chart as the window shows it now, drawn and written off the UI thread.
        render::DocumentPictureOptions options = pictureOptions(format);
        // No worker starts for an empty area. finish is queued so that it runs after startExport
        // returns; setProducing was already called, so finish resets the state.
        if (options.area && options.area->isEmpty()) {
            // Reported from the event loop like every other outcome.
            QMetaObject::invokeMethod(
                this, [this, format] { finish(format, {}, text("export.nothingInView")); },
                Qt::QueuedConnection);
            return;
        }
        // The lambda captures the options and a copy of the document data, so it does not read the
        // dialog or the store.
        work = [path = *path, options = std::move(options), data = m_store.data()] {
            const auto bytes = render::renderDocumentPicture(data, options);
            // A render error returns its message and skips the write.
            if (!bytes)
                return Outcome{{}, bytes.error()};
            const auto written = FileCommands::writeFile(path, bytes.value());
            return written ? Outcome{path, {}} : Outcome{{}, written.error()};
        };
    }
    // The watcher is parented to the dialog. Its result is read in the finished handler on the UI
    // thread, and deleteLater disposes of it after that.
    auto *watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher, format] {
        watcher->deleteLater();
        const Outcome outcome = watcher->result();
        finish(format, outcome.path, outcome.failure);
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

// Success emits the signal and then closes the dialog with accept. A failure logs the message,
// shows the translated error, emits false and leaves the dialog open.
void ExportDialog::finish(const QString &format, const QString &path, const QString &failure)
{
    setProducing(QString());
    if (failure.isEmpty()) {
        Q_EMIT exportFinished(true, path);
        accept();
        return;
    }
    // The log prefix names Markdown failures separately from picture failures.
    qWarning().noquote() << (format == QLatin1String("markdown")
                                 ? QStringLiteral("Markdown export failed:")
                                 : QStringLiteral("Export failed:"))
                         << failure;
    m_error->setText(keepPhrasesTogether(text("export.error")));
    m_errorRow->show();
    Q_EMIT exportFinished(false, QString());
}

} // namespace tavelo
