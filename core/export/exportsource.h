#pragma once
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVector>

// What a grid export writes: a header line of column captions, then rows of
// one of four kinds. The writers read rows through this interface, so a grid
// with a hundred thousand rows is written without copying it first.

enum class ExportRowKind {
    Data,        // one record
    Group,       // a group caption; its text is in column 0
    GroupFooter, // the summaries of one group
    Footer       // the summaries of all rows
};

enum class ExportAlign { Left, Center, Right };

// One cell as the workbook formats store it: what value() and displayText()
// give, read in one step.
struct ExportCell {
    enum class Kind { Empty, Number, Date, DateTime, Text };
    Kind kind = Kind::Empty;
    double number = 0;   // Number; Date and DateTime: SpreadsheetDateNumber
    QByteArrayView utf8; // Text, when the source holds it as UTF-8 (valid until the next readCell)
    QString text;        // Text otherwise
};

struct ExportColumn {
    QString caption;
    int widthPx = 80;       // width on screen, in pixels
    QString numberFormat{}; // display format of numeric cells ("#,##0.00"); empty: general
    ExportAlign align = ExportAlign::Left;
};

class ExportSource {
public:
    virtual ~ExportSource() = default;
    virtual QString title() const = 0; // sheet name / page title
    virtual int columnCount() const = 0;
    virtual ExportColumn column(int c) const = 0;
    virtual int rowCount() const = 0;
    virtual ExportRowKind rowKind(int r) const = 0;
    // The value to store: a number type is written as a number, a date
    // (QDate) or date and time (QDateTime) as a date cell where the format
    // has them, anything else as the display text. Null for an empty cell.
    virtual QVariant value(int r, int c) const = 0;
    // The cell as the grid shows it (numbers with their display format).
    virtual QString displayText(int r, int c) const = 0;
    // The cell to store: a number, a date or date and time cell, the text
    // shown, or empty (no text shown). A source that holds its texts as
    // UTF-8 may hand them over so.
    virtual void readCell(int r, int c, ExportCell &cell) const;
};

// True when value() of a cell should be written as a number.
bool IsExportNumber(const QVariant &v);
// The number a cell stores: the decimal of 15 significant digits (what a
// spreadsheet keeps) nearest to `v`, as a double. A sum of amounts that
// arithmetic left a hair below its cents (4840.849999999999) is stored as
// the amount the grid shows (4840.85); a value of more digits than shown
// (88.888 shown as 88.89) keeps them.
double ExportDecimal(double v);
// True when value() of a cell is a valid QDate or QDateTime.
bool IsExportDate(const QVariant &v);
// A date cell's value as a spreadsheet stores it: days since 1899-12-30,
// the time of day as the fraction.
double SpreadsheetDateNumber(const QVariant &v);
// The date cell of a text written in the stored forms of dates, exactly
// "yyyy-mm-dd" (a QDate) or "yyyy-mm-dd hh:mm:ss" (a QDateTime), so that a
// text column holding times (a log's 备份时间, a message's 发送时间) exports
// date-time cells that show the same text; invalid for any other text.
QVariant ExportDateOfText(const QString &text);
// The spreadsheet format of a date cell: "yyyy-mm-dd" for a QDate,
// "yyyy-mm-dd hh:mm:ss" for a QDateTime.
QString SpreadsheetDateFormat(const QVariant &v);

// A plain in-memory table: tests and small exports fill it directly.
class ExportTable : public ExportSource {
public:
    struct Row {
        ExportRowKind kind = ExportRowKind::Data;
        QVector<QVariant> values;
        QVector<QString> texts; // empty: the value's own text
    };

    explicit ExportTable(QString title = {}) : title_(std::move(title)) {}
    void addColumn(const ExportColumn &c) { columns_.append(c); }
    void addRow(ExportRowKind kind, QVector<QVariant> values, QVector<QString> texts = {});

    QString title() const override { return title_; }
    int columnCount() const override { return int(columns_.size()); }
    ExportColumn column(int c) const override { return columns_.at(c); }
    int rowCount() const override { return int(rows_.size()); }
    ExportRowKind rowKind(int r) const override { return rows_.at(r).kind; }
    QVariant value(int r, int c) const override;
    QString displayText(int r, int c) const override;

private:
    QString title_;
    QVector<ExportColumn> columns_;
    QVector<Row> rows_;
};
