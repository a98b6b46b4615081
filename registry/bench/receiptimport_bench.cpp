// The receipt import of 2,000 receipts of five lines (10,000 rows) from an
// .xlsx: the whole run (reading the workbook, grouping, look-ups, line
// amounts, one save-engine transaction per receipt with numbering, log row
// and house state recompute), the same from the rows already read, and the
// same rows inserted straight through the SQLite C API (house and item
// look-ups, the receipt, its five lines and a log row, one transaction per
// receipt).
#include "core/bench/rawsqlite.h"
#include "core/settings/systemsettings.h"
#include "receipts/housestate.h"
#include "registry/receiptimport.h"
#include "testsupport/fixturedb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <sqlite3.h>
#include <xlsxwriter.h>

namespace {

constexpr int kReceipts = 2000;
constexpr int kLines = 5;

const char *const kColumns[] = {"*明细行数", "单据编号", "开单日期", "开单人", "*门牌号", "联系人",
                                "收款人",    "备注",     "*收费编号", "*收费名称", "起始日期", "起码",
                                "止码",      "数量",     "单价",     "说明"};
constexpr int kColumnCount = int(std::size(kColumns));

QByteArray HouseCode(int n) { return QStringLiteral("H%1").arg(n, 5, 10, QChar(u'0')).toUtf8(); }
QByteArray ItemCode(int k) { return QStringLiteral("S%1").arg(k).toUtf8(); }

// Houses 1..kReceipts and five items: periodic monthly, metered with a
// multiplier, one-off by 面积*单价, deposit, and a plain one-off.
void Fill(const QString &path)
{
    sqlite3 *db = RawOpen(path);
    sqlite3_exec(db,
                 "begin immediate;"
                 "insert into aa_calcformula(calcformulaid,name) values(1,'面积*单价');"
                 "insert into aa_chargeitem(chargeitemid,tablecode,name,chargeflag,cycleflag,calcformulaid,dfrate) "
                 "values(1,'S1','物业费',0,1,0,1),(2,'S2','水费',1,4,0,2),(3,'S3','公摊',2,4,1,1),"
                 "(4,'S4','押金',3,4,0,1),(5,'S5','装修',2,4,0,1);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *h = nullptr;
    sqlite3_prepare_v2(db,
                       "insert into aa_house(houseid,tablecode,name,marea,units,floors,yjamt,useflag) "
                       "values(?,?,'业主',?,1,1,0,0)",
                       -1, &h, nullptr);
    for (int n = 1; n <= kReceipts; ++n) {
        const QByteArray code = HouseCode(n);
        sqlite3_bind_int(h, 1, n);
        sqlite3_bind_text(h, 2, code.constData(), int(code.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(h, 3, 60.0 + n % 90);
        sqlite3_step(h);
        sqlite3_reset(h);
    }
    sqlite3_finalize(h);
    sqlite3_exec(db, "commit; analyze; pragma wal_checkpoint(truncate)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The workbook: receipt n of house n, lines S1..S5.
void WriteWorkbook(const QString &path)
{
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, "收据");
    for (int c = 0; c < kColumnCount; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), kColumns[c], nullptr);
    lxw_row_t row = 1;
    for (int n = 1; n <= kReceipts; ++n) {
        for (int k = 1; k <= kLines; ++k, ++row) {
            if (k == 1) {
                worksheet_write_number(ws, row, 0, kLines, nullptr);
                worksheet_write_string(ws, row, 2, "2024-03-05", nullptr);
                worksheet_write_string(ws, row, 3, "张三", nullptr);
                worksheet_write_string(ws, row, 4, HouseCode(n).constData(), nullptr);
                worksheet_write_string(ws, row, 5, "李四", nullptr);
                worksheet_write_string(ws, row, 7, "导入", nullptr);
            }
            worksheet_write_string(ws, row, 8, ItemCode(k).constData(), nullptr);
            worksheet_write_string(ws, row, 9, "项目", nullptr);
            worksheet_write_string(ws, row, 10, "2024-01-01", nullptr);
            worksheet_write_number(ws, row, 11, 100, nullptr);
            worksheet_write_number(ws, row, 12, 100 + k * 10, nullptr);
            worksheet_write_number(ws, row, 13, 3, nullptr);
            worksheet_write_number(ws, row, 14, 2.5, nullptr);
            worksheet_write_string(ws, row, 15, "说明", nullptr);
        }
    }
    workbook_close(wb);
}

struct Setup {
    FixtureDb fx;
    QTemporaryDir dir;
    QString workbook;
    WorkbookTable rows;
    Setup()
    {
        Fill(fx.dataPath());
        workbook = QDir(dir.path()).filePath(QStringLiteral("receipts.xlsx"));
        WriteWorkbook(workbook);
        WorkbookReader reader;
        reader.open(workbook);
        reader.readSheet(0, &rows);
        RegisterHouseStateRecompute();
    }
    // Back to no receipts (outside the timing).
    void reset()
    {
        SqlConnection conn = fx.data();
        conn.execScript(QStringLiteral("delete from ss_saledetail; delete from ss_sale; delete from xt_log;"
                                       "delete from aa_housechargeitem; update aa_house set yjamt=0,newchargedate=null;"
                                       "pragma wal_checkpoint(truncate);"));
    }
};

Setup &Data()
{
    static std::unique_ptr<Setup> s;
    if (!s)
        s = std::make_unique<Setup>();
    return *s;
}

// Imports the rows; the number of receipts saved.
int ImportAll(const WorkbookTable &rows)
{
    QList<int> sources;
    for (const ImportMappingRow &row : ReceiptImportMapping())
        sources << MatchImportColumn(row.label, rows.columns);
    ReceiptRowImporter importer(sources, OperatorSnapshot{1, QStringLiteral("管理员"), {}});
    int saved = 0;
    ImportRows(rows, importer, [&saved](bool failed, int, const QString &) { saved += failed ? 0 : 1; }, {});
    return saved;
}

// Runs `work` once per iteration on a database without receipts (made so
// outside the timing); `work` answers the number of receipts saved.
void Measure(benchmark::State &state, const std::function<int(Setup &)> &work)
{
    Setup &s = Data();
    int saved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
        saved = work(s);
    }
    if (saved != kReceipts)
        state.SkipWithError("not every receipt was saved");
    // milliseconds per receipt
    state.counters["ms_per_receipt"] = benchmark::Counter(
        double(kReceipts) / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReceiptImport_FromXlsx(benchmark::State &state)
{
    Measure(state, [](Setup &s) {
        WorkbookReader reader;
        WorkbookTable rows;
        return reader.open(s.workbook) && reader.readSheet(0, &rows) ? ImportAll(rows) : 0;
    });
}

void BM_ReceiptImport_Rows(benchmark::State &state)
{
    Measure(state, [](Setup &s) { return ImportAll(s.rows); });
}

// The same receipts straight through the C API, from the rows already read.
void BM_ReceiptImport_RawSqlite(benchmark::State &state)
{
    Measure(state, [&state](Setup &s) {
        sqlite3 *db = RawOpen(s.fx.dataPath());
        sqlite3_exec(db, "pragma journal_mode=wal; pragma synchronous=full", nullptr, nullptr, nullptr); // as the program
        sqlite3_stmt *house = nullptr, *item = nullptr, *sale = nullptr, *line = nullptr, *log = nullptr;
        sqlite3_prepare_v2(db, "select houseid,marea from aa_house where tablecode=? order by houseid limit 1", -1,
                           &house, nullptr);
        sqlite3_prepare_v2(db, "select chargeitemid from aa_chargeitem where tablecode=? order by chargeitemid limit 1",
                           -1, &item, nullptr);
        sqlite3_prepare_v2(db,
                           "insert into ss_sale(saleid,billcode,billdate,op_name,houseid,linkman,skr_name,m_remark,"
                           "billsource,billtype,totalamt) values(?,?,?,?,?,?,?,?,0,0,?)",
                           -1, &sale, nullptr);
        sqlite3_prepare_v2(db,
                           "insert into ss_saledetail(saledetailid,saleid,chargeitemid,startdate,startqty,endqty,qty,"
                           "price,amt,d_remark) values(?,?,?,?,?,?,?,?,?,?)",
                           -1, &line, nullptr);
        sqlite3_prepare_v2(db,
                           "insert into xt_log(logid,op_name,opdate,opcontent,billcode,billid,logflag) "
                           "values(?,'管理员',datetime('now'),'【新增】单据',?,?,0)",
                           -1, &log, nullptr);
        const auto text = [](sqlite3_stmt *st, int i, const QString &v) {
            const QByteArray b = v.toUtf8();
            sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        };
        qint64 lineKey = 0;
        int saved = 0;
        for (size_t r = 0; r + kLines <= s.rows.rows.size(); r += kLines) {
            const QStringList &first = s.rows.rows[r];
            const qint64 saleId = qint64(r / kLines) + 1;
            sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
            text(house, 1, first[4]);
            if (sqlite3_step(house) != SQLITE_ROW)
                state.SkipWithError("house");
            const qint64 houseId = sqlite3_column_int64(house, 0);
            sqlite3_reset(house);
            double total = 0;
            for (int k = 0; k < kLines; ++k) {
                const QStringList &cells = s.rows.rows[r + k];
                text(item, 1, cells[8]);
                if (sqlite3_step(item) != SQLITE_ROW)
                    state.SkipWithError("item");
                const qint64 itemId = sqlite3_column_int64(item, 0);
                sqlite3_reset(item);
                const double qty = cells[13].toDouble(), price = cells[14].toDouble();
                sqlite3_bind_int64(line, 1, ++lineKey);
                sqlite3_bind_int64(line, 2, saleId);
                sqlite3_bind_int64(line, 3, itemId);
                text(line, 4, cells[10]);
                sqlite3_bind_double(line, 5, cells[11].toDouble());
                sqlite3_bind_double(line, 6, cells[12].toDouble());
                sqlite3_bind_double(line, 7, qty);
                sqlite3_bind_double(line, 8, price);
                sqlite3_bind_double(line, 9, qty * price);
                text(line, 10, cells[15]);
                sqlite3_step(line);
                sqlite3_reset(line);
                total += qty * price;
            }
            const QString code = QStringLiteral("SK%1").arg(saleId, 8, 10, QChar(u'0'));
            sqlite3_bind_int64(sale, 1, saleId);
            text(sale, 2, code);
            text(sale, 3, first[2]);
            text(sale, 4, first[3]);
            sqlite3_bind_int64(sale, 5, houseId);
            text(sale, 6, first[5]);
            text(sale, 7, first[6]);
            text(sale, 8, first[7]);
            sqlite3_bind_double(sale, 9, total);
            sqlite3_step(sale);
            sqlite3_reset(sale);
            sqlite3_bind_int64(log, 1, saleId);
            text(log, 2, code);
            sqlite3_bind_int64(log, 3, saleId);
            sqlite3_step(log);
            sqlite3_reset(log);
            if (sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK)
                ++saved;
        }
        for (sqlite3_stmt *st : {house, item, sale, line, log})
            sqlite3_finalize(st);
        sqlite3_close(db);
        return saved;
    });
}

BENCHMARK(BM_ReceiptImport_FromXlsx)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_ReceiptImport_Rows)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_ReceiptImport_RawSqlite)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

} // namespace
