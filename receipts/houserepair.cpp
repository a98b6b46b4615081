#include "receipts/houserepair.h"

#include "charging/rounding.h"
#include "core/db/sqlconnection.h"
#include "core/settings/systemsettings.h"
#include "core/upgrade/upgradedatabase.h"
#include "core/upgrade/upgradelogfile.h"
#include "core/util/datetext.h"
#include "core/util/numbertext.h"
#include "receipts/housestate.h"
#include "receipts/itemlines.h"
#include "receipts/lineamount.h"

#include <QHash>
#include <QPair>
#include <QSet>

#include <cmath>

namespace {

const QString kMarkedItems = QStringLiteral(
    "select distinct h.houseid,h.chargeitemid from aa_housechargeitem h "
    "inner join aa_housechargeitem_base e on e.housechargeitemid=h.housechargeitemid "
    "where e.known=0 and not exists (select 1 from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.houseid=h.houseid and a.chargeitemid=h.chargeitemid and b.billstate=0) "
    "order by h.houseid,h.chargeitemid");
const QString kFolderSettings =
    QStringLiteral("select cfgkey,cfgvalues from xt_accountset where typeflag=0 order by accountsetid desc");
// The rows of the kinds that keep state with lines on their house's receipts.
const QString kItemsWithLines = QStringLiteral(
    "select distinct h.houseid,h.chargeitemid,c.chargeflag from aa_housechargeitem h "
    "inner join aa_chargeitem c on c.chargeitemid=h.chargeitemid where c.chargeflag in (0,1,4) and exists "
    "(select 1 from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.houseid=h.houseid and a.chargeitemid=h.chargeitemid) order by h.houseid,h.chargeitemid");
const QString kRows = QStringLiteral(
    "select h.housechargeitemid,h.startdate,h.enddate,h.startqty,h.endqty,h.qty,h.price,"
    "e.housechargeitemid is not null and e.known<>0,e.enddate,e.endqty from aa_housechargeitem h "
    "left join aa_housechargeitem_base e on e.housechargeitemid=h.housechargeitemid "
    "where h.houseid=? and h.chargeitemid=? order by h.housechargeitemid");
const QString kSetRow = QStringLiteral(
    "update aa_housechargeitem set enddate=?,endqty=?,qty=?,price=? where housechargeitemid=?");
const QString kHouse = QStringLiteral("select tablecode,yjamt,newchargedate from aa_house where houseid=?");
const QString kItemName = QStringLiteral("select name from aa_chargeitem where chargeitemid=?");
// The latest valid line of an item in the order the earlier form of version
// 13's step set rows from (the recompute of that build): the latest period
// end, a meter's line without one at its bill date; then bill date; then
// the line written last.
const QString kEarlierStepLatestLine = QStringLiteral(
    "select a.saledetailid from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.billstate=0 and b.houseid=? and a.chargeitemid=? "
    "order by case when (select c.chargeflag from aa_chargeitem c where c.chargeitemid=a.chargeitemid)=1 "
    "then ifnull(nullif(a.enddate,''),b.billdate) else nullif(a.enddate,'') end desc,"
    "b.billdate desc,a.saledetailid desc limit 1");
// The operation log rows of a receipt whose work recomputed its house's
// rows: its save (新增), a change of it (修改, 新增 or 删除 of lines), its
// void, un-void and delete; not a print, an export or a message.
const QString kReceiptLogDays = QStringLiteral(
    "select opdate from xt_log where billid=? and logflag=0 and (opcontent like '【新增】%' or "
    "opcontent like '【修改】%' or opcontent like '【删除】%' or opcontent like '【作废】%' or "
    "opcontent like '【反作废】%')");
const QString kUnknownBases = QStringLiteral("select exists (select 1 from aa_housechargeitem_base where known=0)");

// The start-day setting is the days between a paid-up date and the next
// period's start; beyond a month either way it is no such offset.
constexpr int kLargestStartDays = 31;

// The settings of the folder being upgraded.
HouseStateSettings FolderSettings(SqlConnection &conn)
{
    QList<QPair<QString, QString>> rows;
    {
        SqlQuery q = conn.query(kFolderSettings);
        while (q.next())
            rows.append({q.textValue(0), q.textValue(1)});
    }
    SystemSettings s;
    ApplyAccountSetRows(s, rows); // a value that does not parse keeps its default
    return {s.autoAddStartDays, AmountFormatOf(s)};
}

// ---------------------------------------------------------------------------
// The texts of the upgrade log.

QString DateShown(const QVariant &stored)
{
    const QString text = stored.isNull() ? QString() : stored.toString();
    return text.isEmpty() ? QStringLiteral("无") : text;
}

QString NumberShown(const QVariant &stored)
{
    if (stored.isNull())
        return QStringLiteral("0");
    if (stored.typeId() == QMetaType::Double || stored.typeId() == QMetaType::LongLong)
        return GeneralNumberText(stored.toDouble());
    return stored.toString();
}

// ---------------------------------------------------------------------------
// A row, and the house and item it belongs to.

struct Row {
    qint64 id = 0;
    QVariant startDate, endDate, startQty, endQty, qty, price;
    // its kept base, where a receipt changed it (what a void returns it to:
    // the state before its first receipt, or what a clerk typed since)
    bool baseKnown = false;
    QVariant baseDate, baseQty;
};

QList<Row> RowsOf(SqlConnection &conn, qint64 houseId, qint64 itemId)
{
    QList<Row> rows;
    SqlQuery q = conn.query(kRows, {houseId, itemId});
    while (q.next())
        rows.append({q.intValue(0), q.value(1), q.value(2), q.value(3), q.value(4), q.value(5), q.value(6),
                     q.intValue(7) != 0, q.value(8), q.value(9)});
    return rows;
}

bool NoDate(const QVariant &stored) { return stored.isNull() || stored.toString().isEmpty(); }

// The later of two days (an invalid one is none).
QDate Later(const QDate &a, const QDate &b)
{
    if (!a.isValid())
        return b;
    return b.isValid() && b > a ? b : a;
}

bool SameNumber(const QVariant &stored, std::optional<double> value)
{
    const std::optional<double> v = RealNumber(stored);
    return v && value && *v == *value;
}

// The row's paid-up date is `d` (none: no date).
bool SameDate(const QVariant &stored, const std::optional<QDate> &d)
{
    if (NoDate(stored))
        return !d;
    return d && RealDate(stored) == d;
}

// A house's items with lines, as the repair reads them.
struct ItemAtHouse {
    qint64 itemId = 0;
    int kind = 0;
    QString name;
    QList<ItemLine> lines; // all of them, in the order they were written
    QList<Row> rows;
    QList<ItemLine> valid() const
    {
        QList<ItemLine> out;
        for (const ItemLine &l : lines)
            if (l.valid)
                out << l;
        return out;
    }
    // the receipt voided last among the item's (by void date, then receipt)
    qint64 lastVoided() const
    {
        const ItemLine *last = nullptr;
        for (const ItemLine &l : lines)
            if (!l.valid && (!last || QPair(l.voidDate, l.saleId) > QPair(last->voidDate, last->saleId)))
                last = &l;
        return last ? last->saleId : 0;
    }
    bool anyVoided() const
    {
        for (const ItemLine &l : lines)
            if (!l.valid)
                return true;
        return false;
    }
    QString rowName(const Row &r) const
    {
        if (rows.size() < 2)
            return name;
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i].id == r.id)
                return QStringLiteral("%1（第 %2 行）").arg(name).arg(i + 1);
        return name;
    }
};

