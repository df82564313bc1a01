#pragma once

#include "rosterload.h"

#include <QWidget>

#include <array>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTableWidget;

namespace tavelo {

class ImportIssueDelegate;
class ImportIssueModel;
class OptionCard;
class Spinner;

// The import's second step: which column feeds which field, how the tree is built, a preview,
// the issues, and what the import does with the chart. It shows what the dialog tells it and
// reports the user's choices; the dialog keeps the state.
class ImportMappingPage : public QWidget
{
    Q_OBJECT

public:
    explicit ImportMappingPage(QWidget *parent = nullptr);

    void setRoster(const LoadedRosterPtr &roster);
    void setMapping(const ColumnMapping &mapping);
    void setHierarchyMode(HierarchyMode mode);
    void setImportMode(ImportMode mode);
    void setIssues(const std::vector<ImportIssue> &issues);
    // While the rows are checked again the confirm button waits with a spinner.
    void setChecking(bool checking);
    void setConfirmEnabled(bool enabled);
    void setCurrentOrganizationName(const QString &name);
    QString organizationNameField() const;
    void clearOrganizationNameField();
    void retranslate();

Q_SIGNALS:
    // `headerIndex` -1 is "(not used)".
    void fieldChosen(tavelo::ImportField field, int headerIndex);
    void hierarchyChosen(tavelo::HierarchyMode mode);
    void importModeChosen(tavelo::ImportMode mode);
    void changeFileRequested();
    void cancelRequested();
    void confirmRequested();

private:
    QWidget *buildMappingGrid();
    void fillPreview();
    void updateConfirmText();
    void updateSourceLine();

    LoadedRosterPtr m_roster;
    ImportMode m_mode = ImportMode::Replace;

    QLabel *m_sourceName = nullptr;
    QLabel *m_rowCount = nullptr;
    QPushButton *m_changeFile = nullptr;
    QLabel *m_mappingTitle = nullptr;
    std::array<QLabel *, kImportFieldCount> m_fieldLabels{};
    std::array<QComboBox *, kImportFieldCount> m_fieldCombos{};
    QLabel *m_hierarchyTitle = nullptr;
    QButtonGroup *m_hierarchyGroup = nullptr;
    std::array<OptionCard *, 3> m_hierarchyCards{};
    QLabel *m_previewTitle = nullptr;
    QTableWidget *m_preview = nullptr;
    ImportIssueModel *m_issueModel = nullptr;
    QListView *m_issues = nullptr;
    QLabel *m_modeTitle = nullptr;
    QButtonGroup *m_modeGroup = nullptr;
    std::array<OptionCard *, 3> m_modeCards{};
    QLabel *m_orgNameLabel = nullptr;
    QLineEdit *m_orgName = nullptr;
    Spinner *m_checking = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};

} // namespace tavelo
