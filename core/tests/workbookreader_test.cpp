/*
 * Tests WorkbookReader end to end by writing fixtures into temporary directories and reading them
 * back: libxlsxwriter makes .xlsx files with shared or inline strings, the BIFF8 writer makes .xls
 * files, and libzip builds packages entry by entry. Every test calls open() on a path, then
 * readSheet() with a sheet index into a WorkbookTable, then checks columns, rows or errorText().
 * Success cases check that each format gives the same cell texts. Failure cases check the false
 * result, the empty table, the named reason and that nothing was extracted to disk. Limits passed
 * to the constructor shrink the budgets so that small files can reach each refusal.
 */
#include "core/export/biff8writer.h"
#include "core/workbook/workbookreader.h"
#include "testsupport/fifowatchdog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Narrow literals in this file are UTF-8, so the Chinese texts reach QString intact only through
// fromUtf8.
QString Q(const char *utf8) { return QString::fromUtf8(utf8); }

// The sheet every fixture holds: a header with an empty cell, strings, numbers,
// dates with and without a time, a blank row in between, trailing blank
// (formatted) rows. Booleans and formulas only in .xlsx.
const std::vector<std::vector<const char *>> kExpected = {
    {"A-101", "张三", "x", "89.5", "2024-03-05", "2024-03-05 08:30:15"},
    {"O'Neil", "", "", "13812345678", "1999-12-31", ""},
    {"", "", "", "", "", ""},
    {"B-2", "李四", "", "0.3", "", "2000-01-01 23:59:59"},
};
// The third header cell is deliberately empty: it is never written, and the reader must invent a
// name for that column (F3 in ExpectFixtureSheet).
const char *const kHeader[] = {"门牌号", "业主姓名", "", "面积", "入住日期", "时间"};