// The shape the void rule of the builds before version 11 left: no paid-up
// date, the reading set to the row's start reading.
bool EmptiedByTheOldVoidRule(const Row &r)
{
    const std::optional<double> end = RealNumber(r.endQty), start = RealNumber(r.startQty);
    return NoDate(r.endDate) && end && start && *end == *start;
}

// ---------------------------------------------------------------------------

class Repair {
public:
    Repair(SqlConnection &conn, const EarlierStep13 &step13) : conn_(conn), step13_(step13)
    {
        settings_ = FolderSettings(conn);
        startDaysUsable_ = std::abs(settings_.startDays) <= kLargestStartDays;
        if (!startDaysUsable_)
            out_.notes << QStringLiteral("起始日期调整天数（autoadd_startdays）为 %1，超出 -%2～%2 天，不是起始日期的调整："
                                         "房屋收费项目修复未用它推算任何截止日期，依赖它的行未改动。")
                              .arg(settings_.startDays)
                              .arg(kLargestStartDays);
    }

    void run()
    {
        // read whole before any row is written
        QList<QPair<qint64, ItemAtHouse>> all;
        {
            SqlQuery q = conn_.query(kItemsWithLines);
            while (q.next()) {
                ItemAtHouse item;
                item.itemId = q.intValue(1);
                item.kind = int(q.intValue(2));
                all.append({q.intValue(0), item});
            }
        }
        for (qsizetype i = 0; i < all.size();) {
            const qint64 house = all[i].first;
            QList<ItemAtHouse> items;
            for (; i < all.size() && all[i].first == house; ++i)
                items << all[i].second;
            repairHouse(house, items);
        }
    }

