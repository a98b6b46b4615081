// A new ten-line receipt saved end to end, as 保存 of the receipt entry does
// it on its worker: the meter check first (the house's rows read, each line
// naming the row it pays, each meter line met by its row's reading: nothing
// to ask here, since every line starts where its row stands; what each meter
// line does to its row kept with it), then the change set built from the
// entry's values and lines (capitals, digit columns, line changes), then the
// save engine (a connection of its own, BEGIN IMMEDIATE, the proposed number
// checked, keys, master and line inserts, the log row, the house state
// recompute in the same transaction: each row's history replayed by the kept
// decisions, commit). The house has five years of monthly receipts whose
// lines name their rows and keep their meter decisions (historyasnow.h), in
// the database of 100,000 houses and 1,000,000 receipt lines; each receipt
// pays the month after the one before, its meter readings going on from
// where the last left the meter, as an office's next receipts do.
// Beside it the same statements straight through the SQLite C API, each
// prepared once on a kept connection, every value read touched: the rows
// read and the meter check made in plain C++ (the row each line names held
// by the house, each meter line starting at its row's reading, its place in
// the meter's order; a period before its row began or two lines paying one
// row's period or readings refused), then the save's statements with the
// values the program's change sets carry (taken once) and the check's
// places, then the recompute (checked to be the program's statements; after
// the check both sides' rows and lines are compared). Every iteration
// commits a receipt (synchronous FULL in WAL, as the program runs); since
// each save's recompute reads all of the house's lines, each repetition saves
// a fixed number of receipts on a fresh copy of the database of its own, so
// that no figure depends on the saves before it.
// Each side saves once before its timing, so that the program's pooled
// connection holds its statements as the raw side's does (and both have
// read the house's pages once). Freed memory stays with the process while
// either side saves (KeptFreedMemory): each key the save draws opens a
// statement journal whose 64 KB block glibc otherwise gives back and takes
// again at the top of the heap (24 brk calls and some 450 fresh pages a
// save) or not, by what the process happened to run before, on both sides
// alike.
#include "charging/pickrules.h"
#include "core/auth/operator.h"
#include "core/bench/freshcopy.h"
#include "core/bench/keptmemory.h"
#include "core/bench/rawsqlite.h"
#include "core/db/databasefiles.h"
#include "core/db/memtable.h"
#include "core/db/sqlconnection.h"
#include "core/save/savechangeset.h"
#include "core/settings/systemsettings.h"
#include "historyasnow.h"
#include "rawsqlite.h"
#include "receipts/housestate.h"
#include "receipts/meterreplacement.h"
#include "receipts/lineamount.h"
#include "receipts/receiptlines.h"
#include "receipts/receiptsave.h"
#include "testsupport/benchmain.h"
#include "testsupport/bigdatabase.h"
#include "testsupport/fixturedb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

const OperatorSnapshot kOperator{2, QStringLiteral("收款员"), QStringLiteral("物业部"), {}};

constexpr int kSaves = 20; // per repetition, on a fresh copy, after one untimed save

struct SaveFixture {
    FixtureDb *prepared = nullptr; // the big database, its history house as now (historyasnow.h)
    qint64 house = 0;
    // the receipts each copy takes in turn ([0] before the timing, then one
    // per iteration): ten lines, one of each charge item, as the house pick
    // and the clerk leave them (the rows the house holds named, the meters
    // read on from where the receipt before left them)
    std::vector<MemTable> lines;
    std::vector<ReceiptHeaderValues> headers;
    std::vector<double> totals;
};

// A charge item as the house pick carries it, with the house's row of it.
struct PickedItem {
    qint64 item = 0;
    QString code, name;
    int kind = 0, cycle = 0;
    double price = 0;
    QVariant row;      // its housechargeitemid; null: the house holds none
    double reading = 0; // where the row's next line starts (ContinuedReadingColumn)
};

