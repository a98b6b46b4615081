/*
 * Writes sample grids in the export formats (XLSX, XLS, delimited text, HTML and XML Spreadsheet)
 * and reads the files back with independent readers: openpyxl and xlrd through Python, freexl in
 * process, QXmlStreamReader, text matching, and LibreOffice Calc converting headless to XLSX.
 * ExportTable supplies columns, row kinds, raw values and the grid's display texts. The writers
 * and WriteExportFile return an empty string on success or an error text. Other tests cover target
 * names and extensions, number-format mapping, sheet-name cleaning, guessing which texts a
 * spreadsheet would retype, stopping through ExportProgress, and the decimal stored for money.
 */
#include "core/export/biff8writer.h"
#include "core/export/exportwriters.h"
#include "export_readback.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cmath>
#include <utility>
#include <freexl.h>
#include <gtest/gtest.h>

namespace {

// A grouped grid as the export sees it: two groups with subtotals, a footer,
// Chinese captions, numbers with display formats, texts that need escaping.
ExportTable SampleTable()
{
    // The table caption is the sheet name the workbook read-backs expect.
    ExportTable t(QStringLiteral("单据明细统计"));
    // Each column gives caption, width, display format (empty for none) and alignment; these
    // formats are among those ExcelNumberFormat passes through unchanged.
    t.addColumn({QStringLiteral("门牌号"), 90, {}, ExportAlign::Left});
    t.addColumn({QStringLiteral("业主姓名"), 80, {}, ExportAlign::Left});
    t.addColumn({QStringLiteral("数量"), 60, QStringLiteral("0.000"), ExportAlign::Right});
    t.addColumn({QStringLiteral("金额"), 70, QStringLiteral("#,##0.00"), ExportAlign::Right});
    // A group row carries only its caption in column 0; the workbook writers merge it across the
    // four columns, as A2:D2.
    t.addRow(ExportRowKind::Group, {QStringLiteral("楼栋 : 1栋")});
    // The second list is the grid's display text per cell. Readers of typed formats must get the
    // raw 1234.5, while the text formats print a shown form.
    t.addRow(ExportRowKind::Data, {QStringLiteral("1-101"), QStringLiteral("张三"), 12.5, 1234.5},
             {{}, {}, QStringLiteral("12.500"), QStringLiteral("1,234.50")});
    // The comma, quotes, angle brackets and ampersand exercise CSV quoting and HTML and XML
    // escaping.
    t.addRow(ExportRowKind::Data, {QStringLiteral("1-102"), QStringLiteral("O'Neil, \"Jr\" <b>&"), 3.0, 0.0},
             {{}, {}, QStringLiteral("3.000"), QStringLiteral("0.00")});
    // QVariant() leaves the footer's name column empty, which readers report as null.
    t.addRow(ExportRowKind::GroupFooter, {QStringLiteral("小计"), QVariant(), 15.5, 1234.5},
             {{}, {}, QStringLiteral("15.500"), QStringLiteral("1,234.50")});
    t.addRow(ExportRowKind::Group, {QStringLiteral("楼栋 : 2栋")});
    // A line break inside a cell, a negative number, and 99999.999 shown as 100,000.00, so the
    // stored value and the text differ.
    t.addRow(ExportRowKind::Data, {QStringLiteral("2-201"), QStringLiteral("李四\n第二行"), -1.25, 99999.999},
             {{}, {}, QStringLiteral("-1.250"), QStringLiteral("100,000.00")});
    t.addRow(ExportRowKind::GroupFooter, {QStringLiteral("小计"), QVariant(), -1.25, 99999.999},
             {{}, {}, QStringLiteral("-1.250"), QStringLiteral("100,000.00")});
    t.addRow(ExportRowKind::Footer, {QStringLiteral("合计"), QVariant(), 14.25, 101234.499},
             {{}, {}, QStringLiteral("14.250"), QStringLiteral("101,234.50")});
    return t;
}

// The cells a workbook reader should find: row 0 the captions, group rows
// with their caption in column 0 only.
QJsonArray ExpectedCells(const ExportSource &t)
{
    QJsonArray rows;
    QJsonArray header;
    for (int c = 0; c < t.columnCount(); ++c)
        header.append(t.column(c).caption);
    rows.append(header);
    // Row 0 of the expected cells holds the captions, so expected row r + 1 matches table row r.
    for (int r = 0; r < t.rowCount(); ++r) {
        QJsonArray row;
        for (int c = 0; c < t.columnCount(); ++c) {
            // Merged group rows leave every column after the first empty in the workbook.
            if (t.rowKind(r) == ExportRowKind::Group && c > 0) {
                row.append(QJsonValue::Null);
                continue;
            }
            const QVariant v = t.value(r, c);
            // IsExportNumber picks the typed cells: 12.5 is expected as 12.5, not as its display
            // text 12.500; empty display texts become null.
            if (IsExportNumber(v))
                row.append(v.toDouble());
            else if (t.displayText(r, c).isEmpty())
                row.append(QJsonValue::Null);
            else
                row.append(t.displayText(r, c));
        }
        rows.append(row);
    }
    return rows;
}

// ASSERT on the counts stops before a short row is indexed. Doubles are compared within gtest's
// four-ULP tolerance, and other cells exactly through QVariant, so null matches only null.
void ExpectSameCells(const QJsonArray &expected, const QJsonArray &actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (int r = 0; r < expected.size(); ++r) {
        const QJsonArray e = expected.at(r).toArray();
        const QJsonArray a = actual.at(r).toArray();
        ASSERT_EQ(e.size(), a.size()) << "row " << r;
        for (int c = 0; c < e.size(); ++c) {
            if (e.at(c).isDouble())
                EXPECT_DOUBLE_EQ(e.at(c).toDouble(), a.at(c).toDouble()) << "row " << r << " col " << c;
            else
                EXPECT_EQ(e.at(c).toVariant(), a.at(c).toVariant()) << "row " << r << " col " << c;
        }
    }
}

// What spreadsheets read wrong: a sheet name with characters Excel refuses,
// numbers whose shortest form has an exponent, a column without a format
// after one with, texts that begin like formulas, a line break in a cell.
ExportTable ClientTable()
{
    // Colon, slash and brackets in the caption are characters a sheet name cannot hold; later
    // tests expect them dropped.
    ExportTable t(QStringLiteral("收费:明细/[1]"));
    t.addColumn({QStringLiteral("数量"), 60, QStringLiteral("0.000"), ExportAlign::Right});
    t.addColumn({QStringLiteral("金额"), 70, {}, ExportAlign::Right});
    t.addColumn({QStringLiteral("说明"), 120, {}, ExportAlign::Left});
    // Texts starting with =, +, @ or - look like formulas to a spreadsheet; the text and HTML
    // writers must keep them as text.
    t.addRow(ExportRowKind::Group, {QStringLiteral("=分组")});
    t.addRow(ExportRowKind::Data, {2.0, 2.0, QStringLiteral("=HYPERLINK(\"http://example.com\",\"点我\")")},
             {QStringLiteral("2.000"), QStringLiteral("2"), {}});
    // 100000, 0.000015 and later 1e21 have shortest forms a writer might spell with an exponent;
    // the XML test expects plain digits.
    t.addRow(ExportRowKind::Data, {100000.0, 0.000015, QStringLiteral("+86 13800138000")},
             {QStringLiteral("100000.000"), QStringLiteral("0.000015"), {}});
    t.addRow(ExportRowKind::GroupFooter, {-1.25, 123456789012.5, QStringLiteral("@SUM(1)")},
             {QStringLiteral("-1.250"), QStringLiteral("123456789012.5"), {}});
    t.addRow(ExportRowKind::Data, {3.0, 1e21, QStringLiteral("李四\n第二行")},
             {QStringLiteral("3.000"), QStringLiteral("1e21"), {}});
    // A footer with an empty first column and a bare minus sign as text.
    t.addRow(ExportRowKind::Footer, {QVariant(), 4.0, QStringLiteral("-")}, {{}, QStringLiteral("4"), {}});
    return t;
}

// Texts a spreadsheet would read as numbers (leading zeros, ID and phone
// numbers longer than its 15 digits, separators, percent), real numbers and
// dates, as an owner list holds them.
ExportTable IdTable()
{
    ExportTable t(QStringLiteral("业主资料"));
    t.addColumn({QStringLiteral("编号"), 60, {}, ExportAlign::Left});
    t.addColumn({QStringLiteral("身份证号"), 160, {}, ExportAlign::Left});
    t.addColumn({QStringLiteral("电话"), 100, {}, ExportAlign::Left});
    t.addColumn({QStringLiteral("面积"), 60, QStringLiteral("0.00"), ExportAlign::Right});
    t.addColumn({QStringLiteral("收款日期"), 90, {}, ExportAlign::Left});
    t.addColumn({QStringLiteral("作废时间"), 140, {}, ExportAlign::Left});
    t.addColumn({QStringLiteral("金额"), 80, QStringLiteral("#,##0.00"), ExportAlign::Right});
    t.addColumn({QStringLiteral("手机"), 100, {}, ExportAlign::Left});
    // First row: leading zeros, an 18-digit ID past a spreadsheet's 15 significant digits, an
    // 11-digit phone, a date, a date-time, a negative amount and a phone with country code.
    t.addRow(ExportRowKind::Data,
             {QStringLiteral("0012"), QStringLiteral("110101199001011234"), QStringLiteral("13800138000"), 89.5,
              QDate(2023, 8, 18), QDateTime(QDate(2023, 8, 19), QTime(14, 30, 5)), -1234.5,
              QStringLiteral("+8613800138000")},
             {{}, {}, {}, QStringLiteral("89.50"), {}, {}, QStringLiteral("-1,234.50"), {}});
    // Second row: texts with a thousands separator and a percent sign, a leap day, an empty
    // date-time that readers must report as null, and a spaced, dashed phone.
    t.addRow(ExportRowKind::Data,
             {QStringLiteral("0001"), QStringLiteral("1,234.5"), QStringLiteral("12%"), 100.0, QDate(2024, 2, 29), QVariant(),
              1234567.891, QStringLiteral("+86 138-0013-8000")},
             {{}, {}, {}, QStringLiteral("100.00"), {}, {}, QStringLiteral("1,234,567.89"), {}});
    return t;
}

// A file of the test folder for LibreOffice Calc; filter nullptr: detected.
struct Conversion {
    // File name relative to the fixture's temporary folder.
    const char *file;
    // LibreOffice import filter name with its option string, passed on as written.
    const char *filter;
};

// Each test gets a fresh QTemporaryDir, removed with the fixture, and path() names files inside
// it.
class ExportWriters : public ::testing::Test {
protected:
    QString path(const QString &name) const { return dir_.filePath(name); }
    // Converts a file of the test folder to XLSX with LibreOffice Calc
    // (the test program's headless instance, bounded) into `outDir`. Empty
    // on success, else what went wrong.
    QString libreOfficeToXlsx(const Conversion &c, const QString &outDir) const
    {
        return LibreOfficeToXlsx(path(QLatin1String(c.file)), c.filter ? QString::fromLatin1(c.filter) : QString(),
                                 outDir);
    }
    QTemporaryDir dir_;
};

TEST_F(ExportWriters, XlsxReadsBackCellByCell)
{
    const ExportTable t = SampleTable();
    // An empty return means the writer succeeded; any text is its error.
    ASSERT_EQ(WriteXlsx(t, path("a.xlsx")), QString());
    QString error;
    const QJsonObject doc = ReadXlsxWithOpenpyxl(path("a.xlsx"), &error).object();
    ASSERT_FALSE(doc.isEmpty()) << error.toStdString();
    EXPECT_EQ(doc["sheet"].toString(), QStringLiteral("单据明细统计"));
    ExpectSameCells(ExpectedCells(t), doc["rows"].toArray());
    // openpyxl reports merges as A1 ranges: the first group row is sheet row 2, spanning columns A
    // to D.
    EXPECT_TRUE(doc["merged"].toArray().contains(QStringLiteral("A2:D2")));
    // The script reads formats from sheet row 3, the first data row, so columns 2 and 3 show the
    // column formats.
    EXPECT_EQ(doc["formats"].toArray().at(2).toString(), QStringLiteral("0.000"));
    EXPECT_EQ(doc["formats"].toArray().at(3).toString(), QStringLiteral("#,##0.00"));
    // Bold is read from the first column of each sheet row: 0 captions, 1 group, 2 data, 8 the
    // final footer.
    const QJsonArray bold = doc["bold"].toArray();
    EXPECT_TRUE(bold.at(0).toBool());  // captions
    EXPECT_TRUE(bold.at(1).toBool());  // group row
    EXPECT_FALSE(bold.at(2).toBool()); // data
    EXPECT_TRUE(bold.at(8).toBool());  // footer
}

TEST_F(ExportWriters, XlsReadsBackCellByCellWithXlrd)
{
    const ExportTable t = SampleTable();
    ASSERT_EQ(WriteXls(t, path("a.xls")), QString());
    QString error;
    const QJsonObject doc = ReadXlsWithXlrd(path("a.xls"), &error).object();
    ASSERT_FALSE(doc.isEmpty()) << error.toStdString();
    EXPECT_EQ(doc["sheet"].toString(), QStringLiteral("单据明细统计"));
    ExpectSameCells(ExpectedCells(t), doc["rows"].toArray());
    // xlrd gives merges as first row, row after the last, first column, column after the last:
    // sheet row 1, columns 0 to 3.
    EXPECT_TRUE(doc["merged"].toArray().contains(QJsonArray{1, 2, 0, 4}));
    // xlrd's formats come from row 2, the first data row, via min(2, nrows - 1).
    EXPECT_EQ(doc["formats"].toArray().at(2).toString(), QStringLiteral("0.000"));
    EXPECT_EQ(doc["formats"].toArray().at(3).toString(), QStringLiteral("#,##0.00"));
    const QJsonArray bold = doc["bold"].toArray();
    // xlrd reports bold as 1 or 0 rather than a boolean.
    EXPECT_EQ(bold.at(0).toInt(), 1);
    EXPECT_EQ(bold.at(2).toInt(), 0);
}

// freexl parses the compound file and the SST on its own terms (the import
// of .xls workbooks uses it too).
std::vector<std::vector<QVariant>> ReadWithFreexl(const QString &file, QString *error)
{
    std::vector<std::vector<QVariant>> out;
    const void *h = nullptr;
    // If opening fails, error is set and the empty result returned, so callers check error first.
    if (freexl_open(QFile::encodeName(file).constData(), &h) != FREEXL_OK) {
        *error = QStringLiteral("freexl_open failed");
        return out;
    }
    unsigned int rows = 0;
    unsigned short cols = 0;
    freexl_select_active_worksheet(h, 0);
    // The first worksheet's size bounds both loops, caption row included.
    freexl_worksheet_dimensions(h, &rows, &cols);
    for (unsigned int r = 0; r < rows; ++r) {
        std::vector<QVariant> row;
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            // A cell freexl cannot read becomes a null QVariant, as do blank cells and other
            // types.
            if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) {
                row.emplace_back();
                continue;
            }
            switch (v.type) {
            // Integers are widened to double so that they compare like the writers' numbers.
            case FREEXL_CELL_INT: row.emplace_back(double(v.value.int_value)); break;
            case FREEXL_CELL_DOUBLE: row.emplace_back(v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: row.emplace_back(QString::fromUtf8(v.value.text_value)); break;
            default: row.emplace_back(); break;
            }
        }
        out.push_back(row);
    }
    freexl_close(h);
    return out;
}