    HouseRowRepair result() const { return out_; }

private:
    void repairHouse(qint64 houseId, QList<ItemAtHouse> &items)
    {
        for (ItemAtHouse &item : items) {
            if (!names_.contains(item.itemId))
                names_.insert(item.itemId, conn_.scalar(kItemName, {item.itemId}).toString());
            item.name = names_.value(item.itemId);
            item.lines = LoadItemLines(conn_, houseId, item.itemId, false, false); // before 15: no row named
            item.rows = RowsOf(conn_, houseId, item.itemId);
        }
        houseId_ = houseId;
        houseCode_ = conn_.scalar(QStringLiteral("select tablecode from aa_house where houseid=?"), {houseId}).toString();
        const QSet<qint64> oldVoids = VoidsOfTheOldRule(items);
        bool changed = false;
        for (const ItemAtHouse &item : std::as_const(items)) {
            const QList<ItemLine> valid = item.valid();
            for (const Row &r : item.rows) {
                if (!valid.isEmpty() && step13_.ran) {
                    const ClerkValue clerk = clerkValueTheEarlierStepOverwrote(item, valid, r);
                    if (clerk != ClerkValue::None) {
                        changed = clerk == ClerkValue::Returned || changed;
                        continue;
                    }
                }
                if (!valid.isEmpty())
                    changed = fromValidLines(item, valid, r) || changed;
                else
                    changed = fromVoidLines(item, r, oldVoids.contains(item.lastVoided())) || changed;
            }
        }
        if (changed)
            listHouseTotals(houseId);
    }

    // The receipts whose void the old rule did, as the house's meter rows
    // show it (see the header).
    QSet<qint64> VoidsOfTheOldRule(const QList<ItemAtHouse> &items) const
    {
        QSet<qint64> voids;
        if (!oldVoidRuleMayHaveRun())
            return voids;
        for (const ItemAtHouse &item : items) {
            if (item.kind != ChargeKind::Metered || !item.valid().isEmpty() || item.lines.isEmpty())
                continue;
            const std::optional<double> started = RealNumber(item.lines.first().startQty);
            for (const Row &r : item.rows)
                if (EmptiedByTheOldVoidRule(r) && started && !SameNumber(r.endQty, started))
                    voids.insert(item.lastVoided());
        }
        return voids;
    }

    // The paid-up date a row held before `line` was written from it: the
    // day before its start by the start-day setting, none where the row
    // starts there (or the line has no start); unknown (nullopt outside)
    // when the setting is refused.
    std::optional<std::optional<QDate>> dateBefore(const ItemLine &line, const Row &r) const
    {
        const std::optional<QDate> start = RealDate(line.startDate);
        if (!start || start == RealDate(r.startDate))
            return std::optional<QDate>();
        if (!startDaysUsable_)
            return std::nullopt;
        return std::optional<QDate>(start->addDays(-settings_.startDays));
    }

    // Whether the row's paid-up date is one an earlier valid line put it at
    // or one it had before a valid line.
    bool dateFromAnEarlierLine(const ItemAtHouse &item, const QList<ItemLine> &valid, const Row &r) const
    {
        const std::optional<QDate> rowDate = RealDate(r.endDate);
        for (const ItemLine &l : valid) {
            if (NoDate(r.endDate) ? NoDate(l.endDate) : (rowDate ? RealDate(l.endDate) == rowDate
                                                                 : l.endDate.toString() == r.endDate.toString()))
                return true;
            const std::optional<std::optional<QDate>> before = dateBefore(l, r);
            if (before && (NoDate(r.endDate) ? !*before : (rowDate && *before == rowDate)))
                return true;
        }
        return NoDate(r.endDate) && emptiedAtAVoid(item, r);
    }

