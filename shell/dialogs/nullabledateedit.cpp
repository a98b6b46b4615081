#include "shell/dialogs/nullabledateedit.h"

#include "core/util/datetext.h"

#include <QCalendarWidget>
#include <QKeyEvent>

namespace {

// The date that stands for "no date" (shown as the special, empty text).
const QDate kNoDate(1900, 1, 1);

} // namespace

NullableDateEdit::NullableDateEdit(QWidget *parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setCalendarPopup(true);
    setMinimumDate(kNoDate);
    setSpecialValueText(QStringLiteral(" "));
    setDate(kNoDate);
}

bool NullableDateEdit::isNull() const
{
    return date() == minimumDate();
}

void NullableDateEdit::setNullableDate(const QDate &d)
{
    setDate(d.isValid() && d > kNoDate ? d : kNoDate);
}

QDate NullableDateEdit::nullableDate() const
{
    return isNull() ? QDate() : date();
}

QString NullableDateEdit::dateText() const
{
    return isNull() ? QString() : DateText(date());
}

void NullableDateEdit::setDateText(const QString &text)
{
    setNullableDate(text.trimmed().isEmpty() ? QDate() : ParseDateText(text.trimmed().left(10)));
}

void NullableDateEdit::clear()
{
    setDate(kNoDate);
}

void NullableDateEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        clear();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void NullableDateEdit::mousePressEvent(QMouseEvent *event)
{
    if (isNull() && calendarWidget())
        calendarWidget()->setSelectedDate(QDate::currentDate());
    QDateEdit::mousePressEvent(event);
}
