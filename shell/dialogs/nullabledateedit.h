#pragma once
#include <QDateEdit>

// A date box that may hold no date: empty, it shows no text and answers a
// null date. It stays empty until a date is typed or picked: digits typed
// into an empty box begin a date ("20240305" or "2024-03-05"; the parts not
// typed are today's), the calendar of an empty box opens on today and a day
// clicked or chosen with Enter sets it, while the calendar closed without a
// choice (Esc, a click elsewhere) leaves the box empty; the arrow keys and
// the wheel step only a date that is there. Delete or Backspace empties it.
class NullableDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit NullableDateEdit(QWidget *parent = nullptr);

    bool isNull() const;
    // An invalid date empties the box.
    void setNullableDate(const QDate &date);
    QDate nullableDate() const; // invalid when empty
    // "yyyy-mm-dd", or "" when empty; a text that is no date empties it.
    QString dateText() const;
    void setDateText(const QString &text);
    void clear() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    StepEnabled stepEnabled() const override;

private:
    // A separator typed at the start of a part (after the year is complete,
    // the box is already in the month): the part is reached, nothing to do.
    bool isSeparatorAtPartStart(const QKeyEvent *event) const;

    bool calendarOpenedEmpty_ = false; // the calendar shows while the box is empty
    bool calendarPicked_ = false;      // a day was clicked or chosen with Enter
};
