#pragma once

#include <QDateEdit>

namespace tavelo {

// A date picker that may also be empty. Its value is text: "YYYY-MM-DD", or empty. A stored
// text that is not such a date is kept as it is until the user picks a date.
class DateField : public QDateEdit
{
    Q_OBJECT

public:
    explicit DateField(QWidget *parent = nullptr);

    QString value() const;
    void setValue(const QString &text);
    bool isEmpty() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_unparsed;
    bool m_loading = false;
};

} // namespace tavelo
