#include "rawsqlite.h"

#include "core/db/accessfunctions.h"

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

RawHouseState::RawHouseState(RawDb &raw)
    : house_(raw.prepare("select houseid from ss_sale where saleid=?")),
      items_(raw.prepare("select a.chargeitemid,b.chargeflag from ss_saledetail a left join aa_chargeitem b "
                         "on a.chargeitemid=b.chargeitemid where a.saleid=? order by a.saledetailid")),
      latestByDate_(raw.prepare(
          "select a.startdate,a.enddate,a.startqty,a.endqty,a.qty,a.price from ss_sale b cross join ss_saledetail a "
          "on a.saleid=b.saleid where b.billstate=0 and b.houseid=? and a.chargeitemid=? order by a.enddate desc "
          "limit 1")),
      latestByQty_(raw.prepare(
          "select a.startdate,a.enddate,a.startqty,a.endqty,a.qty,a.price from ss_sale b cross join ss_saledetail a "
          "on a.saleid=b.saleid where b.billstate=0 and b.houseid=? and a.chargeitemid=? order by a.endqty desc "
          "limit 1")),
      rows_(raw.prepare("select count(*) from aa_housechargeitem where houseid=? and chargeitemid=?")),
      update_(raw.prepare(
          "update aa_housechargeitem set enddate=?,endqty=?,qty=?,price=? where houseid=? and chargeitemid=?")),
      deposits_(raw.prepare("select coalesce(sum(a.amt),0) from (ss_sale b cross join ss_saledetail a on "
                            "a.saleid=b.saleid) inner join aa_chargeitem c on a.chargeitemid=c.chargeitemid "
                            "where b.billstate=0 and b.houseid=? and c.chargeflag=3")),
      lastDate_(raw.prepare(
          "select billdate from ss_sale where houseid=? and billstate=0 order by billdate desc limit 1")),
      houseUpdate_(raw.prepare("update aa_house set yjamt=?,newchargedate=? where houseid=?")),
      key_(raw.prepare("insert into xt_tablekey(tablename,maxkey) values('aa_housechargeitem',1) "
                       "on conflict(tablename) do update set maxkey=maxkey+1 returning maxkey")),
      insert_(raw.prepare("insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,"
                          "startqty,endqty,qty,price,amt)values(?,?,?,?,?,?,?,?,?,0)")),
      updateReached_(raw.prepare("update aa_housechargeitem set enddate=?,endqty=? where houseid=? and chargeitemid=?")),
      updateUnpaid_(raw.prepare(
          "update aa_housechargeitem set enddate=null,endqty=startqty where houseid=? and chargeitemid=?"))
{
}

namespace {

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

} // namespace

void RawHouseState::recomputeItem(sqlite3_int64 houseId, sqlite3_int64 item, int kind)
{
    sqlite3_stmt *latest = kind == 1 ? latestByQty_ : latestByDate_;
    sqlite3_bind_int64(latest, 1, houseId);
    sqlite3_bind_int64(latest, 2, item);
    const bool found = sqlite3_step(latest) == SQLITE_ROW;
    sqlite3_bind_int64(rows_, 1, houseId);
    sqlite3_bind_int64(rows_, 2, item);
    sqlite3_step(rows_);
    const sqlite3_int64 rows = sqlite3_column_int64(rows_, 0);
    sqlite3_reset(rows_);
    sqlite3_stmt *write = nullptr;
    if (rows == 0) {
        if (found && item > 0) {
            sqlite3_step(key_);
            sqlite3_bind_int64(insert_, 1, sqlite3_column_int64(key_, 0));
            sqlite3_reset(key_);
            sqlite3_bind_int64(insert_, 2, houseId);
            sqlite3_bind_int64(insert_, 3, item);
            for (int c = 0; c < 6; ++c)
                BindLatest(insert_, 4 + c, latest, c, c < 2);
            write = insert_;
        }
    } else if (!found) {
        sqlite3_bind_int64(updateUnpaid_, 1, houseId);
        sqlite3_bind_int64(updateUnpaid_, 2, item);
        write = updateUnpaid_;
    } else if (rows == 1) {
        BindLatest(update_, 1, latest, 1, true);
        for (int c = 3; c < 6; ++c)
            BindLatest(update_, c - 1, latest, c, false);
        sqlite3_bind_int64(update_, 5, houseId);
        sqlite3_bind_int64(update_, 6, item);
        write = update_;
    } else {
        BindLatest(updateReached_, 1, latest, 1, true);
        BindLatest(updateReached_, 2, latest, 3, false);
        sqlite3_bind_int64(updateReached_, 3, houseId);
        sqlite3_bind_int64(updateReached_, 4, item);
        write = updateReached_;
    }
    if (write) {
        sqlite3_step(write);
        sqlite3_reset(write);
    }
    sqlite3_reset(latest);
}

void RawHouseState::run(sqlite3_int64 saleId)
{
    sqlite3_bind_int64(house_, 1, saleId);
    sqlite3_step(house_);
    const sqlite3_int64 houseId = sqlite3_column_int64(house_, 0);
    sqlite3_reset(house_);
    std::vector<std::pair<sqlite3_int64, int>> seen;
    sqlite3_bind_int64(items_, 1, saleId);
    while (sqlite3_step(items_) == SQLITE_ROW) {
        const sqlite3_int64 item = sqlite3_column_int64(items_, 0);
        bool known = false;
        for (const auto &s : seen)
            known = known || s.first == item;
        if (!known)
            seen.emplace_back(item, sqlite3_column_int(items_, 1));
    }
    sqlite3_reset(items_);
    for (const auto &[item, kind] : seen)
        if (kind == 0 || kind == 1 || kind == 4)
            recomputeItem(houseId, item, kind);
    sqlite3_bind_int64(deposits_, 1, houseId);
    sqlite3_step(deposits_);
    sqlite3_bind_int64(lastDate_, 1, houseId);
    sqlite3_step(lastDate_);
    sqlite3_bind_value(houseUpdate_, 1, sqlite3_column_value(deposits_, 0));
    sqlite3_bind_value(houseUpdate_, 2, sqlite3_column_value(lastDate_, 0));
    sqlite3_bind_int64(houseUpdate_, 3, houseId);
    sqlite3_step(houseUpdate_);
    sqlite3_reset(houseUpdate_);
    sqlite3_reset(deposits_);
    sqlite3_reset(lastDate_);
}