QList<PickedItem> PickedItems(FixtureDb &db, qint64 house, QDate *firstStart)
{
    QList<PickedItem> items;
    SqlConnection conn = db.data();
    SqlQuery q = conn.query(QStringLiteral("select b.chargeitemid,b.tablecode,b.name,b.chargeflag,b.cycleflag,b.price,"
                                           "a.housechargeitemid,a.enddate,")
                                + ContinuedReadingColumn()
                                + QStringLiteral(" from aa_chargeitem b left join aa_housechargeitem a on "
                                                 "a.chargeitemid=b.chargeitemid and a.houseid=? order by b.chargeitemid"),
                            {house});
    while (q.next()) {
        PickedItem p{q.intValue(0), q.textValue(1), q.textValue(2), int(q.intValue(3)), int(q.intValue(4)),
                     q.doubleValue(5), q.value(6), q.doubleValue(8)};
        const QDate paid = QDate::fromString(q.textValue(7), QStringLiteral("yyyy-MM-dd"));
        if (paid.isValid() && (!firstStart->isValid() || paid.addDays(1) > *firstStart))
            *firstStart = paid.addDays(1);
        items << p;
    }
    return items;
}

SaveFixture &Fixture()
{
    static SaveFixture f = [] {
        SaveFixture s;
        const BigDatabaseInfo info = BigDatabase();
        s.house = info.historyHouse;
        s.prepared = KeepForRun(new FixtureDb(info.path)); // the program's connections point at it first
        KeepHistoryAsNow(*s.prepared, s.house);
        QDate first;
        const QList<PickedItem> items = PickedItems(*s.prepared, s.house, &first);
        MemTable shape;
        LoadReceiptLines(shape, 0);
        for (int k = 0; k <= kSaves; ++k) {
            const QDate start = first.addMonths(k), end = start.addMonths(1).addDays(-1);
            MemTable lines = shape;
            double total = 0;
            for (const PickedItem &p : items) {
                const bool metered = p.kind == ChargeKind::Metered;
                const double from = metered ? p.reading + 10.0 * k : 0, qty = metered ? 10.0 : 1.0;
                const double amt = std::round(qty * p.price * 100) / 100;
                lines.append();
                lines.setFieldValue(u"chargeitemid", p.item);
                lines.setFieldValue(u"housechargeitemid", p.row);
                lines.setFieldValue(u"by_chargeitemno", p.code);
                lines.setFieldValue(u"by_chargeitemname", p.name);
                lines.setFieldValue(u"by_chargeflag", p.kind);
                lines.setFieldValue(u"by_cycleflag", p.cycle);
                lines.setFieldValue(u"startdate", start.toString(QStringLiteral("yyyy-MM-dd")));
                lines.setFieldValue(u"enddate", end.toString(QStringLiteral("yyyy-MM-dd")));
                lines.setFieldValue(u"startqty", from);
                lines.setFieldValue(u"endqty", metered ? from + qty : 0.0);
                lines.setFieldValue(u"qty", qty);
                lines.setFieldValue(u"price", p.price);
                lines.setFieldValue(u"amt", amt);
                lines.post();
                total += amt;
            }
            ReceiptHeaderValues h;
            h.billDate = start.addDays(4);
            h.houseId = s.house;
            h.houseText = QStringLiteral("A02-00001");
            h.linkman = QStringLiteral("联系人1");
            h.cashier = QStringLiteral("收款员");
            h.department = QStringLiteral("物业部");
            h.payKind = QStringLiteral("现金");
            h.billCodeProposed = true;
            s.lines.push_back(std::move(lines));
            s.headers.push_back(h);
            s.totals.push_back(std::round(total * 100) / 100);
        }
        return s;
    }();
    return f;
}

// A receipt number nobody has used yet.
QString NextBenchCode(const char *prefix)
{
    static int n = 0;
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(++n, 6, 10, QChar(u'0'));
}

