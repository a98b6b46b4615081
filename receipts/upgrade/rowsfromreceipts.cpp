#include "receipts/upgrade/rowsfromreceipts.h"

#include "charging/rounding.h"
#include "core/db/sqlconnection.h"
#include "core/util/datetext.h"
#include "receipts/housestate.h"
#include "receipts/itemlines.h"
#include "receipts/lineamount.h"

#include <QSet>

#include <algorithm>

namespace {

// The house as stored: what the recompute sets it to is compared with it.
const QString kHouseAsStored = QStringLiteral("select tablecode,yjamt,newchargedate from aa_house where houseid=?");

// ---------------------------------------------------------------------------

// The shape the void rule of the builds before version 11 left: no paid-up
// date, the reading set to the row's start reading.
bool EmptiedByTheOldVoidRule(const Row &r)
{
    const std::optional<double> end = RealNumber(r.endQty), start = RealNumber(r.startQty);
    return NoDate(r.endDate) && end && start && *end == *start;
}

// ---------------------------------------------------------------------------

class RowsFromReceipts {
public:
    RowsFromReceipts(SqlConnection &conn, const EarlierStep13 &step13)
        : conn_(conn), step13_(step13), settings_(FolderSettings(conn)), log_(conn), judge_(step13, settings_, log_)
    {
        startDaysUsable_ = StartDaysUsable(settings_);
        if (!startDaysUsable_)
            out_.notes << QStringLiteral("起始日期调整天数（autoadd_startdays）为 %1，超出 -%2～%2 天，不是起始日期的调整："
                                         "房屋收费项目修复未用它推算任何截止日期，依赖它的行未改动。")
                              .arg(settings_.startDays)
                              .arg(kLargestStartDays);
    }

    void run()
    {
        // read whole before any row is written
        const QList<HouseItem> all = ItemsWithLines(conn_);
        for (qsizetype i = 0; i < all.size();) {
            const qint64 house = all[i].house;
            QList<ItemAtHouse> items; // the house's, each read whole
            for (; i < all.size() && all[i].house == house; ++i)
                items << ItemOfHouse(conn_, house, all[i].item, all[i].kind, false); // before 15: no row named
            repairHouse(house, items);
        }
    }

