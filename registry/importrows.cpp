/*
 * Shared helpers of the import: matching mapping labels to file columns, reading trimmed cell
 * texts and numbers, wording refusals and result lines, and writing the result file. It also holds
 * ImportRows, the loop that feeds each sheet row to a category's ImportRowHandler and routes
 * failures to the result sink.
 */
#include "registry/importrows.h"

#include "core/util/textutil.h"

#include "core/util/codepage.h"
#include "core/util/durablewriter.h"
#include "core/util/numbertext.h"

#include <charconv>
#include <cmath>
#include <exception>

bool IsRequiredImportRow(const ImportMappingRow &row) { return row.label.contains(u'*'); }

int MatchImportColumn(const QString &label, const QStringList &fileColumns)
{
    // Example: the label "*面积" matches a file column named "*面积" or "面积", whichever comes first.
    const QString bare = label.startsWith(u'*') ? label.mid(1) : label;
    for (qsizetype i = 0; i < fileColumns.size(); ++i)
        if (fileColumns[i] == label || fileColumns[i] == bare)
            return int(i);
    return -1;
}

QString ImportCellText(const QStringList &cells, int column)
{
    if (column < 0 || column >= cells.size())
        return {};
    const QString &text = cells[column];
    qsizetype begin = 0, end = text.size();
    // Every character at or below U+0020 is trimmed: space, tab, CR, LF and the other C0 controls.
    // Inner ones stay, so " a b\t" gives "a b".
    while (begin < end && text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

namespace {

// The value of a plain decimal ("-12.50", "13800000001": digits, at most
// one point, a leading '-') of at most 15 significant digits, in the normal
// range and not zero; false for any other text. Such a number is its own
// general number value: 15 significant digits read back as the same double.
bool ShortPlainDecimal(const QString &text, double *value)
{
    constexpr qsizetype kLongest = 64;
    if (text.isEmpty() || text.size() > kLongest)
        return false;
    char ascii[kLongest];
    int points = 0, significant = 0, zerosAfter = 0;
    bool leading = true, digitBefore = false; // a digit right before this character
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool digit = c >= u'0' && c <= u'9';
        // '-' is allowed only as the first character, and '.' only after a digit and only once;
        // anything else must be a digit. Because '-' is no digit, "-.5" fails here and a lone "-"
        // fails below.
        if (c == u'-' ? i != 0 : c == u'.' ? !digitBefore || ++points > 1 : !digit)
            return false; // a digit starts the number and ends it, on both sides of its point
        // Zeros before the first non-zero digit never count, and zeros after it count only when a
        // later non-zero digit follows. So "0.0120" gives 2 significant digits and "100.5" gives
        // 4.
        if (digit && c != u'0') {
            leading = false;
            significant += zerosAfter + 1;
            zerosAfter = 0;
        } else if (digit && !leading) {
            ++zerosAfter; // significant only when a non-zero digit follows
        }
        digitBefore = digit;
        ascii[i] = char(c);
    }
    // This also refuses a text ending in '.', such as "12.", and a value whose digits are all
    // zero.
    if (!digitBefore || significant == 0 || significant > 15)
        return false;
    // The text is all ASCII by now, so the char copy parses as the same number; the whole text
    // must be consumed.
    const auto res = std::from_chars(ascii, ascii + text.size(), *value, std::chars_format::fixed);
    return res.ec == std::errc() && res.ptr == ascii + text.size() && std::isnormal(*value);
}

} // namespace

double ImportCellNumber(const QString &text, double fallback)
{
    double plain = 0;
    if (ShortPlainDecimal(text, &plain))
        return plain;
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? GeneralNumberValue(value) : fallback;
}

QString ImportValueRefusal(int row, const QString &label, const QString &value, const QString &why)
{
    constexpr int kShownCharacters = 32;
    const QString column = label.startsWith(u'*') ? label.mid(1) : label;
    return QString::fromUtf8("第(%1)行%2“%3”%4").arg(row).arg(column, QuotedOutsideName(value, kShownCharacters), why);
}

QString ImportResultLine(bool failed, const QString &place, const QString &message)
{
    return failed ? QString::fromUtf8("导入失败！") + place + message : QString::fromUtf8("导入成功！") + place;
}

bool WriteImportResultFile(const QString &path, const QStringList &lines, QString *error)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += ToCp936(line) + "\r\r\n";
    if (const QString why = WriteFileDurably(path, bytes); !why.isEmpty()) {
        *error = why;
        return false;
    }
    return true;
}

int ImportRows(const WorkbookTable &sheet, ImportRowHandler &handler, const ImportResultSink &result,
               const std::function<bool()> &step)
{
    int row = 2;
    for (const QStringList &cells : sheet.rows) {
        try {
            handler.importRow(row, cells, result);
        } catch (const std::exception &e) {
            result(true, handler.failureNumber(row), QString::fromUtf8(e.what()));
            // The failing row counts as processed: an exception on the first data row (row 2)
            // returns 1.
            return row - 1;
        }
        ++row;
        // row has already been advanced, so a stop after the first data row returns 3 - 2 = 1.
        if (step && !step())
            return row - 2;
    }
    // finish runs only after every row was processed, never after a stop or an exception.
    handler.finish(result);
    return row - 2;
}
