// The 导出 of 业主目录 to an .xlsx workbook, 100,000 houses, beside the same
// cells written by libxlsxwriter alone.
//
// BM_GridExportXlsx: what the export does once the file is chosen: the rows
// taken from the grid (a copy that shares the table's cells), every cell
// read as the grid shows it, the workbook written beside the target and put
// in its place, the memory given back; progress told every few hundred
// rows, as to the busy window.
//
// BM_GridExportXlsx_RawLibxlsxwriter: the same workbook straight through
// libxlsxwriter, as a plain program would write it from the grid's table:
// the same options (row by row), the same formats, the same cells (texts as
// they are kept, numbers, dates and date-times as date cells, the check
// marks), every value read. Before its timing each process checks once, on
// a smaller table, that both sides write the same cells (read back with the
// program's workbook reader).
//
// Each repetition writes a new file, removed untimed. After the timing one
// more run in a forked process measures the growth of the peak resident
// size (peak_MB) and, for the program, what stays resident afterwards
// (kept_MB).
#include "core/bench/childmeasure.h"
#include "core/db/memtable.h"
#include "core/util/datetext.h"
#include "core/workbook/workbookreader.h"
#include "shell/grid/datagrid.h"
#include "shell/grid/gridexport.h"
#include "testsupport/benchmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <map>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// How the raw side writes a column: the grid's kinds of 业主目录.
enum class Cell { Text, Number, Date, DateTime, Check };

// One shown column of 业主目录: its table field and caption, grid width, the table field kind, the
// grid editor, a display format (empty when none) and how the raw side writes it.
struct HouseColumn {
    const char *field;
    const char *caption;
    int width;
    FieldKind kind;
    EditorKind editor;
    const char *format;
    Cell cell;
};

// The shown columns of 业主目录 in its default layout.
const std::vector<HouseColumn> &HouseColumns()
{
    // Built once on first use; this order is the column order of the table after its houseid key,
    // of the grid and of both workbooks, and FillHouses fills each row in the same order.
    static const std::vector<HouseColumn> columns = {
        {"tablecode", "门牌号", 90, FieldKind::Text, EditorKind::Text, "", Cell::Text},
        {"name", "业主姓名", 80, FieldKind::Text, EditorKind::Text, "", Cell::Text},
        {"namecode", "助记码", 70, FieldKind::Text, EditorKind::Text, "", Cell::Text},
        {"phone", "联系电话", 100, FieldKind::Text, EditorKind::Text, "", Cell::Text},
        {"by_housetype", "类别", 90, FieldKind::Text, EditorKind::Text, "", Cell::Text},
        {"sex", "性别", 45, FieldKind::Text, EditorKind::Text, "", Cell::Text},
        {"linkman", "联系人", 70, FieldKind::Text, EditorKind::Text, "", Cell::Text},
        {"marea", "面积", 70, FieldKind::Real, EditorKind::Currency, "#,##0.00", Cell::Number},
        {"units", "单元", 50, FieldKind::Real, EditorKind::Currency, "#,##0.00", Cell::Number},
        {"floors", "楼层", 50, FieldKind::Real, EditorKind::Currency, "#,##0.00", Cell::Number},
        {"housestatus_name", "物业状态", 80, FieldKind::Text, EditorKind::Text, "", Cell::Text},
        {"yjamt", "押金余额", 80, FieldKind::Real, EditorKind::Currency, "#,##0.00", Cell::Number},
        {"newchargedate", "最新交费", 90, FieldKind::Date, EditorKind::Date, "", Cell::Date},
        {"htstartdate", "合同起始", 90, FieldKind::Date, EditorKind::Date, "", Cell::Date},
        {"htenddate", "合同截止", 90, FieldKind::Date, EditorKind::Date, "", Cell::Date},
        {"rcvdate", "交房日期", 90, FieldKind::Date, EditorKind::Date, "", Cell::Date},
        {"zxstartdate", "装修起始", 90, FieldKind::Date, EditorKind::Date, "", Cell::Date},
        {"zxenddate", "装修结束", 90, FieldKind::Date, EditorKind::Date, "", Cell::Date},
        {"enterdate", "入住日期", 90, FieldKind::Date, EditorKind::Date, "", Cell::Date},
        {"birthday", "出生日期", 90, FieldKind::Date, EditorKind::Date, "", Cell::Date},
        {"idcard", "身份证号", 140, FieldKind::Text, EditorKind::Text, "", Cell::Text},
        {"wxcode", "微信", 90, FieldKind::Text, EditorKind::Text, "", Cell::Text},
        {"e_mail", "邮箱", 120, FieldKind::Text, EditorKind::Text, "", Cell::Text},
        {"qq", "QQ", 90, FieldKind::Text, EditorKind::Text, "", Cell::Text},
        {"yz_smsqty", "业主提醒", 60, FieldKind::Integer, EditorKind::Calc, "#,##0", Cell::Number},
        {"ht_smsqty", "合同提醒", 60, FieldKind::Integer, EditorKind::Calc, "#,##0", Cell::Number},
        {"sr_smsqty", "生日提醒", 60, FieldKind::Integer, EditorKind::Calc, "#,##0", Cell::Number},
        {"useflag", "停用标志", 60, FieldKind::Boolean, EditorKind::CheckBox, "", Cell::Check},
        {"remark", "备注", 150, FieldKind::Text, EditorKind::Text, "", Cell::Text},
        {"startdate", "建档日期", 90, FieldKind::Date, EditorKind::Date, "", Cell::Date},
        {"updatetime", "更新时间", 130, FieldKind::DateTime, EditorKind::Text, "", Cell::DateTime},
        {"updateop", "更新人", 70, FieldKind::Text, EditorKind::Text, "", Cell::Text},
    };
    return columns;
}

