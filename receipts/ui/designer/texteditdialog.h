#pragma once
#include "receipts/report/functions.h"
#include "receipts/report/value.h"

#include <QDialog>

class QPlainTextEdit;
class QLabel;

// Whether `position` of a memo text lies inside a [...] expression, where a
// field is written <ds."field"> rather than [ds."field"].
bool insideExpression(const QString &text, int position);

// Editing the text of a text object: plain text with [..] parts, buttons that
// insert a field (in the expression's form <ds."field"> inside an
// expression), a function (with its category and description) or a
// variable; names nothing answers are marked red while typing.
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
