#pragma once

#include <QAbstractButton>
#include <QColor>

namespace tavelo {

// A bordered card with an optional icon tile, a bold title and a small description. As a
// checkable option (hierarchy and import modes) the chosen card is drawn in the primary colour;
// as an action (the start screen) it highlights under the pointer. Space and Enter press it.
class OptionCard : public QAbstractButton
{
    Q_OBJECT

public:
    explicit OptionCard(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setDescription(const QString &description);
    const QString &title() const { return m_title; }
    const QString &description() const { return m_description; }
    // A Lucide icon drawn on a tint of `color`; empty for none.
    void setIcon(const QString &iconName, const QColor &color);
    // Centred text under the icon (start screen cards) instead of text beside it.
    void setStacked(bool stacked);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int textWidth(int width) const;

    QString m_title;
    QString m_description;
    QString m_iconName;
    QColor m_iconColor;
    bool m_stacked = false;
    bool m_hover = false;
};

} // namespace tavelo