// Builds a "yyyy-mm-dd" text from a seed: year in [yearFrom, yearFrom + years), month from seed /
// 7, day from seed / 3 kept within 1..28 so every month is valid; DateOf(10, 2023, 2) gives
// "2023-02-04".
QString DateOf(int seed, int yearFrom, int years)
{
    return QStringLiteral("%1-%2-%3")
        .arg(yearFrom + seed % years)
        .arg(seed / 7 % 12 + 1, 2, 10, QLatin1Char('0'))
        .arg(seed / 3 % 28 + 1, 2, 10, QLatin1Char('0'));
}

// `rows` houses as the list loads them (its key first): names, codes,
// telephone and ID numbers, areas, deposits, the dates an office fills in
// (contracts and decoration dates of some houses only), the stamps.
void FillHouses(MemTable &t, int rows)
{
    // The first field is the integer key houseid, which the grid does not show; the HouseColumns
    // fields follow, so table column c + 1 holds shown column c.
    QList<MemField> fields{{QStringLiteral("houseid"), FieldKind::Integer}};
    for (const HouseColumn &c : HouseColumns())
        fields.append(MemField{QString::fromLatin1(c.field), c.kind});
    t.open(fields);
    t.reserveRows(rows);
    static const QStringList surnames = {"张", "李", "王", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
    static const QStringList types = {"住宅", "商铺", "车位", "写字楼"};
    static const QStringList states = {"已入住", "空置", "装修中"};
    // One buffer of fields.size() values reused for every row; k walks it in field order, so each
    // assignment below must stay in step with HouseColumns.
    std::vector<QVariant> v(size_t(fields.size()));
    for (int i = 0; i < rows; ++i) {
        // 400 houses per building, so 100,000 rows span 250 buildings.
        const int building = i / 400 + 1;
        int k = 0;
        v[k++] = i + 1;
        // Building, unit 1..4 by hundreds of rows and room 101..200: row 523 gives "2-2-124".
        v[k++] = QStringLiteral("%1-%2-%3").arg(building).arg(i / 100 % 4 + 1).arg(i % 100 + 101);
        v[k++] = surnames.at(i % 10) + QStringLiteral("业主%1").arg(i % 9973);
        v[k++] = QStringLiteral("YZ%1").arg(i % 9973);
        // i * 7919 reaches 791,892,081 at row 99,999, still inside int; the remainder is padded to
        // eight digits.
        v[k++] = QStringLiteral("138%1").arg(i * 7919 % 100000000, 8, 10, QLatin1Char('0'));
        v[k++] = types.at(i % 4);
        v[k++] = i % 2 ? QStringLiteral("男") : QStringLiteral("女");
        // A default QVariant stands for no value: linkman is missing on every fifth house; below,
        // contract dates exist on one house in three, decoration dates on one in four, WeChat and
        // QQ on odd rows, mail on two in three and remarks on one in ten.
        v[k++] = i % 5 == 0 ? QVariant() : QVariant(surnames.at(i * 3 % 10) + QStringLiteral("先生"));
        v[k++] = 60.0 + (i % 1500) / 10.0;
        v[k++] = double(i / 100 % 4 + 1);
        v[k++] = double(i % 33 + 1);
        v[k++] = states.at(i % 3);
        // Deposits run from 0 to 4,924.5 in steps of 100.5.
        v[k++] = double(i % 50) * 100.5;
        v[k++] = DateOf(i, 2023, 2);
        v[k++] = i % 3 == 0 ? QVariant(DateOf(i + 11, 2021, 3)) : QVariant();
        v[k++] = i % 3 == 0 ? QVariant(DateOf(i + 13, 2025, 3)) : QVariant();
        v[k++] = DateOf(i + 17, 2015, 8);
        v[k++] = i % 4 == 0 ? QVariant(DateOf(i + 19, 2016, 8)) : QVariant();
        v[k++] = i % 4 == 0 ? QVariant(DateOf(i + 23, 2016, 8)) : QVariant();
        v[k++] = DateOf(i + 29, 2016, 8);
        // Birthdays spread over 1950 to 1999 through (i * 31) % 50.
        v[k++] = DateOf(i * 31, 1950, 50);
        v[k++] = QStringLiteral("1101011%1%2").arg(960 + i % 40).arg(i % 100000000, 8, 10, QLatin1Char('0'));
        v[k++] = i % 2 ? QVariant(QStringLiteral("wx_%1").arg(i)) : QVariant();
        v[k++] = i % 3 ? QVariant(QStringLiteral("owner%1@example.com").arg(i)) : QVariant();
        v[k++] = i % 2 ? QVariant(QString::number(100000 + i * 37)) : QVariant();
        v[k++] = i % 4;
        v[k++] = i % 3;
        v[k++] = i % 2;
        // useflag is true on every 17th house; the raw side writes "√" for it.
        v[k++] = i % 17 == 0;
        v[k++] = i % 10 == 0 ? QVariant(QStringLiteral("车位已售，钥匙两把")) : QVariant();
        v[k++] = DateOf(i + 37, 2015, 2);
        // updatetime is "yyyy-mm-dd hh:mm:ss" with minutes from i / 60 and seconds from i;
        // RawExport's fixed digit offsets rely on this layout.
        v[k++] = DateOf(i + 41, 2024, 1) + QStringLiteral(" 10:%1:%2").arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        v[k++] = QStringLiteral("管理员");
        t.appendLoadedRow(v.data());
    }
    t.finishLoad();
}

// A grid of 业主目录 over `rows` houses, made once per size and run.
struct HouseGrid {
    // Fills the table, builds one GridColumn per HouseColumn from its caption, width, editor and
    // format, then hands the table and the columns to the grid.
    explicit HouseGrid(int rows)
    {
        FillHouses(table, rows);
        QVector<GridColumn> columns;
        for (const HouseColumn &c : HouseColumns())
            columns.append(MakeGridColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption), c.width, c.editor,
                                          QString::fromLatin1(c.format)));
        grid.setMemTable(&table);
        grid.setColumns(columns);
    }
    // Detaches the table from the grid before the members are destroyed.
    ~HouseGrid() { grid.setMemTable(nullptr); }
    MemTable table;
    DataGrid grid;
};

