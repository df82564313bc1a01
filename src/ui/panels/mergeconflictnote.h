#pragma once

#include "ui/widgets/panelstyle.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace tavelo {

class OrgStore;

// The note at the top of the window while the open document records conflicts that its last
// merge left (`tavelo merge`, usually run by git): how many there were and where their side
// was kept, a button that compares the tree with that draft in the diff view, and one that
// marks the conflicts resolved (the record leaves the file with the next save). Its close
// button hides it until another document is opened.
class MergeConflictNote : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTopMargin = 12;
    static constexpr int kMaximumWidth = 640;

    // `overlayHost` is the widget the note floats over (the window's content); the note stays
    // under the toolbar found in it.
    MergeConflictNote(OrgStore &store, QWidget *overlayHost);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void review();
    void place();
    void applyTheme();

    OrgStore &m_store;
    QWidget *m_host;
    QPointer<QWidget> m_below;
    bool m_closed = false;
    ThemeStamp m_theme;
    QLabel *m_icon;
    QLabel *m_text;
    QPushButton *m_review;
    QPushButton *m_resolve;
    QToolButton *m_close;
};

} // namespace tavelo
