#pragma once

#include <QObject>
#include <QStringList>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavelo {

class OrgStore;
class PopupLayer;

// The modal question before a member is deleted: it names the member and, when members lie
// below it, counts them and lists the first few names. Confirming calls deleteMember, which
// removes the whole branch.
class DeleteConfirmDialog : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 512;
    static constexpr int kListedNames = 5;

    DeleteConfirmDialog(OrgStore &store, QWidget *window);

    // Shows the question for `memberId`; false (and nothing shown) when no member has that id.
    bool open(const QString &memberId);
    void close();
    bool isOpen() const;
    QWidget *panel() const { return m_panel; }
    const QString &targetId() const { return m_target; }

Q_SIGNALS:
    void closed();

private:
    void addBullet(const QString &objectName, const QString &line);
    void place();
    void restyle();

    OrgStore &m_store;
    PopupLayer *m_layer;
    QWidget *m_panel;
    QLabel *m_title;
    QLabel *m_body;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
    QString m_target;
};

} // namespace tavelo
