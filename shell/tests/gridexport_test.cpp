#include "core/db/memtable.h"
#include "gridtestdata.h"
#include "testsupport/guisupport.h"
#include "testsupport/residentmemory.h"
#include "testsupport/smalldisk.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridexport.h"
#include "shell/grid/gridexportsource.h"
#include "shell/window/windowworkers.h"
#include "core/export/exportwriters.h"
#include "../../core/tests/export_readback.h"

#include <QDialogButtonBox>
#include <QDir>
#include <algorithm>
#include <QProgressBar>
#include <QSet>
#include <QElapsedTimer>
#include <QTimer>
#include "shell/dialogs/waitloading.h"
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

GridColumn Col(const char *field, const QString &caption, EditorKind kind = EditorKind::Text, const char *format = "")
{
    return MakeGridColumn(QString::fromLatin1(field), caption, 80, kind, QString::fromLatin1(format));
}

class GridExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_.setWindowTitle(QStringLiteral("单据明细统计"));
        auto *layout = new QVBoxLayout(&window_);
        grid_ = new DataGrid(&window_);
        layout->addWidget(grid_);
        FillReceiptLines(table_);
        grid_->setMemTable(&table_);
        grid_->setColumns({Col("houseno", QStringLiteral("门牌号")), Col("owner", QStringLiteral("业主姓名")),
                           Col("building", QStringLiteral("楼栋")),
                           Col("amt", QStringLiteral("金额"), EditorKind::Currency, "#,##0.00")});
        grid_->setGroupColumn(2);
        grid_->addGroupSummary({3, SummaryKind::Sum, "#,##0.00"});
        grid_->addGroupSummary({0, SummaryKind::Count, {}, QStringLiteral("小计")});
        grid_->addFooterSummary({3, SummaryKind::Sum, "#,##0.00"});
        grid_->addFooterSummary({0, SummaryKind::Count, {}, QStringLiteral("合计")});
        window_.resize(600, 400);
        window_.show();
    }
    ~GridExportTest() override { grid_->setMemTable(nullptr); }

    // Runs the export, answering the save dialog with a name and a filter
    // and the overwrite question (when it comes) with `overwrite`.
    void exportAs(const QString &typedName, int filter, bool overwrite = true)
    {
        suggested_.clear();
        asked_ = false;
        auto dialog = AnswerFileDialog(into_.isEmpty() ? dir_.path() : into_, typedName, ExportNameFilters().at(filter),
                                       &suggested_);
        MessageBoxAnswerer boxes(overwrite ? MessageBoxAnswerer::Answer::Yes : MessageBoxAnswerer::Answer::No);
        ExportGridToFile(&window_, grid_, workers_);
        EXPECT_TRUE(WaitFor([&] { return !workers_.isBusy(); })); // written on a worker
        asked_ = !boxes.questions().isEmpty();
        question_ = boxes.questions().value(0);
        messages_ = boxes.infoTexts();
    }
    QString file(const QString &name) const { return dir_.filePath(name); }

    QWidget window_;
    WindowWorkers workers_{&window_};
    DataGrid *grid_ = nullptr;
    MemTable table_;
    QTemporaryDir dir_;
    QString into_; // the folder the dialog is answered in, when not dir_
    QString suggested_;
    bool asked_ = false;
    QString question_;
    QStringList messages_;
};

const QJsonArray kExpectedRows = {
    QJsonArray{"门牌号", "业主姓名", "楼栋", "金额"},
    QJsonArray{"楼栋：1栋", QJsonValue::Null, QJsonValue::Null, QJsonValue::Null},
    QJsonArray{"1-101", "张三", "1栋", 100.5},
    QJsonArray{"1-102", "王五", "1栋", 0.0},
    QJsonArray{"1-103", "阿七", "1栋", 50.0},
    QJsonArray{"小计", QJsonValue::Null, QJsonValue::Null, 150.5},
    QJsonArray{"楼栋：2栋", QJsonValue::Null, QJsonValue::Null, QJsonValue::Null},
    QJsonArray{"2-201", "李四", "2栋", 20.0},
    QJsonArray{"2-202", "李四", "2栋", 7.25},
    QJsonArray{"小计", QJsonValue::Null, QJsonValue::Null, 27.25},
    QJsonArray{"楼栋：3栋", QJsonValue::Null, QJsonValue::Null, QJsonValue::Null},
    QJsonArray{"3-301", "赵六", "3栋", QJsonValue::Null},
    QJsonArray{"小计", QJsonValue::Null, QJsonValue::Null, QJsonValue::Null},
    QJsonArray{"合计", QJsonValue::Null, QJsonValue::Null, 177.75},
};

