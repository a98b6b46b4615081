#pragma once
// What every category of the Excel import shares: the mapping rows and their
// automatic match against the file's columns, the loop over a sheet's rows,
// the result lines and the result files, and the description of a category
// that the import wizard is built from.
//
// Qt Core only; the row work runs on the import's worker thread.

#include "core/auth/operator.h"
#include "core/workbook/workbookreader.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// One mapping row of the wizard: its label ("*" first when the row must be
// mapped) and, where the category writes one table column per row, that
// column (owners: the aa_house column).
struct ImportMappingRow {
    QString label;
    QString column;
};

// True when the row must be mapped (its label carries a "*").
bool IsRequiredImportRow(const ImportMappingRow &row);

// The file column whose name equals the label, with or without the label's
// leading "*"; the first such column in file order, -1 when there is none.
int MatchImportColumn(const QString &label, const QStringList &fileColumns);

// The text of cell `column` of a row (empty past its end), with what a user
// cannot see at either end (blanks and control characters) trimmed.
QString ImportCellText(const QStringList &cells, int column);
// The number of a trimmed cell text; `fallback` when it is not a finite number.
double ImportCellNumber(const QString &text, double fallback);

// Why a cell of a row is refused: "第(row)行<label>“<value>”<why>", the
// label without its "*", the value quoted short (32 characters, control
// characters and direction marks escaped), e.g. "第(3)行面积“abc”不是有效的数字！".
QString ImportValueRefusal(int row, const QString &label, const QString &value, const QString &why);

// "导入成功！" + place, or "导入失败！" + place + message.
QString ImportResultLine(bool failed, const QString &place, const QString &message);

// Writes the lines of a result list to `path` in code page 936, no byte-order
// mark, every line ending in CR CR LF; replaces the file only once the new
// one is complete. False with *error set when it cannot be written.
bool WriteImportResultFile(const QString &path, const QStringList &lines, QString *error);

// Where the outcome of a row (owners: the worksheet row) or of a group of
// rows (receipts: the receipt's number) goes.
using ImportResultSink = std::function<void(bool failed, int number, const QString &message)>;

// One category's work on the rows of a sheet, made for one import run.
class ImportRowHandler {
public:
    virtual ~ImportRowHandler() = default;
    // Processes worksheet row `row` (the first data row is 2), its cells in
    // file column order, and reports each outcome through `result`. May
    // throw: the import then stops (ImportRows).
    virtual void importRow(int row, const QStringList &cells, const ImportResultSink &result) = 0;
    // The number of the failure line when an exception ends the import while
    // `row` is processed.
    virtual int failureNumber(int row) const { return row; }
    // After the last row of a sheet (not after an exception): reports what
    // is still open.
    virtual void finish(const ImportResultSink &result) { (void)result; }
};

// The loop over a sheet's rows: the first data row is row 2. After each row
// `step` is called; when it answers false the loop stops there. An exception
// while a row is processed gives a failure line (the handler's
// failureNumber, the exception's text) and ends the loop; what was written
// before stays written. Returns the number of rows processed.
int ImportRows(const WorkbookTable &sheet, ImportRowHandler &handler, const ImportResultSink &result,
               const std::function<bool()> &step);

// A category of the import wizard.
struct ImportCategory {
    int value = 0;          // the wizard's category: 0 owners, 2 receipts
    QString itemText;       // its item in the category box ("业主资料")
    QString caption;        // the wizard's caption ("导入业主资料")
    QString templatePath;   // the template workbook, relative to the program folder
    QList<ImportMappingRow> mapping;
    // The caption of a result line.
    std::function<QString(bool failed, int number, const QString &message)> resultLine;
    // The row work of one run, made on the user-interface thread (it may
    // read settings there) and then run on the worker; `sources` holds the
    // file column of each mapping row (-1: not mapped).
    std::function<std::unique_ptr<ImportRowHandler>(const QList<int> &sources, const OperatorSnapshot &op)>
        makeHandler;
};

// Every category, in the order of their values (importcategories.cpp lists
// them), and the one with this value (null when there is none).
const QList<ImportCategory> &ImportCategories();
const ImportCategory *FindImportCategory(int value);
