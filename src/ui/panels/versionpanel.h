#pragma once

#include "ui/widgets/panelstyle.h"

#include "ui/widgets/sidesheet.h"

#include "core/document/orgdata.h"

#include <QDateTime>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tavelo {

class Dialogs;
class FileWorkflow;
class OrgStore;
class Spinner;

// The document's versions as a side sheet from the right edge: creating a draft, and for each
// version opening, publishing, comparing and deleting it. Every change of the version list is
// written to the file at once; when that write fails the change stays in memory, the document
// stays dirty, and the user is told why.
class VersionPanel : public SideSheet
{
    Q_OBJECT

public:
    static constexpr int kWidth = 320;
    static constexpr int kWideWidth = 384;
    static constexpr int kWideFrom = 640;

    VersionPanel(OrgStore &store, FileWorkflow &files, Dialogs &dialogs, QWidget *host);

    bool isArchivedOpen() const { return m_archivedOpen; }
    bool isCreating() const { return m_creating; }

    // The card actions, as their buttons call them.
    void createDraft();
    void openForEditing(const QString &versionId);
    void publish(const QString &versionId);
    void compare(const QString &versionId);
    // Opens the delete confirmation; its confirm button deletes.
    void askDelete(const QString &versionId);

Q_SIGNALS:
    // The save after a version change ended (the panel has told the user about a failure).
    void saveFinished(bool saved);

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    void retranslate();
    void applyTheme();
    void rebuildList();
    void updateCreateButton();
    QWidget *makeCard(const OrgVersion &version, QWidget *parent);
    void onSaveFinished(bool saved, const QString &error);

    OrgStore &m_store;
    FileWorkflow &m_files;
    Dialogs &m_dialogs;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QPushButton *m_close = nullptr;
    QLabel *m_newLabel = nullptr;
    QLineEdit *m_name = nullptr;
    QPushButton *m_create = nullptr;
    Spinner *m_spinner = nullptr;
    QWidget *m_listHost = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    bool m_archivedOpen = false;
    bool m_creating = false;
    bool m_awaitingSave = false;
    ThemeStamp m_theme;
};

// A version's time stamp in the interface language: numeric year, short month name, numeric
// day, two-digit hour and minute.
QString formatVersionTime(const QDateTime &localTime, const QString &language);

} // namespace tavelo