// Many long strings, Latin-1 and Chinese, push the shared string table over
// several CONTINUE records (with strings split across them) and the file past
// 109 FAT sectors, so that DIFAT sectors are needed.
TEST_F(ExportWriters, LargeXlsWithSplitStringsAndDifatReadsBack)
{
    ExportTable t(QStringLiteral("大表"));
    t.addColumn({QStringLiteral("文本"), 80, {}, ExportAlign::Left});
    t.addColumn({QStringLiteral("数"), 80, {}, ExportAlign::Right});
    QStringList texts;
    for (int i = 0; i < 1800; ++i) {
        const QString unit = (i % 2) ? QStringLiteral("收费项目%1-").arg(i) : QStringLiteral("item %1/").arg(i);
        // Each text repeats its unit about 2000 characters' worth plus (i % 7) × 37 more times.
        // For i = 0, "item 0/" has 7 characters and is repeated 285 times, giving 1995 characters;
        // for i = 1, a six-character unit is repeated 333 + 37 = 370 times.
        texts << unit.repeated(2000 / int(unit.size()) + (i % 7) * 37);
    }
    for (int i = 0; i < texts.size(); ++i)
        t.addRow(ExportRowKind::Data, {texts.at(i), double(i) * 1.5});
    ASSERT_EQ(WriteXls(t, path("big.xls")), QString());
    // 109 FAT sectors of 128 entries, each covering 512 bytes, reach 7,143,424 bytes; passing 7
    // MiB means the file needs DIFAT sectors.
    EXPECT_GT(QFileInfo(path("big.xls")).size(), 7 * 1024 * 1024);

    QString error;
    const auto cells = ReadWithFreexl(path("big.xls"), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // freexl counts the caption row, hence one more than the texts.
    ASSERT_EQ(cells.size(), size_t(texts.size() + 1));
    for (int i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(cells[size_t(i + 1)][0].toString(), texts.at(i)) << "row " << i;
        ASSERT_DOUBLE_EQ(cells[size_t(i + 1)][1].toDouble(), double(i) * 1.5);
    }
    // xlrd parses the same file as a second, independent check.
    const QJsonObject doc = ReadXlsWithXlrd(path("big.xls"), &error).object();
    ASSERT_FALSE(doc.isEmpty()) << error.toStdString();
    const QJsonArray rows = doc["rows"].toArray();
    ASSERT_EQ(rows.size(), texts.size() + 1);
    for (int i = 0; i < texts.size(); ++i)
        ASSERT_EQ(rows.at(i + 1).toArray().at(0).toString(), texts.at(i)) << "row " << i;
}

TEST_F(ExportWriters, XlsRefusesMoreRowsThanTheFormatHoldsAndKeepsTheOldFile)
{
    QFile old(path("keep.xls"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    ExportTable t;
    t.addColumn({QStringLiteral("a")});
    // Together with the caption row this is one sheet row more than xls::kMaxRows.
    for (int i = 0; i < xls::kMaxRows; ++i)
        t.addRow(ExportRowKind::Data, {double(i)});
    // The writer must report an error before touching the target, so the old three bytes survive.
    EXPECT_FALSE(WriteXls(t, path("keep.xls")).isEmpty());
    QFile f(path("keep.xls"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}

TEST_F(ExportWriters, EveryFormatReportsAFolderThatDoesNotExist)
{
    const ExportTable t = SampleTable();
    // Every format must return a non-empty error when the folder is missing.
    for (ExportFormat f : {ExportFormat::Xlsx, ExportFormat::Xls, ExportFormat::Txt, ExportFormat::Html,
                           ExportFormat::Xml})
        EXPECT_FALSE(WriteExportFile(f, t, path("no/such/folder/a.") + ExportFormatExtension(f)).isEmpty())
            << ExportFormatExtension(f).toStdString();
}

TEST_F(ExportWriters, TextIsCommaSeparatedUtf8WithBomAndQuotesWhereNeeded)
{
    ASSERT_EQ(WriteDelimitedText(SampleTable(), path("a.txt")), QString());
    QFile f(path("a.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // A UTF-8 byte-order mark EF BB BF comes first; the rest is split on CRLF.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.at(0), QStringLiteral("门牌号,业主姓名,数量,金额"));
    // A group row prints only its caption, with no trailing commas.
    EXPECT_EQ(lines.at(1), QStringLiteral("楼栋 : 1栋"));
    // Numbers are written as their display text with the grouping removed: 1,234.50 becomes
    // 1234.50.
    EXPECT_EQ(lines.at(2), QStringLiteral("1-101,张三,12.500,1234.50"));
    // A field with a comma and quotes is wrapped in quotes, with each inner quote doubled.
    EXPECT_EQ(lines.at(3), QStringLiteral("1-102,\"O'Neil, \"\"Jr\"\" <b>&\",3.000,0.00"));
    EXPECT_EQ(lines.at(4), QStringLiteral("小计,,15.500,1234.50"));
    EXPECT_EQ(lines.at(6), QStringLiteral("2-201,\"李四\n第二行\",-1.250,100000.00"));
    EXPECT_EQ(lines.at(8), QStringLiteral("合计,,14.250,101234.50"));
}

TEST_F(ExportWriters, HtmlIsAPlainEscapedTable)
{
    ASSERT_EQ(WriteHtmlTable(SampleTable(), path("a.html")), QString());
    QFile f(path("a.html"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("<th>门牌号</th><th>业主姓名</th><th>数量</th><th>金额</th>")));
    // Group rows span the columns with colspan, and text cells carry class t and sdnum with the @
    // text format.
    EXPECT_TRUE(html.contains(QStringLiteral("<tr class=\"g\"><td colspan=\"4\" class=\"t\" sdnum=\"1033;0;@\">楼栋 : 1栋</td></tr>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td class=\"t\" sdnum=\"1033;0;@\">O'Neil, &quot;Jr&quot; &lt;b&gt;&amp;</td>")));
    // A number cell carries the raw value twice (sdval, x:num), the format twice (sdnum,
    // mso-number-format), and the display text as its content.
    EXPECT_TRUE(html.contains(QStringLiteral("<td class=\"n\" sdval=\"1234.5\" x:num=\"1234.5\" sdnum=\"1033;0;#,##0.00\" "
                                             "style=\"mso-number-format:&quot;#,##0.00&quot;\">1,234.50</td>")))
        << html.toStdString();
    // The name's <b> must appear only escaped, never as markup.
    EXPECT_FALSE(html.contains(QStringLiteral("<b>&")));
    // One caption row plus eight table rows; an unescaped <tr in a text would raise the count.
    EXPECT_EQ(html.count(QStringLiteral("<tr")), 1 + 8);
}

TEST_F(ExportWriters, SpreadsheetMlParsesAndHoldsTypedCells)
{
    const ExportTable t = SampleTable();
    ASSERT_EQ(WriteSpreadsheetMl(t, path("a.xml")), QString());
    QFile f(path("a.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QJsonArray rows;
    QJsonArray row;
    QString worksheet;
    QStringList types;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Worksheet"))
            worksheet = xml.attributes().value(QStringLiteral("ss:Name")).toString();
        if (xml.isStartElement() && xml.name() == QLatin1String("Row"))
            row = QJsonArray();
        // A cell with ss:MergeAcross = n adds n extra nulls, so later columns line up with the
        // table.
        if (xml.isStartElement() && xml.name() == QLatin1String("Cell")) {
            const QString merge = xml.attributes().value(QStringLiteral("ss:MergeAcross")).toString();
            row.append(QJsonValue::Null);
            for (int i = 0; i < merge.toInt(); ++i)
                row.append(QJsonValue::Null);
        }
        if (xml.isStartElement() && xml.name() == QLatin1String("Data")) {
            const QString type = xml.attributes().value(QStringLiteral("ss:Type")).toString();
            const QString text = xml.readElementText();
            // Picks the slot for this Data element, normally the last cell added. A merged group
            // row is the exception: its first cell is null, the data is a String, and the row is
            // already as wide as the table. It then steps back to column 0: with 4 columns the
            // merged cell made 4 slots, and at = 4 - 1 - 3 = 0.
            const int at = int(row.size()) - 1 - (row.size() > 1 && row.at(0).isNull() && type == "String" &&
                                                          row.size() == t.columnCount()
                                                      ? t.columnCount() - 1
                                                      : 0);
            // Numbers become doubles and everything else text, matching ExpectedCells.
            row[at] = type == QLatin1String("Number") ? QJsonValue(text.toDouble()) : QJsonValue(text);
            types << type;
        }
        if (xml.isEndElement() && xml.name() == QLatin1String("Row"))
            rows.append(row);
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(worksheet, QStringLiteral("单据明细统计"));
    ExpectSameCells(ExpectedCells(t), rows);
    EXPECT_TRUE(types.contains(QStringLiteral("Number")));
}

TEST(ExportNames, ChosenFormatGivesTheExtension)
{
    struct Case { const char *typed; ExportFormat format; const char *written; };
    // In these cases the chosen format decides the extension: another format's extension is
    // replaced, case is normalised, .htm becomes .html, and the dot in v1.2 is not taken for one.
    const Case cases[] = {
        {"/t/a.xlsx", ExportFormat::Xlsx, "/t/a.xlsx"},
        {"/t/a.XLSX", ExportFormat::Xlsx, "/t/a.xlsx"},
        {"/t/a.txt", ExportFormat::Xlsx, "/t/a.xlsx"},
        {"/t/a.xls", ExportFormat::Html, "/t/a.html"},
        {"/t/a", ExportFormat::Xls, "/t/a.xls"},
        {"/t/单据查询_明细_20230818120000", ExportFormat::Xml, "/t/单据查询_明细_20230818120000.xml"},
        {"/t/v1.2", ExportFormat::Txt, "/t/v1.2.txt"},
        {"/t/a.htm", ExportFormat::Html, "/t/a.html"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WithExportExtension(QString::fromUtf8(c.typed), c.format), QString::fromUtf8(c.written))
            << c.typed;
}

TEST(ExportNames, TheChosenNameIsTheTargetAndATypedExtensionItsFormat)
{
    struct Case { const char *chosen; ExportFormat filter; const char *written; ExportFormat format; };
    // Here a typed known extension wins over the filter and is kept as typed (a.XLS stays upper
    // case, .csv gives Txt); without one the filter's extension is appended.
    const Case cases[] = {
        {"/t/a.txt", ExportFormat::Xlsx, "/t/a.txt", ExportFormat::Txt},
        {"/t/a.XLS", ExportFormat::Xlsx, "/t/a.XLS", ExportFormat::Xls},
        {"/t/a.htm", ExportFormat::Xml, "/t/a.htm", ExportFormat::Html},
        {"/t/a.csv", ExportFormat::Xls, "/t/a.csv", ExportFormat::Txt},
        {"/t/a", ExportFormat::Xls, "/t/a.xls", ExportFormat::Xls},
        {"/t/v1.2", ExportFormat::Txt, "/t/v1.2.txt", ExportFormat::Txt},
        {"/t/单据查询_20230818120000", ExportFormat::Xlsx, "/t/单据查询_20230818120000.xlsx", ExportFormat::Xlsx},
    };
    for (const Case &c : cases) {
        const ExportTarget t = ChooseExportTarget(QString::fromUtf8(c.chosen), c.filter);
        EXPECT_EQ(t.path, QString::fromUtf8(c.written)) << c.chosen;
        EXPECT_EQ(t.format, c.format) << c.chosen;
    }
}

TEST(ExportNames, ExcelFormatsFromDisplayFormats)
{
    // Fixed-decimal formats pass through; formats with optional # decimals, or none at all, give
    // an empty string and the cell is left without a format.
    EXPECT_EQ(ExcelNumberFormat(QStringLiteral("#,##0.00")), QStringLiteral("#,##0.00"));
    EXPECT_EQ(ExcelNumberFormat(QStringLiteral("0.000")), QStringLiteral("0.000"));
    EXPECT_EQ(ExcelNumberFormat(QStringLiteral("#,##0")), QStringLiteral("#,##0"));
    EXPECT_EQ(ExcelNumberFormat(QStringLiteral("#.####")), QString());
    EXPECT_EQ(ExcelNumberFormat(QStringLiteral("#,##.##########")), QString());
    EXPECT_EQ(ExcelNumberFormat(QString()), QString());
}

TEST(Biff8Writer, SheetNamesAreCleaned)
{
    EXPECT_EQ(xls::CleanSheetName(QStringLiteral("a[b]:c*d?e/f\\g"), 1), QStringLiteral("abcdefg"));
    EXPECT_EQ(xls::CleanSheetName(QStringLiteral("''"), 2), QStringLiteral("Sheet2"));
    EXPECT_EQ(xls::CleanSheetName(QString(40, QLatin1Char('x')), 1).size(), 31);
}

TEST(Biff8Writer, CellsOutsideTheSheetAreRefusedAndLaterWritesWin)
{
    xls::Workbook book;
    xls::Sheet &s = book.addSheet(QStringLiteral("s"));
    // Row kMaxRows and column kMaxColumns are one past the last valid index, so both writes are
    // refused.
    EXPECT_FALSE(s.setNumber(xls::kMaxRows, 0, 1));
    EXPECT_FALSE(s.setText(0, xls::kMaxColumns, QStringLiteral("x")));
    EXPECT_TRUE(s.setNumber(0, 3, 1));
    EXPECT_TRUE(s.setNumber(0, 1, 2));
    // Writing text to column 3 replaces the number written there before; the reader sees the text.
    EXPECT_TRUE(s.setText(0, 3, QStringLiteral("后写")));
    QTemporaryDir dir;
    ASSERT_TRUE(book.save(dir.filePath("c.xls")));
    QString error;
    const QJsonObject doc = ReadXlsWithXlrd(dir.filePath("c.xls"), &error).object();
    ASSERT_FALSE(doc.isEmpty()) << error.toStdString();
    const QJsonArray row = doc["rows"].toArray().at(0).toArray();
    EXPECT_EQ(row.at(1).toDouble(), 2.0);
    EXPECT_EQ(row.at(3).toString(), QStringLiteral("后写"));
}

} // namespace

TEST_F(ExportWriters, SpreadsheetMlCleansTheSheetNameWritesPlainNumbersAndEveryFormat)
{
    ASSERT_EQ(WriteSpreadsheetMl(ClientTable(), path("c.xml")), QString());
    QFile f(path("c.xml"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&f);
    QString sheet;
    QStringList numbers, styleOrder;
    // Per-style flags: inside a Style element, whether it has a NumberFormat and an Interior fill,
    // and whether any earlier style was filled.
    bool inStyle = false, hasFormat = false, filled = false, sawFilled = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Worksheet"))
            sheet = xml.attributes().value(QStringLiteral("ss:Name")).toString();
        // Records style IDs in document order, so the checks at the end of each Style know which
        // one they are judging.
        if (xml.isStartElement() && xml.name() == QLatin1String("Style")) {
            inStyle = true;
            hasFormat = filled = false;
            styleOrder.append(xml.attributes().value(QStringLiteral("ss:ID")).toString());
        }
        if (inStyle && xml.isStartElement() && xml.name() == QLatin1String("NumberFormat"))
            hasFormat = true;
        if (inStyle && xml.isStartElement() && xml.name() == QLatin1String("Interior"))
            filled = true;
        if (xml.isEndElement() && xml.name() == QLatin1String("Style")) {
            inStyle = false;
            if (styleOrder.last() != QLatin1String("Default")) {
                // Every style but Default must name a number format, so a column without one is
                // written as General rather than inheriting one.
                EXPECT_TRUE(hasFormat) << "style " << styleOrder.last().toStdString() << " names no number format";
            }
            // Once a filled style appears, every later style must be filled too, so unfilled
            // styles all come before filled ones.
            EXPECT_FALSE(sawFilled && !filled) << "style " << styleOrder.last().toStdString() << " follows a filled one";
            sawFilled = sawFilled || filled;
        }
        if (xml.isStartElement() && xml.name() == QLatin1String("Data")
            && xml.attributes().value(QStringLiteral("ss:Type")) == QLatin1String("Number"))
            numbers.append(xml.readElementText());
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // The caption's colon, slash and brackets are removed.
    EXPECT_EQ(sheet, QStringLiteral("收费明细1"));
    // In document order, 0.000015 is written without an exponent and 1e21 as its twenty-two
    // digits.
    EXPECT_EQ(numbers, QStringList({"2", "2", "100000", "0.000015", "-1.25", "123456789012.5", "3",
                                    "1000000000000000000000", "4"}));
}

TEST_F(ExportWriters, TextAndHtmlKeepFormulaLikeTextsAsTextAndHtmlBreaksLines)
{
    ASSERT_EQ(WriteDelimitedText(ClientTable(), path("c.txt")), QString());
    QFile txt(path("c.txt"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(txt.readAll().mid(3)).split(QStringLiteral("\r\n"));
    // A group caption starting with = gets a leading apostrophe as its guard.
    EXPECT_EQ(lines.at(1), QStringLiteral("'=分组"));
    // The guard goes inside the quotes of a field that needs quoting.
    EXPECT_EQ(lines.at(2), QStringLiteral("2.000,2,\"'=HYPERLINK(\"\"http://example.com\"\",\"\"点我\"\")\""));
    // A phone with its country code is quoted rather than guarded.
    EXPECT_EQ(lines.at(3), QStringLiteral("100000.000,0.000015,\"+86 13800138000\""));
    EXPECT_EQ(lines.at(4), QStringLiteral("-1.250,123456789012.5,'@SUM(1)")) << "numbers are left alone";
    // The footer's empty first column, its number 4, and the guarded bare minus.
    EXPECT_EQ(lines.at(6), QStringLiteral(",4,'-"));

    ASSERT_EQ(WriteHtmlTable(ClientTable(), path("c.html")), QString());
    QFile html(path("c.html"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    // A stylesheet rule makes td.t cells text, so the HTML needs no apostrophe guard.
    EXPECT_TRUE(page.contains(QStringLiteral("td.t{mso-number-format:\"\\@\"}")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"t\" sdnum=\"1033;0;@\">=HYPERLINK(&quot;http://example.com&quot;,&quot;点我&quot;)</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td colspan=\"3\" class=\"t\" sdnum=\"1033;0;@\">=分组</td>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"n\" sdval=\"-1.25\" x:num=\"-1.25\" sdnum=\"1033;0;0.000\" "
                                             "style=\"mso-number-format:&quot;0.000&quot;\">-1.250</td>")));
    // A column without a format drops sdnum and mso-number-format, leaving sdval and x:num.
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"n\" sdval=\"0.000015\" x:num=\"0.000015\">0.000015</td>")))
        << "a column without a format: the value alone";
    // Line breaks become <br>, never the &#10; entity.
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"t\" sdnum=\"1033;0;@\">李四<br>第二行</td>")));
    EXPECT_FALSE(page.contains(QStringLiteral("&#10;")));
}

// The three text formats opened by a real spreadsheet: LibreOffice Calc
// converts each to XLSX headless (one conversion per import filter), and
// openpyxl reads what it understood. One bounded test: three conversions.
TEST_F(ExportWriters, LibreOfficeReadsTheTextFormatsAsWritten)
{
    const ExportTable t = ClientTable();
    ASSERT_EQ(WriteSpreadsheetMl(t, path("c.xml")), QString());
    ASSERT_EQ(WriteDelimitedText(t, path("c.txt")), QString());
    ASSERT_EQ(WriteHtmlTable(t, path("c.html")), QString());
    ASSERT_TRUE(QDir().mkpath(path("lo")));
    for (const Conversion &c : {Conversion{"c.xml", nullptr}, Conversion{"c.txt", "Text - txt - csv (StarCalc):44,34,76,1"},
                                Conversion{"c.html", "HTML (StarCalc)"}}) {
        const QString outDir = path(QStringLiteral("lo-") + QLatin1String(c.file));
        // Each conversion writes c.xlsx, so it is renamed after its source before the next one
        // would overwrite it.
        ASSERT_EQ(libreOfficeToXlsx(c, outDir), QString());
        // keep each conversion's c.xlsx under the source format's name
        ASSERT_TRUE(QFile::rename(outDir + QStringLiteral("/c.xlsx"), path("lo/") + QLatin1String(c.file) + QStringLiteral(".xlsx")));
    }
    // For each converted workbook the script collects, per cell, the value (dates as strings),
    // data type, number format and fill colour if any, keyed by file name.
    static const char *script = R"PY(
import sys, json, openpyxl
out = {}
for name in sys.argv[1:]:
    ws = openpyxl.load_workbook(name).worksheets[0]
    rows = []
    for r in ws.iter_rows():
        rows.append([{"v": c.value if not hasattr(c.value, "isoformat") else str(c.value), "t": c.data_type,
                      "f": c.number_format, "fill": c.fill.fgColor.rgb if c.fill and c.fill.fill_type else None}
                     for c in r])
    out[name.rsplit("/", 1)[-1]] = {"sheet": ws.title, "rows": rows}
print(json.dumps(out))
)PY";
    QString error;
    const QJsonObject books = RunPythonJson(QString::fromUtf8(script),
                                            {path("lo/c.xml.xlsx"), path("lo/c.txt.xlsx"), path("lo/c.html.xlsx")}, &error)
                                  .object();
    ASSERT_FALSE(books.isEmpty()) << error.toStdString();
    auto cell = [&](const char *book, int row, int col) {
        return books[QLatin1String(book)]["rows"].toArray().at(row).toArray().at(col).toObject();
    };

    // XML Spreadsheet: the cleaned sheet name, exact numbers, General where
    // the column has no format, no fill carried into data rows
    EXPECT_EQ(books["c.xml.xlsx"]["sheet"].toString(), QStringLiteral("收费明细1"));
    // Row indices count the caption row: row 2 is the first data row, and column 1, which has no
    // format, reads as General.
    EXPECT_EQ(cell("c.xml.xlsx", 2, 1)["f"].toString(), QStringLiteral("General"));
    EXPECT_EQ(cell("c.xml.xlsx", 2, 1)["v"].toDouble(), 2.0);
    EXPECT_EQ(cell("c.xml.xlsx", 3, 0)["v"].toDouble(), 100000.0);
    EXPECT_EQ(cell("c.xml.xlsx", 3, 1)["v"].toDouble(), 0.000015);
    EXPECT_EQ(cell("c.xml.xlsx", 4, 1)["v"].toDouble(), 123456789012.5);
    EXPECT_EQ(cell("c.xml.xlsx", 5, 1)["v"].toDouble(), 1e21);
    // Only the group footer keeps its fill in column 1; the data rows and the final footer have
    // none.
    EXPECT_EQ(cell("c.xml.xlsx", 4, 1)["fill"].toString(), QStringLiteral("FFFFFF80")); // group footer
    for (int row : {2, 3, 5, 6})
        EXPECT_TRUE(cell("c.xml.xlsx", row, 1)["fill"].isNull()) << "row " << row;

    // TXT and HTML: texts that begin like formulas stay texts, numbers stay numbers
    EXPECT_EQ(cell("c.txt.xlsx", 2, 2)["t"].toString(), QStringLiteral("s"));
    EXPECT_EQ(cell("c.txt.xlsx", 2, 2)["v"].toString(), QStringLiteral("'=HYPERLINK(\"http://example.com\",\"点我\")"));
    EXPECT_EQ(cell("c.txt.xlsx", 1, 0)["t"].toString(), QStringLiteral("s"));
    EXPECT_EQ(cell("c.txt.xlsx", 3, 2)["t"].toString(), QStringLiteral("s"));
    EXPECT_EQ(cell("c.txt.xlsx", 4, 2)["t"].toString(), QStringLiteral("s"));
    // The negative number that starts the group footer stays numeric.
    EXPECT_EQ(cell("c.txt.xlsx", 4, 0)["t"].toString(), QStringLiteral("n"));
    EXPECT_EQ(cell("c.html.xlsx", 2, 2)["t"].toString(), QStringLiteral("s"));
    // HTML keeps the formula-like text as a string without any guard.
    EXPECT_EQ(cell("c.html.xlsx", 2, 2)["v"].toString(), QStringLiteral("=HYPERLINK(\"http://example.com\",\"点我\")"));
    EXPECT_EQ(cell("c.html.xlsx", 1, 0)["v"].toString(), QStringLiteral("=分组"));
    EXPECT_EQ(cell("c.html.xlsx", 3, 2)["v"].toString(), QStringLiteral("+86 13800138000"));
    EXPECT_EQ(cell("c.html.xlsx", 4, 2)["v"].toString(), QStringLiteral("@SUM(1)"));
    EXPECT_EQ(cell("c.html.xlsx", 4, 0)["t"].toString(), QStringLiteral("n"));
    // HTML: the line break stays inside its cell
    EXPECT_EQ(cell("c.html.xlsx", 5, 2)["v"].toString(), QStringLiteral("李四\n第二行"));
}

// A number cell of the HTML table shows the grid's text (88.89) and carries
// the whole value (88.888) with the column's number format, read back from
// the file and by a spreadsheet: LibreOffice Calc opens it (converted
// headless to XLSX, bounded) and openpyxl finds numbers with their formats.
TEST_F(ExportWriters, HtmlNumberCellsKeepTheirWholeValueAndFormat)
{
    ExportTable t(QStringLiteral("业主目录"));
    t.addColumn({QStringLiteral("门牌号"), 90, {}, ExportAlign::Left});
    t.addColumn({QStringLiteral("面积"), 70, QStringLiteral("0.00"), ExportAlign::Right});
    t.addColumn({QStringLiteral("押金余额"), 80, QStringLiteral("#,##0.00"), ExportAlign::Right});
    // 88.888 is shown as 88.89 and 1234567.505 as 1,234,567.51; the file must store the extra
    // digits.
    t.addRow(ExportRowKind::Data, {QStringLiteral("1-101"), 88.888, 1234567.505},
             {{}, QStringLiteral("88.89"), QStringLiteral("1,234,567.51")});
    t.addRow(ExportRowKind::Data, {QStringLiteral("1-102"), 0.125, -3467900.125},
             {{}, QStringLiteral("0.13"), QStringLiteral("-3,467,900.13")});
    t.addRow(ExportRowKind::Footer, {QStringLiteral("合计"), 89.013, -2233332.62},
             {{}, QStringLiteral("89.01"), QStringLiteral("-2,233,332.62")});
    ASSERT_EQ(WriteHtmlTable(t, path("n.html")), QString());
    QFile f(path("n.html"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    // every number cell: the whole value twice (LibreOffice, Excel), the
    // format twice, the grid's text between the tags
    static const QRegularExpression cell(QStringLiteral(
        "<td class=\"n\" sdval=\"([^\"]*)\" x:num=\"([^\"]*)\" sdnum=\"1033;0;([^\"]*)\" "
        "style=\"mso-number-format:&quot;([^&]*)&quot;\">([^<]*)</td>"));
    // Each number cell yields its sdval, x:num, sdnum format, mso format and display text; the two
    // values and the two formats must agree.
    QStringList values, formats, texts;
    for (auto it = cell.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        EXPECT_EQ(m.captured(1), m.captured(2));
        EXPECT_EQ(m.captured(3), m.captured(4));
        values << m.captured(1);
        formats << m.captured(3);
        texts << m.captured(5);
    }
    // Values in row-major order, as written, not as shown.
    EXPECT_EQ(values, QStringList({"88.888", "1234567.505", "0.125", "-3467900.125", "89.013", "-2233332.62"}));
    EXPECT_EQ(formats, QStringList({"0.00", "#,##0.00", "0.00", "#,##0.00", "0.00", "#,##0.00"}));
    EXPECT_EQ(texts, QStringList({"88.89", "1,234,567.51", "0.13", "-3,467,900.13", "89.01", "-2,233,332.62"}));

    const QString outDir = path(QStringLiteral("lo-n"));
    ASSERT_EQ(libreOfficeToXlsx({"n.html", "HTML (StarCalc)"}, outDir), QString());
    static const char *script = R"PY(
import sys, json, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
print(json.dumps([[{"v": c.value, "t": c.data_type, "f": c.number_format} for c in r] for r in ws.iter_rows()]))
)PY";
    QString error;
    const QJsonArray rows = RunPythonJson(QString::fromUtf8(script), {outDir + QStringLiteral("/n.xlsx")}, &error).array();
    // The caption row plus three rows; anything else means the conversion or the script failed.
    ASSERT_EQ(rows.size(), 4) << error.toStdString();
    const double whole[3][2] = {{88.888, 1234567.505}, {0.125, -3467900.125}, {89.013, -2233332.62}};
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 2; ++c) {
            const QJsonObject got = rows.at(r).toArray().at(c).toObject();
            EXPECT_EQ(got["t"].toString(), QStringLiteral("n")) << r << "," << c;
            EXPECT_DOUBLE_EQ(got["v"].toDouble(), whole[r - 1][c - 1]) << r << "," << c;
            // Column 1 keeps 0.00 and column 2 keeps #,##0.00 after Calc's import.
            EXPECT_EQ(got["f"].toString(), c == 1 ? QStringLiteral("0.00") : QStringLiteral("#,##0.00")) << r << "," << c;
        }
}

TEST(ExportNames, TextsASpreadsheetWouldReadAsNumbersOrDates)
{
    struct Case {
        const char *text;
        bool number;
    };
    // house numbers and times a spreadsheet takes for dates, in one locale or another
    const Case dates[] = {{"3-12", true},      {"12/5", true},       {"2023.8.19", true}, {"2-1-1", true},
                          {"12-5-3", true},    {"10:30", true},      {"10:30:05 PM", true}, {"2023-08-19 14:30:05", true},
                          {"Mar-12", true},    {"12-Mar", true},     {"1-101", false},    {"A-3", false},
                          {"3-2-101", false},  {"1/101", false},     {"5-3A", false},     {"May", false},
                          {"12", false},       {"", false},          {"3栋-12", false},   {"3-12-", false}};
    // For these texts, ReadAsOtherThanText equals LooksLikeDate or LooksLikeNumber: 3-12 and 12/5
    // are dates, while 1-101 and 3-2-101 are not.
    for (const Case &c : dates) {
        EXPECT_EQ(LooksLikeDate(QString::fromUtf8(c.text)), c.number) << c.text;
        EXPECT_EQ(ReadAsOtherThanText(QString::fromUtf8(c.text)), c.number || LooksLikeNumber(QString::fromUtf8(c.text)))
            << c.text;
    }
    // Leading zeros, long digit runs, grouped numbers, percent, exponents and padded numbers count
    // as numbers; a trailing X, spaced digits and 1,23 do not.
    const Case cases[] = {{"0012", true},        {"110101199001011234", true}, {"13800138000", true}, {"1,234.5", true},
                          {"12%", true},         {"-1.5e3", true},             {".5", true},          {" 42 ", true},
                          {"11010119900101123X", false}, {"3-2-101", false},   {"138 0013 8000", false}, {"1,23", false},
                          {"", false},           {".", false},                 {"A12", false},        {"12栋", false}};
    for (const Case &c : cases) {
        EXPECT_EQ(LooksLikeNumber(QString::fromUtf8(c.text)), c.number) << c.text;
        // Here the second term is LooksLikeFormula, so a text is retyped if it looks like a number
        // or a formula.
        EXPECT_EQ(ReadAsOtherThanText(QString::fromUtf8(c.text)), c.number || LooksLikeFormula(QString::fromUtf8(c.text)))
            << c.text;
    }
}

// Number-like texts stay texts in the TXT and HTML exports and keep every
// digit; number cells stay numbers, in the TXT without thousands separators
// (so that they stay numbers when quoted fields are read as texts); a
// telephone number with its country code is quoted like a code, never
// guarded with an apostrophe; every format but TXT writes dates as date
// cells (XML Spreadsheet in date and date-time styles, HTML with the value
// and format LibreOffice and Excel read). LibreOffice Calc opens each file
// (converted headless to XLSX, bounded) and openpyxl reads what it
// understood.
TEST_F(ExportWriters, LibreOfficeKeepsNumberLikeTextsAndReadsDateCells)
{
    const ExportTable t = IdTable();
    ASSERT_EQ(WriteDelimitedText(t, path("d.txt")), QString());
    ASSERT_EQ(WriteHtmlTable(t, path("d.html")), QString());
    ASSERT_EQ(WriteXls(t, path("d.xls")), QString());
    ASSERT_EQ(WriteXlsx(t, path("d.xlsx")), QString());
    ASSERT_EQ(WriteSpreadsheetMl(t, path("d.xml")), QString());
    // TXT opened as LibreOffice's import dialog offers it with "quoted field
    // as text" ticked (a plain text file cannot carry more than the quotes),
    // and as it opens it by default; HTML also in a Chinese locale
    const Conversion conversions[] = {{"d.txt", "Text - txt - csv (StarCalc):44,34,76,1,,0,true"},
                                      {"d.txt", "Text - txt - csv (StarCalc):44,34,76,1"},
                                      {"d.html", "HTML (StarCalc)"},
                                      {"d.html", "HTML (StarCalc):2052 1"},
                                      {"d.xls", nullptr},
                                      {"d.xlsx", nullptr},
                                      {"d.xml", nullptr}};
    // Output-folder labels, one per conversion in the same order; the second TXT reading uses the
    // default options and the second HTML one locale 2052.
    const QStringList names{QStringLiteral("d.txt"), QStringLiteral("d.txt default"), QStringLiteral("d.html"),
                            QStringLiteral("d.html 2052"), QStringLiteral("d.xls"), QStringLiteral("d.xlsx"),
                            QStringLiteral("d.xml")};
    QStringList outDirs;
    for (int i = 0; i < names.size(); ++i) {
        outDirs << path(QStringLiteral("lo-") + names[i]);
        // Each conversion gets its own folder because every one of them writes d.xlsx.
        ASSERT_EQ(libreOfficeToXlsx(conversions[i], outDirs.last()), QString()) << names[i].toStdString();
    }
    // Results are keyed by the folder name after lo-, so they match the labels.
    static const char *script = R"PY(
import sys, json, openpyxl
out = {}
for name in sys.argv[1:]:
    ws = openpyxl.load_workbook(name + "/d.xlsx").worksheets[0]
    rows = []
    for r in ws.iter_rows():
        rows.append([{"v": c.value if not hasattr(c.value, "isoformat") else c.value.isoformat(), "t": c.data_type,
                      "date": bool(c.is_date), "f": c.number_format} for c in r])
    out[name.rsplit("/lo-", 1)[-1]] = rows
print(json.dumps(out))
)PY";
    QString error;
    const QJsonObject books = RunPythonJson(QString::fromUtf8(script), outDirs, &error).object();
    ASSERT_FALSE(books.isEmpty()) << error.toStdString();
    auto cell = [&](const char *book, int row, int col) {
        return books[QLatin1String(book)].toArray().at(row).toArray().at(col).toObject();
    };
    // TXT: the cell holds the text as the grid shows it, no apostrophe
    EXPECT_EQ(cell("d.txt", 1, 0)["v"].toString(), QStringLiteral("0012"));
    EXPECT_EQ(cell("d.txt", 1, 1)["v"].toString(), QStringLiteral("110101199001011234"));
    EXPECT_EQ(cell("d.txt", 1, 2)["v"].toString(), QStringLiteral("13800138000"));
    EXPECT_EQ(cell("d.txt", 2, 0)["v"].toString(), QStringLiteral("0001"));
    EXPECT_EQ(cell("d.txt", 2, 1)["v"].toString(), QStringLiteral("1,234.5"));
    EXPECT_EQ(cell("d.txt", 1, 0)["t"].toString(), QStringLiteral("s"));
    // The formatted area column stays a number in TXT.
    EXPECT_EQ(cell("d.txt", 1, 3)["t"].toString(), QStringLiteral("n"));
    // TXT, both readings: amounts are numbers with the decimals shown; a
    // telephone number with "+" is no formula guarded by an apostrophe
    for (const char *book : {"d.txt", "d.txt default"}) {
        SCOPED_TRACE(book);
        EXPECT_EQ(cell(book, 1, 6)["t"].toString(), QStringLiteral("n"));
        EXPECT_DOUBLE_EQ(cell(book, 1, 6)["v"].toDouble(), -1234.5);
        EXPECT_EQ(cell(book, 2, 6)["t"].toString(), QStringLiteral("n"));
        EXPECT_DOUBLE_EQ(cell(book, 2, 6)["v"].toDouble(), 1234567.89);
        // Neither phone may carry a guard apostrophe in either reading.
        for (int r : {1, 2})
            EXPECT_FALSE(cell(book, r, 7)["v"].toVariant().toString().startsWith(QLatin1Char('\''))) << r;
    }
    EXPECT_EQ(cell("d.txt", 1, 7)["v"].toString(), QStringLiteral("+8613800138000"));
    EXPECT_EQ(cell("d.txt", 2, 7)["v"].toString(), QStringLiteral("+86 138-0013-8000"));
    // HTML: the cell is a text cell and shows the text as written
    const QStringList html{QStringLiteral("0012"), QStringLiteral("110101199001011234"), QStringLiteral("13800138000"),
                           QStringLiteral("0001"), QStringLiteral("1,234.5"), QStringLiteral("12%")};
    for (int i = 0; i < html.size(); ++i) {
        // The six number-like texts fill columns 0 to 2 of rows 1 and 2: i / 3 picks the row and i
        // % 3 the column, e.g. i = 4 is row 2, column 1, 1,234.5.
        const QJsonObject c = cell("d.html", 1 + i / 3, i % 3);
        EXPECT_EQ(c["t"].toString(), QStringLiteral("s")) << html[i].toStdString();
        EXPECT_EQ(c["v"].toString(), html[i]);
    }
    EXPECT_EQ(cell("d.html", 1, 3)["t"].toString(), QStringLiteral("n"));
    EXPECT_EQ(cell("d.html", 1, 3)["v"].toDouble(), 89.5);
    // XLS, XLSX, XML and HTML (in either locale): texts, numbers, and dates
    // a spreadsheet sorts as dates, a date shown without a time
    for (const char *book : {"d.xls", "d.xlsx", "d.xml", "d.html", "d.html 2052"}) {
        SCOPED_TRACE(book);
        EXPECT_EQ(cell(book, 1, 0)["v"].toString(), QStringLiteral("0012"));
        EXPECT_EQ(cell(book, 1, 1)["v"].toString(), QStringLiteral("110101199001011234"));
        EXPECT_EQ(cell(book, 1, 3)["v"].toDouble(), 89.5);
        // Column 4 holds a date-only cell whose format has no h; column 5 a date-time whose format
        // has one.
        EXPECT_TRUE(cell(book, 1, 4)["date"].toBool());
        EXPECT_EQ(cell(book, 1, 4)["v"].toString(), QStringLiteral("2023-08-18T00:00:00"));
        EXPECT_TRUE(cell(book, 1, 5)["date"].toBool());
        EXPECT_EQ(cell(book, 1, 5)["v"].toString(), QStringLiteral("2023-08-19T14:30:05"));
        EXPECT_EQ(cell(book, 2, 4)["v"].toString(), QStringLiteral("2024-02-29T00:00:00"));
        // The empty date-time must be an empty cell, not a zero date.
        EXPECT_TRUE(cell(book, 2, 5)["v"].isNull());
        EXPECT_FALSE(cell(book, 1, 4)["f"].toString().contains(QLatin1Char('h'), Qt::CaseInsensitive))
            << cell(book, 1, 4)["f"].toString().toStdString();
        EXPECT_TRUE(cell(book, 1, 5)["f"].toString().contains(QLatin1Char('h'), Qt::CaseInsensitive))
            << cell(book, 1, 5)["f"].toString().toStdString();
        EXPECT_DOUBLE_EQ(cell(book, 1, 6)["v"].toDouble(), -1234.5);
        EXPECT_EQ(cell(book, 1, 7)["v"].toString(), QStringLiteral("+8613800138000"));
    }
}

// Codes, ID and account numbers and the house numbers an office uses, as
// LibreOffice Calc opens the TXT and HTML exports in a Chinese locale, where
// "3-12" and "12/5" are dates to it: every text cell holds exactly what the
// grid shows. HTML marks its text cells as texts, which Calc honours with its
// default import and with number recognition on; a text file can only quote
// them, which Calc honours when "quoted field as text" is ticked in its
// import. Formula-like texts keep their guard; numbers stay numbers.
TEST_F(ExportWriters, LibreOfficeReadsCodesAndHouseNumbersAsTheGridShowsThem)
{
    ExportTable t(QStringLiteral("房屋资料"));
    t.addColumn({QStringLiteral("门牌号"), 60, {}, ExportAlign::Left});
    t.addColumn({QStringLiteral("编号"), 60, {}, ExportAlign::Left});
    t.addColumn({QStringLiteral("证件号码"), 160, {}, ExportAlign::Left});
    t.addColumn({QStringLiteral("银行账号"), 160, {}, ExportAlign::Left});
    t.addColumn({QStringLiteral("面积"), 60, QStringLiteral("0.00"), ExportAlign::Right});
    t.addColumn({QStringLiteral("备注"), 60, {}, ExportAlign::Left});
    const QStringList houses{QStringLiteral("1-101"), QStringLiteral("3-12"), QStringLiteral("12/5"), QStringLiteral("A-3")};
    const QStringList codes{QStringLiteral("0012"), QStringLiteral("0001"), QStringLiteral("1,234.5"), QStringLiteral("12%")};
    const QStringList notes{QStringLiteral("=1+1"), QStringLiteral("-"), QStringLiteral("+86 13800138000"), QStringLiteral("@A1")};
    // Each row pairs a house number, a code and a formula-like note; the ID and account numbers
    // end in the row index, e.g. ...1230 for row 0.
    for (int i = 0; i < houses.size(); ++i)
        t.addRow(ExportRowKind::Data,
                 {houses[i], codes[i], QStringLiteral("11010119900101123%1").arg(i), QStringLiteral("6222021234567890123%1").arg(i),
                  89.5 + i, notes[i]},
                 {{}, {}, {}, {}, QString::number(89.5 + i, 'f', 2), {}});
    ASSERT_EQ(WriteDelimitedText(t, path("h.txt")), QString());
    ASSERT_EQ(WriteHtmlTable(t, path("h.html")), QString());

    // the text file holds each value as the grid shows it
    QFile txt(path("h.txt"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(txt.readAll().mid(3)).split(QStringLiteral("\r\n"));
    // Only fields a spreadsheet would retype are quoted: 1-101 and A-3 stay bare, while 3-12 and
    // 12/5 are quoted.
    EXPECT_EQ(lines.at(1), QStringLiteral("1-101,\"0012\",\"110101199001011230\",\"62220212345678901230\",89.50,'=1+1"));
    EXPECT_EQ(lines.at(2), QStringLiteral("\"3-12\",\"0001\",\"110101199001011231\",\"62220212345678901231\",90.50,'-"));
    EXPECT_EQ(lines.at(3), QStringLiteral("\"12/5\",\"1,234.5\",\"110101199001011232\",\"62220212345678901232\",91.50,\"+86 13800138000\""));
    EXPECT_EQ(lines.at(4), QStringLiteral("A-3,\"12%\",\"110101199001011233\",\"62220212345678901233\",92.50,'@A1"));

    // TXT is read with locale 2052 and quoted fields as text; HTML is read with the default locale
    // and with 2052.
    const Conversion conversions[] = {{"h.txt", "Text - txt - csv (StarCalc):44,34,76,1,,2052,true"},
                                      {"h.html", "HTML (StarCalc)"},
                                      {"h.html", "HTML (StarCalc):2052 1"}};
    QStringList books;
    for (int i = 0; i < 3; ++i) {
        const QString outDir = path(QStringLiteral("lo-h%1").arg(i));
        ASSERT_EQ(libreOfficeToXlsx(conversions[i], outDir), QString()) << i;
        // The output name is the source's base name with .xlsx, e.g. lo-h0/h.xlsx.
        books << outDir + QLatin1Char('/') + QFileInfo(QLatin1String(conversions[i].file)).completeBaseName()
                     + QStringLiteral(".xlsx");
    }
    static const char *script = R"PY(
import sys, json, openpyxl
out = []
for name in sys.argv[1:]:
    ws = openpyxl.load_workbook(name).worksheets[0]
    out.append([[{"v": c.value if not hasattr(c.value, "isoformat") else c.value.isoformat(), "t": c.data_type}
                 for c in r] for r in ws.iter_rows()])
print(json.dumps(out))
)PY";
    QString error;
    const QJsonArray read = RunPythonJson(QString::fromUtf8(script), books, &error).array();
    ASSERT_EQ(read.size(), 3) << error.toStdString();
    for (int b = 0; b < 3; ++b) {
        SCOPED_TRACE(conversions[b].filter);
        const QJsonArray rows = read.at(b).toArray();
        // The caption row plus the four data rows.
        ASSERT_EQ(rows.size(), 5);
        for (int r = 0; r < houses.size(); ++r) {
            const QJsonArray row = rows.at(r + 1).toArray();
            const QStringList texts{houses[r], codes[r], QStringLiteral("11010119900101123%1").arg(r),
                                    QStringLiteral("6222021234567890123%1").arg(r)};
            for (int c = 0; c < texts.size(); ++c) {
                EXPECT_EQ(row.at(c).toObject()["t"].toString(), QStringLiteral("s")) << texts[c].toStdString();
                EXPECT_EQ(row.at(c).toObject()["v"].toString(), texts[c]);
            }
            EXPECT_EQ(row.at(4).toObject()["t"].toString(), QStringLiteral("n"));
            EXPECT_DOUBLE_EQ(row.at(4).toObject()["v"].toDouble(), 89.5 + r);
            // never run as a formula: the text file shows its guard, but
            // on no telephone number
            EXPECT_EQ(row.at(5).toObject()["t"].toString(), QStringLiteral("s"));
            // Only the TXT reading (b == 0) keeps the apostrophe, and never on the +86 telephone.
            const bool guarded = b == 0 && !notes[r].startsWith(QStringLiteral("+86"));
            EXPECT_EQ(row.at(5).toObject()["v"].toString(), guarded ? QLatin1Char('\'') + notes[r] : notes[r]);
        }
    }
}

namespace {

// Every format tells how far it got and stops when told to: the writer
// answers kExportStoppedText and leaves neither the file nor a temporary one
// behind, and a file that was there before stays as it was.
TEST(ExportWritersStop, EachFormatStopsWhenToldAndLeavesNoFile)
{
    ExportTable t(QStringLiteral("业主目录"));
    t.addColumn({QStringLiteral("门牌号"), 90, {}, ExportAlign::Left});
    t.addColumn({QStringLiteral("面积"), 70, QStringLiteral("#,##0.00"), ExportAlign::Right});
    // 3000 rows are enough for several progress reports before the stop at 1000.
    for (int i = 0; i < 3000; ++i)
        t.addRow(ExportRowKind::Data, {QStringLiteral("1-%1").arg(i), 88.5 + i});
    for (const ExportFormat format :
         {ExportFormat::Xlsx, ExportFormat::Xls, ExportFormat::Txt, ExportFormat::Html, ExportFormat::Xml}) {
        SCOPED_TRACE(ExportFormatExtension(format).toStdString());
        QTemporaryDir dir;
        const QString kept = dir.filePath(QStringLiteral("kept.") + ExportFormatExtension(format));
        QFile old(kept);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QList<int> told;
        // Records each reported count, checks the total is 3000, and returns false once 1000 rows
        // are reported, which asks the writer to stop.
        const ExportProgress stopAt1000 = [&told](int written, int rows) {
            told << written;
            EXPECT_EQ(rows, 3000);
            return written < 1000;
        };
        EXPECT_EQ(WriteExportFile(format, t, kept, stopAt1000), kExportStoppedText);
        // The first report is at 0; the last lies between 1000 and 1599, so reports come no more
        // than about 600 rows apart.
        EXPECT_EQ(told.first(), 0);
        EXPECT_GE(told.last(), 1000);
        EXPECT_LT(told.last(), 1600); // told every few hundred rows
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("old"));
        old.close();
        const QString fresh = dir.filePath(QStringLiteral("new.") + ExportFormatExtension(format));
        EXPECT_EQ(WriteExportFile(format, t, fresh, stopAt1000), kExportStoppedText);
        // Only the kept file remains: no partial new file and no hidden temporary.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QFileInfo(kept).fileName()});
        // told to the end when it goes on
        told.clear();
        EXPECT_EQ(WriteExportFile(format, t, fresh, [&told](int written, int) {
                      told << written;
                      return true;
                  }),
                  QString());
        // When never stopped, the final report is the full 3000 rows.
        EXPECT_EQ(told.last(), 3000);
    }
}

} // namespace

// Money as the program shows it: a sum that arithmetic left a hair below
// its cents (4840.849999999999 for 4,840.85, as 年月统计's totals came out)
// is stored by every format as the amount, which a spreadsheet reads back as
// 4840.85; a value with more digits than shown keeps them (88.888). Before,
// the XLSX stored 4840.849999999999.
TEST_F(ExportWriters, MoneyIsStoredAsTheDecimalTheGridShows)
{
    // One ULP below 4840.85, the kind of value a long sum produces.
    const double belowItsCents = std::nextafter(4840.85, 0.0);
    ASSERT_NE(belowItsCents, 4840.85);
    ExportTable t(QStringLiteral("年月统计"));
    t.addColumn({QStringLiteral("年月"), 80, {}, ExportAlign::Left});
    t.addColumn({QStringLiteral("金额"), 90, QStringLiteral("#,##0.00"), ExportAlign::Right});
    t.addColumn({QStringLiteral("面积"), 70, QStringLiteral("0.00"), ExportAlign::Right});
    t.addRow(ExportRowKind::Data, {QStringLiteral("2026-11"), belowItsCents, 88.888},
             {{}, QStringLiteral("4,840.85"), QStringLiteral("88.89")});
    // what each file stores for the two numbers, read by an independent reader
    const QString storedXml = QStringLiteral(R"(
import sys, zipfile, re, json
xml = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode()
print(json.dumps(re.findall(r'<v>([^<]*)</v>', xml)))
)");
    const QString storedXls = QStringLiteral(R"(
import sys, json, xlrd
sh = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(json.dumps([repr(sh.cell_value(1, 1)), repr(sh.cell_value(1, 2))]))
)");
    QString error;
    ASSERT_EQ(WriteXlsx(t, path("m.xlsx")), QString());
    const QJsonArray xlsx = RunPythonJson(storedXml, {path("m.xlsx")}, &error).array();
    ASSERT_EQ(xlsx.size(), 2) << error.toStdString();
    // XLSX stores the shortest decimal that shows the amount, 4840.85.
    EXPECT_EQ(xlsx.at(0).toString(), QStringLiteral("4840.85"));
    // 88.888 may be stored with 16 significant digits, so it is compared as a double.
    EXPECT_EQ(xlsx.at(1).toString().toDouble(), 88.888); // the library's 16 digits read back as the value
    ASSERT_EQ(WriteXls(t, path("m.xls")), QString());
    // Python's repr gives the shortest round-trip form, so these strings show exactly what xlrd
    // read.
    EXPECT_EQ(RunPythonJson(storedXls, {path("m.xls")}, &error).array().toVariantList(),
              QVariantList({QStringLiteral("4840.85"), QStringLiteral("88.888")}))
        << error.toStdString();
    // The two text-based writers share this signature, progress included, so one loop checks both
    // with an empty callback.
    for (const auto &[name, write] :
         {std::pair<QString, QString (*)(const ExportSource &, const QString &, const ExportProgress &)>{
              QStringLiteral("m.html"), WriteHtmlTable},
          {QStringLiteral("m.xml"), WriteSpreadsheetMl}}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_EQ(write(t, path(name), {}), QString());
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("4840.85")) && text.contains(QStringLiteral("88.888")));
        // No 4840.849 prefix may appear anywhere in the file.
        EXPECT_FALSE(text.contains(QStringLiteral("4840.849"))) << text.toStdString();
    }
}
