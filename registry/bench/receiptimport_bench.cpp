// The receipt import of 2,000 receipts of five lines (10,000 rows) from an
// .xlsx: the whole run (reading the workbook, grouping, look-ups, line
// amounts, one save-engine transaction per receipt with numbering, log row
// and house state recompute), the same from the rows already read, and the
// same statements straight through the SQLite C API (RawImport below). Each
// case has a database of its own; to compare, run the cases in separate
// processes in both orders.
#include "charging/capitals.h"
#include "core/bench/freshcopy.h"
#include "core/bench/rawsqlite.h"
#include "core/db/accessfunctions.h"
#include "core/db/databasefiles.h"
#include "core/settings/systemsettings.h"
#include "receipts/bench/rawsqlite.h"
#include "receipts/housestate.h"
#include "registry/receiptimport.h"
#include "testsupport/fixturedb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <map>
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
};

// Every receipt stored with its own bill code and all its lines.
bool SavedWhole(FixtureDb &fx)
{
    SqlConnection conn = fx.data();
    return conn.scalar(QStringLiteral("select count(distinct billcode) from ss_sale")).toInt() == kReceipts
           && conn.scalar(QStringLiteral("select count(*) from ss_saledetail")).toInt() == kReceipts * kLines;
}

// Each case imports into a database of its own.
Setup &ProgramData()
{
    static Setup s;
    return s;
}

Setup &RawData()
{
    static Setup s;
    return s;
}

// Imports the rows; the number of receipts saved.
int ImportAll(const WorkbookTable &rows)
{
    QList<int> sources;
    for (const ImportMappingRow &row : ReceiptImportMapping())
        sources << MatchImportColumn(row.label, rows.columns);
    ReceiptRowImporter importer(sources, OperatorSnapshot{1, QStringLiteral("管理员"), {}, {}});
    int saved = 0;
    ImportRows(rows, importer, [&saved](bool failed, int, const QString &) { saved += failed ? 0 : 1; }, {});
    return saved;
}

