#pragma once
#include "receipts/report/functions.h"
#include "receipts/report/template.h"
#include "receipts/report/value.h"

// What the designer's warnings panel lists about a template: names an
// expression uses that do not exist, objects outside the page body, texts
// clipped with the sample data, unsupported objects, the script notice.
namespace report {

struct TemplateIssue {
    QString object; // object or band name; empty for the whole template
    QString text;
};

QList<TemplateIssue> checkTemplate(const Template &t, const DataSources &fields, const ReportFunctions *functions,
                                   const DataSources *sample = nullptr);

// The names in one text that nothing answers ("frxDBDataset1.\"没有\"",
// "NoSuchFunc", "ScriptVar"). Fields are checked against `fields`.
QStringList unknownNames(const QString &text, const DataSources &fields, const ReportFunctions *functions);

} // namespace report
