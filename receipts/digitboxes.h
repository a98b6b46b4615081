#pragma once
#include "receipts/report/template.h"
#include "receipts/report/value.h"

#include <QList>
#include <QString>

// The amount-digit boxes of a print style and whether a receipt's amounts
// fit them. A template prints digit boxes through the fourteen digit fields
// of the print tables (分, 角, 元, 十 … 千亿; frxDBDataset1's of the receipt's
// total, frxDBDataset2's of each line's amount). The style's highest box of
// a dataset is the highest place among the digit fields its memos name
// (in a [..] part or as a memo's data field), whatever the boxes look like;
// a dataset whose digit fields no memo names has no boxes.
//
// Each stored digit column holds one character: the digit of its place,
// above the highest digit the minus sign of a negative amount, then the
// currency sign. The boxes read as the amount when no column above the
// highest box holds a digit or the minus sign; the currency sign may be
// left out. Otherwise the boxes read as another number (1,234,567.50 in
// boxes up to 十万 reads 234,567.50), and the receipt is named before it
// is printed or exported.

// The Chinese names of the digit fields, position 0 (分) first, in the
// order of AmountDigitColumns().
const QList<QString> &AmountDigitFieldNames();

struct DigitBoxReach {
    int header = -1; // the highest position of frxDBDataset1's digit fields; -1: none
    int lines = -1;  // the same of frxDBDataset2's
};
DigitBoxReach DigitBoxReachOf(const report::Template &t);

// An amount the boxes cannot hold.
struct DigitBoxOverflow {
    QString billCode;
    int line = 0;     // 0: the receipt's total; else the line's number (from 1)
    QString itemName; // the line's 名称
    double amount = 0;
    int reach = 0;    // the highest box's position
    QString readsAs;  // what the boxes read: "234567.50"
};

// The amounts of one receipt's print tables (frxDBDataset1 with its one
// row, frxDBDataset2 with its lines) that the boxes of `reach` cannot hold,
// the total first.
QList<DigitBoxOverflow> DigitBoxOverflows(const DigitBoxReach &reach, const report::DataSources &receipt);

// The 提醒 line of one: "单据 SK0002：总金额 1234567.50 超出金额格（只到“十万”位），
// 金额格读作 234567.50".
QString DigitBoxOverflowText(const DigitBoxOverflow &o);

// The question before printing (or exporting) receipts so named: their
// lines, then "是否仍然打印？" ("是否仍然导出？").
QString DigitBoxQuestion(const QList<DigitBoxOverflow> &overflows, bool exporting);
// The same of lines already written (a prepared report's cautions).
QString OutputAnywayQuestion(const QStringList &cautions, bool exporting);

// Why an export answered 否 wrote no file.
inline const QString kDigitBoxDeclinedText = QStringLiteral("金额超出样式的金额格，未导出");