// With constantMemory set, libxlsxwriter writes strings inline instead of into a shared string
// table, so one fixture can cover both paths. That mode also requires rows to be written in
// increasing order, which is why the cells below go row by row.
void WriteXlsx(const QString &path, bool constantMemory)
{
    lxw_workbook_options options = {};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    ASSERT_NE(wb, nullptr);
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *stamp = workbook_add_format(wb);
    format_set_num_format(stamp, "yyyy/m/d h:mm:ss");
    lxw_format *money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00_);[Red](#,##0.00)");
    lxw_worksheet *first = workbook_add_worksheet(wb, "业主");
    lxw_worksheet *second = workbook_add_worksheet(wb, "Sheet2");
    // Empty header entries are skipped, so column C has no header cell at all rather than an empty
    // string.
    for (int c = 0; c < 6; ++c)
        if (*kHeader[c])
            worksheet_write_string(first, 0, lxw_col_t(c), kHeader[c], nullptr);
    worksheet_write_string(first, 0, 6, "是否", nullptr);
    worksheet_write_string(first, 0, 7, "公式", nullptr);
    // Field order is year, month, day, hour, minute, second, as lxw_datetime expects.
    auto dt = [](int y, int mo, int d, int h, int mi, double s) { return lxw_datetime{y, mo, d, h, mi, s}; };
    // row 2
    worksheet_write_string(first, 1, 0, "A-101", nullptr);
    worksheet_write_string(first, 1, 1, "张三", nullptr);
    worksheet_write_string(first, 1, 2, "x", nullptr);
    // The money format is only display: the expected text is still "89.5", so the reader is
    // checked not to apply number formats to plain numbers.
    worksheet_write_number(first, 1, 3, 89.5, money);
    lxw_datetime d1 = dt(2024, 3, 5, 0, 0, 0), d2 = dt(2024, 3, 5, 8, 30, 15);
    worksheet_write_datetime(first, 1, 4, &d1, date);
    worksheet_write_datetime(first, 1, 5, &d2, stamp);
    worksheet_write_boolean(first, 1, 6, 1, nullptr);
    // The cached result 179 is 89.5 × 2. The reader is expected to return this stored value, not
    // evaluate the formula.
    worksheet_write_formula_num(first, 1, 7, "=D2*2", nullptr, 179);
    // row 3
    worksheet_write_string(first, 2, 0, "O'Neil", nullptr);
    // An 11-digit number must come back as "13812345678", with no exponent and no ".0".
    worksheet_write_number(first, 2, 3, 13812345678.0, nullptr);
    lxw_datetime d3 = dt(1999, 12, 31, 0, 0, 0);
    worksheet_write_datetime(first, 2, 4, &d3, date);
    worksheet_write_boolean(first, 2, 6, 0, nullptr);
    worksheet_write_formula_str(first, 2, 7, "=A3&\"\"", nullptr, "O'Neil");
    // row 4 blank, row 5
    worksheet_write_string(first, 4, 0, "B-2", nullptr);
    worksheet_write_string(first, 4, 1, "李四", nullptr);
    // In double arithmetic 0.1 + 0.2 is 0.30000000000000004, and the expected text is "0.3".
    worksheet_write_number(first, 4, 3, 0.1 + 0.2, nullptr);
    lxw_datetime d4 = dt(2000, 1, 1, 23, 59, 59);
    worksheet_write_datetime(first, 4, 5, &d4, stamp);
    // trailing blank rows that only carry a format
    worksheet_write_blank(first, 5, 0, date);
    worksheet_write_blank(first, 6, 3, money);
    worksheet_write_string(second, 0, 0, "only", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// Builds the same sheet as WriteXlsx in .xls form, without the boolean and formula columns. Dates
// are written as raw serial numbers with a date format, which is how BIFF8 stores them.
void WriteXls(const QString &path)
{
    xls::Workbook book;
    xls::CellFormat dateFormat;
    dateFormat.numberFormat = QStringLiteral("yyyy-mm-dd");
    const int date = book.addFormat(dateFormat);
    xls::CellFormat stampFormat;
    stampFormat.numberFormat = QStringLiteral("yyyy-mm-dd hh:mm:ss");
    const int stamp = book.addFormat(stampFormat);
    xls::Sheet &first = book.addSheet(QStringLiteral("业主"));
    xls::Sheet &second = book.addSheet(QStringLiteral("Sheet2"));
    for (int c = 0; c < 6; ++c)
        if (*kHeader[c])
            first.setText(0, c, Q(kHeader[c]));
    first.setText(1, 0, QStringLiteral("A-101"));
    first.setText(1, 1, Q("张三"));
    first.setText(1, 2, QStringLiteral("x"));
    first.setNumber(1, 3, 89.5);
    first.setNumber(1, 4, 45356, date);                         // 2024-03-05
    // The time part is 30615 seconds / 86400 ≈ 0.35434 of a day, so the serial encodes 2024-03-05
    // 08:30:15.
    first.setNumber(1, 5, 45356 + (8 * 3600 + 30 * 60 + 15) / 86400.0, stamp);
    first.setText(2, 0, QStringLiteral("O'Neil"));
    first.setNumber(2, 3, 13812345678.0);
    first.setNumber(2, 4, 36525, date);                         // 1999-12-31
    first.setText(4, 0, QStringLiteral("B-2"));
    first.setText(4, 1, Q("李四"));
    first.setNumber(4, 3, 0.1 + 0.2);
    first.setNumber(4, 5, 36526 + 86399 / 86400.0, stamp);      // 2000-01-01 23:59:59
    first.setBlank(5, 0, date);
    // The blank cell here has no format, unlike the xlsx fixture. A trailing blank must be dropped
    // either way.
    first.setBlank(6, 3);
    second.setText(0, 0, QStringLiteral("only"));
    QString error;
    ASSERT_TRUE(book.save(path, &error)) << error.toStdString();
}

// Shared check for the first sheet of every fixture. It expects exactly four data rows, each
// padded to the header width, and in .xlsx two extra columns holding booleans and cached formula
// results.
void ExpectFixtureSheet(const WorkbookTable &t, bool withXlsxExtras)
{
    QStringList header;
    for (const char *h : kHeader)
        header << Q(h);
    // An empty header cell is named "F" plus its 1-based column number: column index 2 becomes
    // "F3".
    header[2] = QStringLiteral("F3");
    if (withXlsxExtras)
        header << Q("是否") << Q("公式");
    EXPECT_EQ(t.columns, header);
    ASSERT_EQ(t.rows.size(), kExpected.size());
    for (size_t r = 0; r < kExpected.size(); ++r) {
        // Every row has the full header width, even where its trailing cells are empty, as in the
        // all-blank row 4.
        ASSERT_EQ(t.rows[r].size(), header.size()) << r;
        for (size_t c = 0; c < kExpected[r].size(); ++c)
            EXPECT_EQ(t.rows[r][qsizetype(c)], Q(kExpected[r][c])) << "row " << r << " col " << c;
    }
    if (withXlsxExtras) {
        // Booleans read back as "True" and "False", and formulas as their cached values.
        EXPECT_EQ(t.rows[0][6], QStringLiteral("True"));
        EXPECT_EQ(t.rows[0][7], QStringLiteral("179"));
        EXPECT_EQ(t.rows[1][6], QStringLiteral("False"));
        EXPECT_EQ(t.rows[1][7], QStringLiteral("O'Neil"));
    }
}

// Runs the same expectations against the shared-string xlsx, the inline-string xlsx and the xls
// file, so each of the three read paths must give identical texts.
TEST(WorkbookReader, ReadsXlsxWithSharedAndInlineStringsAndXlsAlike)
{
    QTemporaryDir dir;
    struct Case {
        QString file;
        bool xlsxExtras;
    } cases[] = {{dir.filePath(QStringLiteral("shared.xlsx")), true},
                 {dir.filePath(QStringLiteral("inline.xlsx")), true},
                 {dir.filePath(QStringLiteral("biff8.xls")), false}};
    WriteXlsx(cases[0].file, false);
    WriteXlsx(cases[1].file, true);
    WriteXls(cases[2].file);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        WorkbookReader reader;
        ASSERT_TRUE(reader.open(c.file)) << reader.errorText().toStdString();
        EXPECT_EQ(reader.sheetNames(), QStringList({Q("业主"), QStringLiteral("Sheet2")}));
        WorkbookTable t;
        ASSERT_TRUE(reader.readSheet(0, &t)) << reader.errorText().toStdString();
        ExpectFixtureSheet(t, c.xlsxExtras);
        // The same table is reused, so readSheet must replace its earlier contents rather than
        // append to them.
        ASSERT_TRUE(reader.readSheet(1, &t));
        EXPECT_EQ(t.columns, QStringList({QStringLiteral("only")}));
        // A sheet whose only row is the header yields columns but no data rows.
        EXPECT_TRUE(t.rows.empty());
        // Index 2 is past the two sheets, so readSheet must fail rather than read anything.
        EXPECT_FALSE(reader.readSheet(2, &t));
    }
}

TEST(WorkbookReader, SerialDatesAndDateFormatCodes)
{
    EXPECT_EQ(ExcelSerialDateText(1), QStringLiteral("1900-01-01"));
    // In the 1900 date system serial 60 stands for the nonexistent 1900-02-29, so 59 and 61
    // straddle it as Feb 28 and Mar 1.
    EXPECT_EQ(ExcelSerialDateText(59), QStringLiteral("1900-02-28"));
    EXPECT_EQ(ExcelSerialDateText(61), QStringLiteral("1900-03-01"));
    // The fraction .5 is half a day, so the text gains the time 12:00:00.
    EXPECT_EQ(ExcelSerialDateText(45356.5), QStringLiteral("2024-03-05 12:00:00"));
    // With the 1904 flag, serial 0 is that system's epoch day.
    EXPECT_EQ(ExcelSerialDateText(0, true), QStringLiteral("1904-01-01"));
    // Serials outside the representable range give an empty string rather than a wrong date.
    EXPECT_EQ(ExcelSerialDateText(-1), QString());
    EXPECT_EQ(ExcelSerialDateText(1e12), QString());
    // Date detection must see through quoted literals, elapsed-hour brackets and locale prefixes
    // like [$-804].
    for (const char *code : {"yyyy-mm-dd", "m/d/yy", "yyyy\"年\"m\"月\"d\"日\"", "[h]:mm", "hh:mm:ss", "[$-804]yyyy/m/d"})
        EXPECT_TRUE(IsDateFormatCode(Q(code))) << code;
    // These codes contain letters such as d, y or E only inside brackets, quotes or an exponent,
    // so detection must skip those parts.
    for (const char *code : {"General", "0.00", "#,##0.00_);[Red](#,##0.00)", "0.00E+00", "@", "\"day\" 0", "[Red]0"})
        EXPECT_FALSE(IsDateFormatCode(Q(code))) << code;
}

// ---------------------------------------------------------------------------
// Hostile packages, written entry by entry with libzip.

using Entries = std::vector<std::pair<std::string, std::string>>;

// Writes each pair as a zip entry under its exact name, including names like "../evil.xml" that
// the library would not normally produce. The buffer sources do not copy data and are read only
// when zip_close runs, so entries must outlive the call. ZIP_TRUNCATE lets the same path be
// rewritten across cases.
void WriteZip(const QString &path, const Entries &entries)
{
    int code = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(z, nullptr);
    for (const auto &[name, data] : entries) {
        zip_source_t *src = zip_source_buffer(z, data.data(), data.size(), 0);
        ASSERT_NE(src, nullptr);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(z), 0);
}

const char kRels[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string Rel(const std::string &id, const std::string &type, const std::string &target)
{
    // Every relationship type is kRels plus a short suffix such as "worksheet" or "sharedStrings".
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRels + type + "\" Target=\"" + target + "\"/>";
}

std::string RelsPart(const std::string &body)
{
    return "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           + body + "</Relationships>";
}

std::string SheetPart(const std::string &rows)
{
    // The worksheet element has no namespace, so the reader is expected to accept parts without
    // namespaces.
    return "<?xml version=\"1.0\"?><worksheet><sheetData>" + rows + "</sheetData></worksheet>";
}

// A valid package: one sheet, two shared strings; parts replaceable.
Entries Package(const std::string &sheet, const std::string &workbookRels = {})
{
    // Entry order matters: index 1 is xl/workbook.xml, which one test replaces in place. The
    // default workbook relationships map rId1 to the sheet and rId2 to the shared strings. Shared
    // string 0 is plain text, and string 1 is a rich-text string whose runs "a" and "b" must join
    // into "ab".
    return {
        {"_rels/.rels", RelsPart(Rel("rId1", "officeDocument", "xl/workbook.xml"))},
        {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns:r=\"x\"><sheets><sheet name=\"S\" sheetId=\"1\" "
                            "r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         workbookRels.empty()
             ? RelsPart(Rel("rId1", "worksheet", "worksheets/sheet1.xml") + Rel("rId2", "sharedStrings", "sharedStrings.xml"))
             : workbookRels},
        {"xl/sharedStrings.xml", "<sst><si><t>名称</t></si><si><r><t>a</t></r><r><t>b</t></r></si></sst>"},
        {"xl/worksheets/sheet1.xml", sheet},
    };
}

// Row 1 is the header from shared string 0. Row 2 holds shared string 1 in A2 and the number 1e3
// in C2, which skips B2 and makes the table three columns wide.
const std::string kGoodRows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                              "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"C2\"><v>1e3</v></c></row>";

TEST(WorkbookReader, StoredNumbersGiveGeneralNumberTexts)
{
    // Stored texts are turned into General-style numbers with at most 15 significant digits:
    // 1234567890123456 rounds to 1234567890123460, and 0.30000000000000004 becomes 0.3. Leading
    // zeros, trailing zeros and surrounding spaces go away. Text that is not a number is passed
    // through.
    const std::pair<const char *, const char *> cases[] = {
        {"89.5", "89.5"},         {"-0.25", "-0.25"},    {"12.500", "12.5"},         {"12.", "12"},
        {"007", "7"},             {"-0", "0"},           {"0", "0"},                 {"0.000001", "0.000001"},
        {"1e3", "1000"},          {"1E-7", "0.0000001"}, {"13812345678", "13812345678"},
        {"1234567890123456", "1234567890123460"},        {"0.30000000000000004", "0.3"},
        {"1e20", "100000000000000000000"},               {" 5 ", "5"},              {"abc", "abc"},
    };
    std::string rows;
    int r = 1;
    // Row 1 is only a header, so case i lands in data row i.
    rows += "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>n</t></is></c></row>";
    for (const auto &[stored, text] : cases) {
        const std::string n = std::to_string(++r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + stored + "</v></c></row>";
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbers.xlsx"));
    WriteZip(path, Package(SheetPart(rows)));
    WorkbookReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.errorText().toStdString();
    WorkbookTable t;
    ASSERT_TRUE(reader.readSheet(0, &t)) << reader.errorText().toStdString();
    ASSERT_EQ(t.rows.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(t.rows[i][0], Q(cases[i].second)) << cases[i].first;
}

TEST(WorkbookReader, PlainPackageReads)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.xlsx"));
    WriteZip(path, Package(SheetPart(kGoodRows)));
    WorkbookReader reader;
    ASSERT_TRUE(reader.open(path)) << reader.errorText().toStdString();
    WorkbookTable t;
    ASSERT_TRUE(reader.readSheet(0, &t)) << reader.errorText().toStdString();
    // B has no header cell and becomes F2. C becomes F3 because C2 holds data.
    EXPECT_EQ(t.columns, QStringList({Q("名称"), QStringLiteral("F2"), QStringLiteral("F3")}));
    ASSERT_EQ(t.rows.size(), 1u);
    // The skipped B2 reads back as a null QString.
    EXPECT_EQ(t.rows[0], QStringList({QStringLiteral("ab"), QString(), QStringLiteral("1000")}));
}

TEST(WorkbookReader, HostilePackagesFailCleanlyAndWriteNothing)
{
    // 3 << 20 is 3,145,728 bytes, three times the 1 MiB part limit set below, while the zip stays
    // tiny.
    const std::string big(3 << 20, '<'); // compresses to almost nothing
    struct Case {
        const char *what;
        Entries entries;
        bool failsAtOpen;
        const char *reason; // part of errorText()
    };
    auto withEntry = [](Entries e, std::string name, std::string data) {
        e.emplace_back(std::move(name), std::move(data));
        return e;
    };
    auto without = [](Entries e, const std::string &name) {
        std::erase_if(e, [&](const auto &p) { return p.first == name; });
        return e;
    };
    // failsAtOpen marks problems in the relationships or the workbook part, which open() already
    // reads. Problems inside the sheet or the shared strings surface only at readSheet.
    const Case cases[] = {
        {"target climbing out", Package(SheetPart(kGoodRows), RelsPart(Rel("rId1", "worksheet", "../../../evil.xml"))),
         true, "关系目标无效"},
        {"entry names with .. and absolute target",
         withEntry(withEntry(Package(SheetPart(kGoodRows), RelsPart(Rel("rId1", "worksheet", "/etc/passwd"))),
                             "../evil.xml", SheetPart(kGoodRows)),
                   "/abs.xml", SheetPart(kGoodRows)),
         false, "缺少部件 etc/passwd"},
        {"oversized entry", Package(big), false, "太大"},
        {"malformed sheet XML", Package(SheetPart("<row><c><v>1</v></row>")), false, "XML 有误"},
        {"malformed workbook XML", withEntry(without(Package(SheetPart(kGoodRows)), "xl/workbook.xml"), "xl/workbook.xml",
                                             "<workbook><sheets>"),
         true, "XML 有误"},
        {"missing shared strings", without(Package(SheetPart(kGoodRows)), "xl/sharedStrings.xml"), false,
         "缺少部件 xl/sharedStrings.xml"},
        {"shared string index out of range", Package(SheetPart("<row><c t=\"s\"><v>7</v></c></row>")), false,
         "超出范围"},
        {"negative shared string index", Package(SheetPart("<row><c t=\"s\"><v>-1</v></c></row>")), false,
         "超出范围"},
        {"huge dimension", Package(SheetPart("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048576\"><c "
                                             "r=\"XFD1048576\"><v>1</v></c></row>")),
         false, "太大"},
        {"cell reference beyond the sheet", Package(SheetPart("<row><c r=\"XFE1\"><v>1</v></c></row>")), false,
         "无效"},
        {"row number beyond the sheet", Package(SheetPart("<row r=\"99999999\"><c><v>1</v></c></row>")), false,
         "无效"},
        {"missing workbook relationships", without(Package(SheetPart(kGoodRows)), "xl/_rels/workbook.xml.rels"), true,
         "缺少部件"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("hostile.xlsx"));
        WriteZip(path, c.entries);
        // The first field caps the bytes of a part at 1 MiB. The second keeps the default cell
        // limit of one million.
        WorkbookReader reader(WorkbookReader::Limits{qint64(1) << 20, 1'000'000});
        WorkbookTable t;
        const bool opened = reader.open(path);
        EXPECT_EQ(opened, !c.failsAtOpen);
        if (opened) {
            EXPECT_FALSE(reader.readSheet(0, &t));
            // A failed read must leave the table empty, not partly filled.
            EXPECT_TRUE(t.columns.isEmpty() && t.rows.empty());
        }
        EXPECT_TRUE(reader.errorText().contains(Q(c.reason))) << reader.errorText().toStdString();
        // The directory must hold only the zip itself: no entry may be extracted next to it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList({QStringLiteral("hostile.xlsx")}));
    }
}

TEST(WorkbookReader, NotAWorkbookFails)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.xlsx"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Plain CSV text under an .xlsx name is not a zip, so open must fail with a message.
    f.write("门牌号,业主\n");
    f.close();
    WorkbookReader reader;
    EXPECT_FALSE(reader.open(path));
    EXPECT_FALSE(reader.errorText().isEmpty());
    EXPECT_FALSE(reader.open(dir.filePath(QStringLiteral("missing.xlsx"))));
    // After a failed open, the reader reports no sheets.
    EXPECT_TRUE(reader.sheetNames().isEmpty());
}

// A .xls on which the xls library reads past its buffers (found by fuzzing):
// the library runs in a child process, so the program survives and the file
// is refused. Only the sanitizer makes the stray read fatal for certain.
// Reading .xls starts a helper process; while it does, other threads of the
// program keep allocating and taking Qt's locks. A reader that forked the
// whole process could leave such a lock held for ever in its child, and the
// import then hung until its time limit.
TEST(WorkbookReader, XlsReadsWhileOtherThreadsAllocateNeverHang)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("busy.xls"));
    WriteXls(path);
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    // Four threads keep building strings and calling cleanPath, which allocates all the time; the
    // result is discarded.
    for (int t = 0; t < 4; ++t)
        busy.emplace_back([&stop] {
            while (!stop.load()) {
                QStringList texts;
                for (int i = 0; i < 200; ++i)
                    texts << QString::number(i).repeated(8);
                QDir::cleanPath(texts.join(QLatin1Char('/')));
            }
        });
    // The ASSERTs run inside a lambda, so a failure returns only from the lambda. stop is still
    // set and the threads are still joined, whereas destroying a joinable std::thread would
    // terminate the test program.
    [&] {
        // Thirty rounds make it likely that a read starts while another thread holds an allocator
        // or Qt lock.
        for (int round = 0; round < 30; ++round) {
            WorkbookReader reader;
            ASSERT_TRUE(reader.open(path)) << round << " " << reader.errorText().toStdString();
            WorkbookTable table;
            ASSERT_TRUE(reader.readSheet(0, &table)) << round << " " << reader.errorText().toStdString();
            ExpectFixtureSheet(table, false);
        }
    }();
    stop = true;
    for (std::thread &t : busy)
        t.join();
}

TEST(WorkbookReader, AXlsThatBreaksTheLibraryIsRefusedAndTheProgramLives)
{
    WorkbookReader reader;
    const bool opened = reader.open(QStringLiteral(PROPFEE_SOURCE_DIR "/core/tests/data/overread.xls"));
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer the fault is certain, so both the refusal and its exact text are
    // required.
    EXPECT_FALSE(opened);
    EXPECT_EQ(reader.errorText(), Q("xls 文件已损坏，无法读取"));
#else
    // Without the sanitizer the library may happen to read the file, so only a failure is checked,
    // and then only for having a reason.
    if (!opened) {
        EXPECT_FALSE(reader.errorText().isEmpty());
    }
#endif
}

} // namespace

