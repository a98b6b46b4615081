#pragma once
#include "receipts/report/functions.h"
#include "receipts/report/value.h"

#include <QDialog>

class QPlainTextEdit;
class QLabel;

// Whether `position` of a memo text lies inside a [...] expression as the
// report engine reads it (a bracket inside a quoted string counts for
// nothing; an expression not yet closed runs to the end), where a field is
// written <ds."field">, a function Name() and a variable Name, without the
// brackets of a part of their own.
bool insideExpression(const QString &text, int position);

// Editing the text of a text object: plain text with [..] parts, buttons that
// insert a field, a function (with its category and description) or a
// variable, each in the expression's form inside an expression and as a
// [..] part of its own outside; names nothing answers are marked red while
// typing.
class TextEditDialog : public QDialog {
    Q_OBJECT
public:
    TextEditDialog(const QString &text, const report::DataSources &fields, const report::ReportFunctions *functions,
                   QWidget *parent = nullptr);
    QString text() const;
    QPlainTextEdit *editor() const { return edit_; }

private:
    // Inserts at the cursor, then moves the cursor `cursorBack` characters left.
    void insert(const QString &s, int cursorBack = 0);
    void check();

    const report::DataSources &fields_;
    const report::ReportFunctions *functions_;
    QPlainTextEdit *edit_;
    QLabel *status_;
};
