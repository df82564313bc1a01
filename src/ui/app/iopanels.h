#pragma once

#include "ui/io/chartpicture.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace tavelo {

class AppRoot;
class Dialogs;
class EmptyState;
class ExportDialog;
class FileWorkflow;
class GettingStartedGuide;
class ImportDialog;
class KeyValueStorage;
class OrgStore;
class RecentFiles;
class TemplatePicker;
class TemplateService;

// The window's import, export and onboarding pieces: the start screen in the main area, the
// getting-started guide over it, and the import, export and template dialogs opened on the
// root's requests. A file dropped anywhere on the window opens the import dialog with it.
class IoPanels : public QObject
{
    Q_OBJECT

public:
    IoPanels(AppRoot &root, OrgStore &store, FileWorkflow &files, RecentFiles &recent,
             Dialogs &dialogs, KeyValueStorage &storage, QWidget *window);
    ~IoPanels() override;

    // The dialogs are made on first use.
    ImportDialog *importDialog();
    ExportDialog *exportDialog();
    TemplatePicker *templatePicker();
    EmptyState *emptyState() const { return m_emptyState; }
    GettingStartedGuide *guide() const { return m_guide; }
    TemplateService &templateService();

    // The part of the chart the window shows, for exports of what is in view.
    void setVisibleArea(VisibleChartArea area);

    void openImport();
    void openExport();
    void openTemplates();
    // A file dropped on the window.
    void importDroppedFile(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template<typename D>
    void trackOpen(D *dialog, int panel);

    AppRoot &m_root;
    OrgStore &m_store;
    FileWorkflow &m_files;
    Dialogs &m_dialogs;
    KeyValueStorage &m_storage;
    QWidget *m_window;
    EmptyState *m_emptyState = nullptr;
    GettingStartedGuide *m_guide = nullptr;
    QPointer<ImportDialog> m_import;
    QPointer<ExportDialog> m_export;
    QPointer<TemplatePicker> m_templates;
    std::unique_ptr<TemplateService> m_templateService;
    VisibleChartArea m_visibleArea;
};

} // namespace tavelo
