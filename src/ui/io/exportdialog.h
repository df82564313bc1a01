#pragma once

#include "chartpicture.h"

#include "render/documentexport.h"

#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class QSpinBox;
class QToolButton;

namespace tavelo {

class Dialogs;
class OrgStore;
class PageGridPreview;
class Spinner;

// Writes the open chart as a PNG picture, a PDF, an SVG picture or a Markdown outline. The
// pictures are drawn from the store through the render layer, as the command line draws them:
// the whole chart or what is in view, at the current folds, selection and filters; PDF and SVG
// keep text as text. A PDF is one page the chart's size, or printed on paper: fitted to one
// page, spread over pages at a readable size, or one page per department, with a preview of
// the pages. The file goes where the user says in a save dialog proposing the usual name;
// drawing and writing run off the UI thread while the pressed button spins. Success closes the
// dialog; a failure is reported in it and nothing is written.
class ExportDialog : public QDialog
{
    Q_OBJECT

public:
    // "png", "pdf", "svg" or "markdown", in button order.
    static const std::array<QString, 4> &formats();

    ExportDialog(OrgStore &store, Dialogs &dialogs, QWidget *parent = nullptr);

    void setVisibleArea(VisibleChartArea area) { m_visibleArea = std::move(area); }
    // The picture options the dialog's choices give for a format.
    render::DocumentPictureOptions pictureOptions(const QString &format) const;
    void openDialog();
    // Asks where to write, then produces the format there.
    void startExport(const QString &format);

    // The format being produced, empty while idle.
    const QString &producing() const { return m_producing; }
    // The failure shown in the dialog, empty when none.
    QString errorText() const;
    // The name the save dialog proposes for a format.
    QString suggestedFileName(const QString &format) const;

Q_SIGNALS:
    // A production ended; `path` was written when `ok`.
    void exportFinished(bool ok, const QString &path);

private:
    void finish(const QString &format, const QString &path, const QString &failure);
    void setProducing(const QString &format);
    void retranslate();
    void updateOptions();

    OrgStore &m_store;
    Dialogs &m_dialogs;
    VisibleChartArea m_visibleArea;
    QString m_producing;
    QLabel *m_title = nullptr;
    QLabel *m_selectFormat = nullptr;
    std::array<QToolButton *, 4> m_buttons{};
    std::array<Spinner *, 4> m_spinners{};
    QLabel *m_rangeLabel = nullptr;
    QComboBox *m_range = nullptr;
    QLabel *m_paperLabel = nullptr;
    QComboBox *m_paper = nullptr;
    QComboBox *m_orientation = nullptr;
    QLabel *m_pagesLabel = nullptr;
    QComboBox *m_pages = nullptr;
    QLabel *m_levelLabel = nullptr;
    QSpinBox *m_level = nullptr;
    PageGridPreview *m_preview = nullptr;
    QLabel *m_pageCount = nullptr;
    QLabel *m_exporting = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_error = nullptr;
};

} // namespace tavelo
