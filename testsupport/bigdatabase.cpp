/*
 * Builds, caches and describes a large benchmark database. BigDatabase names the file after a hash
 * of the data schema script and the spec, and builds it only when that file is absent. To build
 * it, it creates fresh databases in a temporary folder, runs Builder over the data database
 * through one BenchDbWriter, and moves the result into the cache folder. Builder's steps run in a
 * fixed order: formulas and charge items, then houses with their item rows, then receipts with
 * their lines, then key counters and the commit. Summary then reads the counts back from the
 * cached file.
 */
#include "testsupport/bigdatabase.h"

#include "testsupport/benchwriter.h"

#include "charging/capitals.h"
#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <array>
#include <deque>
#include <vector>

namespace {

// Each receipt gets one line per kItems entry, so the number of receipt lines grows in steps of
// ten.
constexpr int kLinesPerReceipt = 10;
// Houses get aa_housechargeitem rows for the first eight items only, so items 9 and 10 appear on
// receipts but among no house's items.
constexpr int kHouseItems = 8;

// Fields in the order of the aa_chargeitem columns they fill: kind goes to chargeflag, cycle to
// cycleflag, formula to calcformulaid and step to stepid. A formula or step of 0 matches none of
// the ids that items() inserts.
struct ItemDef {
    const char16_t *code;
    const char16_t *name;
    int kind;
    int cycle;
    double price;
    int formula;
    int step;
    double dfrate;
};

const ItemDef kItems[kLinesPerReceipt] = {
    {u"S01", u"物业费", 0, 1, 2.5, 0, 0, 1},     {u"S02", u"卫生费", 0, 1, 10, 0, 0, 1},
    {u"S03", u"电梯费", 0, 1, 30, 0, 0, 1},      {u"S04", u"车位费", 0, 1, 150, 0, 0, 1},
    {u"S05", u"公摊电费", 4, 1, 12.6, 0, 0, 1},  {u"S06", u"有线电视费", 0, 1, 0.3, 1, 0, 1},
    {u"S07", u"水费", 1, 6, 3.2, 2, 1, 1},       {u"S08", u"电费", 1, 5, 0.65, 0, 0, 2},
    {u"S09", u"装修押金", 3, 11, 500, 0, 0, 1},  {u"S10", u"门禁卡费", 2, 8, 20, 0, 0, 1},
};

using Db = BenchDbWriter;

void BindText(sqlite3_stmt *s, int i, const QString &text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because b is destroyed when
    // this function returns.
    const QByteArray b = text.toUtf8();
    sqlite3_bind_text(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

void BindText(sqlite3_stmt *s, int i, const char16_t *text)
{
    BindText(s, i, QString::fromUtf16(text));
}

// An amount together with its fourteen digit-column texts, which fill f1..qy1 of a receipt line.
struct Amount {
    double value;
    std::array<QString, 14> digits;
};

// Digit columns of the amounts used, computed once each.
class Amounts {
public:
    // Searches by exact double equality. Every line uses a fixed quantity and price, so the cache
    // holds at most ten amounts. For example, 水费 is 10 × 3.2 = 32; it is computed once and reused
    // by every receipt.
    const Amount &of(double value)
    {
        for (const Amount &a : cache_)
            if (a.value == value)
                return a;
        Amount a{value, {}};
        for (int p = 0; p < 14; ++p)
            a.digits[size_t(p)] = AmountDigitAt(p, value, AmountFormat{2, QStringLiteral("¥")});
        cache_.push_back(a);
        return cache_.back();
    }

private:
    // A deque keeps the references returned by of() valid when later amounts are appended, where a
    // vector could move its elements as it grows.
    std::deque<Amount> cache_;
};

class Builder {
public:
    Builder(Db &db, const BigDatabaseSpec &spec) : db_(db), spec_(spec) {}

    // Houses use the item ids and receipts use both houses and items. counters() ends the
    // transaction with COMMIT, so it must run last.
    BigDatabaseInfo build()
    {
        items();
        houses();
        receipts();
        counters();
        return info_;
    }

private:
    // Inserts formulas 1 and 2 and step plan 1 with three tiers (0–10 at 3.2, 10–20 at 4.5, 20
    // upward at 6), then the ten charge items with ids 1..10 in kItems order.
    void items()
    {
        // its own formulas in place of the factory ones a new program folder gets
        db_.exec("delete from aa_calcformula;"
                 "insert into aa_calcformula(calcformulaid,name,namecode) values(1,'面积*单价','mjdj'),"
                 "(2,'阶梯金额','jtje');"
                 "insert into aa_step(stepid,name,namecode) values(1,'阶梯水价','jtsj');"
                 "insert into aa_stepitem(stepitemid,stepid,startqty,endqty,price) values(1,1,0,10,3.2),"
                 "(2,1,10,20,4.5),(3,1,20,100000,6)");
        sqlite3_stmt *s = db_.prepare(
            "insert into aa_chargeitem(chargeitemid,tablecode,name,namecode,price,chargeflag,cycleflag,"
            "calcformulaid,stepid,gtflag,gtrate,dfrate,useflag) values(?,?,?,'',?,?,?,?,?,0,1,?,0)");
        for (int i = 0; i < kLinesPerReceipt; ++i) {
            const ItemDef &d = kItems[i];
            sqlite3_bind_int(s, 1, i + 1);
            BindText(s, 2, d.code);
            BindText(s, 3, d.name);
            sqlite3_bind_double(s, 4, d.price);
            sqlite3_bind_int(s, 5, d.kind);
            sqlite3_bind_int(s, 6, d.cycle);
            sqlite3_bind_int(s, 7, d.formula);
            sqlite3_bind_int(s, 8, d.step);
            sqlite3_bind_double(s, 9, d.dfrate);
            db_.step(s);
        }
    }

    void houses()
    {
        sqlite3_stmt *h = db_.prepare(
            "insert into aa_house(houseid,tablecode,name,namecode,phone,linkman,housestatus_name,marea,units,floors,"
            "useflag,yjamt) values(?,?,?,'',?,?,'已入住',?,?,?,0,0)");
        sqlite3_stmt *hc = db_.prepare(
            "insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,"
            "qty,price,amt) values(?,?,?,'2019-01-01',?,0,?,1,?,0)");
        // Numbers the aa_housechargeitem rows consecutively across all houses: house h, item i
        // gets (h − 1) × 8 + i, so house 2, item 1 gets 9.
        qint64 key = 0;
        for (int id = 1; id <= spec_.houses; ++id) {
            sqlite3_bind_int(h, 1, id);
            // The block is id % 30 + 1 in two digits, followed by the id padded to five digits, so
            // id 1 gives "A02-00001".
            BindText(h, 2, QStringLiteral("A%1-%2").arg(id % 30 + 1, 2, 10, QChar(u'0')).arg(id, 5, 10, QChar(u'0')));
            BindText(h, 3, QStringLiteral("业主%1").arg(id));
            BindText(h, 4, QStringLiteral("139%1").arg(id, 8, 10, QChar(u'0')));
            BindText(h, 5, QStringLiteral("联系人%1").arg(id));
            // Areas cycle from 60.5 to 149.5 every 90 ids; id 1 gets 61.5.
            sqlite3_bind_double(h, 6, 60 + id % 90 + 0.5);
            sqlite3_bind_int(h, 7, id % 6 + 1);
            sqlite3_bind_int(h, 8, id % 30 + 1);
            db_.step(h);
            // A history house's rows end on the last day of month months − 1 with reading months ×
            // 10, which matches its last receipt. With 60 months that is 2023-12-31 and 600. Other
            // houses get a null end date and 0.
            const bool history = id <= spec_.historyHouses;
            for (int i = 1; i <= kHouseItems; ++i) {
                sqlite3_bind_int64(hc, 1, ++key);
                sqlite3_bind_int(hc, 2, id);
                sqlite3_bind_int(hc, 3, i);
                if (history)
                    BindText(hc, 4, DateOf(spec_.months - 1, true));
                else
                    sqlite3_bind_null(hc, 4);
                sqlite3_bind_double(hc, 5, history ? spec_.months * 10.0 : 0.0);
                // i is the 1-based item id, hence i − 1 into kItems.
                sqlite3_bind_double(hc, 6, kItems[i - 1].price);
                db_.step(hc);
            }
        }
        hcKeys_ = key;
        info_.houses = spec_.houses;
    }

    // The first or last day of month m counted from January 2019.
    static QString DateOf(int month, bool last)
    {
        // Month 13 gives a first day of 2020-02-01, and its last day is one month later minus one
        // day, which is 2020-02-29.
        const QDate first = QDate(2019, 1, 1).addMonths(month);
        return (last ? first.addMonths(1).addDays(-1) : first).toString(QStringLiteral("yyyy-MM-dd"));
    }

    void receipts()
    {
        sale_ = db_.prepare(
            "insert into ss_sale(saleid,billcode,billdate,billsource,billtype,op_name,houseid,linkman,phone,skr_name,"
            "skfs_name,totalamt,cnamt,billstate) values(?,?,?,0,0,'收款员',?,?,?,'张会计','现金',?,'',?)");
        line_ = db_.prepare(
            "insert into ss_saledetail(saledetailid,saleid,chargeitemid,startdate,enddate,startqty,endqty,qty,price,"
            "amt,d_remark,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,yy1,sy1,by1,qy1) "
            "values(?,?,?,?,?,?,?,?,?,?,'',?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        // History receipts come first, house by house and month by month. They stop once another
        // ten-line receipt would pass receiptLines. With the defaults they fill 1000 × 60 × 10 =
        // 600,000 lines.
        for (int h = 1; h <= spec_.historyHouses && lines_ + kLinesPerReceipt <= spec_.receiptLines; ++h)
            for (int m = 0; m < spec_.months && lines_ + kLinesPerReceipt <= spec_.receiptLines; ++m)
                receipt(h, m);
        // The remaining receipts go in turn to houses historyHouses + 1..houses in months 48..59
        // (2023), so n = 0 gives house 1001 in January 2023. The max with 1 prevents a modulo by
        // zero when every house has history. The loop stops when fewer than ten lines remain, so
        // the line count is receiptLines rounded down to a multiple of ten.
        const int others = std::max(spec_.houses - spec_.historyHouses, 1);
        for (qint64 n = 0; lines_ + kLinesPerReceipt <= spec_.receiptLines; ++n)
            receipt(int(spec_.historyHouses + 1 + n % others), 48 + int(n % 12));
        info_.receipts = sales_;
        info_.lines = lines_;
    }

    void receipt(int house, int month)
    {
        // Sale and line ids run on across all receipts, so both tables get keys 1..N in insertion
        // order.
        const qint64 saleId = ++sales_;
        double total = 0;
        for (int i = 0; i < kLinesPerReceipt; ++i) {
            const ItemDef &d = kItems[i];
            const bool metered = d.kind == 1;
            // Metered items (kind 1: 水费 and 电费) bill 10 units with readings from month × 10 to
            // (month + 1) × 10, and every other item bills one unit with zero readings. For
            // example, 水费 in month 3 reads 30 to 40 and costs 32.
            const double qty = metered ? 10.0 : 1.0;
            const double amt = qty * d.price;
            total += amt;
            sqlite3_stmt *s = line_;
            sqlite3_bind_int64(s, 1, ++lines_);
            sqlite3_bind_int64(s, 2, saleId);
            sqlite3_bind_int(s, 3, i + 1);
            BindText(s, 4, DateOf(month, false));
            BindText(s, 5, DateOf(month, true));
            sqlite3_bind_double(s, 6, metered ? month * 10.0 : 0.0);
            sqlite3_bind_double(s, 7, metered ? (month + 1) * 10.0 : 0.0);
            sqlite3_bind_double(s, 8, qty);
            sqlite3_bind_double(s, 9, d.price);
            sqlite3_bind_double(s, 10, amt);
            // The fourteen digit texts fill parameters 11..24.
            const Amount &a = amounts_.of(amt);
            for (int p = 0; p < 14; ++p)
                BindText(s, 11 + p, a.digits[size_t(p)]);
            db_.step(s);
        }
        sqlite3_bind_int64(sale_, 1, saleId);
        BindText(sale_, 2, QStringLiteral("SK%1").arg(saleId, 10, 10, QChar(u'0')));
        // The bill date is the fifth of the month: "2019-01-01".left(8) keeps "2019-01-", and "05"
        // is appended.
        BindText(sale_, 3, DateOf(month, false).left(8) + QStringLiteral("05"));
        sqlite3_bind_int(sale_, 4, house);
        BindText(sale_, 5, QStringLiteral("联系人%1").arg(house));
        BindText(sale_, 6, QStringLiteral("139%1").arg(house, 8, 10, QChar(u'0')));
        sqlite3_bind_double(sale_, 7, total);
        // Every 50th sale id gets state 2, and the others get 0.
        sqlite3_bind_int(sale_, 8, saleId % 50 == 0 ? 2 : 0);
        db_.step(sale_);
    }

    void counters()
    {
        // Stores the highest key written to each table, and insert or replace overwrites any row
        // already there for that table.
        sqlite3_stmt *s = db_.prepare("insert or replace into xt_tablekey(tablename,maxkey) values(?,?)");
        const std::pair<const char16_t *, qint64> keys[] = {{u"aa_house", spec_.houses},
                                                            {u"aa_chargeitem", kLinesPerReceipt},
                                                            {u"aa_housechargeitem", hcKeys_},
                                                            {u"ss_sale", sales_},
                                                            {u"ss_saledetail", lines_},
                                                            {u"aa_calcformula", 2},
                                                            {u"aa_step", 1},
                                                            {u"aa_stepitem", 3}};
        for (const auto &[table, max] : keys) {
            BindText(s, 1, table);
            sqlite3_bind_int64(s, 2, max);
            db_.step(s);
        }
        // No ANALYZE: the plans are those of an office database, which has no statistics.
        db_.exec("COMMIT");
    }

    Db &db_;
    const BigDatabaseSpec &spec_;
    BigDatabaseInfo info_;
    Amounts amounts_;
    sqlite3_stmt *sale_ = nullptr;
    sqlite3_stmt *line_ = nullptr;
    qint64 sales_ = 0, lines_ = 0, hcKeys_ = 0;
};

// The name changes whenever the data schema script or any spec field changes, so a file built for
// another layout is never reused. The name keeps the first 16 hex digits of the SHA-1.
QString CacheName(const BigDatabaseSpec &spec)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(SchemaScript(DatabaseKind::Data).toUtf8());
    h.addData(QStringLiteral("v1 %1 %2 %3 %4")
                  .arg(spec.houses)
                  .arg(spec.receiptLines)
                  .arg(spec.historyHouses)
                  .arg(spec.months)
                  .toUtf8());
    return QStringLiteral("big-") + QString::fromLatin1(h.result().toHex().left(16)) + QStringLiteral(".db");
}

// The counts are read from the file itself, so they also hold for a file built by an earlier run.
// historyHouse is house 1 when any house has history, and otherwise the last house.
BigDatabaseInfo Summary(const QString &path, const BigDatabaseSpec &spec)
{
    SqlConnection conn = SqlConnection::openFile(path);
    BigDatabaseInfo info;
    info.path = path;
    info.houses = conn.scalar(QStringLiteral("select count(*) from aa_house")).toLongLong();
    info.receipts = conn.scalar(QStringLiteral("select count(*) from ss_sale")).toLongLong();
    info.lines = conn.scalar(QStringLiteral("select count(*) from ss_saledetail")).toLongLong();
    info.historyHouse = spec.historyHouses > 0 ? 1 : spec.houses;
    info.linesPerReceipt = kLinesPerReceipt;
    return info;
}

} // namespace

BigDatabaseInfo BigDatabase(const BigDatabaseSpec &spec)
{
    const QDir cache(QStringLiteral(PROPFEE_BINARY_DIR "/bench-data"));
    cache.mkpath(QStringLiteral("."));
    const QString path = cache.filePath(CacheName(spec));
    if (!QFile::exists(path)) {
        // The build folder sits inside the cache folder, so the final rename is a move within one
        // folder tree. QTemporaryDir removes the folder when it goes out of scope, also when the
        // build throws.
        QTemporaryDir work(cache.filePath(QStringLiteral("building-XXXXXX")));
        CreateMissingDatabases(work.path());
        const QString built = DatabaseFilePath(DatabaseKind::Data, work.path());
        {
            Db db(built, QStringLiteral("building the benchmark database"));
            Builder(db, spec).build();
        }
        // Any -wal or -shm companions are deleted so that only the main file is left to move.
        QFile::remove(built + QStringLiteral("-wal"));
        QFile::remove(built + QStringLiteral("-shm"));
        // QFile::rename fails when the target already exists; that case is accepted, because a
        // file of that name comes from the same schema and spec.
        if (!QFile::rename(built, path) && !QFile::exists(path))
            throw SqlError(QStringLiteral("building the benchmark database: cannot move it to %1").arg(path));
    }
    return Summary(path, spec);
}
