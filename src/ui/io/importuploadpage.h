#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabBar;

namespace tavelo {

class DropZone;
class Spinner;

// The import's first step: where the roster comes from. Three tabs — a CSV file (drop zone or
// file chooser, plus the template download), pasted cells, and a shared spreadsheet link —
// each asking the dialog to load; the dialog reports errors and progress back.
class ImportUploadPage : public QWidget
{
    Q_OBJECT

public:
    enum Tab { FileTab, PasteTab, SheetsTab };

    explicit ImportUploadPage(QWidget *parent = nullptr);

    Tab currentTab() const;
    void setCurrentTab(Tab tab);
    QString pastedText() const;
    QString linkText() const;
    // Empty hides the error.
    void setFileError(const QString &message);
    void setLinkError(const QString &message);
    QString fileError() const;
    QString linkError() const;
    void setSheetsLoading(bool loading);
    // While a file is read and parsed the drop zone gives way to a busy line.
    void setReading(bool reading);
    // Every field back to its first state.
    void reset();
    void retranslate();

Q_SIGNALS:
    void fileChosen(const QString &path);
    void browseRequested();
    void pasteSubmitted(const QString &text);
    void sheetLoadRequested(const QString &link);
    void templateRequested();
    // The visible tab changed, and with it the page's height.
    void tabChanged();
    // An error or progress line came or went: the page's height changed.
    void linesChanged();

private:
    QWidget *buildFileTab();
    QWidget *buildPasteTab();
    QWidget *buildSheetsTab();
    void updateButtons();

    QTabBar *m_tabs = nullptr;
    std::array<QWidget *, 3> m_tabPages{};
    DropZone *m_dropZone = nullptr;
    QWidget *m_readingRow = nullptr;
    QLabel *m_readingLabel = nullptr;
    QWidget *m_fileErrorRow = nullptr;
    QLabel *m_fileError = nullptr;
    QPushButton *m_template = nullptr;
    QLabel *m_pasteHint = nullptr;
    QPlainTextEdit *m_paste = nullptr;
    QPushButton *m_pasteNext = nullptr;
    QLabel *m_sheetsHint = nullptr;
    QLineEdit *m_link = nullptr;
    QPushButton *m_load = nullptr;
    Spinner *m_loadSpinner = nullptr;
    QWidget *m_linkErrorRow = nullptr;
    QLabel *m_linkError = nullptr;
    QLabel *m_notionTitle = nullptr;
    QLabel *m_notionDesc = nullptr;
    QLabel *m_mappingHint = nullptr;
    bool m_sheetsLoading = false;
    bool m_reading = false;
};

} // namespace tavelo