// One HouseGrid per row count, built on first request and returned again for later calls with that
// count; SameCells asks for 2,000 rows, the cases for 100,000.
HouseGrid &Houses(int rows)
{
    static std::map<int, HouseGrid *> made;
    auto found = made.find(rows);
    if (found == made.end())
        found = made.emplace(rows, KeepForRun(new HouseGrid(rows))).first;
    return *found->second;
}

// Paths in one temporary directory kept for the process; the counter is shared by all sides, so
// names never repeat: the first two calls give "check-program-1.xlsx" and "check-raw-2.xlsx".
QString Target(const char *side)
{
    static QTemporaryDir dir;
    static int n = 0;
    return dir.filePath(QStringLiteral("%1-%2.xlsx").arg(QLatin1String(side)).arg(++n));
}

// ------------------------------------------------------------- the program

QString ProgramExport(HouseGrid &houses, const QString &target)
{
    // Returns the export's error text, empty on success; the progress callback builds the progress
    // text on each call, counts the calls and returns true.
    int told = 0;
    const QString error = WriteGridExport(houses.grid.exportSource(QStringLiteral("业主目录")), ExportFormat::Xlsx,
                                          target, [&told](int written, int rows) {
                                              benchmark::DoNotOptimize(ExportProgressText(written, rows));
                                              ++told;
                                              return true;
                                          });
    benchmark::DoNotOptimize(told);
    return error;
}