void ExpectCells(const QJsonArray &actual, const QJsonArray &expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (int r = 0; r < expected.size(); ++r) {
        const QJsonArray a = actual.at(r).toArray();
        const QJsonArray e = expected.at(r).toArray();
        for (int c = 0; c < e.size(); ++c) {
            if (e.at(c).isDouble())
                EXPECT_DOUBLE_EQ(a.at(c).toDouble(), e.at(c).toDouble()) << r << "," << c;
            else
                EXPECT_EQ(a.at(c).toVariant(), e.at(c).toVariant()) << r << "," << c;
        }
    }
}

TEST_F(GridExportTest, XlsxWithGroupsExpandedReadsBackCellByCell)
{
    grid_->collapseAllGroups(); // the file still holds every row
    exportAs(QStringLiteral("明细"), 0);
    EXPECT_TRUE(suggested_.startsWith(QStringLiteral("单据明细统计_"))) << suggested_.toStdString();
    ASSERT_EQ(messages_, QStringList{QStringLiteral("导出成功！已保存到本机电脑上：") + file("明细.xlsx")});
    QString error;
    const QJsonObject doc = ReadXlsxWithOpenpyxl(file("明细.xlsx"), &error).object();
    ASSERT_FALSE(doc.isEmpty()) << error.toStdString();
    EXPECT_EQ(doc["sheet"].toString(), QStringLiteral("单据明细统计"));
    ExpectCells(doc["rows"].toArray(), kExpectedRows);
}

TEST_F(GridExportTest, XlsReadsBackCellByCell)
{
    exportAs(QStringLiteral("明细.xls"), 1);
    ASSERT_TRUE(QFile::exists(file("明细.xls")));
    QString error;
    const QJsonObject doc = ReadXlsWithXlrd(file("明细.xls"), &error).object();
    ASSERT_FALSE(doc.isEmpty()) << error.toStdString();
    ExpectCells(doc["rows"].toArray(), kExpectedRows);
}

