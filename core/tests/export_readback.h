#pragma once
// Reads exported workbooks back with independent readers (python3-xlrd,
// python3-openpyxl), so the writers are checked against someone else's
// parser rather than our own; LibreOfficeToXlsx (testsupport) opens them in
// a real spreadsheet.
#include "testsupport/libreofficecalc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

inline QJsonDocument RunPythonJson(const QString &script, const QStringList &args, QString *error)
{
    QProcess p;
    // The system interpreter carries the Debian python3-* modules.
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput());
}

// {"rows": [[cell, ...], ...], "merged": [[r1, r2, c1, c2], ...]}; numbers as
// numbers, texts as strings, empty cells as null.
inline QJsonDocument ReadXlsWithXlrd(const QString &path, QString *error)
{
    static const char *script = R"PY(
import sys, json, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = book.sheet_by_index(0)
rows = []
for r in range(sh.nrows):
    row = []
    for c in range(sh.ncols):
        cell = sh.cell(r, c)
        if cell.ctype == xlrd.XL_CELL_NUMBER:
            row.append(cell.value)
        elif cell.ctype == xlrd.XL_CELL_TEXT:
            row.append(cell.value)
        else:
            row.append(None)
    rows.append(row)
fmts = []
for c in range(sh.ncols):
    if sh.nrows > 0:
        xf = book.xf_list[sh.cell_xf_index(min(2, sh.nrows - 1), c)]
        fmts.append(book.format_map[xf.format_key].format_str)
bold = []
for r in range(sh.nrows):
    xf = book.xf_list[sh.cell_xf_index(r, 0)]
    bold.append(book.font_list[xf.font_index].bold)
print(json.dumps({"sheet": sh.name, "rows": rows,
                  "merged": [list(m) for m in sh.merged_cells],
                  "formats": fmts, "bold": bold}))
)PY";
    return RunPythonJson(QString::fromUtf8(script), {path}, error);
}

inline QJsonDocument ReadXlsxWithOpenpyxl(const QString &path, QString *error)
{
    static const char *script = R"PY(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
rows = []
fmts = []
for r in ws.iter_rows():
    rows.append([c.value for c in r])
for c in range(1, ws.max_column + 1):
    fmts.append(ws.cell(row=min(3, ws.max_row), column=c).number_format)
bold = [bool(ws.cell(row=r, column=1).font.b) for r in range(1, ws.max_row + 1)]
print(json.dumps({"sheet": ws.title, "rows": rows,
                  "merged": [str(m) for m in ws.merged_cells.ranges],
                  "formats": fmts, "bold": bold}))
)PY";
    return RunPythonJson(QString::fromUtf8(script), {path}, error);
}
