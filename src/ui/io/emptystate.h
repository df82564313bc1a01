#pragma once

#include <QWidget>

#include <array>

class QGridLayout;
class QLabel;
class QPushButton;

namespace tavelo {

class OptionCard;
class OrgStore;
class RecentFiles;
class RecentFilesSection;

// The start screen shown while the document has no members: a greeting, the recent files,
// four ways to begin (from scratch, a roster, the assistant, a template) and links to open a
// file or try the sample data. The owner decides what opening a panel means.
class EmptyState : public QWidget
{
    Q_OBJECT

public:
    // Above this width the four cards sit in one row instead of two.
    static constexpr int kFourColumnWidth = 900;

    EmptyState(OrgStore &store, RecentFiles &recent, QWidget *parent = nullptr);

    RecentFilesSection *recentSection() const { return m_recent; }
    // Adds the first person and hands its id on (startFromScratch).
    void startFromScratch();
    void loadSample();

Q_SIGNALS:
    void startFromScratchDone(const QString &memberId);
    void importRequested();
    void chatRequested();
    void templateRequested();
    void openFileRequested();
    void recentFileRequested(const QString &path);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void retranslate();
    void placeCards();

    OrgStore &m_store;
    QLabel *m_tile = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_description = nullptr;
    RecentFilesSection *m_recent = nullptr;
    QGridLayout *m_cardGrid = nullptr;
    std::array<OptionCard *, 4> m_cards{};
    QPushButton *m_openFile = nullptr;
    QPushButton *m_sample = nullptr;
    int m_columns = 0;
};

} // namespace tavelo