TEST_F(GridExportTest, TextHtmlAndXmlFormats)
{
    exportAs(QStringLiteral("明细"), 2);
    QFile txt(file("明细.txt"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    const QByteArray bytes = txt.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.at(0), QStringLiteral("门牌号,业主姓名,楼栋,金额"));
    EXPECT_EQ(lines.at(1), QStringLiteral("楼栋：1栋"));
    EXPECT_EQ(lines.at(2), QStringLiteral("1-101,张三,1栋,100.50"));
    EXPECT_EQ(lines.at(13), QStringLiteral("合计,,,177.75"));

    exportAs(QStringLiteral("明细"), 3);
    QFile html(file("明细.html"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    // every text cell is marked as text for the spreadsheets that open HTML
    const QString text = QStringLiteral("<td class=\"t\" sdnum=\"1033;0;@\">%1</td>");
    EXPECT_TRUE(page.contains(text.arg(QStringLiteral("1-101")) + text.arg(QStringLiteral("张三")) + text.arg(QStringLiteral("1栋"))
                              + QStringLiteral("<td class=\"n\" sdval=\"100.5\" x:num=\"100.5\" sdnum=\"1033;0;#,##0.00\" "
                                               "style=\"mso-number-format:&quot;#,##0.00&quot;\">100.50</td>")))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("<td colspan=\"4\" class=\"t\" sdnum=\"1033;0;@\">楼栋：2栋</td>")));

    exportAs(QStringLiteral("明细"), 4);
    QFile xml(file("明细.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromUtf8(xml.readAll());
    EXPECT_TRUE(sheet.contains(QStringLiteral("<Data ss:Type=\"Number\">100.5</Data>")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<Data ss:Type=\"String\">合计</Data>")));
}

TEST_F(GridExportTest, OnlyTickedRowsWhenTheGridShowsCheckBoxes)
{
    grid_->setCheckBoxSelection(true);
    grid_->setTicked(1, true);
    grid_->setTicked(5, true);
    exportAs(QStringLiteral("勾选"), 1);
    QString error;
    const QJsonArray rows = ReadXlsWithXlrd(file("勾选.xls"), &error).object()["rows"].toArray();
    ExpectCells(rows, {QJsonArray{"门牌号", "业主姓名", "楼栋", "金额"},
                       QJsonArray{"楼栋：1栋", QJsonValue::Null, QJsonValue::Null, QJsonValue::Null},
                       QJsonArray{"1-103", "阿七", "1栋", 50.0},
                       QJsonArray{"小计", QJsonValue::Null, QJsonValue::Null, 50.0},
                       QJsonArray{"楼栋：2栋", QJsonValue::Null, QJsonValue::Null, QJsonValue::Null},
                       QJsonArray{"2-201", "李四", "2栋", 20.0},
                       QJsonArray{"小计", QJsonValue::Null, QJsonValue::Null, 20.0},
                       QJsonArray{"合计", QJsonValue::Null, QJsonValue::Null, 70.0}});
}

// The file chosen is the file written and the one the message names: a
// typed export extension decides the format ("a.txt" with the XLSX filter is
// text), a name without one gets the filter's extension.
TEST_F(GridExportTest, TheChosenFileIsWrittenAndNamedAfterTheOverwriteQuestion)
{
    QFile old(file("a.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    exportAs(QStringLiteral("a.txt"), 0, false);
    EXPECT_TRUE(asked_);
    EXPECT_EQ(question_, QStringLiteral("文件名已存在，是否覆盖？"));
    EXPECT_TRUE(messages_.isEmpty());
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    old.close();

    exportAs(QStringLiteral("a.txt"), 0, true);
    EXPECT_EQ(messages_, QStringList{QStringLiteral("导出成功！已保存到本机电脑上：") + file("a.txt")});
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_TRUE(old.readAll().startsWith("\xEF\xBB\xBF\xE9\x97\xA8")) << "text, beginning with 门牌号";
    old.close();
    EXPECT_FALSE(QFile::exists(file("a.xlsx")));

    // A name without an export extension gets the filter's; a new name asks nothing.
    exportAs(QStringLiteral("b"), 1);
    EXPECT_FALSE(asked_);
    EXPECT_EQ(messages_, QStringList{QStringLiteral("导出成功！已保存到本机电脑上：") + file("b.xls")});
    QString error;
    EXPECT_FALSE(ReadXlsWithXlrd(file("b.xls"), &error).isEmpty()) << error.toStdString();
}

TEST_F(GridExportTest, EmptyGridAndFailuresAreReported)
{
    table_.clearRows();
    MessageBoxAnswerer info;
    ExportGridToFile(&window_, grid_, workers_);
    EXPECT_EQ(info.texts(), QStringList{QStringLiteral("当前无数据！")});

    FillReceiptLines(table_);
    // More rows than an Excel 2003 sheet holds: said, not reported as done.
    MemTable big;
    big.open({{"houseno", FieldKind::Text}});
    QVariant v;
    for (int i = 0; i < 70000; ++i) {
        v = QString::number(i);
        big.appendLoadedRow(&v);
    }
    big.finishLoad();
    grid_->setGroupColumn(-1);
    grid_->setMemTable(&big);
    exportAs(QStringLiteral("big"), 1);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_.at(0).startsWith(QStringLiteral("导出失败！"))) << messages_.at(0).toStdString();
    EXPECT_FALSE(QFile::exists(file("big.xls")));
}

// The 导出 of a list on a full disk (a small real disk filled to 0 KB
// free), over an earlier export of the same name in each format: the clerk
// reads why, never "导出成功", and the earlier export stays byte for byte.
TEST_F(GridExportTest, OnAFullDiskEveryFormatSaysWhyAndTheEarlierExportStays)
{
    SmallDisk disk(QStringLiteral("8m"));
    if (!disk.unavailable().isEmpty())
        GTEST_SKIP() << disk.unavailable().toStdString();
    into_ = QDir(disk.path()).filePath(QStringLiteral("导出"));
    ASSERT_TRUE(QDir().mkpath(into_));
    const QStringList names{QStringLiteral("明细.xlsx"), QStringLiteral("明细.xls"), QStringLiteral("明细.txt"),
                            QStringLiteral("明细.html"), QStringLiteral("明细.xml")};
    QStringList earlier;
    for (int filter = 0; filter < names.size(); ++filter) {
        exportAs(QStringLiteral("明细"), filter);
        const QString path = QDir(into_).filePath(names[filter]);
        ASSERT_EQ(messages_, QStringList{QStringLiteral("导出成功！已保存到本机电脑上：") + path});
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        earlier << QString::fromLatin1(f.readAll().toBase64());
    }
    const QStringList before = QDir(into_).entryList(QDir::Files | QDir::Hidden | QDir::System);
    disk.fillUntilFree(0);
    for (int filter = 0; filter < names.size(); ++filter) {
        SCOPED_TRACE(names[filter].toStdString());
        exportAs(QStringLiteral("明细"), filter); // 文件名已存在，是否覆盖？ 是
        EXPECT_TRUE(asked_);
        EXPECT_EQ(messages_, QStringList{QStringLiteral("导出失败！磁盘空间不足")});
        QFile f(QDir(into_).filePath(names[filter]));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromLatin1(f.readAll().toBase64()) == earlier[filter]) << "the earlier export changed";
        EXPECT_EQ(QDir(into_).entryList(QDir::Files | QDir::Hidden | QDir::System), before);
    }
}

TEST(ExportNames, SuggestionWithTabCaptionAndTrimming)
{
    const QDateTime at(QDate(2023, 8, 18), QTime(9, 5, 7));
    EXPECT_EQ(SuggestedExportName(QStringLiteral("单据查询"), QStringLiteral("明细"), at),
              QStringLiteral("单据查询_明细_20230818090507"));
    EXPECT_EQ(SuggestedExportName(QString(), QString(), at), QStringLiteral("_20230818090507"));

    QTabWidget tabs;
    auto *page = new QWidget;
    tabs.addTab(new QWidget, QStringLiteral("主项"));
    tabs.addTab(page, QStringLiteral("明细"));
    auto *grid = new DataGrid(page);
    EXPECT_EQ(ExportTabCaption(grid), QStringLiteral("明细"));
    DataGrid loose;
    EXPECT_EQ(ExportTabCaption(&loose), QString());

    EXPECT_EQ(TrimmedFileName(QStringLiteral("  /tmp/a b.xlsx\t\r\n")), QStringLiteral("/tmp/a b.xlsx"));
}

} // namespace

namespace {

// What a grid gives its exports: the stored dates of a date column as dates
// (the workbook formats write date cells), a text column's "0001" and an
// 18-digit ID number as texts, which the HTML export marks as texts.
TEST(GridExportSourceDates, DateColumnsGiveDatesAndNumberLikeTextsStayMarkedTexts)
{
    MemTable table;
    table.open({{QStringLiteral("code"), FieldKind::Text},
                {QStringLiteral("idno"), FieldKind::Text},
                {QStringLiteral("billdate"), FieldKind::Date},
                {QStringLiteral("zfdate"), FieldKind::DateTime}});
    const QVariant row[] = {QStringLiteral("0001"), QStringLiteral("110101199001011234"), QStringLiteral("2023-08-18"),
                            QStringLiteral("2023-08-19 14:30:05")};
    table.appendLoadedRow(row);
    table.finishLoad();
    DataGrid grid;
    grid.setMemTable(&table);
    grid.setColumns({Col("code", QStringLiteral("编号")), Col("idno", QStringLiteral("身份证号")),
                     Col("billdate", QStringLiteral("收款日期"), EditorKind::Date), Col("zfdate", QStringLiteral("作废时间"))});
    const GridExportSource source(*grid.gridModel(), QStringLiteral("业主"), nullptr, false);
    EXPECT_EQ(source.value(0, 0), QVariant(QStringLiteral("0001")));
    EXPECT_EQ(source.value(0, 2), QVariant(QDate(2023, 8, 18)));
    EXPECT_EQ(source.value(0, 3), QVariant(QDateTime(QDate(2023, 8, 19), QTime(14, 30, 5))));
    EXPECT_EQ(source.displayText(0, 2), QStringLiteral("2023-08-18"));

    QTemporaryDir dir;
    ASSERT_EQ(WriteHtmlTable(source, dir.filePath(QStringLiteral("a.html"))), QString());
    QFile html(dir.filePath(QStringLiteral("a.html")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"t\" sdnum=\"1033;0;@\">0001</td>"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"t\" sdnum=\"1033;0;@\">110101199001011234</td>")));
    // a date cell carries its value (days since 1899-12-30) and its format
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"d\" sdval=\"45156\" sdnum=\"1033;0;YYYY-MM-DD\" x:num=\"45156\">"
                                             "2023-08-18</td>")))
        << page.toStdString();
    grid.setMemTable(nullptr);
}

} // namespace

