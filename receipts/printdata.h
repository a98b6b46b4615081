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
