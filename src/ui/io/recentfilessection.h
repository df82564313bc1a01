#pragma once

#include <QDateTime>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tavelo {

class RecentFiles;

// The recent files on the start screen: up to five entries, newest first, each with its
// folder, how long ago it was opened and a remove button shown under the pointer. Hidden while
// the list is empty; follows every change of the list.
class RecentFilesSection : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kShownEntries = 5;

    explicit RecentFilesSection(RecentFiles &recent, QWidget *parent = nullptr);

    // "今", "5分前", "3時間前", "2日前", "1週間前", "2ヶ月前": whole units, fractions dropped.
    static QString timeSince(const QDateTime &openedAt, const QDateTime &now);
    // The folder shown under a name: the path without its last component, "/" when empty.
    static QString folderOf(const QString &path);

    int entryCount() const;
    void refresh();

Q_SIGNALS:
    void openRequested(const QString &path);

private:
    RecentFiles &m_recent;
    QLabel *m_heading = nullptr;
    QVBoxLayout *m_list = nullptr;
};

} // namespace tavelo
