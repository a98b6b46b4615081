#pragma once
// The owners category of the Excel import: its mapping rows, the automatic
// match of file columns, and the import of worksheet rows as new houses, one
// aa_house insert (with its duplicate test on 门牌号) per row.
//
// Qt Core only; runs on the import's worker thread.

#include "core/auth/operator.h"
#include "core/workbook/workbookreader.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One mapping row of the wizard: its label ("*" first when the row must be
// mapped) and, for owners, the aa_house column it fills.
struct ImportMappingRow {
    QString label;
    QString column;
};

// The 22 rows of the owners category, in the wizard's order.
const QList<ImportMappingRow> &OwnerImportMapping();
// The aa_house columns of the owners rows, in the same order.
QStringList OwnerImportFieldNames();

// The file column whose name equals the label, with or without the label's
// leading "*"; the first such column in file order, -1 when there is none.
int MatchImportColumn(const QString &label, const QStringList &fileColumns);

// "导入成功！行(2)" or "导入失败！行(3)" followed by the message.
QString ImportResultLine(bool failed, int row, const QString &message);

// Writes the lines of a result list to `path` in code page 936, no byte-order
// mark, every line ending in CR CR LF; replaces the file only once the new
// one is complete. False with *error set when it cannot be written.
bool WriteImportResultFile(const QString &path, const QStringList &lines, QString *error);

// Imports owner rows. `fieldNames` holds the aa_house column of each mapping
// row, `sources` the file column mapped to that row (-1: not mapped).
class OwnerRowImporter {
public:
    OwnerRowImporter(QStringList fieldNames, QList<int> sources, OperatorSnapshot op);

    // One worksheet row (its cells in file column order) as a new house:
    // "" when it was written, else why not ("门牌号重复！", "保存失败！").
    // Throws SqlError when the category look-up fails.
    QString importRow(const QStringList &cells);

private:
    int categoryId(const QString &name);

    QStringList fieldNames_;
    QList<int> sources_;
    OperatorSnapshot op_;
    QHash<QString, int> categories_;
};

// The loop over a sheet's rows: the first data row is row 2. After each row
// `result` gets its line (failed flag, row number, message) and `step` is
// called. An exception while a row is processed gives that row's failure
// line (with the exception's text) and ends the loop; the rows before it
// stay written. Returns the number of rows processed.
using ImportResultSink = std::function<void(bool failed, int row, const QString &message)>;
int ImportOwnerRows(const WorkbookTable &sheet, OwnerRowImporter &importer, const ImportResultSink &result,
                    const std::function<void()> &step);
