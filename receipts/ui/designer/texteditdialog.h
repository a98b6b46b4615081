#pragma once
#include "receipts/report/expressioninsert.h"
#include "receipts/report/functions.h"
#include "receipts/report/value.h"

#include <QDialog>

class QPlainTextEdit;
class QLabel;

// Editing the text of a text object: plain text with [..] parts, buttons that
// insert a field, a function (with its category and description) or a
// variable where the cursor is, in the syntax of the expression there
// (report::insertOperand; a refusal says why in a message); names nothing
// answers are marked red while typing.
class TextEditDialog : public QDialog {
    Q_OBJECT
public:
    TextEditDialog(const QString &text, const report::DataSources &fields, const report::ReportFunctions *functions,
                   QWidget *parent = nullptr);
    QString text() const;
    QPlainTextEdit *editor() const { return edit_; }

private:
    // Puts the operand in at the cursor as one step of the editor's undo.
    void insert(const report::InsertedOperand &operand);
    void check();

    const report::DataSources &fields_;
    const report::ReportFunctions *functions_;
    QPlainTextEdit *edit_;
    QLabel *status_;
};
