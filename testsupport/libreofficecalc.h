#pragma once
// LibreOffice Calc opening the files a test wrote, as a real spreadsheet
// reads them. One headless instance serves the whole test program: started
// on the first conversion (in a profile folder of its own, listening on a
// pipe named after the process), driven through UNO by python3 (python3-uno)
// and reused by every later conversion, so that a conversion costs a load
// and a store instead of a start of the office. The instance dies with the
// test program (SIGKILL when the thread that started it ends, the main
// thread in the suite) and is stopped at its normal end (when the
// QApplication goes).
#include <QString>

// Opens `file` in LibreOffice Calc and stores it as XLSX (what soffice
// --convert-to xlsx writes) in <outDir>/<complete base name of file>.xlsx,
// making `outDir` if missing. `filter` names the import filter and its
// options as soffice's --infilter takes them ("Name:Options", e.g. "HTML
// (StarCalc):2052 1"); empty: LibreOffice detects the type. Empty on
// success, else what went wrong. Bounded: the office gets 120 s to answer
// on its pipe and a conversion 180 s in all; an office that hangs is killed
// (the next conversion starts another), one that ended is named with its
// exit code and what it wrote.
QString LibreOfficeToXlsx(const QString &file, const QString &filter, const QString &outDir);
