#pragma once

#include "core/document/orgmember.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QStringList>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace tavelo {

class DateField;
class OrgStore;
class PopupLayer;
class TagField;

// The anchored popup that adds a new member or edits one. Persons get the full set of fields,
// departments their name and (when editing) the choice of heads among their direct child
// persons. It changes the document only through addMember and updateMember.
class MemberForm : public QObject
{
    Q_OBJECT

public:
    static constexpr int kWidth = 300;

    struct Params
    {
        std::optional<QString> editingId;
        std::optional<QString> parentId;
        std::optional<double> insertOrder;
        QString initialType = QStringLiteral("person");
        // Window point the form is attached to; none means the window centre.
        std::optional<QPoint> anchor;
    };

    // Below this much room under the anchor the form moves up until it is whole.
    static constexpr int kMinRoomBelow = 300;

    // Where a form of `height` (its natural height) opens: left, top and the height it gets;
    // a form taller than its room scrolls its fields.
    static QRect placement(const QPoint &anchor, const QSize &windowSize, int height);

    MemberForm(OrgStore &store, QWidget *window);

    void open(const Params &params);
    void close();
    bool isOpen() const;
    // Saves and closes; false (and the form stays open) when a field is refused.
    bool submit();

    QWidget *panel() const { return m_panel; }
    bool isDepartment() const { return m_department; }

Q_SIGNALS:
    // The form closed: saved, cancelled or dismissed.
    void closed();

private:
    void build();
    void retranslate();
    void arrangeStatusButtons();
    void restyle();
    void load();
    void fillHeads(const OrgMember &department);
    void place();
    void setNameError(bool on);
    // Offers the analyser's reading of the name while no reading is entered.
    void refreshSuggestion();
    void setEmailError(bool on);
    void selectStatus(const QString &status);
    void selectEmploymentType(const QString &type);
    OrgMember editedMember() const;

    OrgStore &m_store;
    PopupLayer *m_layer;
    QWidget *m_panel = nullptr;
    Params m_params;
    bool m_department = false;
    OrgMember m_loaded;

    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_fields = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_buttonRow = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_nameError = nullptr;
    QLabel *m_readingLabel = nullptr;
    QLineEdit *m_reading = nullptr;
    QWidget *m_suggestionRow = nullptr;
    QLabel *m_suggestion = nullptr;
    QPushButton *m_useSuggestion = nullptr;
    QString m_suggested;
    QWidget *m_headsGroup = nullptr;
    QLabel *m_headsLabel = nullptr;
    QListWidget *m_heads = nullptr;
    QWidget *m_personGroup = nullptr;
    QLabel *m_jobTitleLabel = nullptr;
    QLineEdit *m_jobTitle = nullptr;
    QLabel *m_emailLabel = nullptr;
    QLineEdit *m_email = nullptr;
    QLabel *m_emailError = nullptr;
    QLabel *m_statusLabel = nullptr;
    QButtonGroup *m_statusGroup = nullptr;
    QList<QPushButton *> m_statusButtons;
    QGridLayout *m_statusRow = nullptr;
    QLabel *m_employmentLabel = nullptr;
    QComboBox *m_employment = nullptr;
    QLabel *m_joinedLabel = nullptr;
    DateField *m_joined = nullptr;
    QCheckBox *m_assistant = nullptr;
    QLabel *m_skillsLabel = nullptr;
    TagField *m_skills = nullptr;
    QLabel *m_skillsHint = nullptr;
    QLabel *m_groupsLabel = nullptr;
    TagField *m_groups = nullptr;
    QLabel *m_groupsHint = nullptr;
    QLabel *m_noteLabel = nullptr;
    QPlainTextEdit *m_note = nullptr;
    QPushButton *m_submit = nullptr;
    QPushButton *m_cancel = nullptr;

    // Working values that are not kept in a widget.
    QString m_status;
    QStringList m_storedHeads;
    QStringList m_tickOrder;
    QSet<QString> m_ticked;
};

} // namespace tavelo
