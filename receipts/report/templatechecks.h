#pragma once
#include "receipts/report/functions.h"
#include "receipts/report/template.h"
#include "receipts/report/value.h"

// What the designer's warnings panel lists about a template: names an
// expression uses that do not exist, objects outside the page body, texts
// clipped with the sample data, what is kept but not printed, the script
// notice.
namespace report {

QList<TemplateIssue> checkTemplate(const Template &t, const DataSources &fields, const ReportFunctions *functions,
                                   const DataSources *sample = nullptr);

// The names in one text that nothing answers ("frxDBDataset1.\"没有\"",
// "NoSuchFunc", "ScriptVar"). Fields are checked against `fields`.
QStringList unknownNames(const QString &text, const DataSources &fields, const ReportFunctions *functions);

// The number of arguments a function's declaration names:
// "function AmtToNum(iFlag: Integer,dMoney: Double): String;" has 2.
int declaredArgumentCount(const QString &declaration);

// The calls in one text written with fewer arguments than the function
// takes ("[AmtToCN()]" prints 零元整 without a word), as messages:
// "函数 AmtToCN 缺少参数（需要 1 个，写了 0 个）".
QStringList callsMissingArguments(const QString &text, const ReportFunctions *functions);

} // namespace report