    // Whether the row's reading is a start or end reading of a valid line.
    bool readingFromAnEarlierLine(const ItemAtHouse &item, const QList<ItemLine> &valid, const Row &r) const
    {
        if (r.endQty.isNull() || (r.endQty.typeId() != QMetaType::Double && r.endQty.typeId() != QMetaType::LongLong))
            return false;
        const double reading = r.endQty.toDouble();
        for (const ItemLine &l : valid)
            for (const QVariant &v : {l.startQty, l.endQty})
                if (!v.isNull() && (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
                    && v.toDouble() == reading)
                    return true;
        return emptiedAtAVoid(item, r);
    }

    // The void rule of the builds before version 11 can have emptied rows
    // of this folder: not on one made at version 13.
    bool oldVoidRuleMayHaveRun() const { return !step13_.madeAt13; }
    // The row is in the shape that rule left, and its item has voided receipts.
    bool emptiedAtAVoid(const ItemAtHouse &item, const Row &r) const
    {
        return oldVoidRuleMayHaveRun() && EmptiedByTheOldVoidRule(r) && item.anyVoided();
    }

    // A row started after every valid line of its item: they say nothing of it.
    static bool StartedAfterItsLines(const QList<ItemLine> &valid, const Row &r)
    {
        const std::optional<QDate> start = RealDate(r.startDate);
        if (!start)
            return false;
        for (const ItemLine &l : valid) {
            std::optional<QDate> time = RealDate(l.endDate);
            if (!time && ParseDateText(l.billDate).isValid())
                time = ParseDateText(l.billDate);
            if (!time || *time >= *start)
                return false;
        }
        return true;
    }

    bool fromValidLines(const ItemAtHouse &item, const QList<ItemLine> &valid, const Row &r)
    {
        if (step13_.ran)
            listDateBeforeItsStart(item, r);
        if (StartedAfterItsLines(valid, r))
            return false;
        // what the lines give the row, as the recompute decides it
        const RowStart row{r.startDate, r.startQty, item.rows.size() > 1, r.id};
        const LinesGive give = WhatTheLinesGiveTheRow(valid, item.kind, row);
        QVariant date = r.endDate, reading = r.endQty;
        bool moved = false;
        if (give.decidesDate && give.date && !SameDate(r.endDate, give.date)) {
            const std::optional<QDate> rowDate = RealDate(r.endDate), rowStart = RealDate(r.startDate);
            const bool ahead = rowDate && *rowDate > *give.date;
            const bool beforeItsStart =
                rowStart && *give.date < rowStart->addDays(-(startDaysUsable_ ? settings_.startDays : 0));
            if (!ahead && !beforeItsStart && dateFromAnEarlierLine(item, valid, r)) {
                date = DateText(*give.date);
                moved = true;
            }
        }
        if (item.kind == ChargeKind::Metered && give.reading && !SameNumber(r.endQty, give.reading)
            && readingFromAnEarlierLine(item, valid, r)) {
            reading = *give.reading;
            moved = true;
        }
        if (moved && typedByAClerk(r, date, reading)) {
            out_.listed << QStringLiteral("%1 %2：%3 / %4 是房屋资料里设定的值（收据之后手工改过），未改动；按有效收据应为 %5 / %6，请核对")
                               .arg(houseCode_, item.rowName(r), DateShown(r.endDate), NumberShown(r.endQty),
                                    DateShown(date), NumberShown(reading));
            return false;
        }
        if (!moved)
            return false;
        const ItemLine *charge =
            give.chargeLine && RowTakesQuantityAndPrice(*give.chargeLine, row) ? give.chargeLine : nullptr;
        const auto numberOf = [](const QVariant &stored, const QVariant &own) {
            const std::optional<double> v = RealNumber(stored);
            return v ? QVariant(*v) : own;
        };
        const QVariant qty = charge ? numberOf(charge->qty, r.qty) : r.qty;
        const QVariant price = charge ? numberOf(charge->price, r.price) : r.price;
        conn_.exec(kSetRow, {date, reading, qty, price, r.id});
        const ItemLine *by = give.chargeLine;
        out_.changed << QStringLiteral("%1 %2：%3 / %4 → %5 / %6（按有效收据%7）")
                            .arg(houseCode_, item.rowName(r), DateShown(r.endDate), NumberShown(r.endQty),
                                 DateShown(date), NumberShown(reading),
                                 by ? QStringLiteral(" %1").arg(by->billCode) : QString());
        return true;
    }

    // Whether a value the step would move is one the house editor recorded
    // as typed by a clerk: from version 12 on, the first receipt that changes
    // a row keeps what the row held before it, and an edit in the house
    // editor after that replaces the kept value and the row's alike. A row
    // that still holds its kept value while a later receipt gives another
    // was so edited (a receipt moves it away from that value), so what looks
    // like an earlier line's value may be the clerk's: it is listed, not
    // moved. An empty date is no such evidence (the faulty rules emptied
    // dates too).
    static bool typedByAClerk(const Row &r, const QVariant &date, const QVariant &reading)
    {
        if (!r.baseKnown)
            return false;
        const bool dateMoves = DateShown(date) != DateShown(r.endDate);
        const bool readingMoves = NumberShown(reading) != NumberShown(r.endQty);
        const bool dateKept = !NoDate(r.endDate) && !NoDate(r.baseDate)
                              && r.endDate.toString() == r.baseDate.toString();
        const std::optional<double> rowQty = RealNumber(r.endQty), baseQty = RealNumber(r.baseQty);
        const bool readingKept = rowQty && baseQty && *rowQty == *baseQty;
        return (dateMoves && dateKept) || (readingMoves && readingKept);
    }

    enum class ClerkValue { None, Returned, Listed };

    // A value kept for the row (a clerk's, or its state before its
    // receipts) which the earlier form of version 13's step overwrote where
    // it ran after it: the row stands where that step put it, and its kept
    // base holds a value that step would have moved (see the header).
    // Returns the row to it where the folder shows that the step overwrote
    // it, lists it where the folder cannot tell (orderOfTheKeptValue).
    ClerkValue clerkValueTheEarlierStepOverwrote(const ItemAtHouse &item, const QList<ItemLine> &valid, const Row &r)
    {
        if (!r.baseKnown)
            return ClerkValue::None;
        const qint64 latestId = conn_.scalar(kEarlierStepLatestLine, {houseId_, item.itemId}).toLongLong();
        const ItemLine *latest = nullptr;
        for (const ItemLine &l : valid)
            if (l.lineId == latestId)
                latest = &l;
        if (!latest || !StandsWhereTheEarlierStepPutIt(r, *latest, item.rows.size() == 1))
            return ClerkValue::None;
        const bool metered = item.kind == ChargeKind::Metered;
        // what the row held before its receipts: a date before their periods,
        // the reading its first line started from
        std::optional<QDate> firstStart;
        for (const ItemLine &l : item.lines)
            if (const std::optional<QDate> d = RealDate(l.startDate); d && (!firstStart || *d < *firstStart))
                firstStart = d;
        const std::optional<QDate> baseDate = RealDate(r.baseDate);
        const std::optional<double> baseQty = RealNumber(r.baseQty), rowQty = RealNumber(r.endQty);
        const bool clerkDate = baseDate && firstStart && *baseDate >= *firstStart && baseDate != RealDate(r.endDate);
        const bool clerkReading = metered && !r.baseQty.isNull() && baseQty && rowQty && *baseQty != *rowQty
                                  && !SameNumber(item.lines.first().startQty, baseQty);
        if (!clerkDate && !clerkReading)
            return ClerkValue::None;
        const QVariant date = clerkDate ? r.baseDate : r.endDate, reading = clerkReading ? r.baseQty : r.endQty;
        if (!TheEarlierStepMoves(item.kind, valid, *latest, date, reading))
            return ClerkValue::None;
        const KeptValue kept{clerkDate, clerkReading, baseDate, baseQty};
        const StepOrder order = orderOfTheKeptValue(item, valid, kept);
        if (order.receiptSince)
            return ClerkValue::None; // that receipt's recompute set the row: judged as any row
        const QString keptShown = QStringLiteral("%1 / %2").arg(DateShown(date), NumberShown(reading));
        if (!order.doubt.isEmpty()) {
            out_.listed << QStringLiteral("%1 %2：此行为 %3 / %4（按有效收据 %5），房屋资料保存的值 %6 可能被第 %7 版升级%8改掉，"
                                          "也可能%9；未改动，请核对")
                               .arg(houseCode_, item.rowName(r), DateShown(r.endDate), NumberShown(r.endQty),
                                    latest->billCode, keptShown)
                               .arg(kEarlierHouseRowsRepairVersion)
                               .arg(step13_.on.isValid() ? QStringLiteral("（%1）").arg(DateText(step13_.on)) : QString(),
                                    order.doubt);
            return ClerkValue::Listed;
        }
        conn_.exec(kSetRow, {date, reading, r.qty, r.price, r.id});
        out_.changed << QStringLiteral("%1 %2：%3 / %4 → %5 / %6（回到房屋资料里收据之后手工设定的值，第 %7 版升级曾按收据 %8 改掉它）")
                            .arg(houseCode_, item.rowName(r), DateShown(r.endDate), NumberShown(r.endQty),
                                 DateShown(date), NumberShown(reading))
                            .arg(kEarlierHouseRowsRepairVersion)
                            .arg(latest->billCode);
        return ClerkValue::Returned;
    }

    // The value a row's kept base holds that the earlier step would have
    // moved: its date, its reading, or both.
    struct KeptValue {
        bool date = false, reading = false;
        std::optional<QDate> on;
        std::optional<double> at;
    };
    // What the folder tells of the order of that value, the item's receipts
    // and the step: a receipt since the step (it set the row after the step),
    // or why the folder cannot tell that the step overwrote the value (empty:
    // it can, every receipt came before the step and the value after them).
    struct StepOrder {
        bool receiptSince = false;
        QString doubt;
    };

    StepOrder orderOfTheKeptValue(const ItemAtHouse &item, const QList<ItemLine> &valid,
                                           const KeptValue &kept) const
    {
        const ReceiptDays days = receiptDaysOf(item);
        if (step13_.on.isValid() && days.latest.isValid() && days.latest > step13_.on)
            return {true, {}};
        if (!step13_.on.isValid())
            return {false, QStringLiteral("是此后的收据按收据重算的（升级日志没有该次升级的日期）")};
        if (!days.undated.isEmpty())
            return {false, QStringLiteral("是此后的收据 %1 按收据重算的（它的日期无法读出）").arg(days.undated)};
        if (days.latest == step13_.on)
            return {false, QStringLiteral("是同日的收据 %1 按收据重算的").arg(days.latestCode)};
        if (item.anyVoided())
            return {false, QStringLiteral("是此后作废收据时按收据重算的")};
        // a line that starts from the value: written after it (from what the
        // entry proposed), or the line whose reading or period the clerk undid
        for (const ItemLine &l : valid) {
            const std::optional<QDate> start = RealDate(l.startDate);
            if ((kept.reading && SameNumber(l.startQty, kept.at))
                || (kept.date && start && startDaysUsable_ && *start == kept.on->addDays(settings_.startDays)))
                return {false, QStringLiteral("设在收据 %1 之前（该收据从此值开始）").arg(l.billCode)};
        }
        // a reading below where the first line started: a new meter's typed
        // after the receipts, or the reading the row was set up at, its first
        // receipt read further on
        const ItemLine &first = item.lines.first();
        const std::optional<double> firstQty = RealNumber(first.startQty);
        if (kept.reading && firstQty && *kept.at < *firstQty)
            return {false, QStringLiteral("是第一张收据之前建档时的读数（第一张收据 %1 从 %2 开始）")
                               .arg(first.billCode, NumberShown(first.startQty))};
        return {};
    }

    // The days on which the item's receipts at the house had its rows
    // recomputed: the days of their operation log rows of a save, change,
    // void, un-void or delete, or for a receipt without such a row its bill
    // date and void date.
    struct ReceiptDays {
        QDate latest;
        QString latestCode;
        QString undated; // a receipt of which no day can be read
    };
    ReceiptDays receiptDaysOf(const ItemAtHouse &item) const
    {
        ReceiptDays out;
        QSet<qint64> seen;
        for (const ItemLine &l : item.lines) {
            if (seen.contains(l.saleId))
                continue;
            seen.insert(l.saleId);
            QDate day;
            bool logged = false;
            {
                SqlQuery q = conn_.query(kReceiptLogDays, {l.saleId});
                while (q.next()) {
                    logged = true;
                    day = Later(day, ParseDateText(q.textValue(0)));
                }
            }
            if (!logged)
                for (const QString &text : {l.billDate, l.voidDate})
                    day = Later(day, ParseDateText(text));
            if (!day.isValid()) {
                if (out.undated.isEmpty())
                    out.undated = l.billCode;
                continue;
            }
            if (!out.latest.isValid() || day > out.latest) {
                out.latest = day;
                out.latestCode = l.billCode;
            }
        }
        return out;
    }

    // The row holds what the earlier step wrote from `latest`: its date and
    // reading, and its quantity and price where the house holds the item once.
    static bool StandsWhereTheEarlierStepPutIt(const Row &r, const ItemLine &latest, bool oneRow)
    {
        const bool date = NoDate(r.endDate) ? NoDate(latest.endDate)
                                            : !NoDate(latest.endDate) && r.endDate.toString() == latest.endDate.toString();
        const auto same = [](const QVariant &row, const QVariant &line) { return SameNumber(row, RealNumber(line)); };
        return date && same(r.endQty, latest.endQty) && (!oneRow || (same(r.qty, latest.qty) && same(r.price, latest.price)));
    }

    // Whether the earlier step moved a row holding `date` and `reading`: a
    // paid-up date none or before the latest line's period end, or a meter
    // reading below its end reading or at another valid line's reading.
    static bool TheEarlierStepMoves(int kind, const QList<ItemLine> &valid, const ItemLine &latest, const QVariant &date,
                                    const QVariant &reading)
    {
        const std::optional<QDate> end = RealDate(latest.endDate), at = RealDate(date);
        if (end && (NoDate(date) || (at && *at < *end)))
            return true;
        if (kind != ChargeKind::Metered)
            return false;
        const std::optional<double> value = RealNumber(reading), endQty = RealNumber(latest.endQty);
        if (!value || !endQty)
            return false;
        if (*value < *endQty)
            return true;
        if (*value == *endQty)
            return false;
        for (const ItemLine &l : valid)
            if (SameNumber(l.startQty, value) || SameNumber(l.endQty, value))
                return true;
        return false;
    }

    // The earlier form of this step set every row of an item to its latest
    // line's date, a row taken on after the receipts too.
    void listDateBeforeItsStart(const ItemAtHouse &item, const Row &r)
    {
        const std::optional<QDate> date = RealDate(r.endDate), start = RealDate(r.startDate);
        if (!date || !start || *date >= start->addDays(-(startDaysUsable_ ? settings_.startDays : 0)))
            return;
        const QString kept = r.baseKnown ? QStringLiteral("；房屋资料保存的原值为 %1 / %2")
                                               .arg(DateShown(r.baseDate), NumberShown(r.baseQty))
                                         : QString();
        out_.listed << QStringLiteral("%1 %2：截止日期 %3 早于此行的起始日期 %4，可能是第 %5 版升级所设%6，请核对")
                           .arg(houseCode_, item.rowName(r), DateShown(r.endDate), DateShown(r.startDate))
                           .arg(kEarlierHouseRowsRepairVersion)
                           .arg(kept);
    }

    bool fromVoidLines(const ItemAtHouse &item, const Row &r, bool emptiedByTheOldRule)
    {
        const ItemLine &first = item.lines.first();
        const std::optional<std::optional<QDate>> startDate = dateBefore(first, r);
        const std::optional<double> startReading = RealNumber(first.startQty);
        const bool metered = item.kind == ChargeKind::Metered;
        const bool atStart = startDate && SameDate(r.endDate, *startDate)
                             && (!metered || SameNumber(r.endQty, startReading));
        const bool noCharge = SameNumber(r.qty, 0.0) && SameNumber(r.price, 0.0);
        const QString started = QStringLiteral("第一张作废收据 %1 从 %2 / %3 开始")
                                    .arg(first.billCode, DateShown(first.startDate), NumberShown(first.startQty));
        if (emptiedByTheOldRule && EmptiedByTheOldVoidRule(r) && !atStart && startDate
            && (!metered || startReading)) {
            const QVariant date = *startDate ? QVariant(DateText(**startDate)) : QVariant();
            const QVariant reading = metered ? QVariant(*startReading) : r.endQty;
            conn_.exec(kSetRow, {date, reading, r.qty, r.price, r.id});
            out_.changed << QStringLiteral("%1 %2：%3 / %4 → %5 / %6（收据全部作废，旧版作废时清空；回到%7时）")
                                .arg(houseCode_, item.rowName(r), DateShown(r.endDate), NumberShown(r.endQty),
                                     DateShown(date), NumberShown(reading), started);
            return true;
        }
        const bool looksEmptied = oldVoidRuleMayHaveRun()
                                  && ((NoDate(r.endDate) && (EmptiedByTheOldVoidRule(r) || SameNumber(r.endQty, 0.0)))
                                      || noCharge);
        if (looksEmptied && !(atStart && !noCharge)) {
            out_.listed << QStringLiteral("%1 %2：收据全部作废，此行为 %3 / %4，数量 %5、单价 %6，像是作废时被清空的；%7，请核对")
                               .arg(houseCode_, item.rowName(r), DateShown(r.endDate), NumberShown(r.endQty),
                                    NumberShown(r.qty), NumberShown(r.price), started);
            return false;
        }
        // the earlier form of this step set such rows to where their first
        // receipt started, with its quantity and price
        if (step13_.ran && atStart && SameNumber(r.endQty, startReading)
            && SameNumber(r.qty, RealNumber(first.qty)) && SameNumber(r.price, RealNumber(first.price)))
            out_.listed << QStringLiteral("%1 %2：收据全部作废，第 %3 版升级%4可能把此行改成了%5时（%6 / %7，数量 %8、单价 %9）；"
                                          "若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）")
                               .arg(houseCode_, item.rowName(r))
                               .arg(kEarlierHouseRowsRepairVersion)
                               .arg(step13_.on.isValid() ? QStringLiteral("（%1）").arg(DateText(step13_.on)) : QString(),
                                    started, DateShown(r.endDate), NumberShown(r.endQty), NumberShown(r.qty),
                                    NumberShown(r.price));
        return false;
    }

    void listHouseTotals(qint64 houseId)
    {
        SqlQuery q = conn_.query(kHouse, {houseId});
        if (!q.next())
            return;
        const HouseTotals totals = HouseTotalsFromReceipts(conn_, houseId, settings_);
        QStringList apart;
        const std::optional<double> deposit = RealNumber(q.value(1));
        if (!deposit || RoundAmountText(*deposit, settings_.amounts) != RoundAmountText(totals.deposit, settings_.amounts))
            apart << QStringLiteral("押金余额 %1（按有效收据为 %2）")
                         .arg(NumberShown(q.value(1)), RoundAmountText(totals.deposit, settings_.amounts));
        if (DateShown(q.value(2)) != DateShown(totals.latestBillDate))
            apart << QStringLiteral("最新交费日期 %1（按有效收据为 %2）")
                         .arg(DateShown(q.value(2)), DateShown(totals.latestBillDate));
        if (!apart.isEmpty())
            out_.listed << QStringLiteral("%1：%2，与有效收据不符，未改动，请核对")
                               .arg(houseCode_, apart.join(QStringLiteral("，")));
    }

    SqlConnection &conn_;
    EarlierStep13 step13_;
    qint64 houseId_ = 0;
    HouseStateSettings settings_;
    bool startDaysUsable_ = true;
    QString houseCode_;
    QHash<qint64, QString> names_;
    HouseRowRepair out_;
};

void Note(const HouseRowRepair &r)
{
    for (const QString &line : r.notes)
        NoteUpgradeWork(line);
    for (const QString &line : r.changed)
        NoteUpgradeRowChanged(line);
    for (const QString &line : r.listed)
        NoteUpgradeRowListed(line);
}

} // namespace

