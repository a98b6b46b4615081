/*
 * Builds a large statistics database once per schema and day, caches it under the build tree and
 * reports its counts. StatsDatabase names the file from a hash of the data schema and today's
 * date. When no such file exists, it creates fresh databases in a work folder, lets StatsBuilder
 * fill charge items, then houses with their charge-item rows, then receipts with their lines
 * through one BenchDbWriter, and moves the file into the cache. The counts are always read back
 * from the file, so a reused file reports the same figures as a fresh build.
 */
#include "testsupport/statsdatabase.h"

#include "testsupport/benchwriter.h"

#include "charging/capitals.h"
#include "core/db/databasefiles.h"
#include "core/db/sqlconnection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <array>
#include <vector>

namespace {

constexpr int kHouses = 100000;
constexpr int kStatsItems = 200;
constexpr int kStatsHouseItems = 5;
constexpr qint64 kLines = 1000000;
constexpr int kStatsLinesPerReceipt = 3;
constexpr int kDays = 1826; // five years

const char *const kSupervisors[] = {"王主管", "李主管", "张主管", "赵主管", "陈主管"};
const char *const kAccountants[] = {"周会计", "吴会计", "郑会计", "孙会计", "钱会计"};
const char *const kPayees[] = {"刘收款", "杨收款", "黄收款", "朱收款", "林收款", "何收款", "高收款", "罗收款"};
const char *const kSalesmen[] = {"业务甲", "业务乙", "业务丙", "业务丁", "业务戊",
                                 "业务己", "业务庚", "业务辛", "业务壬", "业务癸"};
const char *const kDepartments[] = {"客服部", "工程部", "财务部", "保安部", "保洁部", "绿化部"};
const char *const kPayKinds[] = {"现金", "微信", "支付宝", "银行转账"};
const char *const kSections[] = {"一区", "二区", "三区", "四区", "商铺区"};
const char *const kOperators[] = {"管理员", "前台一", "前台二", "前台三"};

// Cycles through a name list by index modulo its length, so Pick(kPayKinds, 5) takes entry 1 (5 %
// 4).
template <size_t N> const char *Pick(const char *const (&list)[N], qint64 i)
{
    return list[size_t(i % qint64(N))];
}

QString Day(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString Text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class StatsBuilder {
public:
    StatsBuilder(BenchDbWriter &w, const QDate &today) : w_(w), today_(today) {}

    StatsDatabaseInfo build()
    {
        items();
        houses();
        receipts();
        w_.exec("COMMIT"); // no ANALYZE: an office database has no statistics
        info_.today = today_;
        return info_;
    }

private:
    void items()
    {
        sqlite3_stmt *s = w_.prepare("insert into aa_chargeitem(chargeitemid,tablecode,name,namecode,price,chargeflag,"
                                     "cycleflag,useflag) values(?,?,?,?,?,?,?,0)");
        for (int i = 1; i <= kStatsItems; ++i)
            w_.insert(s, {i, QStringLiteral("C%1").arg(i, 3, 10, QChar(u'0')),
                          QStringLiteral("收费项目%1").arg(i, 3, 10, QChar(u'0')),
                          QStringLiteral("sfxm%1").arg(i, 3, 10, QChar(u'0')), 1.5 + i % 40, i % 5, i % 12});
    }

    // Gives slot k of a house an item id in 1..200: house 3, slot 2 gives (15 + 2) % 200 + 1 = 18.
    // The five slots of one house are consecutive, so they are distinct items.
    static int ItemOf(int house, int k) { return (house * kStatsHouseItems + k) % kStatsItems + 1; }

    void houses()
    {
        sqlite3_stmt *h = w_.prepare("insert into aa_house(houseid,tablecode,name,namecode,linkman,phone,useflag,marea,"
                                     "units,floors,newchargedate) values(?,?,?,?,?,?,?,?,?,?,?)");
        sqlite3_stmt *hc = w_.prepare("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,"
                                      "enddate,startqty,endqty,qty,price,amt) values(?,?,?,?,?,?,?,?,?,?)");
        qint64 key = 0;
        for (int id = 1; id <= kHouses; ++id) {
            // Stopped houses (useflag 1) keep their rows but are left out of the overdue count, as
            // in the query in StatsDatabase.
            const bool stopped = id % 100 == 0;
            w_.insert(h, {id, QStringLiteral("A%1-%2").arg(id % 30 + 1, 2, 10, QChar(u'0')).arg(id, 5, 10, QChar(u'0')),
                          QStringLiteral("业主%1").arg(id), QStringLiteral("yz%1").arg(id),
                          QStringLiteral("联系人%1").arg(id), QStringLiteral("139%1").arg(id, 8, 10, QChar(u'0')),
                          stopped ? 1 : 0, 60.5 + id % 90, id % 6 + 1, id % 30 + 1, Day(today_.addDays(-(id % 40)))});
            for (int k = 0; k < kStatsHouseItems; ++k) {
                // Slot 0 ends 1 to 60 days before today (id 75 gives today minus 16). Slot 1 has
                // no end date. Slots 2 to 4 end 30 to 329 days ahead.
                QVariant end;
                if (k == 0)
                    end = Day(today_.addDays(-1 - id % 60)); // overdue
                else if (k > 1)
                    end = Day(today_.addDays(30 + id % 300));
                // The start is 30 days before the end, and stays null where the end is null.
                const QVariant start = end.isNull() ? QVariant() : QVariant(Day(QDate::fromString(end.toString(), Qt::ISODate).addDays(-30)));
                w_.insert(hc, {++key, id, ItemOf(id, k), start, end, 0.0, double(k * 10), 1.0, 2.5 + k, 2.5 + k});
                // Only slot 0 can end before today, so this matches the query's enddate < today
                // over houses in use.
                if (k == 0 && !stopped)
                    ++info_.overdue;
            }
        }
        info_.houses = kHouses;
    }

    // Caches the 14 formatted digit positions for each amount. Amounts take only the 500 values
    // 10.5 to 509.5, so the cache holds at most 500 entries and each amount is formatted once.
    const std::array<QString, 14> &digits(double amount)
    {
        auto it = digits_.find(amount);
        if (it == digits_.end()) {
            std::array<QString, 14> d;
            for (int p = 0; p < 14; ++p)
                d[size_t(p)] = AmountDigitAt(p, amount, AmountFormat{2, QStringLiteral("¥")});
            it = digits_.insert(amount, d);
        }
        return it.value();
    }

    void receipts()
    {
        sqlite3_stmt *sale = w_.prepare(
            "insert into ss_sale(saleid,billcode,billdate,op_name,houseid,linkman,phone,zg_name,kj_name,skr_name,"
            "ywy_name,department_name,skfs_name,section_name,m_remark,totalamt,billstate,zf_name,zfdate,printqty) "
            "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        sqlite3_stmt *line = w_.prepare(
            "insert into ss_saledetail(saledetailid,saleid,chargeitemid,startdate,enddate,startqty,endqty,qty,price,amt,"
            "d_remark,f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,yy1,sy1,by1,qy1) "
            "values(?,?,?,?,?,?,?,?,?,?,'',?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        // Ceiling division gives 333,334 receipts, and the lineKey bound leaves the last receipt
        // with a single line.
        const qint64 receipts = (kLines + kStatsLinesPerReceipt - 1) / kStatsLinesPerReceipt;
        qint64 lineKey = 0;
        for (qint64 i = 0; i < receipts; ++i) {
            // Spreads the receipts evenly over five years in non-decreasing order. Receipt 0 falls
            // (333,333 × 1826) / 333,334 = 1825 days back, and the last falls on today.
            const QDate date = today_.addDays(-((receipts - 1 - i) * kDays / receipts));
            // 7919 is prime and shares no factor with 100,000, so any 100,000 consecutive receipts
            // land on distinct houses.
            const int house = int((i * 7919) % kHouses) + 1;
            // Each line covers the whole calendar month of its receipt, from its first day to the
            // day before the next month begins.
            const QDate first(date.year(), date.month(), 1);
            double total = 0;
            for (int k = 0; k < kStatsLinesPerReceipt && lineKey < kLines; ++k) {
                const double amt = 10.5 + double((i * 13 + k * 7) % 500);
                total += amt;
                const std::array<QString, 14> &d = digits(amt);
                w_.insert(line, {++lineKey, i + 1, ItemOf(house, k), Day(first), Day(first.addMonths(1).addDays(-1)),
                                 0.0, 0.0, 1.0, amt, amt, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9],
                                 d[10], d[11], d[12], d[13]});
            }
            // Receipts 7, 27, 47 and so on are void: state 2, with the voiding user and 10:00 on
            // the receipt's own date.
            const bool voided = i % 20 == 7;
            // Staff fields step with i / 3, i / 7, i / 11 and so on, so the names do not move
            // together across receipts. The section follows the house.
            w_.insert(sale, {i + 1, QStringLiteral("SK%1%2").arg(date.toString(QStringLiteral("yyyyMMdd"))).arg(i, 7, 10, QChar(u'0')),
                             Day(date), Text(Pick(kOperators, i)), house, QStringLiteral("联系人%1").arg(house),
                             QStringLiteral("139%1").arg(house, 8, 10, QChar(u'0')), Text(Pick(kSupervisors, i / 3)),
                             Text(Pick(kAccountants, i / 7)), Text(Pick(kPayees, i)), Text(Pick(kSalesmen, i / 11)),
                             Text(Pick(kDepartments, i / 5)), Text(Pick(kPayKinds, i / 2)), Text(Pick(kSections, house)),
                             QString(), total, voided ? 2 : 0, voided ? QVariant(Text("管理员")) : QVariant(),
                             voided ? QVariant(Day(date) + QStringLiteral(" 10:00:00")) : QVariant(), 1});
            ++info_.receipts;
        }
        info_.lines = lineKey;
    }

    BenchDbWriter &w_;
    QDate today_;
    StatsDatabaseInfo info_;
    QHash<double, std::array<QString, 14>> digits_;
};

} // namespace

StatsDatabaseInfo StatsDatabase()
{
    const QDate today = QDate::currentDate();
    // PROPFEE_BINARY_DIR places the cache in the build tree.
    const QDir cache(QStringLiteral(PROPFEE_BINARY_DIR "/bench-data"));
    cache.mkpath(QStringLiteral("."));
    // The name carries the first 16 hex digits of SHA-1 over the schema script, "stats v1 " and
    // today's date. A changed schema or a new day therefore gives a new file instead of reusing a
    // stale one.
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(SchemaScript(DatabaseKind::Data).toUtf8());
    h.addData(QByteArrayLiteral("stats v1 ") + Day(today).toUtf8());
    const QString path = cache.filePath(QStringLiteral("stats-") + QString::fromLatin1(h.result().toHex().left(16)) +
                                        QStringLiteral(".db"));
    StatsDatabaseInfo info;
    if (!QFile::exists(path)) {
        // The work folder sits inside the cache folder, so the final rename stays on one file
        // system. An unfinished build never bears the cache name, and the work folder goes when
        // this block ends.
        QTemporaryDir work(cache.filePath(QStringLiteral("building-XXXXXX")));
        CreateMissingDatabases(work.path());
        const QString built = DatabaseFilePath(DatabaseKind::Data, work.path());
        {
            // The writer lives in its own block, so it is closed before its side files are removed
            // and the database is moved.
            BenchDbWriter w(built, QStringLiteral("building the statistics database"));
            info = StatsBuilder(w, today).build();
        }
        QFile::remove(built + QStringLiteral("-wal"));
        QFile::remove(built + QStringLiteral("-shm"));
        // A failed rename is accepted when the target exists by then, since another build has
        // placed the same file.
        if (!QFile::rename(built, path) && !QFile::exists(path))
            throw SqlError(QStringLiteral("building the statistics database: cannot move it to %1").arg(path));
    }
    // On reuse, info is still empty here, so every count is queried from the file. The overdue
    // query compares ISO date strings, which sort like the dates.
    SqlConnection conn = SqlConnection::openFile(path);
    info.path = path;
    info.today = today;
    info.houses = conn.scalar(QStringLiteral("select count(*) from aa_house")).toLongLong();
    info.receipts = conn.scalar(QStringLiteral("select count(*) from ss_sale")).toLongLong();
    info.lines = conn.scalar(QStringLiteral("select count(*) from ss_saledetail")).toLongLong();
    info.overdue = conn.scalar(QStringLiteral("select count(*) from aa_housechargeitem a join aa_house b on "
                                              "a.houseid=b.houseid where b.useflag=0 and a.enddate<?"),
                               {Day(today)})
                       .toLongLong();
    return info;
}