// Runs `work` once per iteration, each on a fresh copy of the case's
// database without receipts (made outside the timing, as is `ready`, which
// readies a side on the copy's database and lets go of it when given no
// path): every import starts from the same data, key counters included,
// whatever ran before it. `work` answers the number of receipts saved.
void Measure(benchmark::State &state, Setup &s, const std::function<int()> &work,
             const std::function<void(const QString &dataPath)> &ready = [](const QString &) {})
{
    RegisterProgramConnections(s.fx.path());
    int saved = 0;
    std::unique_ptr<FreshCopy> copy;
    for (auto _ : state) {
        state.PauseTiming();
        ready({});
        copy.reset();
        copy = std::make_unique<FreshCopy>(s.fx.dataPath()); // the program's connections: the copy
        ready(copy->dataPath());
        state.ResumeTiming();
        saved = work();
    }
    ready({});
    if (saved != kReceipts)
        state.SkipWithError("not every receipt was saved");
    else if (!copy || !SavedWhole(copy->db()))
        state.SkipWithError("the receipts saved lack lines or distinct bill codes");
    // milliseconds per receipt
    state.counters["ms_per_receipt"] = benchmark::Counter(
        double(kReceipts) / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReceiptImport_FromXlsx(benchmark::State &state)
{
    Setup &s = ProgramData();
    Measure(state, s, [&s] {
        WorkbookReader reader;
        WorkbookTable rows;
        return reader.open(s.workbook) && reader.readSheet(0, &rows) ? ImportAll(rows) : 0;
    });
}

void BM_ReceiptImport_Rows(benchmark::State &state)
{
    Setup &s = ProgramData();
    Measure(state, s, [&s] { return ImportAll(s.rows); });
}

// The same receipts straight through the C API, from the rows already read:
// the statements the import runs for a receipt, each prepared once on one
// kept connection with the program's SQL functions (code_serial), in one
// BEGIN IMMEDIATE transaction per receipt — the house look-up, the bill
// code's scheme and highest serial, the keys (xt_tablekey), the receipt, its
// five lines and the log row, and the house state recompute (its statements
// as the program's, RawHouseState's). The line values are worked out in
// plain C++ for this sheet's five items: metered quantity, the area formula
// of S3, the monthly period's end, amounts rounded to the amount decimals,
// their digit columns; the total's capitals by the program's own function.
class RawImport {
public:
    explicit RawImport(const QString &path)
        : db_(path), houseState_(db_),
          house_(db_.prepare("select houseid,marea,units,floors from aa_house where tablecode=? "
                             "order by houseid asc limit 1")),
          scheme_(db_.prepare("select billmark,codetype,separator,startno,tablename,dateseparator,notype,"
                              "departmentlimit from xt_billconfig where billconfigid=?")),
          serial_(db_.prepare("select max(code_serial(billcode,?,?)) from ss_sale where billcode like ? escape '\\'")),
          key_(db_.prepare("insert into xt_tablekey(tablename,maxkey) values(?,1) on conflict(tablename) do update "
                           "set maxkey=maxkey+1 returning maxkey")),
          sale_(db_.prepare("insert into ss_sale(billdate,op_name,linkman,skr_name,m_remark,billsource,billtype,houseid,"
                            "totalamt,cnamt,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,yy1,sy1,by1,qy1,billcode,saleid)"
                            "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")),
          periodicLine_(db_.prepare("insert into ss_saledetail(chargeitemid,startdate,enddate,startqty,endqty,qty,price,"
                                    "amt,d_remark,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,yy1,sy1,by1,qy1,saleid,saledetailid)"
                                    "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")),
          line_(db_.prepare("insert into ss_saledetail(chargeitemid,startdate,startqty,endqty,qty,price,amt,d_remark,"
                            "f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,yy1,sy1,by1,qy1,saleid,saledetailid)"
                            "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")),
          log_(db_.prepare("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)"
                           "values(?,?,?,?,?,?,?)")),
          items_(db_.prepare("select a.chargeitemid,a.chargeflag,a.cycleflag,a.stepid,a.gtflag,a.gtrate,a.dfrate,c.name "
                             "from (((aa_chargeitem a left join aa_chargeitemtype b on "
                             "a.chargeitemtypeid=b.chargeitemtypeid) left join aa_calcformula c on "
                             "a.calcformulaid=c.calcformulaid) left join aa_step d on a.stepid=d.stepid) "
                             "where a.tablecode=? order by a.chargeitemid asc limit 1")),
          lineShape_(db_.prepare("select a.*,b.tablecode as by_chargeitemno,b.name as by_chargeitemname,b.chargeflag as "
                                 "by_chargeflag,b.cycleflag as by_cycleflag,b.gtflag as by_gtflag,b.gtrate as "
                                 "by_gtrate,b.dfrate as by_dfrate,b.stepid as by_stepid,c.name as by_calcformula from "
                                 "((ss_saledetail a left join aa_chargeitem b on a.chargeitemid=b.chargeitemid) left "
                                 "join aa_calcformula c on b.calcformulaid=c.calcformulaid) where a.saleid=? order by "
                                 "a.saledetailid asc")),
          schema_(db_.prepare("PRAGMA schema_version"))
    {
        const SystemSettings settings = CurrentSettings();
        scale_ = std::pow(10.0, settings.pointAmt);
        endDays_ = settings.autoAddEndDays;
    }

    // Imports the rows of receipts of five lines; the number saved.
    int run(const WorkbookTable &rows, const QString &operatorName)
    {
        const QByteArray op = operatorName.toUtf8();
        const QByteArray prefix = QDate::currentDate().toString(QStringLiteral("'SK'yyyyMMdd")).toUtf8();
        const QByteArray like = prefix + '%';
        // each import reads the receipt lines' shape once and looks each
        // charge item up once
        known_.clear();
        sqlite3_bind_int64(lineShape_, 1, 0);
        while (sqlite3_step(lineShape_) == SQLITE_ROW) {
        }
        sqlite3_reset(lineShape_);
        int saved = 0;
        for (size_t r = 0; r + kLines <= rows.rows.size(); r += kLines)
            saved += receipt(rows, r, op, prefix, like) ? 1 : 0;
        return saved;
    }

private:
    struct Item {
        sqlite3_int64 id = 0;
        int kind = 0, cycle = 0;
        double dfRate = 1;
    };
    struct Line {
        const Item *item;
        QByteArray start, end, note;
        double startQty, endQty, qty, price, amount;
    };

    // Copied by SQLite: some values are texts made for the call.
    static void text(sqlite3_stmt *st, int i, const QByteArray &v)
    {
        sqlite3_bind_text(st, i, v.constData(), int(v.size()), SQLITE_TRANSIENT);
    }
    sqlite3_int64 nextKey(const char *table)
    {
        sqlite3_bind_text(key_, 1, table, -1, SQLITE_STATIC);
        sqlite3_step(key_);
        const sqlite3_int64 k = sqlite3_column_int64(key_, 0);
        sqlite3_reset(key_);
        return k;
    }
    const Item &item(const QString &code)
    {
        auto it = known_.find(code);
        if (it != known_.end())
            return it->second;
        const QByteArray c = code.toUtf8();
        text(items_, 1, c);
        Item found;
        if (sqlite3_step(items_) == SQLITE_ROW)
            found = Item{sqlite3_column_int64(items_, 0), sqlite3_column_int(items_, 1), sqlite3_column_int(items_, 2),
                         sqlite3_column_double(items_, 6)};
        sqlite3_reset(items_);
        return known_.emplace(code, found).first->second;
    }
    double rounded(double v) const { return std::round(v * scale_) / scale_; }
    // The digit columns f1 (fen) … qy1: fen and jiao always, then the digits
    // up to the highest one, the columns above it empty.
    static void bindDigits(sqlite3_stmt *st, int first, double amount)
    {
        long long cents = std::llround(std::fabs(amount) * 100.0);
        for (int p = 0; p < 14; ++p, cents /= 10) {
            if (p >= 2 && cents == 0)
                sqlite3_bind_text(st, first + p, "", 0, SQLITE_STATIC);
            else {
                const char digit = char('0' + cents % 10);
                sqlite3_bind_text(st, first + p, &digit, 1, SQLITE_TRANSIENT);
            }
        }
    }
    // The end of a monthly period: whole months on, the end days added.
    QByteArray periodEnd(const QByteArray &start, double months) const
    {
        const QDate d = QDate::fromString(QString::fromLatin1(start), QStringLiteral("yyyy-MM-dd"));
        return d.addMonths(int(months)).addDays(endDays_).toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    }

    bool receipt(const WorkbookTable &rows, size_t r, const QByteArray &op, const QByteArray &prefix,
                 const QByteArray &like)
    {
        const QStringList &first = rows.rows[r];
        const QByteArray houseCode = first[4].toUtf8();
        text(house_, 1, houseCode);
        if (sqlite3_step(house_) != SQLITE_ROW) {
            sqlite3_reset(house_);
            return false;
        }
        const sqlite3_int64 houseId = sqlite3_column_int64(house_, 0);
        const double area = sqlite3_column_double(house_, 1);
        sqlite3_reset(house_);

        Line lines[kLines];
        double total = 0;
        for (int k = 0; k < kLines; ++k) {
            const QStringList &cells = rows.rows[r + size_t(k)];
            Line &l = lines[k];
            l.item = &item(cells[8]);
            l.start = cells[10].toUtf8();
            l.note = cells[15].toUtf8();
            l.startQty = cells[11].toDouble();
            l.endQty = cells[12].toDouble();
            l.qty = cells[13].toDouble();
            l.price = cells[14].toDouble();
            if (l.item->kind == 0 && l.item->cycle == 1)
                l.end = periodEnd(l.start, l.qty);
            if (l.item->kind == 1)
                l.qty = (l.endQty - l.startQty) * l.item->dfRate;
            l.amount = rounded(l.item->id == 3 ? area * l.price : l.qty * l.price); // S3: 面积*单价
            total += l.amount;
        }

        db_.exec("BEGIN IMMEDIATE");
        sqlite3_step(schema_); // the save engine's check that its names still hold
        sqlite3_reset(schema_);
        // the bill code: the scheme, then the highest serial of today's prefix
        sqlite3_bind_int(scheme_, 1, 4);
        sqlite3_step(scheme_);
        const int width = sqlite3_column_bytes(scheme_, 3);
        sqlite3_reset(scheme_);
        sqlite3_bind_int(serial_, 1, width);
        text(serial_, 2, prefix);
        text(serial_, 3, like);
        sqlite3_step(serial_);
        const sqlite3_int64 serial = sqlite3_column_int64(serial_, 0) + 1;
        sqlite3_reset(serial_);
        const QByteArray code = prefix + QByteArray::number(serial).rightJustified(width, '0');

        const sqlite3_int64 saleId = nextKey("ss_sale");
        const QByteArray capitals = AmountToChineseCapitals(total).toUtf8();
        text(sale_, 1, first[2].toUtf8());
        text(sale_, 2, first[3].toUtf8());
        text(sale_, 3, first[5].toUtf8());
        text(sale_, 4, op);
        text(sale_, 5, first[7].toUtf8());
        sqlite3_bind_int(sale_, 6, 0); // billsource: imported
        sqlite3_bind_int(sale_, 7, 0); // billtype
        sqlite3_bind_int64(sale_, 8, houseId);
        sqlite3_bind_double(sale_, 9, total);
        text(sale_, 10, capitals);
        bindDigits(sale_, 11, total);
        text(sale_, 25, code);
        sqlite3_bind_int64(sale_, 26, saleId);
        sqlite3_step(sale_);
        sqlite3_reset(sale_);

        for (const Line &l : lines) {
            const sqlite3_int64 lineId = nextKey("ss_saledetail");
            const bool periodic = !l.end.isEmpty();
            sqlite3_stmt *st = periodic ? periodicLine_ : line_;
            int i = 1;
            sqlite3_bind_int64(st, i++, l.item->id);
            text(st, i++, l.start);
            if (periodic)
                text(st, i++, l.end);
            sqlite3_bind_double(st, i++, l.startQty);
            sqlite3_bind_double(st, i++, l.endQty);
            sqlite3_bind_double(st, i++, l.qty);
            sqlite3_bind_double(st, i++, l.price);
            sqlite3_bind_double(st, i++, l.amount);
            text(st, i++, l.note);
            bindDigits(st, i, l.amount);
            i += 14;
            sqlite3_bind_int64(st, i++, saleId);
            sqlite3_bind_int64(st, i++, lineId);
            sqlite3_step(st);
            sqlite3_reset(st);
        }

        const sqlite3_int64 logId = nextKey("xt_log");
        const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
        text(log_, 1, op);
        text(log_, 2, now);
        text(log_, 3, logText_);
        text(log_, 4, code);
        sqlite3_bind_int64(log_, 5, saleId);
        sqlite3_bind_int(log_, 6, 0);
        sqlite3_bind_int64(log_, 7, logId);
        sqlite3_step(log_);
        sqlite3_reset(log_);

        houseState_.run(saleId); // in the save's transaction: its failure fails the save
        return db_.exec("COMMIT");
    }

public:
    sqlite3 *handle() const { return db_.handle(); }

private:
    RawDb db_;
    RawHouseState houseState_;
    sqlite3_stmt *house_, *scheme_, *serial_, *key_, *sale_, *periodicLine_, *line_, *log_, *items_, *lineShape_,
        *schema_;
    std::map<QString, Item> known_;
    const QByteArray logText_ = QStringLiteral("【新增】单据").toUtf8();
    double scale_ = 1;
    int endDays_ = 0;
};

void BM_ReceiptImport_RawSqlite(benchmark::State &state)
{
    Setup &data = RawData();
    {
        // the statements of two receipts, imported twice, checked on copies
        // of their own
        WorkbookTable two = data.rows;
        two.rows.resize(size_t(2 * kLines));
        FreshCopy rawCheck(data.fx.dataPath());
        FreshCopy programCheck(data.fx.dataPath());
        RawImport raw(rawCheck.dataPath());
        if (!CheckSameStatements(
                state, [&] { ImportAll(two); }, raw.handle(), [&] { raw.run(two, QStringLiteral("管理员")); }))
            return;
    }
    // one connection, its statements prepared once, for each import (on
    // its fresh copy)
    std::unique_ptr<RawImport> raw;
    Measure(
        state, data, [&] { return raw->run(data.rows, QStringLiteral("管理员")); },
        [&](const QString &path) {
            raw.reset();
            if (!path.isEmpty())
                raw = std::make_unique<RawImport>(path);
        });
}

// Each iteration imports into a fresh copy of its case's database (made
// outside the timing), a fixed number of times.
BENCHMARK(BM_ReceiptImport_FromXlsx)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReceiptImport_Rows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReceiptImport_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
