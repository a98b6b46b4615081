#include "rawsqlite.h"

#include "core/db/accessfunctions.h"
#include "core/settings/systemsettings.h"
#include "core/util/datetext.h"
#include "receipts/itemlines.h"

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
    kHouseOfReceipt, kItemsOfReceipt, kValidLines, kRowsWithBase, kNextKey, kInsertState,
    kKeepInsertedBase, kKeepBase, kUpdateRow, kReturnToBase, kFirstLine, kReturnToFirstLine,
    kReturnUnknown, kForgetBase, kDepositLines, kLatestBillDate, kUpdateHouse, kStatementCount
};

const char *const kStatements[kStatementCount] = {
    "select houseid from ss_sale where saleid=?",
    "select a.chargeitemid,b.chargeflag from ss_saledetail a left join aa_chargeitem b "
    "on a.chargeitemid=b.chargeitemid where a.saleid=? order by a.saledetailid",
    "select a.saledetailid,b.saleid,b.billcode,b.billdate,b.zfdate,b.billstate,a.startdate,a.enddate,a.startqty,"
    "a.endqty,a.qty,a.price from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.houseid=? and a.chargeitemid=? and b.billstate=0 order by b.billdate,b.saleid,a.saledetailid",
    "select h.housechargeitemid,h.startdate,h.enddate,h.endqty,h.qty,h.price,b.enddate,b.endqty,b.known,"
    "h.startqty from aa_housechargeitem h left join aa_housechargeitem_base b on b.housechargeitemid=h.housechargeitemid "
    "where h.houseid=? and h.chargeitemid=? order by h.housechargeitemid",
    "insert into xt_tablekey(tablename,maxkey) values(?,1) "
    "on conflict(tablename) do update set maxkey=maxkey+1 returning maxkey",
    "insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,"
    "qty,price,amt)values(?,?,?,?,?,?,?,?,?,0)",
    "insert or ignore into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known) "
    "select housechargeitemid,null,startqty,1 from aa_housechargeitem where housechargeitemid=?",
    "insert or ignore into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known) "
    "select housechargeitemid,enddate,endqty,1 from aa_housechargeitem where houseid=? and chargeitemid=?",
    "update aa_housechargeitem set enddate=?,endqty=?,qty=?,price=? where housechargeitemid=?",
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

// A value of a row as the rule reads it.
QVariant ValueAt(sqlite3_stmt *st, int col)
{
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, col)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, col));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, col)),
                                          sqlite3_column_bytes(st, col)));
    default: return QVariant();
    }
}

