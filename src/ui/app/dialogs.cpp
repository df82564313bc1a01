/*
 * Wraps Qt's standard file pickers and message boxes behind one set of calls, so the rest of the
 * application asks its questions without touching QFileDialog or QMessageBox directly. Each picker
 * turns a cancelled dialog, seen as an empty path or an empty selection, into std::nullopt or an
 * empty list, and the boxes reduce the user's answer to a bool or to nothing.
 */
#include "dialogs.h"
#include "uiconstants.h"
#include "core/i18n/catalog.h"
#include "host/assistant/chatattachment.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

namespace tavelo {

namespace {
// Joins the translated filter name with the *.org pattern in the "Name (*.org)" form that Qt reads
// as a single filter. Both Org pickers use it.
QString orgFilter()
{
    return uitext::orgFilterName + QStringLiteral(" (*.org)");
}
} // namespace

Dialogs::~Dialogs() = default;

std::optional<QString> Dialogs::openOrgFile(QWidget *parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, uitext::openDialogTitle, QString(),
                                                      orgFilter());
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> Dialogs::saveOrgFile(QWidget *parent, const QString &suggestedPath)
{
    QFileDialog dialog(parent, uitext::saveDialogTitle, suggestedPath, orgFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension still becomes a .org document.
    dialog.setDefaultSuffix(QStringLiteral("org"));
    dialog.selectFile(suggestedPath);
    // Cancelling, or accepting with nothing selected, yields no path. Otherwise the first selected
    // file is returned, already carrying the .org suffix if none was typed.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> Dialogs::openRosterFile(QWidget *parent)
{
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(),
                                                      QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> Dialogs::saveExportFile(QWidget *parent, const QString &suggestedName,
                                               const QString &filter)
{
    // The save picker starts in the user's Downloads folder with the suggested name filled in. If
    // that location is unknown, writableLocation returns an empty string, and QDir of an empty
    // path is the current directory.
    const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                              .filePath(suggestedName);
    const QString path = QFileDialog::getSaveFileName(parent, QString(), start, filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

bool Dialogs::confirm(QWidget *parent, const QString &text)
{
    // Ok is the default button, so Enter agrees. Closing the box with Escape counts as Cancel and
    // gives false.
    return QMessageBox::question(parent, uitext::appName, text,
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
           == QMessageBox::Ok;
}

void Dialogs::message(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, uitext::appName, text, QMessageBox::Ok);
}

void Dialogs::about(QWidget *parent)
{
    QMessageBox::about(parent, QStringLiteral("tave-lo について"),
                       QStringLiteral("%1 %2").arg(uitext::appName, uitext::appVersion));
}

QStringList Dialogs::openChatAttachments(QWidget *parent)
{
    // Each suffix the attachment code lists becomes a *.suffix glob, and the globs joined by
    // spaces form one filter; for example, suffixes png and pdf give "*.png *.pdf".
    QStringList patterns;
    for (const QString &suffix : attachments::fileSuffixes())
        patterns << QStringLiteral("*.") + suffix;
    // A fresh dialog each time, so the same file can be chosen again.
    return QFileDialog::getOpenFileNames(parent, text("chat.attach"), QString(),
                                         patterns.join(QLatin1Char(' ')));
}

} // namespace tavelo
