#include "rawsqlite.h"

#include "core/db/accessfunctions.h"
#include "core/settings/systemsettings.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

RawDb::RawDb(const QString &path)
{
    sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db_, 15000);
    RegisterAccessFunctions(db_); // as the program's connections: statements may call code_serial & co.
    exec("PRAGMA foreign_keys=ON;PRAGMA synchronous=FULL;PRAGMA journal_mode=WAL");
}

RawDb::~RawDb()
{
    for (sqlite3_stmt *s : stmts_)
        sqlite3_finalize(s);
    sqlite3_close(db_);
}

sqlite3_stmt *RawDb::prepare(const char *sql)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
        // A statement that does not prepare would make every later step a
        // no-op and the comparison meaningless.
        std::fprintf(stderr, "raw statement does not prepare: %s\n%s\n", sqlite3_errmsg(db_), sql);
        std::abort();
    }
    stmts_.push_back(s);
    return s;
}

bool RawDb::exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

namespace {

// The recompute's statements, in the order of the names below.
enum : int {
    kHouseOfReceipt, kItemsOfReceipt, kLatestLine, kStateRows, kNextKey, kInsertState,
    kKeepInsertedBase, kKeepBase, kUpdateWhole, kUpdateReached, kReturnToBase, kFirstLine, kReturnToFirstLine,
    kReturnUnknown, kForgetBase, kDepositLines, kLatestBillDate, kUpdateHouse, kStatementCount
};

const char *const kStatements[kStatementCount] = {
    "select houseid from ss_sale where saleid=?",
    "select a.chargeitemid,b.chargeflag from ss_saledetail a left join aa_chargeitem b "
    "on a.chargeitemid=b.chargeitemid where a.saleid=? order by a.saledetailid",
    "select a.startdate,a.enddate,a.startqty,a.endqty,a.qty,a.price from ss_sale b cross join ss_saledetail a "
    "on a.saleid=b.saleid where b.billstate=0 and b.houseid=? and a.chargeitemid=? "
    "order by case when (select c.chargeflag from aa_chargeitem c where c.chargeitemid=a.chargeitemid)=1 "
    "then ifnull(nullif(a.enddate,''),b.billdate) else nullif(a.enddate,'') end desc,"
    "b.billdate desc,a.saledetailid desc limit 1",
    "select count(*) from aa_housechargeitem where houseid=? and chargeitemid=?",
    "insert into xt_tablekey(tablename,maxkey) values(?,1) "
    "on conflict(tablename) do update set maxkey=maxkey+1 returning maxkey",
    "insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,"
    "qty,price,amt)values(?,?,?,?,?,?,?,?,?,0)",
    "insert or ignore into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known) "
    "select housechargeitemid,null,startqty,1 from aa_housechargeitem where housechargeitemid=?",
    "insert or ignore into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known) "
    "select housechargeitemid,enddate,endqty,1 from aa_housechargeitem where houseid=? and chargeitemid=?",
    "update aa_housechargeitem set enddate=?,endqty=?,qty=?,price=? where houseid=? and chargeitemid=?",
    "update aa_housechargeitem set enddate=?,endqty=? where houseid=? and chargeitemid=?",
    "update aa_housechargeitem set "
    "enddate=(select b.enddate from aa_housechargeitem_base b where b.housechargeitemid=aa_housechargeitem.housechargeitemid),"
    "endqty=(select b.endqty from aa_housechargeitem_base b where b.housechargeitemid=aa_housechargeitem.housechargeitemid) "
    "where houseid=? and chargeitemid=? and exists (select 1 from aa_housechargeitem_base b "
    "where b.housechargeitemid=aa_housechargeitem.housechargeitemid and b.known=1)",
    "select a.startdate,a.startqty from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.houseid=? and a.chargeitemid=? order by b.billdate,b.saleid,a.saledetailid limit 1",
    "update aa_housechargeitem set enddate=case when ifnull(startdate,'')=? then null else ? end,endqty=? "
    "where houseid=? and chargeitemid=? and exists (select 1 from aa_housechargeitem_base b "
    "where b.housechargeitemid=aa_housechargeitem.housechargeitemid and b.known=0)",
    "update aa_housechargeitem set enddate=null,endqty=startqty where houseid=? and chargeitemid=? and exists "
    "(select 1 from aa_housechargeitem_base b where b.housechargeitemid=aa_housechargeitem.housechargeitemid "
    "and b.known=0)",
    "delete from aa_housechargeitem_base where housechargeitemid in "
    "(select housechargeitemid from aa_housechargeitem where houseid=? and chargeitemid=?)",
    "select a.amt from (ss_sale b cross join ss_saledetail a on a.saleid=b.saleid) "
    "inner join aa_chargeitem c on a.chargeitemid=c.chargeitemid "
    "where b.billstate=0 and b.houseid=? and c.chargeflag=3",
    "select billdate from ss_sale where houseid=? and billstate=0 order by billdate desc limit 1",
    "update aa_house set yjamt=?,newchargedate=? where houseid=?",
};

// A value of the latest line as the recompute writes it: an empty date is
// null, a null number 0.
void BindLatest(sqlite3_stmt *to, int i, sqlite3_stmt *latest, int col, bool date)
{
    const int type = sqlite3_column_type(latest, col);
    if (date && (type == SQLITE_NULL || (type == SQLITE_TEXT && sqlite3_column_bytes(latest, col) == 0)))
        sqlite3_bind_null(to, i);
    else if (!date && type == SQLITE_NULL)
        sqlite3_bind_double(to, i, 0);
    else
        sqlite3_bind_value(to, i, sqlite3_column_value(latest, col));
}

void BindPair(sqlite3_stmt *st, int first, sqlite3_int64 a, sqlite3_int64 b)
{
    sqlite3_bind_int64(st, first, a);
    sqlite3_bind_int64(st, first + 1, b);
}

void Step(sqlite3_stmt *st)
{
    sqlite3_step(st);
    sqlite3_reset(st);
}

} // namespace

