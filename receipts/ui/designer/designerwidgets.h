#pragma once
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

class QBoxLayout;
class QDialog;

// Small pieces the designer's windows share.

// "收据主表 (frxDBDataset1)", "收据明细 (frxDBDataset2)", else the name.
QString datasetCaption(const QString &name);

// 确定 / 取消 buttons at the bottom of a dialog, wired to accept and reject.
void addOkCancelButtons(QDialog *dialog, QBoxLayout *layout);

// The colour the designer gives a [...] part of a text, in the text editor
// and on the page: blue when every name in it is known, red when one is not
// (the one red the designer uses for an error).
QColor expressionColor(bool known);

// The [...] parts of a text as (start, length), brackets included, as the
// report engine reads them (outer ones only, brackets inside quotes
// ignored); an unclosed "[" starts none.
QList<QPair<qsizetype, qsizetype>> expressionSpans(const QString &text);
