#pragma once
#include "receipts/report/value.h"

class MemTable;

// The two report datasets of a printed receipt, taken as read-only snapshots
// of the print tables: frxDBDataset1 over FDM_PrintData1 (the header, one row
// or none) and frxDBDataset2 over FDM_PrintData2 (the lines). Field names and
// kinds come from the tables' columns, so they follow the print field lists.
inline const QString kHeaderDatasetName = QStringLiteral("frxDBDataset1");
inline const QString kLinesDatasetName = QStringLiteral("frxDBDataset2");

report::ReportDataset DatasetFromMemTable(const QString &name, const MemTable &table);
report::DataSources PrintDataSources(const MemTable &header, const MemTable &lines);

// The condition of the lines select for one receipt (its saleid bound to the
// "?"). With printzero set, lines of amount 0 are left out; refund lines
// (negative amounts) stay on the printout.
QString PrintLinesCondition(bool printZero);

// One row per dataset holding, field by field, the longest text among the
// given rows (the first row's value for numbers and dates); a dataset
// without rows stays without. The designer checks the texts of a template
// against it, so that a memo too small for what the office really prints
// is warned about.
report::DataSources LongestValuesSample(const report::DataSources &rows);
