#pragma once

#include <QFrame>
#include <QStringList>

class QLineEdit;

namespace tavelo {

class FlowLayout;

// A list of short texts shown as chips followed by a text entry. Enter, a comma or leaving the
// entry commits the pending text (split at commas, trimmed, each new text once); each chip's ×
// removes it, and Backspace in an empty entry removes the last chip.
class TagField : public QFrame
{
    Q_OBJECT

public:
    enum class Tone { Blue, Violet };

    TagField(Tone tone, QWidget *parent = nullptr);

    const QStringList &tags() const { return m_tags; }
    void setTags(const QStringList &tags);
    // Commits whatever is typed but not yet added.
    void commitPending();
    QLineEdit *entry() const { return m_entry; }
    void setPlaceholder(const QString &text);
    // Takes the current theme's colours.
    void restyle();

Q_SIGNALS:
    void tagsChanged(const QStringList &tags);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void rebuildChips();
    void updatePlaceholder();
    // The field draws a focus ring while its entry has the focus.
    void setFocusRing(bool on);

    Tone m_tone;
    QStringList m_tags;
    QString m_placeholder;
    FlowLayout *m_flow = nullptr;
    QLineEdit *m_entry = nullptr;
    QList<QWidget *> m_chips;
};

} // namespace tavelo
