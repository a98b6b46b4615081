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

// Opens an existing file read-write, since there is no create flag, and without the connection
// mutex, so the connection should stay on one thread.
RawDb::RawDb(const QString &path)
{
    sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Waits up to 15 seconds on a locked database instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 15000);
    RegisterAccessFunctions(db_); // as the program's connections: statements may call code_serial & co.
    exec("PRAGMA foreign_keys=ON;PRAGMA synchronous=FULL;PRAGMA journal_mode=WAL");
}

// Every statement from prepare is finalized before the close, because sqlite3_close refuses to
// close while statements are left open.
RawDb::~RawDb()
{
    for (sqlite3_stmt *s : stmts_)
        sqlite3_finalize(s);
    sqlite3_close(db_);
}

// The returned statement stays owned by RawDb, so callers reset it between uses but never finalize
// it.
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

// True only on SQLITE_OK; the error message is not kept.
bool RawDb::exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

namespace {

// The recompute's statements, in the order of the names below.
enum : int {
    // Each name indexes kStatements, so the two lists must keep the same order, and
    // kStatementCount sizes the array.
    kHouseOfReceipt, kItemsOfReceipt, kItemLines, kRowsWithBase, kHandOfItem, kNextKey, kInsertState,
    kKeepInsertedBase, kKeepBase, kUpdateRow, kMarkCharged, kForgetBase, kForgetRowBase, kDepositLines,
    kLatestBillDate, kUpdateHouse, kStatementCount
};

const char *const kStatements[kStatementCount] = {
    "select houseid from ss_sale where saleid=?",
    "select a.chargeitemid,b.chargeflag from ss_saledetail a left join aa_chargeitem b "
    "on a.chargeitemid=b.chargeitemid where a.saleid=? order by a.saledetailid",
    "select a.saledetailid,b.saleid,b.billcode,b.billdate,b.zfdate,b.billstate,a.startdate,a.enddate,a.startqty,"
    "a.endqty,a.qty,a.price,a.housechargeitemid,a.writtenorder,a.newmeter,a.meterplace from ss_sale b cross join ss_saledetail a "
    "on a.saleid=b.saleid where b.houseid=? and a.chargeitemid=? order by b.billdate,b.saleid,a.saledetailid",
    "select h.housechargeitemid,h.startdate,h.enddate,h.endqty,h.qty,h.price,b.enddate,b.endqty,b.known,"
    "h.startqty,b.qty,b.price,b.charged,s.bornafter,s.dateafter,s.readingafter,s.qtyafter,s.priceafter "
    "from aa_housechargeitem h left join aa_housechargeitem_base b on b.housechargeitemid=h.housechargeitemid "
    "left join aa_housechargeitem_set s on s.housechargeitemid=h.housechargeitemid "
    "where h.houseid=? and h.chargeitemid=? order by h.housechargeitemid",
    "select c.housechargeitemid,c.writtenorder,c.field,c.value from aa_housechargeitem_hand c "
    "inner join aa_housechargeitem h on h.housechargeitemid=c.housechargeitemid "
    "where h.houseid=? and h.chargeitemid=? order by c.writtenorder,c.housechargeitem_handid",
    "insert into xt_tablekey(tablename,maxkey) values(?,1) "
    "on conflict(tablename) do update set maxkey=maxkey+1 returning maxkey",
    "insert into aa_housechargeitem(housechargeitemid,houseid,chargeitemid,startdate,enddate,startqty,endqty,"
    "qty,price,amt)values(?,?,?,?,?,?,?,?,?,0)",
    "insert or ignore into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known,charged) "
    "select housechargeitemid,null,startqty,1,1 from aa_housechargeitem where housechargeitemid=?",
    "insert or ignore into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known,qty,price) "
    "select housechargeitemid,enddate,endqty,1,qty,price from aa_housechargeitem where houseid=? and chargeitemid=?",
    "update aa_housechargeitem set enddate=?,endqty=?,qty=?,price=? where housechargeitemid=?",
    "update aa_housechargeitem_base set charged=? where housechargeitemid=?",
    "delete from aa_housechargeitem_base where housechargeitemid in "
    "(select housechargeitemid from aa_housechargeitem where houseid=? and chargeitemid=?)",
    "delete from aa_housechargeitem_base where housechargeitemid=?",
    "select a.amt from (ss_sale b cross join ss_saledetail a on a.saleid=b.saleid) "
    "inner join aa_chargeitem c on a.chargeitemid=c.chargeitemid "
    "where b.billstate=0 and b.houseid=? and c.chargeflag=3",
    "select billdate from ss_sale where houseid=? and billstate=0 order by billdate desc limit 1",
    "update aa_house set yjamt=?,newchargedate=? where houseid=?",
};

// A text of a row (null: a null text), read as the program's loader reads it.
QString TextAt(sqlite3_stmt *st, int col)
{
    // SQL NULL gives a null QString. The byte count is read after the text call so that the length
    // matches the UTF-8 returned.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, col)) : QString();
}

// A value of a row as the rule reads it.
QVariant ValueAt(sqlite3_stmt *st, int col)
{
    // Keeps the stored type: integers become qlonglong and reals become double. NULL and blobs
    // fall to an invalid QVariant.
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, col)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, col));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, col)),
                                          sqlite3_column_bytes(st, col)));
    default: return QVariant();
    }
}

