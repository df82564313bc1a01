#pragma once

#include "chartpicture.h"

#include <QDialog>

#include <array>

class QLabel;
class QToolButton;

namespace tavelo {

class Dialogs;
class OrgStore;
class Spinner;

// Writes the open chart as a PNG picture, a one-page PDF or a Markdown outline. The file goes
// where the user says in a save dialog proposing the usual name; encoding and writing run off
// the UI thread while the pressed button spins. Success closes the dialog; a failure is
// reported in it and nothing is written.
class ExportDialog : public QDialog
{
    Q_OBJECT

public:
    // "png", "pdf" or "markdown", in button order.
    static const std::array<QString, 3> &formats();

    ExportDialog(OrgStore &store, Dialogs &dialogs, QWidget *parent = nullptr);

    void setPictureSource(ChartPictureSource source) { m_pictureSource = std::move(source); }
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

    OrgStore &m_store;
    Dialogs &m_dialogs;
    ChartPictureSource m_pictureSource;
    QString m_producing;
    QLabel *m_title = nullptr;
    QLabel *m_selectFormat = nullptr;
    std::array<QToolButton *, 3> m_buttons{};
    std::array<Spinner *, 3> m_spinners{};
    QLabel *m_exporting = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_error = nullptr;
};

} // namespace tavelo
