// Printing a selection of 100 receipts of three lines: PrintReceipts into one
// prepared report, counted (printqty, log row) in one transaction, printed
// into a PDF file; and its database part (the style, each receipt's header
// and lines, the count) beside the same statements straight through the
// SQLite C API, prepared once.
#include "core/auth/operator.h"
#include "core/bench/rawsqlite.h"
#include "core/db/joinviews.h"
#include "core/db/sqltranslate.h"
#include "core/globals.h"
#include "core/printfields.h"
#include "core/util/datetext.h"
#include "receipts/printdata.h"
#include "receipts/printtemplates.h"
#include "receipts/receiptprint.h"
#include "receipts/ui/printreceipt.h"
#include "testsupport/benchmain.h"
#include "testsupport/fixturedb.h"

#include <QPrinter>
#include <benchmark/benchmark.h>

namespace {

constexpr int kReceipts = 100;

struct PrintFixture {
    FixtureDb *db = nullptr;
    QList<qint64> ids;
    QString pdf;
};

PrintFixture &Fixture()
{
    static PrintFixture f = [] {
        PrintFixture p;
        p.db = KeepForRun(new FixtureDb);
        InstallFactoryPrintTemplates(p.db->path(), nullptr);
        SqlConnection conn = p.db->data();
        SqlTransaction tx(conn);
        conn.exec(QStringLiteral("insert into aa_chargeitem(chargeitemid,tablecode,name,price,chargeflag,cycleflag,"
                                 "dfrate,useflag) values(1,'S01','物业费',150,0,1,1,0),(2,'S02','水费',3.45,1,5,1,0),"
                                 "(3,'S03','停车费',200,2,11,1,0)"));
        for (int i = 1; i <= kReceipts; ++i) {
            conn.exec(QStringLiteral("insert into aa_house(houseid,tablecode,name,marea,useflag) values(?,?,?,89.5,0)"),
                      {i, QStringLiteral("3-%1").arg(i), QStringLiteral("业主%1").arg(i)});
            conn.exec(QStringLiteral("insert into ss_sale(saleid,billcode,billdate,houseid,op_name,totalamt,cnamt,"
                                     "y1,s1,b1,j1,f1) values(?,?,'2023-08-18',?,'收款员',767.3,'柒佰陆拾柒元叁角',"
                                     "'7','6','7','3','0')"),
                      {i, QStringLiteral("SK20230818%1").arg(i, 3, 10, QChar(u'0')), i});
            conn.exec(QStringLiteral("insert into ss_saledetail(saleid,chargeitemid,startdate,enddate,startqty,endqty,"
                                     "qty,price,amt) values(?,1,'2023-08-01','2023-10-31',0,0,3,150,450),"
                                     "(?,2,null,null,1200,1234,34,3.45,117.3),(?,3,null,null,0,0,1,200,200)"),
                      {i, i, i});
            p.ids.append(i);
        }
        tx.commit();
        PublishTestOperator(2, QStringLiteral("收款员"), true);
        p.pdf = p.db->file(QStringLiteral("bench.pdf"));
        PrinterLookup &l = ReceiptPrinterLookup();
        l.printerNames = [] { return QStringList{QStringLiteral("PDF")}; };
        l.defaultPrinterName = [] { return QStringLiteral("PDF"); };
        l.setUpPrinter = [file = p.pdf](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
        };
        return p;
    }();
    return f;
}

void perReceipt(benchmark::State &state)
{
    state.SetItemsProcessed(state.iterations() * kReceipts);
    state.counters["ms_per_receipt"] = benchmark::Counter(double(state.iterations() * kReceipts),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                          benchmark::Counter::OneK::kIs1000);
}

void BM_PrintReceipts100_ToPdf(benchmark::State &state)
{
    PrintFixture &f = Fixture();
    for (auto _ : state) {
        const ReceiptPrintJob job = PrintReceipts(f.ids, 1, false);
        if (!job.ok || job.report->prepared().pages.size() != kReceipts) {
            state.SkipWithError(job.error.toStdString().c_str());
            break;
        }
        const PrintResult r = job.report->Print(false, nullptr, ReceiptPrinterLookup());
        if (!r.ok) {
            state.SkipWithError(r.error.toStdString().c_str());
            break;
        }
    }
    perReceipt(state);
}
BENCHMARK(BM_PrintReceipts100_ToPdf)->Unit(benchmark::kMillisecond);

// The database part as PrintReceipts does it: the style, then per receipt
// its header and lines into print tables, then the count of all in one
// transaction.
void BM_PrintDatabasePart100(benchmark::State &state)
{
    PrintFixture &f = Fixture();
    const OperatorSnapshot op = CurrentOperator();
    for (auto _ : state) {
        SqlConnection conn(gDbConnDefName);
        const PrintStyleRow style = LoadPrintStyle(conn, 1);
        QList<CountedReceipt> counted;
        MemTable header, lines;
        for (qint64 id : f.ids) {
            LoadReceiptPrintData(conn, id, false, header, lines);
            counted.append({id, header.value(0, u"单据编号").toString()});
            benchmark::DoNotOptimize(PrintDataSources(header, lines));
        }
        SqlTransaction tx(conn);
        CountPrintedReceipts(conn, counted, PrintLogText(style.styleName, false), op, 0);
        tx.commit();
    }
    perReceipt(state);
}
BENCHMARK(BM_PrintDatabasePart100)->Unit(benchmark::kMillisecond);

// The same statements through the C API, prepared once, every value read.
class RawPrint {
public:
    explicit RawPrint(const QString &path) : db_(RawOpen(path))
    {
        style_ = prepare("select printcfgid,PrintFile,MydefineName,stylename from pr_printcfg where printcfgid=?");
        header_ = prepare(QStringLiteral("select ") + gPrintMasterFields + QStringLiteral(" from ") + gSaleViewFrom
                          + QStringLiteral(" where saleid=? order by saleid asc"));
        lines_ = prepare(QStringLiteral("select ") + gPrintDetailFields + QStringLiteral(" from ") + gSaleDetailViewFrom
                         + QStringLiteral(" where saleid=? order by saledetailid asc"));
        key_ = prepare("insert into xt_tablekey(tablename,maxkey) values('xt_log',1) "
                       "on conflict(tablename) do update set maxkey=maxkey+1 returning maxkey");
        log_ = prepare("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid) "
                       "values(?,?,?,?,?,0,?)");
        count_ = prepare("update ss_sale set printqty=ifnull(printqty,0)+1 where saleid=?");
    }
    ~RawPrint()
    {
        for (sqlite3_stmt *s : {style_, header_, lines_, key_, log_, count_})
            sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    void run(const QList<qint64> &ids)
    {
        sqlite3_bind_int64(style_, 1, 1);
        QByteArray styleName;
        while (sqlite3_step(style_) == SQLITE_ROW)
            styleName = reinterpret_cast<const char *>(sqlite3_column_text(style_, 3));
        sqlite3_reset(style_);
        std::vector<QByteArray> codes;
        codes.reserve(size_t(ids.size()));
        for (qint64 id : ids) {
            codes.push_back(readAll(header_, id));
            readAll(lines_, id);
        }
        const QByteArray text = (QStringLiteral("【打印】单据【") + QString::fromUtf8(styleName) + u'】').toUtf8();
        const QByteArray op = QByteArrayLiteral("收款员");
        sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (qsizetype i = 0; i < ids.size(); ++i) {
            qint64 key = 0;
            if (sqlite3_step(key_) == SQLITE_ROW)
                key = sqlite3_column_int64(key_, 0);
            sqlite3_reset(key_);
            const QByteArray now = NowText().toUtf8();
            sqlite3_bind_text(log_, 1, op.constData(), int(op.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(log_, 2, now.constData(), int(now.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(log_, 3, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(log_, 4, codes[size_t(i)].constData(), int(codes[size_t(i)].size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(log_, 5, ids[i]);
            sqlite3_bind_int64(log_, 6, key);
            sqlite3_step(log_);
            sqlite3_reset(log_);
            sqlite3_bind_int64(count_, 1, ids[i]);
            sqlite3_step(count_);
            sqlite3_reset(count_);
        }
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    sqlite3_stmt *prepare(const QString &sql)
    {
        const QByteArray text = TranslateSql(sql, {qint64(0)}).sql.toUtf8();
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &st, nullptr);
        return st;
    }
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
        return st;
    }
    // Steps the select for one receipt, reading every value; the text of
    // column 1 of the first row (the header's bill code).
    QByteArray readAll(sqlite3_stmt *st, qint64 id)
    {
        sqlite3_bind_int64(st, 1, id);
        QByteArray code;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const int n = sqlite3_column_count(st);
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(st, c)); break;
                case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(st, c)); break;
                case SQLITE_TEXT: {
                    const QString t = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                                        sqlite3_column_bytes(st, c));
                    if (c == 1 && code.isEmpty())
                        code = t.toUtf8();
                    benchmark::DoNotOptimize(t);
                    break;
                }
                default: break;
                }
            }
        }
        sqlite3_reset(st);
        return code;
    }

    sqlite3 *db_;
    sqlite3_stmt *style_, *header_, *lines_, *key_, *log_, *count_;
};

void BM_PrintDatabasePart100_RawC(benchmark::State &state)
{
    PrintFixture &f = Fixture();
    RawPrint raw(f.db->dataPath());
    for (auto _ : state)
        raw.run(f.ids);
    perReceipt(state);
}
BENCHMARK(BM_PrintDatabasePart100_RawC)->Unit(benchmark::kMillisecond);

} // namespace