HouseRowRepair RepairEmptiedHouseItems(SqlConnection &conn)
{
    const HouseStateSettings settings = FolderSettings(conn);
    HouseRowRepair out;
    QList<QPair<qint64, qint64>> marked;
    {
        SqlQuery q = conn.query(kMarkedItems);
        while (q.next())
            marked.append({q.intValue(0), q.intValue(1)});
    }
    for (const auto &[houseId, itemId] : std::as_const(marked)) {
        const QList<Row> before = RowsOf(conn, houseId, itemId);
        ReturnHouseItemRowsToBase(conn, houseId, itemId, settings);
        const QList<Row> after = RowsOf(conn, houseId, itemId);
        const QString code =
            conn.scalar(QStringLiteral("select tablecode from aa_house where houseid=?"), {houseId}).toString();
        const QString name = conn.scalar(kItemName, {itemId}).toString();
        for (qsizetype i = 0; i < before.size() && i < after.size(); ++i) {
            const Row &b = before[i], &a = after[i];
            if (DateShown(b.endDate) == DateShown(a.endDate) && NumberShown(b.endQty) == NumberShown(a.endQty))
                continue;
            out.changed << QStringLiteral("%1 %2：%3 / %4 → %5 / %6（收据全部作废，被清空的行回到第一张收据开始时）")
                               .arg(code, before.size() > 1 ? QStringLiteral("%1（第 %2 行）").arg(name).arg(i + 1) : name,
                                    DateShown(b.endDate), NumberShown(b.endQty), DateShown(a.endDate),
                                    NumberShown(a.endQty));
        }
    }
    return out;
}

