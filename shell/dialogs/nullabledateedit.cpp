#include "shell/dialogs/nullabledateedit.h"

#include "core/util/datetext.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// The date that stands for "no date" (shown as the special, empty text).
const QDate kNoDate(1900, 1, 1);

bool IsDateSeparator(const QString &text)
{
    return text.size() == 1 && QStringLiteral("-/.").contains(text.at(0));
}

} // namespace

NullableDateEdit::NullableDateEdit(QWidget *parent) : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setCalendarPopup(true);
    setMinimumDate(kNoDate);
    setSpecialValueText(QStringLiteral(" "));
    setDate(kNoDate);
    // Connected before the popup connects its own slots, so a choice is
    // known before the popup closes.
    auto *calendar = new QCalendarWidget(this);
    connect(calendar, &QCalendarWidget::clicked, this, [this] { calendarPicked_ = true; });
    connect(calendar, &QCalendarWidget::activated, this, [this] { calendarPicked_ = true; });
    setCalendarWidget(calendar);
    calendar->installEventFilter(this);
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

bool NullableDateEdit::eventFilter(QObject *watched, QEvent *event)
{
    // The calendar shows the day it selects in the box while it is open;
    // closed without a choice, an empty box is empty again.
    if (watched == calendarWidget()) {
        if (event->type() == QEvent::Show) {
            calendarOpenedEmpty_ = isNull();
            calendarPicked_ = false;
            if (calendarOpenedEmpty_)
                calendarWidget()->setSelectedDate(QDate::currentDate()); // it opens on today
        } else if (event->type() == QEvent::Hide) {
            if (calendarOpenedEmpty_ && !calendarPicked_)
                clear();
            calendarOpenedEmpty_ = false;
        }
    }
    return QDateEdit::eventFilter(watched, event);
}

bool NullableDateEdit::isSeparatorAtPartStart(const QKeyEvent *event) const
{
    if (!IsDateSeparator(event->text()))
        return false;
    const QLineEdit *edit = lineEdit();
    const int at = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    return at > 0 && at <= edit->text().size() && !edit->text().at(at - 1).isDigit();
}

void NullableDateEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        clear();
        return;
    }
    if (isSeparatorAtPartStart(event))
        return;
    const QString typed = event->text();
    if (isNull() && typed.size() == 1 && typed.at(0).isDigit()) {
        // the first digit begins a date, typed over today's from the year on
        setDate(QDate::currentDate());
        setSelectedSection(QDateTimeEdit::YearSection);
    }
    QDateEdit::keyPressEvent(event);
}

QAbstractSpinBox::StepEnabled NullableDateEdit::stepEnabled() const
{
    return isNull() ? StepNone : QDateEdit::stepEnabled();
}