// ------------------------------------------------------------- the raw side

// Days since 1899-12-30 of a civil date (the spreadsheets' day number).
double DayNumber(int y, int m, int d)
{
    // January and February move to the end of the previous year so the leap day falls last; era is
    // the 400-year cycle, yoe the year in it, doy the day from March 1 and doe the day in the era.
    // 719468 moves the origin to 1970-01-01 and 25569 to 1899-12-30: 1970-01-01 traces to era 4,
    // yoe 369, doy 306, doe 135080, and 4 × 146097 + 135080 − 719468 + 25569 = 25569.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return double(era * 146097 + doe - 719468 + 25569);
}

// Reads `n` ASCII characters at `p` as a decimal number with no checking, so digits must stand
// there: Digits("2024", 4) is 2024.
int Digits(const char *p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (p[i] - '0');
    return v;
}

// Every format starts from the same font, size, vertical centring and thin grey border; header
// formats add bold on a solid light grey fill, and a horizontal alignment or number format is set
// only when given.
lxw_format *RawFormat(lxw_workbook *book, bool header, lxw_format_alignments align, const char *numberFormat)
{
    lxw_format *f = workbook_add_format(book);
    format_set_font_name(f, "宋体");
    format_set_font_size(f, 11);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (header) {
        format_set_bold(f);
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, 0xE8E8E8);
    }
    if (align != LXW_ALIGN_NONE)
        format_set_align(f, uint8_t(align));
    if (numberFormat)
        format_set_num_format(f, numberFormat);
    format_set_border(f, LXW_BORDER_THIN);
    format_set_border_color(f, 0xA0A0A0);
    return f;
}