namespace {

// The program's lists that show times: 系统日志 (xt_log.opdate, DATETIME),
// 短信查询 (sm_sms.createdate and senddate, TEXT) and 备份日志
// (xt_baklog.bakdate, TEXT), each in a column as those lists declare it (a
// text column). The grid shows the time, so XLSX and XLS write date-time
// cells with the time and its format, as openpyxl, xlrd and LibreOffice read
// them. A column declared a date shows the date only, and writes it so.
TEST(GridExportSourceDates, ListsThatShowATimeExportDateTimeCells)
{
    MemTable table;
    table.open({{QStringLiteral("opdate"), FieldKind::DateTime},
                {QStringLiteral("createdate"), FieldKind::Text},
                {QStringLiteral("bakdate"), FieldKind::Text},
                {QStringLiteral("billdate"), FieldKind::Date},
                {QStringLiteral("zfdate"), FieldKind::DateTime},
                {QStringLiteral("note"), FieldKind::Text}});
    const QVariant row[] = {QStringLiteral("2023-08-19 14:30:05"), QStringLiteral("2023-08-20 08:05:00"),
                            QStringLiteral("2023-08-21 23:59:59"), QStringLiteral("2023-08-18"),
                            QStringLiteral("2023-08-22 10:00:00"), QStringLiteral("2023-08-19 14:30")};
    table.appendLoadedRow(row);
    table.finishLoad();
    DataGrid grid;
    grid.setMemTable(&table);
    grid.setColumns({MakeGridColumn(QStringLiteral("opdate"), QStringLiteral("操作时间"), 150),
                     MakeGridColumn(QStringLiteral("createdate"), QStringLiteral("生成时间"), 160),
                     MakeGridColumn(QStringLiteral("bakdate"), QStringLiteral("备份时间"), 125),
                     Col("billdate", QStringLiteral("收款日期"), EditorKind::Date),
                     Col("zfdate", QStringLiteral("作废日期"), EditorKind::Date),
                     MakeGridColumn(QStringLiteral("note"), QStringLiteral("说明"), 125)});
    const GridExportSource source(*grid.gridModel(), QStringLiteral("日志"), nullptr, false);
    const QStringList shown{QStringLiteral("2023-08-19 14:30:05"), QStringLiteral("2023-08-20 08:05:00"),
                            QStringLiteral("2023-08-21 23:59:59"), QStringLiteral("2023-08-18"),
                            QStringLiteral("2023-08-22"), QStringLiteral("2023-08-19 14:30")};
    for (int c = 0; c < shown.size(); ++c)
        EXPECT_EQ(source.displayText(0, c), shown[c]) << c;

    QTemporaryDir dir;
    ASSERT_EQ(WriteXlsx(source, dir.filePath(QStringLiteral("a.xlsx"))), QString());
    ASSERT_EQ(WriteXls(source, dir.filePath(QStringLiteral("a.xls"))), QString());
    ASSERT_EQ(LibreOfficeToXlsx(dir.filePath(QStringLiteral("a.xls")), {}, dir.filePath(QStringLiteral("lo"))), QString());
    static const char *script = R"PY(
import sys, json, openpyxl, xlrd
out = {}
for key, name in (("xlsx", sys.argv[1]), ("lo", sys.argv[3])):
    ws = openpyxl.load_workbook(name).worksheets[0]
    out[key] = [{"v": c.value.isoformat() if hasattr(c.value, "isoformat") else c.value, "date": bool(c.is_date),
                 "f": c.number_format} for c in ws[2]]
book = xlrd.open_workbook(sys.argv[2], formatting_info=True)
sh = book.sheet_by_index(0)
cells = []
for c in range(sh.ncols):
    cell = sh.cell(1, c)
    fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
    if cell.ctype == xlrd.XL_CELL_DATE:
        cells.append({"v": xlrd.xldate.xldate_as_datetime(cell.value, book.datemode).isoformat(), "date": True, "f": fmt})
    else:
        cells.append({"v": cell.value, "date": False, "f": fmt})
out["xls"] = cells
print(json.dumps(out))
)PY";
    QString error;
    const QJsonObject books = RunPythonJson(QString::fromUtf8(script),
                                            {dir.filePath(QStringLiteral("a.xlsx")), dir.filePath(QStringLiteral("a.xls")),
                                             dir.filePath(QStringLiteral("lo/a.xlsx"))},
                                            &error)
                                  .object();
    ASSERT_FALSE(books.isEmpty()) << error.toStdString();
    for (const char *book : {"xlsx", "xls", "lo"}) {
        SCOPED_TRACE(book);
        const QJsonArray cells = books[QLatin1String(book)].toArray();
        ASSERT_EQ(cells.size(), 6);
        for (int c = 0; c < 3; ++c) {
            const QJsonObject cell = cells.at(c).toObject();
            EXPECT_TRUE(cell["date"].toBool()) << c;
            EXPECT_EQ(cell["v"].toString(), QString(shown[c]).replace(u' ', u'T')) << c;
            EXPECT_TRUE(cell["f"].toString().contains(QStringLiteral("hh:mm:ss"))) << cell["f"].toString().toStdString();
        }
        EXPECT_EQ(cells.at(3).toObject()["v"].toString(), QStringLiteral("2023-08-18T00:00:00"));
        EXPECT_EQ(cells.at(4).toObject()["v"].toString(), QStringLiteral("2023-08-22T00:00:00"));
        EXPECT_FALSE(cells.at(4).toObject()["f"].toString().contains(QStringLiteral("hh"))) << "a date column shows no time";
        // a text that is not written in the stored form stays the text shown
        EXPECT_EQ(cells.at(5).toObject()["v"].toString(), shown[5]);
    }
    grid.setMemTable(nullptr);
}

} // namespace

