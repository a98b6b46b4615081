#pragma once
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Reads the sheets of an Excel workbook (.xlsx through libzip and pugixml,
// .xls through freexl) as a table of texts, the way the import expects them:
//
//   - sheet names as the workbook orders them;
//   - the first row of the used range is the header; an empty header cell is
//     named "F" + its column number within the range (1-based);
//   - numbers as the general number text (15 significant digits, plain
//     decimal), date-formatted cells as "yyyy-mm-dd", with " hh:mm:ss" when
//     they carry a time; booleans as "True"/"False"; formula cells give their
//     cached value; error cells are empty;
//   - trailing blank rows are dropped; every row has one text per column.
//
// The file is never trusted: archive entries are read into memory by name
// (never used as file paths), an entry larger than the part limit, a sheet
// larger than the cell limit, a missing part, malformed XML or a shared
// string index out of range make open() or readSheet() fail with a reason in
// errorText(). Nothing is ever written to disk.
//
// Qt Core only. One reader per thread.

class ChosenFile;

struct WorkbookTable {
    QStringList columns;
    std::vector<QStringList> rows; // data rows (header excluded)
};

class WorkbookReader {
public:
    // What one sheet may hold, so that reading it fits in memory: an .xlsx
    // part is parsed whole into a tree and every cell becomes a text. The
    // cells of a sheet part and the strings of the shared-string part are
    // counted (empty ones too) before anything is built, and the tree of one
    // part may take at most maxXmlBytes (its parse stops there). The
    // refusals name the limit.
    struct Limits {
        qint64 maxPartBytes = qint64(32) << 20;  // one uncompressed archive entry
        qint64 maxCells = 1'000'000;              // columns x rows of one sheet; its cells
        qint64 maxSharedStrings = 1'000'000;      // strings of the shared-string part
        qint64 maxXmlBytes = qint64(384) << 20;   // the parsed tree of one part
    };

    WorkbookReader();
    explicit WorkbookReader(Limits limits);
    ~WorkbookReader();
    WorkbookReader(const WorkbookReader &) = delete;
    WorkbookReader &operator=(const WorkbookReader &) = delete;

    // Opens the workbook and reads its sheet names. The format is taken from
    // the file's first bytes, not from its name. Only a regular file is read
    // (ChosenFile: a FIFO or a device is refused in its words, never waited
    // for); the file stays open until close().
    bool open(const QString &path);
    void close();

    QStringList sheetNames() const;
    // Reads sheet `index` (0-based, in workbook order) into *out.
    bool readSheet(int index, WorkbookTable *out);

    // Why the last open() or readSheet() failed (empty after success).
    QString errorText() const { return error_; }

    class Format; // one per file format

private:
    Limits limits_;
    std::unique_ptr<ChosenFile> file_;
    std::unique_ptr<Format> format_;
    QString error_;
};

// Excel's day serial (1900 system, or the 1904 system) as "yyyy-mm-dd", with
// " hh:mm:ss" when the serial carries a time of day. Empty for serials out of
// range (negative, or past 9999-12-31).
QString ExcelSerialDateText(double serial, bool date1904 = false);

// True when an Excel number format code shows a date or a time.
bool IsDateFormatCode(const QString &code);