bool RawExport(const MemTable &t, const QString &target)
{
    // In constant_memory mode libxlsxwriter writes each row out once a later row starts, so rows
    // must go in ascending order, which the row loop below keeps.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(target).constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "业主目录");
    // Freezes the caption row.
    worksheet_freeze_panes(sheet, 1, 0);
    const std::vector<HouseColumn> &columns = HouseColumns();
    lxw_format *header = RawFormat(book, true, LXW_ALIGN_CENTER, nullptr);
    lxw_format *text = RawFormat(book, false, LXW_ALIGN_NONE, nullptr);
    lxw_format *centered = RawFormat(book, false, LXW_ALIGN_CENTER, nullptr);
    lxw_format *date = RawFormat(book, false, LXW_ALIGN_NONE, "yyyy-mm-dd");
    lxw_format *dateTime = RawFormat(book, false, LXW_ALIGN_NONE, "yyyy-mm-dd hh:mm:ss");
    lxw_format *right = RawFormat(book, false, LXW_ALIGN_RIGHT, nullptr);
    // one format per number format (libxlsxwriter hashes a duplicate format
    // again at every cell)
    std::map<std::string, lxw_format *> numberFormats;
    std::vector<lxw_format *> number(columns.size(), nullptr);
    for (size_t c = 0; c < columns.size(); ++c) {
        // Sheet width from grid width: 90 gives 90 / 7 + 1 ≈ 13.9; never below 4.
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::max(4.0, columns[c].width / 7.0 + 1.0), nullptr);
        worksheet_write_string(sheet, 0, lxw_col_t(c), columns[c].caption, header);
        if (columns[c].cell == Cell::Number) {
            // Number columns share one format per format text, so only two are made here, for
            // "#,##0.00" and "#,##0".
            lxw_format *&f = numberFormats[columns[c].format];
            if (!f)
                f = RawFormat(book, false, LXW_ALIGN_RIGHT, columns[c].format);
            number[c] = f;
        }
    }
    std::string buffer;
    const int rows = t.rowCount();
    for (int r = 0; r < rows; ++r) {
        // Row 0 holds the captions, so table row r goes to sheet row r + 1.
        const lxw_row_t row = lxw_row_t(r + 1);
        for (size_t c = 0; c < columns.size(); ++c) {
            const int col = int(c) + 1; // after the key
            const lxw_col_t at = lxw_col_t(c);
            const Cell kind = columns[c].cell;
            // Null cells are written blank but still formatted: centred for check columns,
            // right-aligned for numbers, plain otherwise.
            if (t.cellIsNull(r, col)) {
                worksheet_write_blank(sheet, row, at, kind == Cell::Check ? centered : kind == Cell::Number ? right : text);
                continue;
            }
            switch (kind) {
            case Cell::Number:
                worksheet_write_number(sheet, row, at, t.numberAt(r, col), number[c]);
                break;
            case Cell::Check:
                // A non-zero flag becomes "√"; zero becomes a blank with the same centred format.
                if (t.numberAt(r, col) != 0)
                    worksheet_write_string(sheet, row, at, "√", centered);
                else
                    worksheet_write_blank(sheet, row, at, centered);
                break;
            case Cell::Text:
            case Cell::Date:
            case Cell::DateTime: {
                // Dates, date-times and texts all come from the cell's UTF-8 text; dates are
                // parsed from the fixed yyyy-mm-dd layout at offsets 0, 5 and 8.
                const QByteArrayView bytes = t.utf8OfId(col, t.textId(r, col));
                const char *p = bytes.data();
                if (kind == Cell::Date) {
                    worksheet_write_number(sheet, row, at, DayNumber(Digits(p, 4), Digits(p + 5, 2), Digits(p + 8, 2)), date);
                } else if (kind == Cell::DateTime) {
                    // Time of day from fixed offsets: "2024-03-05 10:07:09" gives 36,429 seconds,
                    // about 0.42163 of a day added to the date's day number.
                    const double seconds = Digits(p + 11, 2) * 3600 + Digits(p + 14, 2) * 60 + Digits(p + 17, 2);
                    worksheet_write_number(sheet, row, at,
                                           DayNumber(Digits(p, 4), Digits(p + 5, 2), Digits(p + 8, 2)) + seconds / 86400.0,
                                           dateTime);
                } else if (bytes.isEmpty()) {
                    worksheet_write_blank(sheet, row, at, text);
                } else {
                    // Copied into `buffer` to get a NUL-terminated string, since the byte view
                    // carries a length and worksheet_write_string takes a C string.
                    buffer.assign(p, size_t(bytes.size()));
                    worksheet_write_string(sheet, row, at, buffer.c_str(), text);
                }
                break;
            }
            }
        }
    }
    // Closing writes out the workbook; success only when it reports no error.
    return workbook_close(book) == LXW_NO_ERROR;
}

