#pragma once

#include "ui/widgets/panelstyle.h"

#include "core/views/search.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace tavelo {

class OrgStore;
class OverlayLayer;
class SearchResultsModel;

// The keyboard-driven search over the whole member list, as a modal panel centred in its host:
// one entry filters the groups, the skills and the members at once. Picking a group or a skill
// toggles that chart filter; picking a member reports it through memberPicked. Closing without
// a choice clears both filters.
//
// Large member lists are scored on a worker thread; a keystroke that arrives while one is being
// scored replaces any earlier one still waiting, so only the newest text is scored next.
class SearchPalette : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 512;
    static constexpr int kMaxResultsHeight = 300;
    // Member counts above this are scored off the interface thread.
    static constexpr int kAsyncThreshold = 2000;

    SearchPalette(OrgStore &store, QWidget *host);
    ~SearchPalette() override;

    bool isOpen() const { return m_open; }
    QLineEdit *input() const { return m_input; }
    QListView *results() const { return m_list; }
    SearchResultsModel *model() const { return m_model; }
    // The highlighted row of the results, or -1.
    int highlightedRow() const;
    // True while scoring runs or a newer text waits to be scored.
    bool isBusy() const;
    // Forces scoring off the interface thread whatever the list size (tests, benchmarks).
    void setAlwaysAsync(bool async) { m_alwaysAsync = async; }
    // Members listed by reading (五十音順) instead of in chart order; kept between openings.
    bool sortsByReading() const;
    void setSortByReading(bool on);

public Q_SLOTS:
    void open();
    // Closing without a choice clears the skill and group filters.
    void dismiss();
    // Picks the highlighted entry.
    void pickHighlighted();
    void pickRow(int row);

Q_SIGNALS:
    void openChanged(bool open);
    void memberPicked(const QString &memberId);
    // The result list shows the ranking of the current text.
    void resultsUpdated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();
    void retranslate();
    void place();
    // Prepares the ranking for the open palette (on the worker for a large list).
    void startRanking();
    void close(bool choiceMade);
    void onTextChanged(const QString &query);
    void scoreNext();
    void showResults(const std::vector<SearchSectionResult> &results);
    bool handleKey(QKeyEvent *event);
    void highlight(int row);
    void moveHighlight(int step);
    void jumpSection(int step);

    OrgStore &m_store;
    QPointer<QWidget> m_host;
    OverlayLayer *m_overlay;
    QLineEdit *m_input = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_sortByReading = nullptr;
    QListView *m_list = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyHint = nullptr;
    SearchResultsModel *m_model = nullptr;

    // One scoring on the worker: the ranking (built there too when the palette opens) and the
    // sections for one text.
    struct Scored
    {
        std::shared_ptr<SearchRanking> ranking;
        std::vector<SearchSectionResult> results;
    };

    std::shared_ptr<SearchRanking> m_ranking; // null while it is being built
    QFutureWatcher<Scored> m_watcher;
    quint64 m_generation = 0;
    quint64 m_runningGeneration = 0;
    std::optional<QString> m_waiting; // newest text not yet scored
    bool m_scoring = false;           // a job was started and its results have not been taken yet
    bool m_async = false;
    bool m_alwaysAsync = false;
    bool m_open = false;
    bool m_composing = false;
    ThemeStamp m_theme;
};

} // namespace tavelo
