// Printing a selection of 100 receipts of three lines: PrintReceipts into one
// prepared report, counted (printqty, log row) in one transaction, printed
// into a PDF file; and its database part (the style, each receipt's header
// and lines into the report's data sources, the count) beside the same
// statements straight through the SQLite C API, prepared once on a kept
// connection and checked to be the program's. Every case counts its prints
// (log rows, print counts), so each repetition runs a fixed number of
// prints on a fresh copy of the database of its own.
#include "core/auth/operator.h"
#include "core/bench/freshcopy.h"
#include "core/bench/rawsqlite.h"
#include "core/db/joinviews.h"
#include "core/db/sqltranslate.h"
#include "core/globals.h"
#include "core/printfields.h"
#include "core/util/datetext.h"
#include "rawsqlite.h"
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
// Prints per repetition (each adds 100 log rows and print counts).
constexpr int kPrints = 20;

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
    FreshCopy copy(f.db->dataPath());
    InstallFactoryPrintTemplates(copy.db().path(), nullptr);
    const auto print = [&] {
        const ReceiptPrintJob job = PrintReceipts(f.ids, 1, false);
        if (!job.ok || job.report->prepared().pages.size() != kReceipts)
            return job.error.isEmpty() ? QStringLiteral("not prepared") : job.error;
        const PrintResult r = job.report->Print(false, nullptr, ReceiptPrinterLookup());
        return r.ok ? QString() : r.error;
    };
    print(); // one print untimed: the connection, its statements and the template ready
    for (auto _ : state) {
        const QString error = print();
        if (!error.isEmpty()) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
    }
    perReceipt(state);
}
BENCHMARK(BM_PrintReceipts100_ToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// The database part as PrintReceipts does it: the style, then per receipt
// its header and lines into print tables and from them the report's data
// sources, then the count of all in one transaction.
void ProgramPrintPart(const QList<qint64> &ids, const OperatorSnapshot &op)
{
    SqlConnection conn(gDbConnDefName);
    const PrintStyleRow style = LoadPrintStyle(conn, 1);
    QList<CountedReceipt> counted;
    MemTable header, lines;
    for (qint64 id : ids) {
        LoadReceiptPrintData(conn, id, false, header, lines);
        counted.append({id, header.value(0, u"单据编号").toString()});
        benchmark::DoNotOptimize(PrintDataSources(header, lines));
    }
    SqlTransaction tx(conn);
    CountPrintedReceipts(conn, counted, PrintLogText(style.styleName, false), op, 0);
    tx.commit();
}

void BM_PrintDatabasePart100(benchmark::State &state)
{
    PrintFixture &f = Fixture();
    FreshCopy copy(f.db->dataPath());
    const OperatorSnapshot op = CurrentOperator();
    ProgramPrintPart(f.ids, op); // one print untimed, as on the raw side: connection, statements and cache ready
    CountedLoop counted(state);
    for (auto _ : state)
        ProgramPrintPart(f.ids, op);
    perReceipt(state);
}
BENCHMARK(BM_PrintDatabasePart100)->Unit(benchmark::kMillisecond)->Iterations(kPrints);

// The same statements through the C API on a kept connection with the
// program's pragmas, prepared once: each receipt's header and lines go
// straight into the report's data sources (every value read into the
// report's value, the texts as QString), without the program's print
// tables in between.
class RawPrint {
public:
    explicit RawPrint(const QString &path)
        : db_(path), style_(prepare("select printcfgid,PrintFile,MydefineName,stylename from pr_printcfg "
                                    "where printcfgid=?")),
          header_(prepare(QStringLiteral("select ") + gPrintMasterFields + QStringLiteral(" from ") + gSaleViewFrom
                          + QStringLiteral(" where saleid=? order by saleid asc"))),
          lines_(prepare(QStringLiteral("select ") + gPrintDetailFields + QStringLiteral(" from ")
                         + gSaleDetailViewFrom + QStringLiteral(" where saleid=? order by saledetailid asc"))),
          key_(prepare("insert into xt_tablekey(tablename,maxkey) values(?,1) "
                       "on conflict(tablename) do update set maxkey=maxkey+1 returning maxkey")),
          log_(prepare("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)"
                       "values(?,?,?,?,?,?,?)")),
          count_(prepare("update ss_sale set printqty=ifnull(printqty,0)+1 where saleid=?"))
    {
    }
    sqlite3 *handle() const { return db_.handle(); }

    void run(const QList<qint64> &ids)
    {
        sqlite3_bind_int64(style_, 1, 1);
        QByteArray styleName;
        while (sqlite3_step(style_) == SQLITE_ROW)
            styleName = reinterpret_cast<const char *>(sqlite3_column_text(style_, 3));
        sqlite3_reset(style_);
        std::vector<QString> codes;
        codes.reserve(size_t(ids.size()));
        for (qint64 id : ids) {
            report::DataSources sources;
            sources.datasets.append(dataset(kHeaderDatasetName, header_, id));
            sources.datasets.append(dataset(kLinesDatasetName, lines_, id));
            const QList<QList<report::Value>> &header = sources.datasets.first().rows;
            codes.push_back(header.isEmpty() ? QString() : header.first().value(1).s);
            benchmark::DoNotOptimize(sources);
        }
        const QByteArray text = (QStringLiteral("【打印】单据【") + QString::fromUtf8(styleName) + u'】').toUtf8();
        const QByteArray op = QByteArrayLiteral("收款员");
        db_.exec("BEGIN IMMEDIATE");
        for (qsizetype i = 0; i < ids.size(); ++i) {
            sqlite3_bind_text(key_, 1, "xt_log", -1, SQLITE_STATIC);
            qint64 key = 0;
            if (sqlite3_step(key_) == SQLITE_ROW)
                key = sqlite3_column_int64(key_, 0);
            sqlite3_reset(key_);
            const QByteArray now = NowText().toUtf8();
            const QByteArray code = codes[size_t(i)].toUtf8();
            sqlite3_bind_text(log_, 1, op.constData(), int(op.size()), SQLITE_STATIC);
            sqlite3_bind_text(log_, 2, now.constData(), int(now.size()), SQLITE_STATIC);
            sqlite3_bind_text(log_, 3, text.constData(), int(text.size()), SQLITE_STATIC);
            sqlite3_bind_text(log_, 4, code.constData(), int(code.size()), SQLITE_STATIC);
            sqlite3_bind_int64(log_, 5, ids[i]);
            sqlite3_bind_int(log_, 6, 0);
            sqlite3_bind_int64(log_, 7, key);
            sqlite3_step(log_);
            sqlite3_reset(log_);
            sqlite3_bind_int64(count_, 1, ids[i]);
            sqlite3_step(count_);
            sqlite3_reset(count_);
        }
        db_.exec("COMMIT");
    }

private:
    sqlite3_stmt *prepare(const QString &sql)
    {
        return db_.prepare(TranslateSql(sql, {qint64(0)}).sql.toUtf8().constData());
    }
    sqlite3_stmt *prepare(const char *sql) { return db_.prepare(sql); }

    // The rows of the select for one receipt as a report dataset: the
    // columns' names and kinds, every value.
    static report::ReportDataset dataset(const QString &name, sqlite3_stmt *st, qint64 id)
    {
        report::ReportDataset ds;
        ds.name = name;
        const int n = sqlite3_column_count(st);
        for (int c = 0; c < n; ++c) {
            ds.fields.append(QString::fromUtf8(sqlite3_column_name(st, c)));
            ds.kinds.append(kindOf(sqlite3_column_decltype(st, c)));
        }
        sqlite3_bind_int64(st, 1, id);
        while (sqlite3_step(st) == SQLITE_ROW) {
            QList<report::Value> row;
            row.reserve(n);
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: row.append(report::Value::integer(sqlite3_column_int64(st, c))); break;
                case SQLITE_FLOAT: row.append(report::Value::real(sqlite3_column_double(st, c))); break;
                case SQLITE_TEXT:
                    row.append(report::Value::text(QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c))));
                    break;
                default: row.append(report::Value::null()); break;
                }
            }
            ds.rows.append(std::move(row));
        }
        sqlite3_reset(st);
        return ds;
    }
    // A column's report kind by its declared type (text where none).
    static report::FieldKind kindOf(const char *declared)
    {
        const QByteArray d = QByteArray(declared ? declared : "").toLower();
        if (d.contains("int"))
            return report::FieldKind::Integer;
        if (d.contains("date"))
            return d.contains("time") ? report::FieldKind::DateTime : report::FieldKind::Date;
        if (d.contains("real") || d.contains("floa") || d.contains("doub") || d.contains("num") || d.contains("dec"))
            return report::FieldKind::Real;
        return report::FieldKind::Text;
    }

    RawDb db_;
    sqlite3_stmt *style_, *header_, *lines_, *key_, *log_, *count_;
};

void BM_PrintDatabasePart100_RawC(benchmark::State &state)
{
    PrintFixture &f = Fixture();
    const OperatorSnapshot op = CurrentOperator();
    {
        // the statements checked on copies of their own
        FreshCopy rawCheck(f.db->dataPath());
        FreshCopy programCheck(f.db->dataPath());
        RawPrint raw(rawCheck.dataPath());
        if (!CheckSameStatements(
                state, [&] { ProgramPrintPart(f.ids, op); }, raw.handle(), [&] { raw.run(f.ids); }))
            return;
    }
    FreshCopy copy(f.db->dataPath());
    RawPrint raw(copy.dataPath());
    raw.run(f.ids); // one print untimed, as on the program's side
    CountedLoop counted(state);
    for (auto _ : state)
        raw.run(f.ids);
    perReceipt(state);
}
BENCHMARK(BM_PrintDatabasePart100_RawC)->Unit(benchmark::kMillisecond)->Iterations(kPrints);

} // namespace