void Bind(sqlite3_stmt *st, int i, const QVariant &v)
{
    if (v.isNull()) {
        sqlite3_bind_null(st, i);
    } else if (v.typeId() == QMetaType::LongLong) {
        sqlite3_bind_int64(st, i, v.toLongLong());
    } else if (v.typeId() == QMetaType::Double) {
        sqlite3_bind_double(st, i, v.toDouble());
    } else {
        const QByteArray text = v.toString().toUtf8();
        sqlite3_bind_text(st, i, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
}

QVariant NumberOr(const QVariant &stored, const QVariant &otherwise)
{
    const std::optional<double> v = RealNumber(stored);
    return v ? QVariant(*v) : otherwise;
}

QVariant DateOrNull(const QVariant &v) { return v.isNull() || v.toString().isEmpty() ? QVariant() : v; }

QVariant DateValue(const std::optional<QDate> &d)
{
    return d ? QVariant(d->toString(QStringLiteral("yyyy-MM-dd"))) : QVariant();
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
    const FirstLine first = firstLine(houseId, item);
    if (first.known) {
        sqlite3_stmt *back = at(kReturnToFirstLine);
        Bind(back, 1, first.start);
        Bind(back, 2, first.paidUpTo);
        Bind(back, 3, first.startQty);
        BindPair(back, 4, houseId, item);
        Step(back);
    } else {
        BindPair(at(kReturnUnknown), 1, houseId, item);
        Step(at(kReturnUnknown));
    }
    BindPair(at(kForgetBase), 1, houseId, item);
    Step(at(kForgetBase));
}

RawHouseState::FirstLine RawHouseState::firstLine(sqlite3_int64 houseId, sqlite3_int64 item)
{
    FirstLine f;
    sqlite3_stmt *first = at(kFirstLine);
    BindPair(first, 1, houseId, item);
    if (sqlite3_step(first) == SQLITE_ROW) {
        f.known = true;
        const QDate start = ParseDateText(ValueAt(first, 0).toString());
        f.startQty = sqlite3_column_type(first, 1) == SQLITE_NULL ? QVariant(0.0) : ValueAt(first, 1);
        if (start.isValid()) {
            f.start = start.toString(QStringLiteral("yyyy-MM-dd"));
            f.paidUpTo = start.addDays(-startDays_).toString(QStringLiteral("yyyy-MM-dd"));
        }
    }
    sqlite3_reset(first);
    return f;
}

QList<ItemLine> RawHouseState::validLines(sqlite3_int64 houseId, sqlite3_int64 item)
{
    QList<ItemLine> valid;
    sqlite3_stmt *lines = at(kValidLines);
    BindPair(lines, 1, houseId, item);
    while (sqlite3_step(lines) == SQLITE_ROW) {
        ItemLine l;
        l.lineId = sqlite3_column_int64(lines, 0);
        l.saleId = sqlite3_column_int64(lines, 1);
        l.billCode = ValueAt(lines, 2).toString();
        l.billDate = ValueAt(lines, 3).toString();
        l.voidDate = ValueAt(lines, 4).toString();
        l.valid = true;
        l.startDate = ValueAt(lines, 6);
        l.endDate = ValueAt(lines, 7);
        l.startQty = ValueAt(lines, 8);
        l.endQty = ValueAt(lines, 9);
        l.qty = ValueAt(lines, 10);
        l.price = ValueAt(lines, 11);
        valid << l;
    }
    sqlite3_reset(lines);
    return valid;
}

void RawHouseState::insertRow(sqlite3_int64 houseId, sqlite3_int64 item, const QList<ItemLine> &valid,
                              const LinesGive &give)
{
    const ItemLine &line = give.chargeLine ? *give.chargeLine : valid.last();
    sqlite3_stmt *key = at(kNextKey);
    sqlite3_bind_text(key, 1, "aa_housechargeitem", -1, SQLITE_STATIC);
    sqlite3_step(key);
    const sqlite3_int64 k = sqlite3_column_int64(key, 0);
    sqlite3_reset(key);
    sqlite3_stmt *insert = at(kInsertState);
    sqlite3_bind_int64(insert, 1, k);
    BindPair(insert, 2, houseId, item);
    Bind(insert, 4, RealDate(line.startDate) ? DateOrNull(line.startDate) : QVariant());
    Bind(insert, 5, DateValue(give.date));
    Bind(insert, 6, NumberOr(line.startQty, 0.0));
    Bind(insert, 7, give.reading ? QVariant(*give.reading) : QVariant(0.0));
    Bind(insert, 8, NumberOr(line.qty, 0.0));
    Bind(insert, 9, NumberOr(line.price, 0.0));
    Step(insert);
    sqlite3_bind_int64(at(kKeepInsertedBase), 1, k);
    Step(at(kKeepInsertedBase));
}

void RawHouseState::recomputeItem(sqlite3_int64 houseId, sqlite3_int64 item, int kind)
{
    const QList<ItemLine> valid = validLines(houseId, item);
    struct Row {
        sqlite3_int64 id;
        QVariant start, end, endQty, qty, price, baseDate, baseQty;
        int known;
        QVariant startQty;
    };
    std::vector<Row> rows;
    sqlite3_stmt *rowsSt = at(kRowsWithBase);
    BindPair(rowsSt, 1, houseId, item);
    while (sqlite3_step(rowsSt) == SQLITE_ROW)
        rows.push_back({sqlite3_column_int64(rowsSt, 0), ValueAt(rowsSt, 1), ValueAt(rowsSt, 2), ValueAt(rowsSt, 3),
                        ValueAt(rowsSt, 4), ValueAt(rowsSt, 5), ValueAt(rowsSt, 6), ValueAt(rowsSt, 7),
                        sqlite3_column_type(rowsSt, 8) == SQLITE_NULL ? -1 : sqlite3_column_int(rowsSt, 8),
                        ValueAt(rowsSt, 9)});
    sqlite3_reset(rowsSt);
    if (rows.empty()) {
        if (!valid.isEmpty() && item > 0)
            insertRow(houseId, item, valid, WhatTheLinesGive(valid, kind));
        return;
    }
    if (valid.isEmpty()) {
        returnToBeforeTheFirstReceipt(houseId, item);
        return;
    }
    BindPair(at(kKeepBase), 1, houseId, item);
    Step(at(kKeepBase));
    const bool shared = rows.size() > 1;
    std::optional<FirstLine> first;
    const auto firstOnce = [&]() -> const FirstLine & {
        if (!first)
            first = firstLine(houseId, item);
        return *first;
    };
    sqlite3_stmt *write = at(kUpdateRow);
    for (const Row &r : rows) {
        // a row's base: its kept one, the first line's start for one kept
        // before the bases were known, what it holds without an entry
        const LinesGive give = WhatTheLinesGiveTheRow(valid, kind, {r.start, r.startQty, shared});
        const ItemLine *charge = shared ? nullptr : give.chargeLine;
        QVariant date = DateValue(give.date), reading;
        if (!give.decidesDate)
            date = r.known == 1 ? DateOrNull(r.baseDate)
                   : r.known == 0
                       ? (!firstOnce().known || DateOrNull(r.start).toString() == firstOnce().start ? QVariant()
                                                                                              : firstOnce().paidUpTo)
                       : DateOrNull(r.end);
        if (give.reading)
            reading = *give.reading;
        else
            reading = r.known == 1   ? (r.baseQty.isNull() ? QVariant(0.0) : r.baseQty)
                      : r.known == 0 ? (firstOnce().known ? firstOnce().startQty : r.endQty)
                                     : r.endQty;
        Bind(write, 1, date);
        Bind(write, 2, reading);
        Bind(write, 3, charge ? NumberOr(charge->qty, r.qty) : r.qty);
        Bind(write, 4, charge ? NumberOr(charge->price, r.price) : r.price);
        sqlite3_bind_int64(write, 5, r.id);
        Step(write);
    }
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
            recomputeItem(houseId, item, kind);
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
    if (sqlite3_step(lastDate) == SQLITE_ROW && sqlite3_column_bytes(lastDate, 0) > 0)
        Bind(update, 2, ValueAt(lastDate, 0));
    else
        sqlite3_bind_null(update, 2);
    sqlite3_bind_double(update, 1, sum);
    sqlite3_bind_int64(update, 3, houseId);
    Step(update);
    sqlite3_reset(lastDate);
}