// The limits are what fits in memory (a sheet part is parsed whole and each
// cell becomes a text): a sheet part over 32 MB or a sheet of more cells
// than the limit is refused, and the refusal names the limit.
TEST(WorkbookReader, SheetsOverTheMemoryLimitsAreRefusedNamingTheLimit)
{
    // Default limits: 32 MiB per part and one million cells per sheet.
    EXPECT_EQ(WorkbookReader::Limits{}.maxPartBytes, qint64(32) << 20);
    EXPECT_EQ(WorkbookReader::Limits{}.maxCells, 1'000'000);
    QTemporaryDir dir;
    const QString large = dir.filePath(QStringLiteral("large.xlsx"));
    // The 33 MiB of spaces push the sheet part over the 32 MiB default while the rows stay valid.
    WriteZip(large, Package(SheetPart(kGoodRows + std::string(size_t(33) << 20, ' '))));
    WorkbookReader reader;
    ASSERT_TRUE(reader.open(large)) << reader.errorText().toStdString();
    WorkbookTable t;
    EXPECT_FALSE(reader.readSheet(0, &t));
    EXPECT_TRUE(reader.errorText().contains(QStringLiteral("超过 32 MB 的上限"))) << reader.errorText().toStdString();

    std::string row = "<row r=\"1\">";
    // Eleven cells in one row is one more than the limit of 10 set below.
    for (int c = 0; c < 11; ++c)
        row += "<c><v>" + std::to_string(c) + "</v></c>";
    row += "</row>";
    const QString wide = dir.filePath(QStringLiteral("wide.xlsx"));
    WriteZip(wide, Package(SheetPart(row)));
    WorkbookReader small(WorkbookReader::Limits{qint64(1) << 20, 10});
    // The same reader is opened again on each file, so open must reset the state left by the
    // previous file.
    ASSERT_TRUE(small.open(wide));
    EXPECT_FALSE(small.readSheet(0, &t));
    EXPECT_TRUE(small.errorText().contains(QStringLiteral("超过 10 个单元格的上限"))) << small.errorText().toStdString();
    // a sparse sheet whose range, not its cell count, is too large
    const QString sparse = dir.filePath(QStringLiteral("sparse.xlsx"));
    // Only two cells exist, but A1 to B9 spans 9 rows × 2 columns = 18 cells, over the limit of
    // 10.
    WriteZip(sparse, Package(SheetPart("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"9\"><c r=\"B9\"><v>1</v></c></row>")));
    ASSERT_TRUE(small.open(sparse));
    EXPECT_FALSE(small.readSheet(0, &t));
    EXPECT_TRUE(small.errorText().contains(QStringLiteral("9 行 × 2 列，超过 10 个单元格的上限"))) << small.errorText().toStdString();
}

