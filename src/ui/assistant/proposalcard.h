#pragma once

#include "core/document/changeproposal.h"

#include <QHash>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace tavelo {

// Readable lines for the changes of a proposal ("田中 花子 を 営業部 に追加").
class ChangeDescriber
{
public:
    explicit ChangeDescriber(const ChangeProposal &proposal, const OrgData &current);
    // What the assistant did.
    QString describe(const ProposedChange &change) const;
    // What the user did to the same member (or name) meanwhile, for a conflict.
    QString describeMine(const ProposedChange &change, const QString &currentName) const;

private:
    QString nameOf(const std::optional<QString> &id) const;
    QString fieldLines(const OrgMember &from, const OrgMember &to,
                       const std::vector<std::string> &fields) const;

    QHash<QString, QString> m_names;
};

// An assistant run's change set inside the chat: a compact list, one line a change, each with
// a box to take or leave it (a change the user also made meanwhile shows both sides and lets
// the user pick one), and the buttons to apply, discard or compare side by side.
class ProposalCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kListMaxHeight = 150;

    explicit ProposalCard(QWidget *parent = nullptr);

    void setProposal(const ChangeProposal &proposal, const OrgData &current);
    // Which changes are taken (for a conflict: the assistant's side).
    std::vector<bool> choice() const;
    void setTaken(int change, bool take);
    int changeCount() const { return int(m_conflictRow.size()); }

    void retranslate();
    void applyTheme();

Q_SIGNALS:
    void applyRequested();
    void discardRequested();
    void diffRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void fitList();

    ChangeProposal m_proposal;
    OrgData m_current;
    std::vector<int> m_conflictRow; // per change: -1, or which row widget holds its choice
    std::vector<bool> m_take;
    QLabel *m_title = nullptr;
    QListWidget *m_list = nullptr;
    bool m_fitting = false;
    QPushButton *m_apply = nullptr;
    QPushButton *m_discard = nullptr;
    QPushButton *m_diff = nullptr;
};

} // namespace tavelo