// Per receipt numbered with `prefix`: its lines, and its meter lines that
// moved their rows by the kept decision (meterplace 1 or more): 10 and 2
// when every iteration saved its receipt whole and the meter check placed
// its meter lines.
struct WrittenLines {
    double lines = 0, placed = 0;
};
WrittenLines LinesPerReceipt(const FixtureDb &db, const char *prefix)
{
    SqlConnection conn = db.data();
    const QString like = QLatin1String(prefix) + u'%';
    const double receipts = conn.scalar(QStringLiteral("select count(*) from ss_sale where billcode like ?"), {like})
                                .toDouble();
    const auto count = [&](const char *where) {
        return conn.scalar(QStringLiteral("select count(*) from ss_saledetail a join ss_sale b on a.saleid=b.saleid "
                                          "where b.billcode like ?")
                               + QLatin1String(where),
                           {like})
            .toDouble();
    };
    if (receipts <= 0)
        return {};
    return {count("") / receipts, count(" and a.meterplace>=1") / receipts};
}

void ReportLines(benchmark::State &state, const FixtureDb &db, const char *prefix)
{
    const WrittenLines w = LinesPerReceipt(db, prefix);
    state.counters["linesPerReceipt"] = w.lines;
    state.counters["placedPerReceipt"] = w.placed;
}

// Receipt `k` of the fixture saved by the program, numbered with `prefix`,
// as 保存 of 收据开单 saves it on its worker: a copy of the lines, the meter
// check (SettleLineRows: a question withdraws the save, since none is to be
// asked here), the change set, the save. `kept` gets the change set.
bool ProgramSave(const SaveFixture &f, int k, const AmountFormat &fmt, const char *prefix, ChangeSet *kept = nullptr)
{
    ReceiptHeaderValues header = f.headers[size_t(k)];
    header.billCode = NextBenchCode(prefix);
    MemTable written = f.lines[size_t(k)];
    std::optional<ValuesInPlace> decisions;
    const QString refused = SettleLineRows(written, header.houseId, 0, false, CurrentSettings().autoAddStartDays,
                                           [](const QString &) { return std::optional<bool>(); }, &decisions);
    if (!refused.isEmpty())
        return false;
    const std::optional<ChangeSet> cs = ReceiptChangeSet(header, f.totals[size_t(k)], written, nullptr, 0,
                                                         kOperator.name, fmt, decisions ? &*decisions : nullptr);
    if (!cs || !SaveChangeSet(*cs, kOperator).ok())
        return false;
    if (kept)
        *kept = *cs;
    return true;
}

void BM_ReceiptSave_10Lines(benchmark::State &state)
{
    SaveFixture &f = Fixture();
    FreshCopy copy(f.prepared->dataPath());
    RegisterHouseStateRecompute();
    const AmountFormat fmt = AmountFormatOf(CurrentSettings());
    // the pool's connection and its statements ready, as the raw side's
    if (!ProgramSave(f, 0, fmt, "SKQ"))
        state.SkipWithError("save");
    const KeptFreedMemory kept;
    int k = 0;
    {
        const CpuSplit split(state); // both sides: where their CPU time went
        CountedLoop counted(state);
        for (auto _ : state) {
            if (!ProgramSave(f, ++k, fmt, "SKQ"))
                state.SkipWithError("save");
        }
    }
    SetUpdateHouseChargeItemStateHandler({});
    ReportLines(state, copy.db(), "SKQ");
}
BENCHMARK(BM_ReceiptSave_10Lines)->Unit(benchmark::kMillisecond)->Iterations(kSaves);

void Bind(sqlite3_stmt *st, int at, const QVariant &v)
{
    if (v.typeId() == QMetaType::LongLong) {
        sqlite3_bind_int64(st, at, v.toLongLong());
    } else if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            sqlite3_bind_int64(st, at, qint64(d));
        else
            sqlite3_bind_double(st, at, d);
    } else if (v.typeId() == QMetaType::QString) {
        const QByteArray text = v.toString().toUtf8();
        sqlite3_bind_text(st, at, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(st, at);
    }
}