// ------------------------------------------------------------- the cases

// Both sides' workbooks of a smaller table, read back: the same cells.
bool SameCells()
{
    // Computed once per process: the first call builds a 2,000-row grid, writes it with both
    // sides, reads both back with WorkbookReader, removes both files and compares columns and
    // rows; later calls return the stored result.
    static const bool same = [] {
        HouseGrid &houses = Houses(2000);
        const QString program = Target("check-program");
        const QString raw = Target("check-raw");
        if (!ProgramExport(houses, program).isEmpty() || !RawExport(houses.table, raw))
            return false;
        WorkbookTable a;
        WorkbookTable b;
        WorkbookReader ra;
        WorkbookReader rb;
        const bool read = ra.open(program) && ra.readSheet(0, &a) && rb.open(raw) && rb.readSheet(0, &b);
        QFile::remove(program);
        QFile::remove(raw);
        // A failed read, any column or row difference, or a row count other than 2,000 counts as a
        // mismatch.
        if (!read || a.columns != b.columns || a.rows != b.rows || a.rows.size() != 2000) {
            std::fprintf(stderr, "the two sides wrote different cells\n");
            return false;
        }
        return true;
    }();
    return same;
}

void Run(benchmark::State &state, bool program)
{
    // The grid for this size and the cell check are done before the loop, so neither is timed.
    const int rows = int(state.range(0));
    HouseGrid &houses = Houses(rows);
    if (!SameCells()) {
        state.SkipWithError("the raw side does not write the program's cells");
        return;
    }
    // One export to `target`, true on success: an empty error text for the program,
    // workbook_close's result for the raw side.
    const auto once = [&](const QString &target) {
        return program ? ProgramExport(houses, target).isEmpty() : RawExport(houses.table, target);
    };
    for (auto _ : state) {
        // A new file name per iteration, so no export writes over an earlier file.
        const QString target = Target(program ? "program" : "raw");
        if (!once(target)) {
            state.SkipWithError("the export failed");
            return;
        }
        // The file removal happens while `untimed` is in scope, after the timed export.
        const UntimedPart untimed(state);
        QFile::remove(target);
    }
    // One more export through MeasureInChild: figures[0] is the peak resident size (VmHWM) minus
    // the resident size before, figures[1] the resident size after minus that before, both turned
    // from kB into MB; the counters are set only when the measurement succeeds.
    std::array<double, 2> figures{};
    const QString target = Target(program ? "peak-program" : "peak-raw");
    if (MeasureInChild<2>(figures, [&](std::array<double, 2> &out) {
            const long before = StatusKb("VmRSS");
            once(target);
            out[0] = double(StatusKb("VmHWM") - before) / 1024.0;
            out[1] = double(StatusKb("VmRSS") - before) / 1024.0;
        })) {
        state.counters["peak_MB"] = figures[0];
        state.counters["kept_MB"] = figures[1];
    }
    QFile::remove(target);
    state.counters["rows"] = rows;
    if (!program)
        state.counters["no_sql"] = 1; // libxlsxwriter alone: no statement to compare
}

void BM_GridExportXlsx(benchmark::State &state)
{
    Run(state, true);
}
// One size, 100,000 rows, measured in wall-clock time.
BENCHMARK(BM_GridExportXlsx)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GridExportXlsx_RawLibxlsxwriter(benchmark::State &state)
{
    Run(state, false);
}
BENCHMARK(BM_GridExportXlsx_RawLibxlsxwriter)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
