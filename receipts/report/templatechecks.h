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

} // namespace report