RawHouseState::RawHouseState(RawDb &raw)
{
    for (const char *sql : kStatements)
        st_.push_back(raw.prepare(sql));
    const SystemSettings settings = CurrentSettings(); // values the program holds in memory
    startDays_ = settings.autoAddStartDays;
    amountScale_ = std::pow(10.0, std::clamp(settings.pointAmt, 0, 6));
}

void RawHouseState::returnToBeforeTheFirstReceipt(sqlite3_int64 houseId, sqlite3_int64 item)
{
    BindPair(at(kReturnToBase), 1, houseId, item);
    Step(at(kReturnToBase));
    sqlite3_stmt *first = at(kFirstLine);
    BindPair(first, 1, houseId, item);
    if (sqlite3_step(first) == SQLITE_ROW) {
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(first, 0));
        const QDate start = text ? QDate::fromString(QString::fromUtf8(text), QStringLiteral("yyyy-MM-dd")) : QDate();
        const QByteArray startText = start.isValid() ? start.toString(QStringLiteral("yyyy-MM-dd")).toUtf8() : "";
        const QByteArray paidUpTo =
            start.isValid() ? start.addDays(-startDays_).toString(QStringLiteral("yyyy-MM-dd")).toUtf8() : QByteArray();
        sqlite3_stmt *back = at(kReturnToFirstLine);
        sqlite3_bind_text(back, 1, startText.constData(), int(startText.size()), SQLITE_TRANSIENT);
        if (paidUpTo.isNull())
            sqlite3_bind_null(back, 2);
        else
            sqlite3_bind_text(back, 2, paidUpTo.constData(), int(paidUpTo.size()), SQLITE_TRANSIENT);
        BindLatest(back, 3, first, 1, false);
        BindPair(back, 4, houseId, item);
        sqlite3_reset(first);
        Step(back);
    } else {
        sqlite3_reset(first);
        BindPair(at(kReturnUnknown), 1, houseId, item);
        Step(at(kReturnUnknown));
    }
    BindPair(at(kForgetBase), 1, houseId, item);
    Step(at(kForgetBase));
}

