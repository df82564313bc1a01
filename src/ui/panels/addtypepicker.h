#pragma once

#include <QAbstractButton>
#include <QPoint>
#include <QRect>

namespace tavelo {

class PopupLayer;

// The small popup every add gesture goes through: it asks whether the new member is a
// department or a person. It sits centred above its anchor (below it near the top edge).
class AddTypePicker : public QObject
{
    Q_OBJECT

public:
    static constexpr int kWidth = 192;
    static constexpr int kHeight = 108;

    // `window` is the widget anchors are given in (the main window).
    explicit AddTypePicker(QWidget *window);

    // Where the picker opens for `anchor` in a window of `windowSize`.
    static QRect placement(const QPoint &anchor, const QSize &windowSize);

    void open(const QPoint &anchor);
    void close();
    bool isOpen() const;
    QWidget *panel() const { return m_panel; }

Q_SIGNALS:
    // "department" or "person"; the picker has closed.
    void selected(const QString &kind);
    // Closed without a choice (outside click, Escape).
    void dismissed();

private:
    void restyle();

    PopupLayer *m_layer;
    QWidget *m_panel;
    QAbstractButton *m_department;
    QAbstractButton *m_person;
    QPoint m_anchor;
};

// One row of the picker: an icon on a small tile and a label.
class PickerRow : public QAbstractButton
{
    Q_OBJECT

public:
    PickerRow(const QString &icon, const QString &label, bool department, QWidget *parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    bool m_department;
    bool m_hover = false;
};

} // namespace tavelo
