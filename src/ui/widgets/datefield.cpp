/*
 * Wraps QDateEdit so a date can be blank and so stored text that is not a date survives loading
 * and saving unchanged. setValue either sets the parsed date or keeps the raw text in m_unparsed
 * while showing the blank marker date. value() returns that kept text until the date changes
 * through the user. m_loading stops the dateChanged handler from clearing the kept text during
 * setValue's own setDate.
 */
#include "datefield.h"

#include <QCalendarWidget>
#include <QKeyEvent>

namespace tavelo {

namespace {
// The lowest date stands for "no date"; it shows as blank.
const QDate kEmpty(1000, 1, 1);
const QString kFormat = QStringLiteral("yyyy-MM-dd");
} // namespace

DateField::DateField(QWidget *parent)
    : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(kFormat);
    setMinimumDate(kEmpty);
    // QDateEdit shows the special value text when the date equals the minimum, so the kEmpty
    // marker displays as a blank space.
    setSpecialValueText(QStringLiteral(" "));
    setDate(kEmpty);
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (!m_loading)
            m_unparsed.clear();
    });
}

QString DateField::value() const
{
    if (!m_unparsed.isEmpty())
        return m_unparsed;
    return isEmpty() ? QString() : date().toString(kFormat);
}

void DateField::setValue(const QString &text)
{
    m_loading = true;
    const QDate parsed = QDate::fromString(text.trimmed(), kFormat);
    // Only dates after the marker count. A text equal to the marker itself is kept as unparsed
    // text; an empty text is kept as empty, which value() returns as empty.
    if (parsed.isValid() && parsed > kEmpty) {
        setDate(parsed);
        m_unparsed.clear();
    } else {
        setDate(kEmpty);
        m_unparsed = text.trimmed();
    }
    m_loading = false;
}

bool DateField::isEmpty() const
{
    return date() <= kEmpty;
}

void DateField::mousePressEvent(QMouseEvent *event)
{
    QDateEdit::mousePressEvent(event);
    // An empty field opens the calendar at this month, not at the "no date" marker.
    if (isEmpty() && calendarWidget())
        calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
}

void DateField::keyPressEvent(QKeyEvent *event)
{
    // Delete or Backspace empties the whole field, dropping any kept text, instead of editing one
    // section of the date.
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        m_unparsed.clear();
        setDate(kEmpty);
        return;
    }
    QDateEdit::keyPressEvent(event);
}

} // namespace tavelo