// Only qlonglong and double bind as numbers; any other type, an int included, binds as its text.
// SQLITE_TRANSIENT makes SQLite copy the local buffer before it goes out of scope.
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

// Binds at positions first and first+1, which suits the statements filtered by houseid=? and
// chargeitemid=? in that order.
void BindPair(sqlite3_stmt *st, int first, sqlite3_int64 a, sqlite3_int64 b)
{
    sqlite3_bind_int64(st, first, a);
    sqlite3_bind_int64(st, first + 1, b);
}

// For statements with no row to read: the step result is ignored and the reset readies the next
// bind.
void Step(sqlite3_stmt *st)
{
    sqlite3_step(st);
    sqlite3_reset(st);
}

} // namespace

// st_ receives the statements in enum order, so at(k) hands back kStatements[k].
RawHouseState::RawHouseState(RawDb &raw)
{
    for (const char *sql : kStatements)
        st_.push_back(raw.prepare(sql));
    const SystemSettings settings = CurrentSettings(); // values the program holds in memory
    startDays_ = settings.autoAddStartDays;
    // The number of amount decimals is clamped to 0..6. For example, a setting of 2 gives a scale
    // of 100.
    amountScale_ = std::pow(10.0, std::clamp(settings.pointAmt, 0, 6));
}

// Every line of this item on any receipt of the house, ordered by bill date, receipt, then line.
// These are the rows the rule replays.
QList<ItemLine> RawHouseState::itemLines(sqlite3_int64 houseId, sqlite3_int64 item)
{
    QList<ItemLine> lines;
    sqlite3_stmt *st = at(kItemLines);
    BindPair(st, 1, houseId, item);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ItemLine l;
        l.lineId = sqlite3_column_int64(st, 0);
        l.saleId = sqlite3_column_int64(st, 1);
        l.billCode = TextAt(st, 2);
        l.billDate = TextAt(st, 3);
        l.voidDate = TextAt(st, 4);
        // A receipt counts as valid only when billstate is present and 0, so a null state counts
        // as not valid.
        l.valid = sqlite3_column_type(st, 5) != SQLITE_NULL && sqlite3_column_int64(st, 5) == 0;
        l.startDate = ValueAt(st, 6);
        l.endDate = ValueAt(st, 7);
        l.startQty = ValueAt(st, 8);
        l.endQty = ValueAt(st, 9);
        l.qty = ValueAt(st, 10);
        l.price = ValueAt(st, 11);
        l.rowId = sqlite3_column_int64(st, 12);
        l.order = sqlite3_column_int64(st, 13);
        l.newMeter = sqlite3_column_int64(st, 14) != 0;
        // -1 marks a null meter place, so it stays distinct from a place numbered 0.
        l.meterPlace = sqlite3_column_type(st, 15) == SQLITE_NULL ? -1 : sqlite3_column_int(st, 15);
        lines << l;
    }
    sqlite3_reset(st);
    return lines;
}

