#pragma once
#include "receipts/report/functions.h"
#include "receipts/report/prepared.h"
#include "receipts/report/template.h"
#include "receipts/report/value.h"

// What the designer's warnings panel lists about a template: names an
// expression uses that do not exist, objects outside the page body, texts
// that do not fit their boxes with the sample data (cut, or numbers set
// smaller), what is kept but not printed, the script notice.
namespace report {

QList<TemplateIssue> checkTemplate(const Template &t, const DataSources &fields, const ReportFunctions *functions,
                                   const DataSources *sample = nullptr);

// Every text of a prepared report that does not show whole at its own size
// (see fitText): a number set smaller ("单价 1234567.50 放不下，已缩小到 7.5
// 磅印出"), a number printed as "…" alone, a text cut ("文字显示不全：…").
// Each memo once per receipt ("第2张：" before it when the report holds
// more than one), at most `limit` lines.
QList<TemplateIssue> fittingIssues(const PreparedReport &report, int limit = 200);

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
