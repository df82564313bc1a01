/*
 * Implements the default Dialogs: each call opens a modal dialog and returns the user's answer.
 * File choices come back as an optional path, empty when cancelled. Questions come back as a bool;
 * messages and the About box return nothing. File choices go to the platform's QFileDialog with a
 * filter for each kind of file. Questions and messages use a ConfirmDialog built on the stack and
 * run with exec(). The methods other than makeAboutDialog are virtual, so a subclass can answer in
 * place of the user.
 */
#include "dialogs.h"
#include "appicon.h"
#include "core/i18n/catalog.h"
#include "host/assistant/chatattachment.h"
#include "ui/common/confirmdialog.h"
#include "uiconstants.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace tavelo {

namespace {
QString orgFilter()
{
    // Lists only .org files, under the translated filter name followed by " (*.org)".
    return uitext::orgFilterName + QStringLiteral(" (*.org)");
}
} // namespace

Dialogs::~Dialogs() = default;

std::optional<QString> Dialogs::openOrgFile(QWidget *parent)
{
    const QString path
        = QFileDialog::getOpenFileName(parent, uitext::openDialogTitle, QString(), orgFilter());
    // QFileDialog returns an empty path on cancel, which becomes nullopt.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> Dialogs::saveOrgFile(QWidget *parent, const QString &suggestedPath)
{
    // A dialog object is used rather than the static call, so that setDefaultSuffix can apply:
    // typing "team" yields "team.org".
    QFileDialog dialog(parent, uitext::saveDialogTitle, suggestedPath, orgFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension still becomes a .org document.
    dialog.setDefaultSuffix(QStringLiteral("org"));
    dialog.selectFile(suggestedPath);
    // A cancel or an empty selection gives nothing; otherwise the first selected file is the
    // answer.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> Dialogs::openRosterFile(QWidget *parent)
{
    const QString path
        = QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> Dialogs::saveExportFile(QWidget *parent, const QString &suggestedName,
                                               const QString &filter)
{
    // The dialog starts in the user's download folder with the suggested name, e.g. "chart.png"
    // becomes that folder's "chart.png".
    const QString start = QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                              .filePath(suggestedName);
    const QString path = QFileDialog::getSaveFileName(parent, QString(), start, filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

bool Dialogs::confirm(QWidget *parent, const QString &text)
{
    ConfirmDialog dialog(ConfirmDialog::Kind::Question, text, parent);
    // Any close other than the accept button counts as cancel: the reject button, Escape or the
    // close control.
    return dialog.exec() == QDialog::Accepted;
}

bool Dialogs::ask(QWidget *parent, const QString &text, const QString &acceptText,
                  const QString &rejectText)
{
    ConfirmDialog dialog(ConfirmDialog::Kind::Question, text, parent);
    // Empty texts keep the default OK and cancel labels.
    dialog.setButtonTexts(acceptText, rejectText);
    return dialog.exec() == QDialog::Accepted;
}

void Dialogs::message(QWidget *parent, const QString &text)
{
    ConfirmDialog dialog(ConfirmDialog::Kind::Message, text, parent);
    // Only waits until the message is dismissed; the result is not needed.
    dialog.exec();
}

QDialog *Dialogs::makeAboutDialog(QWidget *parent)
{
    // Sized for its title and text: the platform's bare About box is narrower than its title.
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("about-dialog"));
    dialog->setWindowTitle(uitext::aboutTitle);
    dialog->setWindowIcon(appIcon());
    dialog->setMinimumWidth(360);

    auto *icon = new QLabel(dialog);
    icon->setObjectName(QStringLiteral("about-icon"));
    icon->setPixmap(appIcon().pixmap(64, 64));
    auto *name = new QLabel(uitext::appName, dialog);
    name->setObjectName(QStringLiteral("about-name"));
    QFont heading = name->font();
    // The name is shown bold at 1.5 times the label's point size.
    heading.setPointSizeF(heading.pointSizeF() * 1.5);
    heading.setBold(true);
    name->setFont(heading);
    auto *version = new QLabel(uitext::appVersion, dialog);
    version->setObjectName(QStringLiteral("about-version"));
    version->setForegroundRole(QPalette::PlaceholderText);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addStretch();
    texts->addWidget(name);
    texts->addWidget(version);
    texts->addStretch();
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    // Clears any icon the style put on the OK button, so it shows its text alone.
    buttons->button(QDialogButtonBox::Ok)->setIcon(QIcon());
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    layout->addLayout(row);
    layout->addWidget(buttons);
    return dialog;
}

void Dialogs::about(QWidget *parent)
{
    QDialog *dialog = makeAboutDialog(parent);
    dialog->exec();
    // The dialog is deleted right after it closes instead of living on as a child of `parent`.
    delete dialog;
}

QStringList Dialogs::openChatAttachments(QWidget *parent)
{
    QStringList patterns;
    // Each suffix becomes a wildcard pattern, and the patterns are joined with spaces into one
    // filter; e.g. suffixes txt and md give "*.txt *.md".
    for (const QString &suffix : attachments::fileSuffixes())
        patterns << QStringLiteral("*.") + suffix;
    // A fresh dialog each time, so the same file can be chosen again.
    return QFileDialog::getOpenFileNames(parent, text("chat.attach"), QString(),
                                         patterns.join(QLatin1Char(' ')));
}

} // namespace tavelo
