#pragma once
#include <QDateEdit>

// A date box that may hold no date: empty, it shows no text and answers a
// null date. Delete or Backspace empties it; typing or the calendar sets a
// date (the calendar of an empty box opens on today).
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

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};
