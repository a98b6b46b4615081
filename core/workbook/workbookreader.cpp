/*
 * Opens an Excel workbook chosen by the operator, picks a format reader by the file's first bytes
 * and reads one sheet at a time into a WorkbookTable. open must succeed before readSheet. A later
 * open or close drops both the ChosenFile and the format, and error_ holds the text of the last
 * failure. readSheet lets the format feed cells into a WorkbookCells collector capped at
 * limits_.maxCells; build then lays the cells out as a header and rows.
 */
#include "core/workbook/workbookreader.h"

#include "core/util/datetext.h"
#include "core/util/fileutil.h"
#include "core/workbook/workbookformat.h"

#include <QFile>

#include <algorithm>
#include <cmath>

WorkbookReader::WorkbookReader() = default;
WorkbookReader::WorkbookReader(Limits limits) : limits_(limits) {}
WorkbookReader::~WorkbookReader() = default;

bool WorkbookReader::open(const QString &path)
{
    // Closing first means that a failed open leaves no earlier workbook open.
    close();
    file_ = std::make_unique<ChosenFile>(path);
    if (!file_->isOpen()) {
        // A NotRegular status keeps ChosenFile's own text; other failures get the "无法打开文件" prefix.
        error_ = file_->status() == ChosenFile::NotRegular ? file_->error()
                                                           : QStringLiteral("无法打开文件：%1").arg(file_->error());
        file_.reset();
        return false;
    }
    const QByteArray magic = file_->head(8);
    // The formats open the checked file by a name of its own.
    const QString name = file_->readName();
    // The zip local-header signature selects the xlsx reader; the other branch needs all eight
    // bytes to match.
    if (magic.startsWith("PK\x03\x04"))
        format_ = OpenXlsxFormat(name, limits_, &error_);
    else if (magic == QByteArray::fromHex("d0cf11e0a1b11ae1"))
        format_ = OpenXlsFormat(name, &error_);
    else
        error_ = QStringLiteral("文件不是 Excel 工作簿");
    // On success error_ is cleared, so no text the opener wrote is reported later; on failure the
    // file is released as well.
    if (format_)
        error_.clear();
    else
        file_.reset();
    return format_ != nullptr;
}

void WorkbookReader::close()
{
    format_.reset();
    file_.reset();
    error_.clear();
}

QStringList WorkbookReader::sheetNames() const
{
    return format_ ? format_->sheetNames() : QStringList();
}

