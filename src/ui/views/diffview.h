#pragma once

#include "ui/widgets/panelstyle.h"

#include "core/document/memberdiff.h"
#include "diffpane.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace tavelo {

class DiffPane;
class OrgStore;
class Spinner;

// Two versions side by side while the store's diffTarget is set: a header with the names and
// the summary badges, and two read-only panes ("from" left, "to" right) whose cards carry
// their diff status. A spinner covers the body until both panes share a first view; from
// then on the pane the pointer last entered leads and the other follows its panning and zoom.
class DiffView : public QWidget
{
    Q_OBJECT

public:
    // The first common view is set this long after both charts are ready.
    static constexpr int kFirstViewDelayMs = 100;

    DiffView(OrgStore &store, QWidget *host);

    bool hasFirstView() const { return m_firstViewSet; }
    bool isCovered() const;
    DiffPane *fromPane() const { return m_from; }
    DiffPane *toPane() const { return m_to; }
    const MemberDiffSummary &summary() const { return m_summary; }

    struct View
    {
        QPointF offset;
        double zoom = 1;
    };
    // The view that shows the cards of both sides in a pane of `size`.
    static View commonView(const QRectF &bounds, const QSizeF &size);

Q_SIGNALS:
    // Both panes show the first common view and the spinner is gone.
    void ready();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyTheme();
    void retranslate();
    void onDiffTargetChanged();
    // Both sides are read, compared and laid out on a worker; the spinner turns meanwhile.
    void prepare();
    void showPrepared();
    void setFirstView();
    void follow(DiffPane *source);

    OrgStore &m_store;
    QPointer<QWidget> m_host;
    QPushButton *m_close = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_names = nullptr;
    QLabel *m_badges[4] = {};
    QLabel *m_noDiff = nullptr;
    QWidget *m_cover = nullptr;
    Spinner *m_spinner = nullptr;
    QLabel *m_fromName = nullptr;
    QLabel *m_toName = nullptr;
    DiffPane *m_from = nullptr;
    DiffPane *m_to = nullptr;
    DiffPane *m_leader = nullptr;
    QTimer *m_firstViewTimer = nullptr;
    MemberDiffSummary m_summary;
    struct Prepared
    {
        MemberDiffSummary summary;
        DiffChart from;
        DiffChart to;
    };
    QFutureWatcher<Prepared> m_preparing;
    quint64 m_preparingGeneration = 0;
    bool m_firstViewSet = false;
    quint64 m_generation = 0;
    ThemeStamp m_theme;
};

} // namespace tavelo
