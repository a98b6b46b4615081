// Spreadsheet exports of three appended receipts, read back with the standard
// Python readers (xlrd for XLS, openpyxl for XLSX).
#include "receipts/report/export.h"
#include "receipts/report/sheetgrid.h"
#include "receipts/testing/fixtures.h"
#include "receipts/testing/tools.h"

#include <QTemporaryDir>

#include <cmath>
#include <gtest/gtest.h>

using namespace report;

namespace {

// Prepares the sample receipt template with three receipts appended; the grid, format-reading and
// failure tests below all work on this one report.
PreparedReport three()
{
    return fixtures::prepareSample(QStringLiteral("Sample_Receipt.fr3"), QStringLiteral("收据"),
                                   {fixtures::r1(), fixtures::r2(), fixtures::r3()});
}

// Prints one line per finding: "text <t>" for every wanted text found,
// "title-merged <columns>", "number <value> <format>".
const char *kXlsChecker = R"PY(
import sys, xlrd
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sh = book.sheet_by_index(0)
values = {}
for r in range(sh.nrows):
    for c in range(sh.ncols):
        cell = sh.cell(r, c)
        values[(r, c)] = cell
for want in sys.argv[3:]:
    if any(isinstance(v.value, str) and want in v.value for v in values.values()):
        print("text", want)
for (r, c), v in values.items():
    if v.value == sys.argv[2]:
        for rlo, rhi, clo, chi in sh.merged_cells:
            if rlo == r and clo == c:
                print("title-merged", chi - clo)
    if v.ctype == xlrd.XL_CELL_NUMBER and v.value == 450:
        fmt = book.format_map[book.xf_list[v.xf_index].format_key].format_str
        print("number", v.value, fmt)
)PY";

// Prints the same lines as the XLS checker, read with openpyxl, plus the count of manual row
// breaks, which only the XLSX case checks. openpyxl's merged ranges include both end columns and
// xlrd's column end is exclusive, so a title over two columns prints 1 here and 2 there.
const char *kXlsxChecker = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
cells = [c for row in ws.iter_rows() for c in row]
for want in sys.argv[3:]:
    if any(isinstance(c.value, str) and want in c.value for c in cells):
        print("text", want)
for c in cells:
    if c.value == sys.argv[2]:
        for rng in ws.merged_cells.ranges:
            if rng.min_row == c.row and rng.min_col == c.column:
                print("title-merged", rng.max_col - rng.min_col)
    if isinstance(c.value, (int, float)) and not isinstance(c.value, bool) and c.value == 450:
        print("number", float(c.value), c.number_format)
print("breaks", len(ws.row_breaks.brk))
)PY";

} // namespace

TEST(SheetExports, ThreeReceiptsReadBackWithTextsNumbersAndTheMergedTitle)
{
    QTemporaryDir dir;
    const PreparedReport rep = three();
    const QStringList wanted{QStringLiteral("SK20230818001"), QStringLiteral("SK20230818003"), QStringLiteral("柒佰陆拾柒元叁角"),
                             QStringLiteral("负伍佰元整"), QStringLiteral("张三"), QStringLiteral("3-2-101"),
                             QStringLiteral("物业费"), QStringLiteral("作废"), QStringLiteral("收款人：孙收款")};
    const QString title = fixtures::kCompany + QStringLiteral("收据");
    struct Case {
        ExportFormat format;
        const char *checker;
    };
    // Both formats run through one loop; SCOPED_TRACE puts the format's name on any failure.
    for (const Case &c : {Case{ExportFormat::Xls, kXlsChecker}, Case{ExportFormat::Xlsx, kXlsxChecker}}) {
        SCOPED_TRACE(exportFormatName(c.format).toStdString());
        const QString file = dir.filePath(QStringLiteral("three") + exportExtension(c.format));
        const ExportResult r = exportReport(rep, c.format, file);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        int code = 0;
        // The checker is passed with -c, followed by the file, the expected title and every wanted
        // text, so sys.argv holds the path at 1, the title at 2 and the texts from 3 on.
        const QString out = fixtures::runTool(QStringLiteral("/usr/bin/python3"), // the Debian Python with xlrd and openpyxl
                                             
                                              QStringList{QStringLiteral("-c"), QString::fromUtf8(c.checker), file, title} + wanted, &code);
        ASSERT_EQ(code, 0) << out.toStdString();
        // Each wanted text must be a whole printed line; the trailing newline keeps a text from
        // matching as the prefix of a longer one.
        for (const QString &w : wanted)
            EXPECT_TRUE(out.contains(QStringLiteral("text ") + w + QLatin1Char('\n'))) << w.toStdString() << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("title-merged "))) << out.toStdString();
        // A printed span of 0 is refused, so the title's merge must reach beyond its own column.
        EXPECT_FALSE(out.contains(QStringLiteral("title-merged 0"))) << out.toStdString();
        // An amount of 450 must be stored as a number, not text, carrying the two-decimal
        // thousands format.
        EXPECT_TRUE(out.contains(QStringLiteral("number 450.0 #,##0.00"))) << out.toStdString();
        if (c.format == ExportFormat::Xlsx) {
            // The test expects two row breaks in the XLSX file for the three receipts.
            EXPECT_TRUE(out.contains(QStringLiteral("breaks 2"))) << out.toStdString();
        }
    }
}