// Reads the item's state rows with their left-joined base and setting rows; base columns read null
// where a row has no base. The hand changes are then attached to their rows in written order.
QList<ItemRow> RawHouseState::itemRows(sqlite3_int64 houseId, sqlite3_int64 item)
{
    QList<ItemRow> rows;
    sqlite3_stmt *st = at(kRowsWithBase);
    BindPair(st, 1, houseId, item);
    while (sqlite3_step(st) == SQLITE_ROW) {
        ItemRow r;
        r.id = sqlite3_column_int64(st, 0);
        r.startDate = ValueAt(st, 1);
        r.endDate = ValueAt(st, 2);
        r.endQty = ValueAt(st, 3);
        r.qty = ValueAt(st, 4);
        r.price = ValueAt(st, 5);
        r.baseDate = ValueAt(st, 6);
        r.baseQty = ValueAt(st, 7);
        // -1 means no base row, or a null known flag.
        r.baseKnown = sqlite3_column_type(st, 8) == SQLITE_NULL ? -1 : sqlite3_column_int(st, 8);
        r.startQty = ValueAt(st, 9);
        r.baseQuantity = ValueAt(st, 10);
        r.basePrice = ValueAt(st, 11);
        r.charged = sqlite3_column_type(st, 12) != SQLITE_NULL && sqlite3_column_int(st, 12) != 0;
        r.bornAfter = sqlite3_column_int64(st, 13);
        r.dateSetAfter = sqlite3_column_int64(st, 14);
        r.readingSetAfter = sqlite3_column_int64(st, 15);
        r.qtySetAfter = sqlite3_column_int64(st, 16);
        r.priceSetAfter = sqlite3_column_int64(st, 17);
        rows << r;
    }
    sqlite3_reset(st);
    sqlite3_stmt *hand = at(kHandOfItem);
    BindPair(hand, 1, houseId, item);
    while (sqlite3_step(hand) == SQLITE_ROW) {
        const sqlite3_int64 rowId = sqlite3_column_int64(hand, 0);
        // Linear search over the rows. A hand change whose row is not among them is dropped.
        for (ItemRow &r : rows)
            if (r.id == rowId) {
                r.hand.append(HandChange{sqlite3_column_int64(hand, 1), sqlite3_column_int(hand, 2), ValueAt(hand, 3)});
                break;
            }
    }
    sqlite3_reset(hand);
    return rows;
}

