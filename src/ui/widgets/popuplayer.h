#pragma once

#include <QPointer>
#include <QWidget>

namespace tavelo {

// A layer over the whole window that holds one popup panel. Clicks on the layer outside the
// panel and Escape dismiss it; the window behind receives nothing while it is shown. The layer
// is transparent, or dimmed for modal dialogs.
class PopupLayer : public QWidget
{
    Q_OBJECT

public:
    // `window` is the widget whose coordinates anchors are given in; the layer follows its size.
    PopupLayer(QWidget *window, bool dimmed, QWidget *panel = nullptr);

    void setPanel(QWidget *panel);
    QWidget *panel() const { return m_panel; }
    // Raises the layer over the window and shows it.
    void showLayer();

Q_SIGNALS:
    // Outside click or Escape.
    void dismissed();
    // The window changed size; the owner places the panel again.
    void windowResized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab and Shift+Tab cycle through the popup's own fields, never the window behind it.
    bool focusNextPrevChild(bool next) override;

private:
    QWidget *m_panel = nullptr;
    bool m_dimmed;
    // Where the keyboard focus was before the popup opened; it goes back there on close.
    QPointer<QWidget> m_previousFocus;
};

// The rounded, bordered card look shared by the popups, in the current theme's colours.
QString popupPanelStyle(const QString &objectName);

} // namespace tavelo