HouseRowRepair RepairHouseRowsFromReceipts(SqlConnection &conn, const EarlierStep13 &step13)
{
    Repair repair(conn, step13);
    repair.run();
    return repair.result();
}

EarlierStep13 EarlierStep13Of(SqlConnection &conn, int fromVersion)
{
    if (fromVersion != kEarlierHouseRowsRepairVersion)
        return {};
    EarlierStep13 out;
    for (const UpgradeLogHeading &h : UpgradeLogHeadings()) {
        if (h.version == kEarlierHouseRowsRepairVersion && h.date.isValid())
            return {true, h.date}; // the first is the latest: entries go in newest first
        if (h.version < kEarlierHouseRowsRepairVersion)
            out.ran = true;
    }
    if (!out.ran)
        out.ran = conn.scalar(kUnknownBases).toLongLong() != 0;
    out.madeAt13 = !out.ran;
    return out;
}

void RegisterHouseStateRepair()
{
    SetUpgradeStepHook(kHouseStateRepairVersion, [](SqlConnection &conn) { Note(RepairEmptiedHouseItems(conn)); });
    SetUpgradeStepHook(kEarlierHouseRowsRepairVersion, {});
    SetUpgradeStepHook(kHouseRowsFromReceiptsVersion, [](SqlConnection &conn) {
        // the stored version is still the one the upgrade started from
        Note(RepairHouseRowsFromReceipts(conn, EarlierStep13Of(conn, StoredDatabaseVersion(conn))));
    });
    SetUpgradeStepHook(kChargedRowsVersion, [](SqlConnection &conn) { MarkChargedHouseRows(conn, FolderSettings(conn)); });
}
