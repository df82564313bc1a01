#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QDialog;
class QWidget;

namespace tavelo {

// Every question the window puts to the user: the platform's file dialogs, and questions and
// messages in the window's own dialog. Tests replace it with one that answers from a script.
class Dialogs
{
public:
    virtual ~Dialogs();

    // "組織図ファイルを開く", one .org file; nothing when cancelled.
    virtual std::optional<QString> openOrgFile(QWidget *parent);
    // "組織図を保存" proposing `suggestedPath`; nothing when cancelled.
    virtual std::optional<QString> saveOrgFile(QWidget *parent, const QString &suggestedPath);
    // A roster (CSV) file to import; nothing when cancelled.
    virtual std::optional<QString> openRosterFile(QWidget *parent);
    // Where to write an exported file, proposing `suggestedName`; `filter` is a file-dialog
    // filter such as "PNG (*.png)". The platform dialog asks before replacing a file.
    virtual std::optional<QString> saveExportFile(QWidget *parent, const QString &suggestedName,
                                                  const QString &filter);
    // A modal OK/Cancel question; true for OK.
    virtual bool confirm(QWidget *parent, const QString &text);
    // A modal question whose two buttons say what they do (`acceptText` is the default);
    // true for `acceptText`. Closing it otherwise counts as `rejectText`.
    virtual bool ask(QWidget *parent, const QString &text, const QString &acceptText,
                     const QString &rejectText);
    // A modal OK-only message.
    virtual void message(QWidget *parent, const QString &text);
    // The About box (modal).
    virtual void about(QWidget *parent);
    // The About box, not yet shown; the caller owns it.
    static QDialog *makeAboutDialog(QWidget *parent);
    // Text files to attach to a chat message (several at once); empty when cancelled.
    virtual QStringList openChatAttachments(QWidget *parent);
};

} // namespace tavelo