namespace {

// readCell takes most cells straight from the grid's rows; every cell must be
// the one value() and displayText() describe, whatever the column holds:
// texts, texts in the stored date forms, dates and date-times kept as texts
// (valid, invalid, empty), numbers, nulls, check boxes, value lists, and the
// row being edited.
TEST(GridExportSourceCells, EveryCellReadsAsValueAndTextDescribeIt)
{
    MemTable table;
    FillTable(table,
              {{"code", FieldKind::Text}, {"stamp", FieldKind::Text}, {"billdate", FieldKind::Date},
               {"zfdate", FieldKind::DateTime}, {"amt", FieldKind::Real}, {"qty", FieldKind::Integer},
               {"useflag", FieldKind::Integer}, {"kind", FieldKind::Integer}, {"note", FieldKind::Text},
               {"paydate", FieldKind::DateTime}, {"stopped", FieldKind::Boolean}},
              {
                  {"0012", "2023-08-19 14:30:05", "2023-08-18", "2023-08-22 10:00:00", 1234.5, 3, 1, 0, "", "2023-01-02 03:04:05", true},
                  {"2023-08-19", "2023-02-30", "2023-02-30", "nonsense", -0.125, QVariant(), 0, 1, "甲", "2023-01-02", false},
                  {"张三", "1-101", "", "", QVariant(), 0, QVariant(), 7, QVariant(), QVariant(), QVariant()},
                  {QVariant(), QVariant(), QVariant(), QVariant(), 0.0, -7, 1, QVariant(), "2023-08-19 14:30", "x", true},
              });
    DataGrid grid;
    grid.setMemTable(&table);
    GridColumn kind = MakeGridColumn(QStringLiteral("kind"), QStringLiteral("收费类型"), 60, EditorKind::ImageCombo);
    kind.valueNames = {{0, QStringLiteral("常规")}, {1, QStringLiteral("押金")}};
    grid.setColumns({MakeGridColumn(QStringLiteral("code"), QStringLiteral("编号"), 60),
                     MakeGridColumn(QStringLiteral("stamp"), QStringLiteral("时间"), 60),
                     MakeGridColumn(QStringLiteral("billdate"), QStringLiteral("收款日期"), 60, EditorKind::Date),
                     MakeGridColumn(QStringLiteral("zfdate"), QStringLiteral("作废日期"), 60, EditorKind::Date),
                     MakeGridColumn(QStringLiteral("amt"), QStringLiteral("金额"), 60, EditorKind::Currency, "#,##0.00"),
                     MakeGridColumn(QStringLiteral("qty"), QStringLiteral("数量"), 60, EditorKind::Calc, "0"),
                     MakeGridColumn(QStringLiteral("useflag"), QStringLiteral("停用"), 60, EditorKind::CheckBox), kind,
                     MakeGridColumn(QStringLiteral("note"), QStringLiteral("备注"), 60),
                     MakeGridColumn(QStringLiteral("paydate"), QStringLiteral("交费时间"), 60),
                     MakeGridColumn(QStringLiteral("missing"), QStringLiteral("无此列"), 60),
                     MakeGridColumn(QStringLiteral("stopped"), QStringLiteral("停用标志"), 60, EditorKind::CheckBox)});
    grid.addFooterSummary({4, SummaryKind::Sum, "#,##0.00"});
    // the second row is being edited: the grid shows the edit, and so does the export
    table.setRecNo(1);
    table.setFieldValue(QStringLiteral("code"), QStringLiteral("改过"));
    const GridExportSource source(*grid.gridModel(), QStringLiteral("业主"), nullptr, true);
    ASSERT_EQ(source.rowCount(), 5);
    ExportCell fast;
    ExportCell slow;
    int texts = 0;
    for (int r = 0; r < source.rowCount(); ++r) {
        for (int c = 0; c < source.columnCount(); ++c) {
            SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(r).arg(c).toStdString());
            source.readCell(r, c, fast);
            source.ExportSource::readCell(r, c, slow);
            ASSERT_EQ(int(fast.kind), int(slow.kind)) << source.displayText(r, c).toStdString();
            if (fast.kind == ExportCell::Kind::Text) {
                const QString text = fast.utf8.isEmpty() ? fast.text : QString::fromUtf8(fast.utf8);
                EXPECT_EQ(text, slow.text);
                texts += fast.utf8.isEmpty() ? 0 : 1;
            } else if (fast.kind != ExportCell::Kind::Empty) {
                EXPECT_DOUBLE_EQ(fast.number, slow.number);
            }
        }
    }
    EXPECT_EQ(texts, 8); // the texts and check marks of the rows not being edited came as they are kept
    EXPECT_EQ(source.displayText(1, 0), QStringLiteral("改过"));
    table.cancel();
    grid.setMemTable(nullptr);
}

} // namespace