QByteArray InsertSql(const char *table, const QStringList &columns)
{
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("insert into %1(%2)values(%3)")
        .arg(QLatin1String(table), columns.join(u','), marks.join(u','))
        .toUtf8();
}

// The meter check's read of the house's rows, in the program's words
// (linerows.cpp): each row with the reading its next line starts from.
QByteArray RowsOfHouseSql()
{
    return (QStringLiteral("select a.housechargeitemid,a.chargeitemid,a.startdate,a.enddate,a.qty,a.price,")
            + ContinuedReadingColumn()
            + QStringLiteral(",a.remark from aa_housechargeitem a where a.houseid=? order by a.housechargeitemid"))
        .toUtf8();
}

// A row of the house as the meter check keeps it.
struct RawRow {
    sqlite3_int64 id = 0, item = 0;
    std::string start, paidUpTo, remark;
    double qty = 0, price = 0;
    std::optional<double> reading;
};

std::string Utf8At(sqlite3_stmt *st, int c)
{
    const unsigned char *t = sqlite3_column_text(st, c);
    return t ? std::string(reinterpret_cast<const char *>(t), size_t(sqlite3_column_bytes(st, c))) : std::string();
}

// A line of a receipt as the raw side writes it: its statement (by the
// columns it names), the values its change set carries, what the meter
// check reads of it and the place the check gives it.
struct RawLine {
    sqlite3_stmt *insert = nullptr;
    QList<QVariant> values;
    int kind = 0;
    int placeAt = -1; // meterplace among the values (-1: the line writes none)
    sqlite3_int64 item = 0, row = 0;
    std::string start, end;
    std::optional<double> from, to;
    int place = 0; // the meter check's
};

struct RawReceipt {
    sqlite3_stmt *master = nullptr;
    QList<QVariant> values;
    std::vector<RawLine> lines;
};

// The save's statements straight through the C API on a kept connection,
// prepared once, with the values the program's change sets carry (taken
// once), the meter check's places in them.
class RawReceiptSave {
public:
    RawReceiptSave(const QString &path, qint64 house, const std::vector<ChangeSet> &saves, const std::vector<int> &kinds)
        : raw_(path), recompute_(raw_), house_(house), rows_(raw_.prepare(RowsOfHouseSql().constData())),
          begin_(raw_.prepare("BEGIN IMMEDIATE")), commit_(raw_.prepare("COMMIT")),
          schema_(raw_.prepare("PRAGMA schema_version")),
          taken_(raw_.prepare("select 1 from ss_sale where billcode=? limit 1")),
          nextKey_(raw_.prepare("insert into xt_tablekey(tablename,maxkey) values(?,1) "
                                "on conflict(tablename) do update set maxkey=maxkey+1 returning maxkey")),
          log_(raw_.prepare(
              "insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)values(?,?,?,?,?,?,?)")),
          opName_(kOperator.name.toUtf8()), logText_(QStringLiteral("【新增】单据").toUtf8())
    {
        for (const ChangeSet &cs : saves) {
            RawReceipt r;
            r.master = statement("ss_sale", QStringList(cs.columns) << "billcode" << "saleid");
            r.values = cs.values;
            const QList<InsertedRow> &rows = cs.details.at(0).inserts;
            for (qsizetype i = 0; i < rows.size(); ++i) {
                const InsertedRow &row = rows[i];
                RawLine l;
                l.insert = statement("ss_saledetail", QStringList(row.columns) << "saleid" << "saledetailid");
                l.values = row.values;
                l.kind = kinds[size_t(i)];
                const auto value = [&](const char *name) {
                    const qsizetype at = row.columns.indexOf(QLatin1String(name));
                    return at < 0 ? QVariant() : row.values[at];
                };
                l.placeAt = int(row.columns.indexOf(QStringLiteral("meterplace")));
                l.item = value("chargeitemid").toLongLong();
                l.row = value("housechargeitemid").toLongLong();
                l.start = value("startdate").toString().toStdString();
                l.end = value("enddate").toString().toStdString();
                if (!value("startqty").isNull() && !value("endqty").isNull()) {
                    l.from = value("startqty").toDouble();
                    l.to = value("endqty").toDouble();
                }
                r.lines.push_back(std::move(l));
            }
            receipts_.push_back(std::move(r));
        }
    }
    sqlite3 *handle() const { return raw_.handle(); }

