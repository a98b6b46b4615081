#pragma once
#include "core/export/exportsource.h"
#include "core/export/sheetlayout.h"

#include <QString>

// The five file formats of the grid export. Every writer writes the header
// line, then every row of the source in order, and answers the empty text on
// success or the reason of the failure. An existing file is replaced only
// once the new one is complete. Each tells `progress` (sheetlayout.h) of the
// rows it has written; when that answers false the writer stops, removes
// what it wrote and answers kExportStoppedText.

enum class ExportFormat { Xlsx, Xls, Txt, Html, Xml };

inline const QString kExportStoppedText = QStringLiteral("导出已取消");

// "xlsx", "xls", "txt", "html", "xml".
QString ExportFormatExtension(ExportFormat format);

// The path the file is written to: the chosen format's extension replaces an
// export extension the operator typed ("a.txt" -> "a.xlsx") and is appended
// to any other name ("a" -> "a.xlsx", "a.2023" -> "a.2023.xlsx").
QString WithExportExtension(const QString &path, ExportFormat format);

// The file the grid export writes for the name chosen in its dialog: a name
// that ends in an export extension is written as it stands, in that
// extension's format ("a.txt" is text whatever filter was chosen; "htm" is
// HTML, "csv" text); any other name gets the chosen filter's extension
// ("a" -> "a.xlsx", "a.2023" -> "a.2023.xlsx"). So the file named after the
// export is the file chosen.
struct ExportTarget {
    QString path;
    ExportFormat format = ExportFormat::Xlsx;
};
ExportTarget ChooseExportTarget(const QString &chosen, ExportFormat filterFormat);

// The Excel number format for a display format ("#,##0.00" stays; formats
// whose decimals are all optional, like "#.####", become General because
// Excel would show a trailing point on whole numbers).
QString ExcelNumberFormat(const QString &displayFormat);

// The sheet name every workbook format writes: the source's title cleaned as
// Excel wants it (no [ ] : * ? / \, at most 31 characters), else "Sheet1".
QString ExportSheetName(const ExportSource &source);

// A text a spreadsheet would take for a formula: it begins with = + - or @.
bool LooksLikeFormula(const QString &text);
// A text a spreadsheet would read as a number and so change: digits with an
// optional sign, thousands separators, decimal point, exponent or percent
// sign ("0012" loses its zeros, an 18-digit ID number its digits past 15).
bool LooksLikeNumber(const QString &text);
// A text a spreadsheet would read as a date or a time: "3-12", "12/5",
// "2023.8.19", "10:30", "Mar-12" (the forms differ by locale, so every one
// is counted); "1-101", "A-3" are not.
bool LooksLikeDate(const QString &text);
// A telephone number written with its country code: "+" and digits, in
// groups parted by blanks, hyphens or brackets ("+8613800138000",
// "+86 138-0013-8000"). It begins like a formula but runs as none.
bool LooksLikePhoneNumber(const QString &text);
// A text cell a spreadsheet would not keep as written: one that looks like
// a formula, a number or a date.
bool ReadAsOtherThanText(const QString &text);

QString WriteXlsx(const ExportSource &source, const QString &path, const ExportProgress &progress = {});
QString WriteXls(const ExportSource &source, const QString &path, const ExportProgress &progress = {});
// Comma-separated UTF-8 with a byte-order mark and CR LF line ends; a value
// holding a comma, quote or line break is quoted. Every text cell holds what
// the grid shows: a text that looks like a number, a date or a telephone
// number with its country code is quoted (a plain text file cannot tell a
// spreadsheet's default import "this is text"; its "quoted field as text"
// choice keeps such a text), and only another text that begins like a
// formula (= + - @) gets a leading apostrophe so that it is never run.
// Number cells are plain numbers with the decimals the grid shows and no
// thousands separators (-1234.50), so that they are never quoted.
QString WriteDelimitedText(const ExportSource &source, const QString &path, const ExportProgress &progress = {});
// An HTML table; line breaks inside a cell are <br>; every text cell is
// marked as text for the spreadsheets that open HTML (codes keep their
// zeros, house numbers do not become dates); number cells stay numbers and
// date cells carry their value and date format for LibreOffice and Excel.
QString WriteHtmlTable(const ExportSource &source, const QString &path, const ExportProgress &progress = {});
// XML Spreadsheet 2003, which Excel opens as a workbook; dates are date
// cells in the date or the date-time format.
QString WriteSpreadsheetMl(const ExportSource &source, const QString &path, const ExportProgress &progress = {});

QString WriteExportFile(ExportFormat format, const ExportSource &source, const QString &path,
                        const ExportProgress &progress = {});