namespace {

// 100,000 houses as 业主目录 shows them.
void FillHouses(MemTable &t, int rows)
{
    t.open({{"tablecode", FieldKind::Text}, {"name", FieldKind::Text}, {"phone", FieldKind::Text},
            {"marea", FieldKind::Real}, {"yjamt", FieldKind::Real}, {"rcvdate", FieldKind::Date},
            {"useflag", FieldKind::Integer}, {"updatetime", FieldKind::Text}});
    t.reserveRows(rows);
    QVariant v[8];
    for (int i = 0; i < rows; ++i) {
        v[0] = QStringLiteral("%1-%2-%3").arg(i / 2000 + 1).arg(i / 100 % 20 + 1).arg(i % 100 + 101);
        v[1] = QStringLiteral("业主%1").arg(i);
        v[2] = QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
        v[3] = 60.0 + (i % 900) / 10.0;
        v[4] = double(i % 5000);
        v[5] = QStringLiteral("2020-%1-%2").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
        v[6] = i % 7 == 0 ? 1 : 0;
        v[7] = QStringLiteral("2024-05-10 10:%1:%2").arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        t.appendLoadedRow(v);
    }
    t.finishLoad();
}

// The rows an export takes from a grid of 100,000 houses share the grid
// table's cells until the window changes them: taking them grows the
// process by far less than the cells take, and a change the window makes
// while the export runs leaves the export's rows as they were.
TEST(GridExportSnapshot, TakingTheRowsCopiesNoCells)
{
    MemTable table;
    FillHouses(table, 100000);
    DataGrid grid;
    grid.setMemTable(&table);
    grid.setColumns({MakeGridColumn(QStringLiteral("tablecode"), QStringLiteral("门牌号"), 90),
                     MakeGridColumn(QStringLiteral("name"), QStringLiteral("业主姓名"), 80),
                     MakeGridColumn(QStringLiteral("marea"), QStringLiteral("面积"), 70, EditorKind::Currency, "#,##0.00")});
    const long long cells = (long long)table.cellMemory();
    const long long before = ResidentBytes();
    auto source = std::make_unique<GridExportSource>(*grid.gridModel(), QStringLiteral("业主"), nullptr, false);
    const long long grown = ResidentBytes() - before;
    EXPECT_LT(grown, cells / 4) << "taking " << cells << " bytes of cells grew the process by " << grown;
    ASSERT_EQ(source->rowCount(), 100000);

    table.setRecNo(99999);
    table.setFieldValue(QStringLiteral("name"), QStringLiteral("改名"));
    table.post();
    table.first();
    table.deleteRow();
    EXPECT_EQ(source->displayText(0, 1), QStringLiteral("业主0"));
    EXPECT_EQ(source->displayText(99999, 1), QStringLiteral("业主99999"));
    EXPECT_EQ(table.cell(99998, 1).toString(), QStringLiteral("改名"));
    grid.setMemTable(nullptr);
}

// A 100,000-row export runs off the window's thread: a 50 ms timer keeps
// firing while it writes, the busy window shows the rows written of all
// rows, and 取消 stops it with no file under the chosen name and no
// temporary file left; the window is given back without a message.
TEST(GridExportOffTheWindowThread, ATimerKeepsFiringAndCancelLeavesNoFile)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("业主目录"));
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new DataGrid(&window);
    layout->addWidget(grid);
    MemTable table;
    FillHouses(table, 100000);
    grid->setMemTable(&table);
    grid->setColumns({MakeGridColumn(QStringLiteral("tablecode"), QStringLiteral("门牌号"), 90),
                      MakeGridColumn(QStringLiteral("name"), QStringLiteral("业主姓名"), 80),
                      MakeGridColumn(QStringLiteral("phone"), QStringLiteral("联系电话"), 100),
                      MakeGridColumn(QStringLiteral("marea"), QStringLiteral("面积"), 70, EditorKind::Currency, "#,##0.00"),
                      MakeGridColumn(QStringLiteral("yjamt"), QStringLiteral("押金余额"), 80, EditorKind::Currency, "#,##0.00"),
                      MakeGridColumn(QStringLiteral("rcvdate"), QStringLiteral("交房日期"), 90, EditorKind::Date),
                      MakeGridColumn(QStringLiteral("useflag"), QStringLiteral("停用标志"), 60, EditorKind::CheckBox),
                      MakeGridColumn(QStringLiteral("updatetime"), QStringLiteral("更新时间"), 130)});
    window.resize(800, 500);
    window.show();
    WindowWorkers workers(&window);
    QTemporaryDir dir;
    auto dialog = AnswerFileDialog(dir.path(), QStringLiteral("业主"), ExportNameFilters().at(0));
    MessageBoxAnswerer boxes;

    // What the timer of the window's thread saw at each tick: how far the
    // export had gone. Written on the window's thread, the rows would leave
    // no tick between the first and the last (however fast or loaded the
    // machine: no wall clock decides it).
    TFrm_WaitLoading1 &busy = SharedWaitWindow();
    auto *bar = busy.findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
    auto *cancel = busy.findChild<QPushButton *>(QStringLiteral("BtnCancel"));
    ASSERT_TRUE(bar && cancel);
    // The longest the window's thread stood still between two ticks while
    // the export wrote: generously bounded (a loaded machine stalls a
    // thread for a while), so that an export that holds the window's thread
    // fails however many points the timer saw around the hold.
    QSet<int> seenWhileWriting;
    bool writing = false;
    QElapsedTimer sinceTick;
    qint64 longestStallMs = 0;
    QTimer timer;
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (writing && sinceTick.isValid())
            longestStallMs = qMax(longestStallMs, sinceTick.elapsed());
        sinceTick.start();
        if (writing && bar->isVisible() && bar->value() > 0 && bar->value() < bar->maximum())
            seenWhileWriting.insert(bar->value());
    });
    timer.start();
    ExportGridToFile(&window, grid, workers);
    writing = true; // the dialog was answered, the rows taken
    // a fifth of the rows written while the window's thread goes on
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible() && bar->value() >= 20000; }, 120000));
    EXPECT_EQ(bar->maximum(), 100000);
    EXPECT_TRUE(bar->format().startsWith(QStringLiteral("已导出 ")) && bar->format().endsWith(QStringLiteral(" / 100,000 行")))
        << bar->format().toStdString();
    EXPECT_TRUE(busy.isVisible());
    EXPECT_FALSE(window.isEnabled());
    ASSERT_TRUE(cancel->isVisible());
    // the timer goes on until it has seen the writing at more than one
    // point (or the export ended first, which the check below names): what
    // decides is what the window's timer saw, not how far the bar got
    // between two of its ticks
    ASSERT_TRUE(WaitFor([&] { return seenWhileWriting.size() >= 2 || !workers.isBusy(); }, 120000));
    writing = false;
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(busy.text(), kStoppingText);
    ASSERT_TRUE(WaitFor([&] { return !workers.isBusy(); }, 60000));
    timer.stop();
    EXPECT_GE(seenWhileWriting.size(), 2) << "the window's timer saw the export at " << seenWhileWriting.size()
                                          << " point(s) while it wrote";
    EXPECT_LT(longestStallMs, 10000) << "the window's thread stood still " << longestStallMs << " ms while the export wrote";

    EXPECT_FALSE(busy.isVisible());
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(u'|').toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    grid->setMemTable(nullptr);
}

} // namespace
