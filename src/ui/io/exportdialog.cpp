#include "exportdialog.h"
#include "core/document/orgstore.h"
#include "core/i18n/catalog.h"
#include "core/i18n/phrasebreak.h"
#include "core/io/markdownexport.h"
#include "host/files/filecommands.h"
#include "render/chartexport.h"
#include "render/icons.h"
#include "render/palette.h"
#include "ui/common/dialogs.h"
#include "ui/widgets/spinner.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace tavelo {

namespace {

constexpr int kDialogWidth = 384;
const QColor kErrorColor(0xdc, 0x26, 0x26);

const std::array<QString, 3> kIcons
    = {QStringLiteral("file-image"), QStringLiteral("file-text"), QStringLiteral("file-code")};
const std::array<QString, 3> kLabels
    = {QStringLiteral("PNG"), QStringLiteral("PDF"), QStringLiteral("Markdown")};

QString filterFor(const QString &format)
{
    if (format == QLatin1String("png"))
        return QStringLiteral("PNG (*.png)");
    if (format == QLatin1String("pdf"))
        return QStringLiteral("PDF (*.pdf)");
    return QStringLiteral("Markdown (*.md)");
}

// What a worker produces: the written path, or why nothing was written.
struct Outcome
{
    QString path;
    QString failure;
};

} // namespace

const std::array<QString, 3> &ExportDialog::formats()
{
    static const std::array<QString, 3> keys
        = {QStringLiteral("png"), QStringLiteral("pdf"), QStringLiteral("markdown")};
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
        connect(button, &QToolButton::clicked, this, [this, i] { startExport(formats()[i]); });
        // The spinner takes the icon's place while this format is produced.
        auto *spinner = new Spinner(28, button);
        spinner->hide();
        m_buttons[i] = button;
        m_spinners[i] = spinner;
        row->addWidget(button);
    }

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
    layout->addWidget(m_exporting);
    layout->addWidget(m_errorRow);

    connect(&Catalog::instance(), &Catalog::languageChanged, this, &ExportDialog::retranslate);
    retranslate();
}

void ExportDialog::retranslate()
{
    setWindowTitle(text("export.title"));
    m_title->setText(text("export.title"));
    m_selectFormat->setText(text("export.selectFormat"));
    if (!m_producing.isEmpty())
        m_exporting->setText(
            text("export.exporting", {{QStringLiteral("format"), m_producing.toUpper()}}));
    if (m_errorRow->isVisibleTo(this))
        m_error->setText(keepPhrasesTogether(text("export.error")));
}

void ExportDialog::openDialog()
{
    show();
    raise();
    activateWindow();
    if (m_producing.isEmpty())
        m_buttons[0]->setFocus();
}

QString ExportDialog::errorText() const
{
    return m_errorRow->isVisibleTo(this) ? withoutPhraseJoiners(m_error->text()) : QString();
}

QString ExportDialog::suggestedFileName(const QString &format) const
{
    if (format == QLatin1String("png"))
        return QStringLiteral("org-chart.png");
    if (format == QLatin1String("pdf"))
        return QStringLiteral("org-chart.pdf");
    return markdownFileName(m_store.organizationName());
}

void ExportDialog::setProducing(const QString &format)
{
    m_producing = format;
    for (size_t i = 0; i < formats().size(); ++i) {
        const bool mine = formats()[i] == format;
        m_buttons[i]->setEnabled(format.isEmpty());
        m_buttons[i]->setIcon(mine ? QIcon()
                                   : icons::icon(kIcons[i], Palette::current().foreground));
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
    if (!m_producing.isEmpty() || !formats().size())
        return;
    const auto path = m_dialogs.saveExportFile(this, suggestedFileName(format), filterFor(format));
    if (!path)
        return;
    m_errorRow->hide();
    setProducing(format);

    std::function<Outcome()> work;
    if (format == QLatin1String("markdown")) {
        work = [path = *path, name = m_store.organizationName(), members = m_store.members(),
                levels = m_store.data().levelNames, versions = m_store.versions()] {
            const auto changes = changesSincePublished(versions, members);
            const QString markdown = buildMarkdownExport(name, members, levels, changes);
            const auto written = FileCommands::writeFile(path, markdown.toUtf8());
            return written ? Outcome{path, {}} : Outcome{{}, written.error()};
        };
    } else {
        // The picture is taken now, as the window looks; encoding and writing happen off the
        // UI thread.
        Result<QImage> picture
            = m_pictureSource ? m_pictureSource()
                              : Result<QImage>::failure(QStringLiteral("no chart to capture"));
        if (picture && render::isTooThinToShow(picture->size()))
            picture = Result<QImage>::failure(QString::fromUtf8(render::kTooLargeForOnePicture));
        if (!picture) {
            // Reported from the event loop like every other outcome.
            QMetaObject::invokeMethod(
                this, [this, format, error = picture.error()] { finish(format, {}, error); },
                Qt::QueuedConnection);
            return;
        }
        work = [path = *path, format, image = std::move(picture).value()] {
            const auto bytes = format == QLatin1String("png")
                                   ? chartpicture::encodePng(image)
                                   : chartpicture::encodeOnePagePdf(image);
            if (!bytes)
                return Outcome{{}, bytes.error()};
            const auto written = FileCommands::writeFile(path, bytes.value());
            return written ? Outcome{path, {}} : Outcome{{}, written.error()};
        };
    }
    auto *watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher, format] {
        watcher->deleteLater();
        const Outcome outcome = watcher->result();
        finish(format, outcome.path, outcome.failure);
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

void ExportDialog::finish(const QString &format, const QString &path, const QString &failure)
{
    setProducing(QString());
    if (failure.isEmpty()) {
        Q_EMIT exportFinished(true, path);
        accept();
        return;
    }
    qWarning().noquote() << (format == QLatin1String("markdown")
                                 ? QStringLiteral("Markdown export failed:")
                                 : QStringLiteral("Export failed:"))
                         << failure;
    m_error->setText(keepPhrasesTogether(text("export.error")));
    m_errorRow->show();
    Q_EMIT exportFinished(false, QString());
}

} // namespace tavelo