// Applies one decision in a fixed order: the new row, kept bases, per-row updates, then base
// removal. The kForgetBase and kForgetRowBase deletes come last, so charged marks are written
// before them.
void RawHouseState::write(sqlite3_int64 houseId, sqlite3_int64 item, const ItemDecision &d)
{
    // kNextKey bumps this table's counter in xt_tablekey and returns it. The first use inserts 1,
    // and each later use returns the old value plus 1.
    if (d.newRow && item > 0) {
        sqlite3_stmt *key = at(kNextKey);
        sqlite3_bind_text(key, 1, "aa_housechargeitem", -1, SQLITE_STATIC);
        sqlite3_step(key);
        const sqlite3_int64 k = sqlite3_column_int64(key, 0);
        sqlite3_reset(key);
        sqlite3_stmt *insert = at(kInsertState);
        sqlite3_bind_int64(insert, 1, k);
        BindPair(insert, 2, houseId, item);
        const NewRowState &n = *d.newRow;
        int i = 4;
        // Fills parameters 4 to 9 in column order, from startdate to price; amt is fixed at 0 in
        // the SQL.
        for (const QVariant &v : {n.startDate, n.endDate, n.startQty, n.endQty, n.qty, n.price})
            Bind(insert, i++, v);
        Step(insert);
        sqlite3_bind_int64(at(kKeepInsertedBase), 1, k);
        // Gives the new row a base with no end date, the row's start reading as its end reading,
        // and known and charged both 1. Insert or ignore leaves an existing base alone.
        Step(at(kKeepInsertedBase));
    }
    // Copies each row's current end values into a base row only where that row has none yet.
    if (d.keepBases) {
        BindPair(at(kKeepBase), 1, houseId, item);
        Step(at(kKeepBase));
    }
    sqlite3_stmt *update = at(kUpdateRow), *mark = at(kMarkCharged);
    bool keptPerRow = false;
    for (const RowState &r : d.rows) {
        Bind(update, 1, r.endDate);
        Bind(update, 2, r.endQty);
        Bind(update, 3, r.qty);
        Bind(update, 4, r.price);
        sqlite3_bind_int64(update, 5, r.id);
        Step(update);
        // When bases are being forgotten, the mark is skipped for rows that do not keep their
        // base, since their base rows are handled again below.
        if (r.chargedChanged && (!d.forgetBases || r.keepsBase)) {
            sqlite3_bind_int(mark, 1, r.charged ? 1 : 0);
            sqlite3_bind_int64(mark, 2, r.id);
            Step(mark);
        }
        keptPerRow = keptPerRow || (d.forgetBases && (r.setUpUnknown || r.keepsBase));
    }
    // Example: three rows where none keeps its base and none is set-up-unknown give one delete for
    // all of the item's bases. If one row keeps its base, the rows are handled one by one: it is
    // skipped, a set-up-unknown row gets charged=0, and the rest lose their base.
    if (d.forgetBases && !keptPerRow) {
        BindPair(at(kForgetBase), 1, houseId, item);
        Step(at(kForgetBase));
    } else if (d.forgetBases) {
        for (const RowState &r : d.rows) {
            if (r.keepsBase)
                continue;
            sqlite3_stmt *st = r.setUpUnknown ? mark : at(kForgetRowBase);
            if (r.setUpUnknown) {
                sqlite3_bind_int(st, 1, 0);
                sqlite3_bind_int64(st, 2, r.id);
            } else {
                sqlite3_bind_int64(st, 1, r.id);
            }
            Step(st);
        }
    }
}

// A receipt that is missing or has no house returns before any write.
void RawHouseState::run(sqlite3_int64 saleId)
{
    sqlite3_stmt *house = at(kHouseOfReceipt);
    sqlite3_bind_int64(house, 1, saleId);
    const sqlite3_int64 houseId = sqlite3_step(house) == SQLITE_ROW ? sqlite3_column_int64(house, 0) : 0;
    sqlite3_reset(house);
    if (houseId <= 0)
        return;
    // Distinct items in first-seen order, each with its charge flag. A null flag reads as 0
    // through sqlite3_column_int, so it is treated as kind 0.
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
        if (kind == 0 || kind == 1 || kind == 4) { // periodic, metered, shared energy keep a state
            const QList<ItemLine> lines = itemLines(houseId, item); // read in the program's order
            const QList<ItemRow> rows = itemRows(houseId, item);
            // the program's own rule decides the rows from the values read here
            write(houseId, item, DecideItemRows(kind, lines, rows, startDays_));
        }
    // the deposit balance summed in whole units of the amount decimals, as
    // the program sums it in decimals
    sqlite3_stmt *deposits = at(kDepositLines), *lastDate = at(kLatestBillDate), *update = at(kUpdateHouse);
    sqlite3_bind_int64(deposits, 1, houseId);
    // Summing whole units avoids binary drift. With a scale of 100, the amounts 0.1 and 0.2 become
    // 10 and 20 units, which gives exactly 0.3.
    qint64 units = 0;
    while (sqlite3_step(deposits) == SQLITE_ROW)
        units += std::llround(sqlite3_column_double(deposits, 0) * amountScale_);
    sqlite3_reset(deposits);
    const double sum = double(units) / amountScale_;
    sqlite3_bind_int64(lastDate, 1, houseId);
    // A null or empty latest bill date, or no valid receipt at all, stores a null newchargedate.
    if (sqlite3_step(lastDate) == SQLITE_ROW && sqlite3_column_bytes(lastDate, 0) > 0)
        Bind(update, 2, ValueAt(lastDate, 0));
    else
        sqlite3_bind_null(update, 2);
    sqlite3_bind_double(update, 1, sum);
    sqlite3_bind_int64(update, 3, houseId);
    Step(update);
    // lastDate is reset only after the update has stepped, because its value was bound from this
    // statement's current row.
    sqlite3_reset(lastDate);
}