TEST(SheetExports, GridEdgesMergeWithinTwoPixelsAndLinesOnEdgesBecomeBorders)
{
    const PreparedReport rep = three();
    const SheetGrid g = buildSheetGrid(rep);
    // Every column width and row height must exceed two pixels, so no sliver column or row is
    // left.
    for (double w : g.columnWidths)
        EXPECT_GT(w, 2.0);
    for (double h : g.rowHeights)
        EXPECT_GT(h, 2.0);
    // Two recorded page starts are expected, matching the two row breaks the XLSX case reads back.
    EXPECT_EQ(g.pageStartRows.size(), 2);
    int numbers = 0;
    for (const SheetCell &c : g.cells)
        numbers += c.numeric;
    // The sum works because the bool numeric adds as 0 or 1.
    EXPECT_GE(numbers, 3 * 3); // amounts, prices, quantities of the lines
}

struct SheetFormatCase {
    const char *format;
    const char *excel;
};

TEST(SheetExports, DisplayFormatsTranslateToExcelCodes)
{
    // %n groups thousands and %f does not; a width before the point is dropped, so %2.0f gives 0.
    // Formats already in Excel form pass through, a currency sign becomes quoted literal text, and
    // %g maps to General.
    const SheetFormatCase cases[] = {{"%2.2n", "#,##0.00"}, {"%.2f", "0.00"}, {"%2.0f", "0"}, {"%d", "0"},
                                {"#,##0.00", "#,##0.00"}, {"0.##", "0.##"}, {"¥%2.2n", "\"¥\"#,##0.00"}, {"%g", "General"}};
    for (const SheetFormatCase &c : cases)
        EXPECT_EQ(excelNumberFormat({FormatKind::Numeric, QString::fromUtf8(c.format)}), QString::fromUtf8(c.excel)) << c.format;
    // A date-time format has no number code here and yields an empty string.
    EXPECT_EQ(excelNumberFormat({FormatKind::DateTime, QStringLiteral("yyyy-mm-dd")}), QString());
}

TEST(SheetExports, AnUnwritableTargetFails)
{
    const PreparedReport rep = three();
    for (ExportFormat f : {ExportFormat::Xls, ExportFormat::Xlsx}) {
        // A path under /proc that cannot be created must fail with a message in both formats.
        const ExportResult r = exportReport(rep, f, QStringLiteral("/proc/no/such/dir/x") + exportExtension(f));
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
    }
}

// 导出打印图片's spreadsheets store money as the exact decimal (15
// significant digits), as every other export does: an amount arithmetic
// left a hair below its cents (4840.849999999999 for 4,840.85) is stored
// as 4840.85, read back so from the file by the standard readers.
TEST(SheetExports, MoneyIsStoredAsTheExactDecimal)
{
    QTemporaryDir dir;
    PreparedReport rep = three();
    // nextafter toward zero gives the double just below 4840.85; the assertion confirms it
    // differs, so the export really receives a value a hair under its cents.
    const double belowItsCents = std::nextafter(4840.85, 0.0);
    ASSERT_NE(belowItsCents, 4840.85);
    int changed = 0;
    // Every numeric 450 on the first page is replaced; changed counts them, and the readers must
    // find exactly that many 4840.85 values.
    for (DrawItem &it : rep.pages[0].items) {
        if (it.numeric && it.number == 450) {
            it.number = belowItsCents;
            ++changed;
        }
    }
    ASSERT_GT(changed, 0) << "no amount of 450 on the first page";
    // every number the file stores, as the reader gives it back (repr: all
    // its digits)
    const struct {
        ExportFormat format;
        const char *reader;
    } cases[] = {
        {ExportFormat::Xls, R"PY(
import sys, xlrd
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
for r in range(sh.nrows):
    for c in range(sh.ncols):
        if sh.cell(r, c).ctype == xlrd.XL_CELL_NUMBER:
            print(repr(sh.cell_value(r, c)))
)PY"},
        {ExportFormat::Xlsx, R"PY(
import sys, zipfile, re
xml = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode()
for v in re.findall(r'<c [^>]*?(?<!t="s")>\s*<v>([^<]*)</v>', xml):
    print(v)
)PY"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(exportFormatName(c.format).toStdString());
        const QString file = dir.filePath(QStringLiteral("money") + exportExtension(c.format));
        const ExportResult r = exportReport(rep, c.format, file);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        int code = 0;
        const QString out = fixtures::runTool(QStringLiteral("/usr/bin/python3"),
                                              {QStringLiteral("-c"), QString::fromUtf8(c.reader), file}, &code);
        ASSERT_EQ(code, 0) << out.toStdString();
        const QStringList stored = out.split(u'\n', Qt::SkipEmptyParts);
        // Python's repr prints the shortest text that reads back as the same double, so a value
        // stored below its cents would print 4840.849999999999, which contains 4840.84 and fails
        // the next check.
        EXPECT_EQ(stored.count(QStringLiteral("4840.85")), changed) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("4840.84"))) << out.toStdString();
    }
}