    HouseRowRepair result() const { return out_; }

private:
    void repairHouse(qint64 houseId, const QList<ItemAtHouse> &items)
    {
        houseCode_ = HouseCodeOf(conn_, houseId);
        const QSet<qint64> oldVoids = VoidsOfTheOldRule(items);
        bool changed = false;
        for (const ItemAtHouse &item : items) {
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

    // A row started after every valid line of its item: by the row engine's
    // rule none of them is its (they name no row before 15), so they say
    // nothing of it.
    static bool StartedAfterItsLines(const QList<ItemLine> &valid, const Row &r)
    {
        const std::optional<QDate> start = RealDate(r.startDate);
        return start && std::none_of(valid.cbegin(), valid.cend(),
                                     [&](const ItemLine &l) { return ReadSinceRowStart(l, start); });
    }

    bool fromValidLines(const ItemAtHouse &item, const QList<ItemLine> &valid, const Row &r)
    {
        if (step13_.ran)
            listDateBeforeItsStart(item, r);
        if (StartedAfterItsLines(valid, r))
            return false;
        // what the lines give the row, as the recompute decides it
        const RowStart row = item.startOf(r);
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
            out_.list(r.id, QStringLiteral("%1 %2：%3 / %4 是房屋资料里设定的值（收据之后手工改过），未改动；按有效收据应为 %5 / %6，请核对")
                               .arg(houseCode_, item.rowName(r), DateShown(r.endDate), NumberShown(r.endQty),
                                    DateShown(date), NumberShown(reading)));
            return false;
        }
        if (!moved)
            return false;
        // quantity and price as the recompute takes them
        const ItemLine *charge = RowChargeLine(give, row);
        const QVariant qty = charge ? NumberOr(charge->qty, r.qty) : r.qty;
        const QVariant price = charge ? NumberOr(charge->price, r.price) : r.price;
        SetHouseRowState(conn_, r.id, date, reading, qty, price);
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
    // it ran after it (KeptValueJudge, step13order.h): the row goes back to
    // it where the folder shows that the step overwrote it, is listed where
    // the folder cannot tell, and is judged as any row otherwise.
    ClerkValue clerkValueTheEarlierStepOverwrote(const ItemAtHouse &item, const QList<ItemLine> &valid, const Row &r)
    {
        const KeptValueVerdict v = judge_.judge(item, valid, r);
        switch (v.kind) {
        case KeptValueVerdict::Listed:
            out_.list(r.id, judge_.listedLine(houseCode_, item, r, v));
            return ClerkValue::Listed;
        case KeptValueVerdict::Back:
            SetHouseRowState(conn_, r.id, v.date, v.reading, r.qty, r.price);
            out_.changed << judge_.backLine(houseCode_, item, r, v);
            return ClerkValue::Returned;
        case KeptValueVerdict::None:
        case KeptValueVerdict::ReceiptSince: // that receipt's recompute set the row: judged as any row
            break;
        }
        return ClerkValue::None;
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
        out_.list(r.id, QStringLiteral("%1 %2：截止日期 %3 早于此行的起始日期 %4，可能是第 %5 版升级所设%6，请核对")
                           .arg(houseCode_, item.rowName(r), DateShown(r.endDate), DateShown(r.startDate))
                           .arg(kEarlierHouseRowsRepairVersion)
                           .arg(kept));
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
            SetHouseRowState(conn_, r.id, date, reading, r.qty, r.price);
            out_.changed << QStringLiteral("%1 %2：%3 / %4 → %5 / %6（收据全部作废，旧版作废时清空；回到%7时）")
                                .arg(houseCode_, item.rowName(r), DateShown(r.endDate), NumberShown(r.endQty),
                                     DateShown(date), NumberShown(reading), started);
            return true;
        }
        const bool looksEmptied = oldVoidRuleMayHaveRun()
                                  && ((NoDate(r.endDate) && (EmptiedByTheOldVoidRule(r) || SameNumber(r.endQty, 0.0)))
                                      || noCharge);
        if (looksEmptied && !(atStart && !noCharge)) {
            out_.list(r.id, QStringLiteral("%1 %2：收据全部作废，此行为 %3 / %4，数量 %5、单价 %6，像是作废时被清空的；%7，请核对")
                               .arg(houseCode_, item.rowName(r), DateShown(r.endDate), NumberShown(r.endQty),
                                    NumberShown(r.qty), NumberShown(r.price), started));
            return false;
        }
        // the earlier form of this step set such rows to where their first
        // receipt started, with its quantity and price
        if (step13_.ran && atStart && SameNumber(r.endQty, startReading)
            && SameNumber(r.qty, RealNumber(first.qty)) && SameNumber(r.price, RealNumber(first.price)))
            out_.list(r.id, QStringLiteral("%1 %2：收据全部作废，%3可能把此行改成了%4时（%5 / %6，数量 %7、单价 %8）；"
                                          "若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）")
                               .arg(houseCode_, item.rowName(r), UpgradeShown(kEarlierHouseRowsRepairVersion, step13_.on),
                                    started, DateShown(r.endDate), NumberShown(r.endQty), NumberShown(r.qty),
                                    NumberShown(r.price)));
        return false;
    }

    void listHouseTotals(qint64 houseId)
    {
        SqlQuery q = conn_.query(kHouseAsStored, {houseId});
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
            out_.listHouse(houseId, QStringLiteral("%1：%2，与有效收据不符，未改动，请核对")
                                        .arg(houseCode_, apart.join(QStringLiteral("，"))));
    }

    SqlConnection &conn_;
    EarlierStep13 step13_;
    HouseStateSettings settings_;
    OperationLog log_;
    KeptValueJudge judge_;
    bool startDaysUsable_ = true;
    QString houseCode_;
    HouseRowRepair out_;
};

} // namespace

HouseRowRepair RepairHouseRowsFromReceipts(SqlConnection &conn, const EarlierStep13 &step13)
{
    RowsFromReceipts repair(conn, step13);
    repair.run();
    return repair.result();
}