// What takes memory is refused before it is built: the cells of a sheet
// (empty ones too) before its shared strings are loaded or its tree is
// parsed, the shared strings (empty ones too) before their tree, and
// elements the reader does not know once their tree outgrows what the
// sheet's cells and rows may take.
TEST(WorkbookReader, WhatTakesMemoryIsRefusedBeforeItIsBuilt)
{
    QTemporaryDir dir;
    // Builds the large repeated XML in memory. A million-plus short units keep the compressed
    // package small.
    auto repeat = [](std::string_view unit, size_t times) {
        std::string out;
        for (size_t i = 0; i < times; ++i)
            out += unit;
        return out;
    };
    auto withSharedStrings = [](Entries entries, const std::string &sst) {
        for (auto &[name, data] : entries)
            if (name == "xl/sharedStrings.xml")
                data = sst;
        return entries;
    };
    const WorkbookReader::Limits defaults;
    EXPECT_EQ(defaults.maxSharedStrings, 1'000'000);
    const struct {
        const char *what;
        Entries package;
        const char *refusal;
    } cases[] = {
        {"1,000,001 empty cells, shared strings that do not parse",
         withSharedStrings(Package(SheetPart("<row>" + repeat("<c/>", 1'000'001) + "</row>")), "<sst><si>"),
         "超过 1000000 个单元格的上限"},
        {"1,000,001 empty shared strings",
         withSharedStrings(Package(SheetPart(kGoodRows)), "<sst>" + repeat("<si/>", 1'000'001) + "</sst>"),
         "共享字符串太多（超过 1000000 个的上限）"},
        {"a million elements the reader does not know",
         Package(SheetPart("<row>" + repeat("<x/>", 1'000'000) + "</row>")), "解析需要超过"},
        {"a million of them among the shared strings",
         withSharedStrings(Package(SheetPart(kGoodRows)), "<sst><si><t>a</t></si>" + repeat("<x/>", 1'000'000) + "</sst>"),
         "解析需要超过"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case reuses one path, which WriteZip truncates.
        const QString path = dir.filePath(QStringLiteral("limits.xlsx"));
        WriteZip(path, c.package);
        WorkbookReader reader;
        ASSERT_TRUE(reader.open(path)) << reader.errorText().toStdString();
        WorkbookTable t;
        EXPECT_FALSE(reader.readSheet(0, &t));
        EXPECT_TRUE(reader.errorText().contains(QString::fromUtf8(c.refusal))) << reader.errorText().toStdString();
    }
}

// Names from the file are quoted cut and escaped in the reasons.
TEST(WorkbookReader, NamesFromTheFileAreQuotedShort)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("names.xlsx"));
    const std::string ref(5000, 'Z');
    // The reference is 5000 letters, a line feed and a digit. It is invalid, and the error must
    // quote it cut short.
    WriteZip(path, Package(SheetPart("<row><c r=\"" + ref + "\n1\"><v>1</v></c></row>")));
    WorkbookReader reader;
    ASSERT_TRUE(reader.open(path));
    WorkbookTable t;
    EXPECT_FALSE(reader.readSheet(0, &t));
    // Under 130 characters means the 5000-letter name cannot appear in full; the ellipsis marks
    // where it was cut.
    EXPECT_LT(reader.errorText().size(), 130) << reader.errorText().toStdString();
    EXPECT_TRUE(reader.errorText().contains(QStringLiteral("…"))) << reader.errorText().toStdString();
}