    // Saves receipt `k` numbered with `prefix`; "" or what failed.
    QByteArray save(int k, const char *prefix)
    {
        RawReceipt &receipt = receipts_[size_t(k)];
        QByteArray failed = check(receipt);
        if (!failed.isEmpty())
            return failed;
        const auto done = [&](int rc) {
            if (rc != SQLITE_DONE && rc != SQLITE_ROW && failed.isEmpty())
                failed = raw_.error();
        };
        const auto run = [&](sqlite3_stmt *st) {
            done(sqlite3_step(st));
            sqlite3_reset(st);
        };
        const QByteArray code = NextBenchCode(prefix).toUtf8();
        run(begin_);
        // the engine's check that its names still hold
        if (sqlite3_step(schema_) != SQLITE_ROW || sqlite3_column_int64(schema_, 0) <= 0)
            failed = "no schema version";
        sqlite3_reset(schema_);
        sqlite3_bind_text(taken_, 1, code.constData(), int(code.size()), SQLITE_STATIC);
        if (sqlite3_step(taken_) == SQLITE_ROW)
            failed = "number taken";
        sqlite3_reset(taken_);
        const sqlite3_int64 saleId = key("ss_sale");
        int at = 1;
        for (const QVariant &v : receipt.values)
            Bind(receipt.master, at++, v);
        sqlite3_bind_text(receipt.master, at++, code.constData(), int(code.size()), SQLITE_STATIC);
        sqlite3_bind_int64(receipt.master, at, saleId);
        done(sqlite3_step(receipt.master));
        sqlite3_reset(receipt.master);
        for (const RawLine &line : receipt.lines) {
            at = 1;
            for (qsizetype i = 0; i < line.values.size(); ++i, ++at) {
                if (i == line.placeAt)
                    sqlite3_bind_int(line.insert, at, line.place);
                else
                    Bind(line.insert, at, line.values[i]);
            }
            sqlite3_bind_int64(line.insert, at++, saleId);
            sqlite3_bind_int64(line.insert, at, key("ss_saledetail"));
            done(sqlite3_step(line.insert));
            sqlite3_reset(line.insert);
        }
        char now[32];
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        std::strftime(now, sizeof now, "%Y-%m-%d %H:%M:%S", &local);
        const sqlite3_int64 logId = key("xt_log");
        sqlite3_bind_text(log_, 1, opName_.constData(), int(opName_.size()), SQLITE_STATIC);
        sqlite3_bind_text(log_, 2, now, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(log_, 3, logText_.constData(), int(logText_.size()), SQLITE_STATIC);
        sqlite3_bind_text(log_, 4, code.constData(), int(code.size()), SQLITE_STATIC);
        sqlite3_bind_int64(log_, 5, saleId);
        sqlite3_bind_int(log_, 6, 0);
        sqlite3_bind_int64(log_, 7, logId);
        done(sqlite3_step(log_));
        sqlite3_reset(log_);
        recompute_.run(saleId); // in the save's transaction: its failure fails the save
        run(commit_);
        return failed;
    }

private:
    // The meter check before the save: the house's rows read (every value);
    // each line naming a row its item holds; each meter line of a row
    // starting where the row stands (else the clerk would be asked), placed
    // in its row's order; no line ending before its row began, no two lines
    // paying one row's period or readings. "" or what the entry would ask or
    // refuse.
    QByteArray check(RawReceipt &receipt)
    {
        houseRows_.clear();
        sqlite3_bind_int64(rows_, 1, house_);
        while (sqlite3_step(rows_) == SQLITE_ROW) {
            RawRow &r = houseRows_.emplace_back();
            r.id = sqlite3_column_int64(rows_, 0);
            r.item = sqlite3_column_int64(rows_, 1);
            r.start = Utf8At(rows_, 2);
            r.paidUpTo = Utf8At(rows_, 3);
            r.qty = sqlite3_column_double(rows_, 4);
            r.price = sqlite3_column_double(rows_, 5);
            r.reading = sqlite3_column_double(rows_, 6); // null reads as 0, as the program reads it
            r.remark = Utf8At(rows_, 7);
        }
        sqlite3_reset(rows_);
        std::vector<std::pair<sqlite3_int64, int>> placed; // row -> lines placed
        for (RawLine &line : receipt.lines) {
            line.place = 0;
            if (line.row == 0)
                continue;
            const RawRow *row = nullptr;
            for (const RawRow &r : houseRows_)
                if (r.id == line.row && r.item == line.item)
                    row = &r;
            if (!row)
                return "a line names a row its house does not hold";
            if (!line.end.empty() && line.end < row->start)
                return "a line ends before its row began";
            if (line.kind != ChargeKind::Metered || !line.from)
                continue;
            if (!row->reading || *row->reading != *line.from)
                return "a meter line does not start where its row stands: the clerk would be asked";
            auto it = std::find_if(placed.begin(), placed.end(), [&](const auto &p) { return p.first == line.row; });
            if (it == placed.end())
                it = placed.insert(placed.end(), {line.row, 0});
            line.place = ++it->second;
        }
        for (size_t a = 0; a < receipt.lines.size(); ++a)
            for (size_t b = a + 1; b < receipt.lines.size(); ++b) {
                const RawLine &x = receipt.lines[a], &y = receipt.lines[b];
                if (x.row == 0 || x.row != y.row)
                    continue;
                const bool sharePeriod = x.start <= y.end && y.start <= x.end;
                const bool shareReadings = x.from && y.from && std::max(*x.from, *y.from) < std::min(*x.to, *y.to);
                if (x.kind == ChargeKind::Metered ? shareReadings : sharePeriod)
                    return "two lines pay one period of a row";
            }
        return {};
    }

    sqlite3_stmt *statement(const char *table, const QStringList &columns)
    {
        const QByteArray sql = InsertSql(table, columns);
        const auto it = inserts_.find(sql.toStdString());
        if (it != inserts_.end())
            return it->second;
        return inserts_[sql.toStdString()] = raw_.prepare(sql.constData());
    }

    sqlite3_int64 key(const char *table)
    {
        sqlite3_bind_text(nextKey_, 1, table, -1, SQLITE_STATIC);
        sqlite3_step(nextKey_);
        const sqlite3_int64 k = sqlite3_column_int64(nextKey_, 0);
        sqlite3_reset(nextKey_);
        return k;
    }

    RawDb raw_;
    RawHouseState recompute_;
    const sqlite3_int64 house_;
    std::map<std::string, sqlite3_stmt *> inserts_; // by their text, prepared once
    std::vector<RawReceipt> receipts_;
    std::vector<RawRow> houseRows_;
    sqlite3_stmt *rows_, *begin_, *commit_, *schema_, *taken_, *nextKey_, *log_;
    const QByteArray opName_, logText_;
};

// The change sets of the fixture's receipts as the program makes them, each
// saved in turn on a copy of its own (taken once per run).
const std::vector<ChangeSet> &ProgramChangeSets(const SaveFixture &f, const AmountFormat &fmt)
{
    static const std::vector<ChangeSet> sets = [&] {
        std::vector<ChangeSet> out(f.lines.size());
        FreshCopy scratch(f.prepared->dataPath());
        RegisterHouseStateRecompute();
        for (size_t k = 0; k < f.lines.size(); ++k)
            if (!ProgramSave(f, int(k), fmt, "SKS", &out[k]))
                out.clear();
        SetUpdateHouseChargeItemStateHandler({});
        return out;
    }();
    return sets;
}

// What the saves left of the house, as text: its rows with their kept
// bases, its totals and the lines of the receipts numbered with `prefix`.
QString HouseAfterSaves(const FixtureDb &db, qint64 house, const char *prefix)
{
    SqlConnection conn = db.data();
    QStringList out;
    const auto read = [&](const QString &sql, const QList<QVariant> &params) {
        SqlQuery q = conn.query(sql, params);
        while (q.next()) {
            QStringList row;
            for (int c = 0; c < q.columnCount(); ++c)
                row << q.value(c).toString();
            out << row.join(u'|');
        }
    };
    read(QStringLiteral("select h.housechargeitemid,h.enddate,h.endqty,h.qty,h.price,b.enddate,b.endqty,b.known,"
                        "b.charged from aa_housechargeitem h left join aa_housechargeitem_base b on "
                        "b.housechargeitemid=h.housechargeitemid where h.houseid=? order by 1"),
         {house});
    read(QStringLiteral("select yjamt,newchargedate from aa_house where houseid=?"), {house});
    read(QStringLiteral("select a.chargeitemid,a.housechargeitemid,a.startdate,a.enddate,a.startqty,a.endqty,a.qty,"
                        "a.price,a.amt,a.newmeter,a.meterplace from ss_saledetail a join ss_sale b on "
                        "a.saleid=b.saleid where b.billcode like ? order by a.saledetailid"),
         {QLatin1String(prefix) + u'%'});
    return out.join(u'\n');
}

void BM_ReceiptSave_RawSqlite(benchmark::State &state)
{
    SaveFixture &f = Fixture();
    const AmountFormat fmt = AmountFormatOf(CurrentSettings());
    const std::vector<ChangeSet> &sets = ProgramChangeSets(f, fmt);
    if (sets.size() != f.lines.size()) {
        state.SkipWithError("the program's saves of the fixture's receipts");
        return;
    }
    std::vector<int> kinds;
    for (int r = 0; r < f.lines[0].rowCount(); ++r)
        kinds.push_back(f.lines[0].value(r, u"by_chargeflag").toInt());
    {
        // the statements checked on copies of their own, then what both sides wrote
        FreshCopy rawCheck(f.prepared->dataPath());
        FreshCopy programCheck(f.prepared->dataPath());
        RegisterHouseStateRecompute();
        RawReceiptSave raw(rawCheck.dataPath(), f.house, sets, kinds);
        int programSaves = 0, rawSaves = 0;
        QByteArray rawFailed;
        const bool same = CheckSameStatements(
            state, [&] { ProgramSave(f, programSaves++, fmt, "SKC"); }, raw.handle(),
            [&] { rawFailed += raw.save(rawSaves++, "SKD"); });
        SetUpdateHouseChargeItemStateHandler({});
        if (!same)
            return;
        if (!rawFailed.isEmpty()) {
            state.SkipWithError(rawFailed.constData());
            return;
        }
        const QString program = HouseAfterSaves(programCheck.db(), f.house, "SKC");
        const QString rawSide = HouseAfterSaves(rawCheck.db(), f.house, "SKD");
        if (program != rawSide) {
            const std::string why = ("the raw side's rows and lines are not the program's:\n" + program + "\n-- raw:\n"
                                     + rawSide)
                                        .toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
    }
    FreshCopy copy(f.prepared->dataPath());
    RawReceiptSave raw(copy.dataPath(), f.house, sets, kinds);
    const QByteArray readying = raw.save(0, "SKR"); // as the program's
    if (!readying.isEmpty())
        state.SkipWithError(readying.constData());
    const KeptFreedMemory kept;
    int k = 0;
    {
        const CpuSplit split(state); // both sides: where their CPU time went
        CountedLoop counted(state);
        for (auto _ : state) {
            const QByteArray failed = raw.save(++k, "SKR");
            if (!failed.isEmpty())
                state.SkipWithError(failed.constData());
        }
    }
    ReportLines(state, copy.db(), "SKR");
}
BENCHMARK(BM_ReceiptSave_RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(kSaves);

} // namespace
