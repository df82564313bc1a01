#pragma once

#include <QFrame>

class QLabel;

namespace tavelo {

// The dashed area files are dropped on or clicked to browse. Highlighted while a drag with
// files is over it; a drop hands over the first dropped file. Space or Enter browse too.
class DropZone : public QFrame
{
    Q_OBJECT

public:
    explicit DropZone(QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &hint);
    bool isDragOver() const { return m_dragOver; }

Q_SIGNALS:
    void fileDropped(const QString &path);
    void browseRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setDragOver(bool over);
    void updateIcon();

    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_hint;
    bool m_dragOver = false;
};

} // namespace tavelo