// The relationship's target and the sheet's name and relationship id are
// quoted cut and escaped like every name from the file: no 5,000 characters,
// no raw line feed, no raw direction mark.
TEST(WorkbookReader, RelationshipAndSheetNamesAreQuotedShort)
{
    // The XML character reference puts a real line feed into the parsed attribute value, and the
    // other two strings are the direction marks checked at the end.
    const std::string lf = "&#10;";
    const std::string rlo = "\xE2\x80\xAE", rlm = "\xE2\x80\x8F";
    const std::string longName = std::string(5000, 'N') + lf + rlo;
    const std::string workbook = "<?xml version=\"1.0\"?><workbook xmlns:r=\"x\"><sheets><sheet name=\"" + longName
                                 + "\" sheetId=\"1\" r:id=\"" + std::string(5000, 'R') + lf + rlm
                                 + "\"/></sheets></workbook>";
    Entries missingRelation = Package(SheetPart(kGoodRows));
    // Entry 1 is xl/workbook.xml. Its 5000-character r:id matches no relationship, so open fails
    // for the missing relationship.
    missingRelation[1].second = workbook;
    const Entries badTarget =
        Package(SheetPart(kGoodRows), RelsPart(Rel("rId1", "worksheet", "../../../" + std::string(5000, 'T') + lf + rlo + rlm)));
    const struct {
        const char *what;
        Entries entries;
        const char *reason;
    } cases[] = {{"missing relationship", missingRelation, "缺少关系"}, {"climbing target", badTarget, "关系目标无效"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("names.xlsx"));
        WriteZip(path, c.entries);
        WorkbookReader reader;
        EXPECT_FALSE(reader.open(path));
        const QString error = reader.errorText();
        EXPECT_TRUE(error.contains(Q(c.reason))) << error.left(300).toStdString();
        // The limit is looser than in the cell test, yet still far below the 5000 characters of
        // any one name.
        EXPECT_LT(error.size(), 260) << error.left(300).toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("…"))) << error.left(300).toStdString();
        // Neither line feeds nor direction marks from the file may reach the message.
        EXPECT_FALSE(error.contains(u'\n') || error.contains(QChar(0x202E)) || error.contains(QChar(0x200F)))
            << error.left(300).toStdString();
    }
}

// A FIFO or a folder named like a workbook is refused in the words of every
// chosen file that is none, without waiting for a writer.
TEST(WorkbookReader, AWorkbookThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    QTemporaryDir dir;
    // The pipe has no writer, so a reader that opened it plainly would block.
    ASSERT_TRUE(MakeFifo(dir.filePath(QStringLiteral("pipe.xlsx"))));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("folder.xls"))));
    const struct {
        const char *name;
        const char *what;
    } cases[] = {{"pipe.xlsx", "设备、管道等特殊文件"}, {"folder.xls", "文件夹"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        WorkbookReader reader;
        bool opened = true;
        {
            FifoWatchdog watchdog(path);
            opened = reader.open(path);
            EXPECT_FALSE(watchdog.fired()) << "the reader waited on the FIFO";
        }
        EXPECT_FALSE(opened);
        // The message names the file and what it is, using the same wording for every chosen file
        // that is not a regular file.
        EXPECT_EQ(reader.errorText(), QStringLiteral("不能读取“%1”：它是%2，不是普通文件，请另选文件！")
                                          .arg(QString::fromUtf8(c.name), QString::fromUtf8(c.what)));
    }
}