bool WorkbookReader::readSheet(int index, WorkbookTable *out)
{
    *out = WorkbookTable();
    error_.clear();
    if (!format_) {
        error_ = QStringLiteral("工作簿未打开");
        return false;
    }
    if (index < 0 || index >= format_->sheetNames().size()) {
        error_ = QStringLiteral("工作表不存在");
        return false;
    }
    WorkbookCells cells(limits_.maxCells);
    // Whether the format fails or the range is over the limit, out is left empty and error_ holds
    // the text of the step that failed.
    if (!format_->readSheet(index, cells, &error_) || !cells.build(out, &error_)) {
        *out = WorkbookTable();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

QString CellLimitText(qint64 maxCells, const QString &size)
{
    // CellLimitText(1000000, "2000 行 × 600 列") gives "工作表太大（2000 行 × 600 列，超过 1000000 个单元格的上限）";
    // with no size the bracket starts at 超过.
    return QStringLiteral("工作表太大（%1超过 %2 个单元格的上限）")
        .arg(size.isEmpty() ? QString() : size + QStringLiteral("，"))
        .arg(maxCells);
}

void WorkbookCells::add(int row, int col, QString text)
{
    if (text.isEmpty())
        return;
    if (!cells_.empty()) {
        const Cell &last = cells_.back();
        // sorted_ stays true only while each cell comes strictly after the one before in row-major
        // order; a repeated place also clears it, so a sorted list has no duplicates and needs no
        // sort.
        if (row < last.row || (row == last.row && col <= last.col))
            sorted_ = false;
    }
    cells_.push_back({row, col, std::move(text)});
}

bool WorkbookCells::build(WorkbookTable *out, QString *error)
{
    *out = WorkbookTable();
    if (cells_.empty())
        return true;
    if (!sorted_) {
        // Later cells win over earlier ones at the same place.
        std::stable_sort(cells_.begin(), cells_.end(), [](const Cell &a, const Cell &b) {
            return a.row != b.row ? a.row < b.row : a.col < b.col;
        });
    }
    // Once the cells are sorted, the first and last cells bound the rows; columns can come in any
    // order, so they need the full scan.
    int minRow = cells_.front().row, maxRow = cells_.back().row;
    int minCol = cells_.front().col, maxCol = minCol;
    for (const Cell &c : cells_) {
        minCol = std::min(minCol, c.col);
        maxCol = std::max(maxCol, c.col);
    }
    // Counted in 64 bits because rows 0 to 1048575 by columns 0 to 16383 make 17179869184 cells,
    // beyond int.
    const qint64 width = qint64(maxCol) - minCol + 1;
    const qint64 height = qint64(maxRow) - minRow + 1;
    if (width * height > maxCells_) {
        *error = CellLimitText(maxCells_, QStringLiteral("%1 行 × %2 列").arg(height).arg(width));
        return false;
    }
    QStringList header(width);
    // each row its own list (copies of one would each be copied again at
    // their first cell)
    std::vector<QStringList> rows;
    rows.reserve(static_cast<size_t>(height - 1));
    for (qint64 i = 1; i < height; ++i)
        rows.emplace_back(width);
    for (Cell &c : cells_) {
        // The first used row is the header; a cell in row minRow + k goes to rows[k - 1], with its
        // column shifted by minCol.
        QString &slot = c.row == minRow ? header[c.col - minCol] : rows[size_t(c.row - minRow - 1)][c.col - minCol];
        slot = std::move(c.text);
    }
    cells_.clear();
    // A blank header name takes its 1-based place in the used range: an empty third column becomes
    // "F3".
    for (qsizetype i = 0; i < header.size(); ++i)
        if (header[i].isEmpty())
            header[i] = QStringLiteral("F%1").arg(i + 1);
    // Rows only hold non-empty texts, so the last row is never blank; rows in
    // between stay as the sheet has them.
    out->columns = std::move(header);
    out->rows = std::move(rows);
    return true;
}

// ---------------------------------------------------------------------------

QString ExcelSerialDateText(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return QString();
    // Rounding to whole seconds before the split keeps 0.9999999 from falling just short of
    // midnight: it becomes day 1 at second 0.
    const qint64 seconds = std::llround(serial * 86400.0);
    qint64 days = seconds / 86400;
    const int secondOfDay = int(seconds % 86400);
    QDate date;
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days >= 61)
        date = QDate(1899, 12, 30).addDays(days);
    else if (days == 60)
        date = QDate(1900, 2, 28); // Excel's 1900-02-29, a day that never was
    else
        date = QDate(1899, 12, 31).addDays(days);
    if (!date.isValid() || date.year() > 9999)
        return QString();
    // A whole day prints as a date alone and anything else with its time: 45000.5 is day 45000 at
    // 12:00.
    if (secondOfDay == 0)
        return DateText(date);
    return DateTimeText(QDateTime(date, QTime(0, 0).addSecs(secondOfDay)));
}

bool IsDateFormatCode(const QString &code)
{
    // Only the first section counts; quoted texts, escaped characters and
    // bracketed parts ([Red], [$-804]) are not placeholders, but elapsed
    // time ([h], [mm], [ss]) is.
    bool inQuote = false;
    // "yyyy-mm-dd" is a date at its first y, and "[h]:mm" counts as elapsed time.
    // "0.00;[Red]-0.00" stops at the ; without a placeholder, "[$-804]0" skips the bracket and
    // finds none, and "General" has no placeholder letter.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (inQuote) {
            if (c == u'"')
                inQuote = false;
            continue;
        }
        switch (c.unicode()) {
        case u'"':
            inQuote = true;
            break;
        case u'\\':
        case u'_':
        case u'*':
            // The next character is taken literally, so "\d" is no placeholder.
            ++i;
            break;
        case u';':
            return false;
        case u'[': {
            const qsizetype end = code.indexOf(u']', i);
            // An unclosed bracket ends the test as not a date.
            if (end < 0)
                return false;
            const QString inner = code.mid(i + 1, end - i - 1).toLower();
            if (!inner.isEmpty() && (inner[0] == u'h' || inner[0] == u'm' || inner[0] == u's')
                && std::all_of(inner.begin(), inner.end(), [&](QChar x) { return x == inner[0]; }))
                return true;
            i = end;
            break;
        }
        default: {
            const char16_t l = c.toLower().unicode();
            if (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's' || c == u'年' || c == u'月'
                || c == u'日')
                return true;
        }
        }
    }
    return false;
}