void RawHouseState::recomputeItem(sqlite3_int64 houseId, sqlite3_int64 item)
{
    sqlite3_stmt *latest = at(kLatestLine);
    BindPair(latest, 1, houseId, item);
    const bool found = sqlite3_step(latest) == SQLITE_ROW;
    sqlite3_stmt *rowsSt = at(kStateRows);
    BindPair(rowsSt, 1, houseId, item);
    sqlite3_step(rowsSt);
    const sqlite3_int64 rows = sqlite3_column_int64(rowsSt, 0);
    sqlite3_reset(rowsSt);
    if (rows == 0) {
        if (found && item > 0) {
            sqlite3_stmt *key = at(kNextKey);
            sqlite3_bind_text(key, 1, "aa_housechargeitem", -1, SQLITE_STATIC);
            sqlite3_step(key);
            const sqlite3_int64 k = sqlite3_column_int64(key, 0);
            sqlite3_reset(key);
            sqlite3_stmt *insert = at(kInsertState);
            sqlite3_bind_int64(insert, 1, k);
            BindPair(insert, 2, houseId, item);
            for (int c = 0; c < 6; ++c)
                BindLatest(insert, 4 + c, latest, c, c < 2);
            Step(insert);
            sqlite3_bind_int64(at(kKeepInsertedBase), 1, k);
            Step(at(kKeepInsertedBase));
        }
    } else if (!found) {
        returnToBeforeTheFirstReceipt(houseId, item);
    } else {
        BindPair(at(kKeepBase), 1, houseId, item);
        Step(at(kKeepBase));
        sqlite3_stmt *write = at(rows == 1 ? kUpdateWhole : kUpdateReached);
        BindLatest(write, 1, latest, 1, true);
        if (rows == 1) {
            for (int c = 3; c < 6; ++c)
                BindLatest(write, c - 1, latest, c, false);
            BindPair(write, 5, houseId, item);
        } else {
            BindLatest(write, 2, latest, 3, false);
            BindPair(write, 3, houseId, item);
        }
        Step(write);
    }
    sqlite3_reset(latest);
}

void RawHouseState::run(sqlite3_int64 saleId)
{
    sqlite3_stmt *house = at(kHouseOfReceipt);
    sqlite3_bind_int64(house, 1, saleId);
    const sqlite3_int64 houseId = sqlite3_step(house) == SQLITE_ROW ? sqlite3_column_int64(house, 0) : 0;
    sqlite3_reset(house);
    if (houseId <= 0)
        return;
    std::vector<std::pair<sqlite3_int64, int>> seen;
    sqlite3_stmt *items = at(kItemsOfReceipt);
    sqlite3_bind_int64(items, 1, saleId);
    while (sqlite3_step(items) == SQLITE_ROW) {
        const sqlite3_int64 item = sqlite3_column_int64(items, 0);
        bool known = false;
        for (const auto &s : seen)
            known = known || s.first == item;
        if (!known)
            seen.emplace_back(item, sqlite3_column_int(items, 1));
    }
    sqlite3_reset(items);
    for (const auto &[item, kind] : seen)
        if (kind == 0 || kind == 1 || kind == 4) // periodic, metered, shared energy keep a state
            recomputeItem(houseId, item);
    // the deposit balance summed in whole units of the amount decimals, as
    // the program sums it in decimals
    sqlite3_stmt *deposits = at(kDepositLines), *lastDate = at(kLatestBillDate), *update = at(kUpdateHouse);
    sqlite3_bind_int64(deposits, 1, houseId);
    qint64 units = 0;
    while (sqlite3_step(deposits) == SQLITE_ROW)
        units += std::llround(sqlite3_column_double(deposits, 0) * amountScale_);
    sqlite3_reset(deposits);
    const double sum = double(units) / amountScale_;
    sqlite3_bind_int64(lastDate, 1, houseId);
    if (sqlite3_step(lastDate) == SQLITE_ROW)
        BindLatest(update, 2, lastDate, 0, true);
    else
        sqlite3_bind_null(update, 2);
    sqlite3_bind_double(update, 1, sum);
    sqlite3_bind_int64(update, 3, houseId);
    Step(update);
    sqlite3_reset(lastDate);
}
