/*
 * Decides whether a folder went through the earlier form of the version-13 step and on what day,
 * then judges house rows that step may have overwritten. OperationLog reads xt_log lazily and
 * caches three things: whether its days ever go back, whether any receipt has work rows, and each
 * receipt's latest worked day. KeptValueJudge::judge first checks that a row stands where
 * EarlierStepLatestLine's line would have put it. It then checks that the kept base holds a clerk
 * value the step would have moved, and orderOfTheKeptValue compares the receipts' days with the
 * step's day to pick ReceiptSince, Back or Listed. listedLine and backLine turn a verdict into an
 * upgrade log line.
 */
#include "receipts/upgrade/step13order.h"

#include "core/db/sqlconnection.h"
#include "core/upgrade/upgradelogfile.h"
#include "core/upgrade/upgradereport.h"
#include "core/util/datetext.h"
#include "receipts/lineamount.h"

#include <QSet>

namespace {

// The operation log rows of a receipt whose work recomputed its house's
// rows (`%1`: the table's alias).
const QString kReceiptWork = QStringLiteral(
    "%1logflag=0 and (%1opcontent like '【新增】%' or %1opcontent like '【修改】%' or %1opcontent like '【删除】%' or "
    "%1opcontent like '【作废】%' or %1opcontent like '【反作废】%')");
// An empty alias leaves the columns unqualified; the query gives one receipt's work rows, bound to
// its billid.
const QString kReceiptLogDays = QStringLiteral("select opdate from xt_log where billid=? and ") + kReceiptWork.arg(QString());
// The join to ss_sale counts only log rows whose receipt still exists.
const QString kAnyReceiptLogged =
    QStringLiteral("select exists (select 1 from xt_log l inner join ss_sale s on s.saleid=l.billid where %1)")
        .arg(kReceiptWork.arg(QStringLiteral("l.")));
// Ordered by key so that clockWentBack compares each row's day with the days of the rows written
// before it.
const QString kLogDays = QStringLiteral("select logid,opdate from xt_log order by logid");

} // namespace

EarlierStep13 EarlierStep13Of(SqlConnection &conn, int fromVersion)
{
    // Any other starting version returns the defaults: ran false, no day, and madeAt13 false.
    if (fromVersion != kEarlierHouseRowsRepairVersion)
        return {};
    EarlierStep13 out;
    for (const UpgradeLogHeading &h : UpgradeLogHeadings(UpgradeLogEvidence(conn))) {
        // The first version-13 heading with a valid date decides and returns at once; a version-13
        // heading without a valid date is passed over.
        if (h.version == kEarlierHouseRowsRepairVersion && h.date.isValid())
            return {true, h.date}; // the first is the latest: entries go in newest first
        // A heading below 13 proves the step ran but has no day, so the loop keeps looking for a
        // dated version-13 heading.
        if (h.version < kEarlierHouseRowsRepairVersion)
            out.ran = true;
    }
    // The database is asked only where the log shows neither kind of heading.
    if (!out.ran)
        out.ran = HasBasesOfUnknownState(conn);
    // madeAt13 is the complement of ran: with no headings and no such bases the result is ran
    // false, madeAt13 true, and no day.
    out.madeAt13 = !out.ran;
    return out;
}

QString OperationLog::clockWentBack()
{
    if (!clock_) {
        // Set to "" before the scan, so a log whose days never go back is also scanned only once.
        clock_ = QString();
        QDate latest;
        qint64 latestKey = 0;
        SqlQuery q = conn_.query(kLogDays);
        while (q.next()) {
            const QDate day = ParseDateText(q.textValue(1));
            // Rows whose dates cannot be read neither stop the scan nor move the latest day.
            if (!day.isValid())
                continue;
            // The row is compared with the latest day seen so far. Key 42 on 2024-06-10 followed
            // by key 57 on 2024-06-01 gives a message naming both rows. An equal day does not
            // count as going back.
            if (latest.isValid() && day < latest) {
                clock_ = QStringLiteral("第 %1 条记为 %2，在记为 %3 的第 %4 条之后")
                             .arg(q.intValue(0))
                             .arg(DateText(day), DateText(latest))
                             .arg(latestKey);
                break;
            }
            // The update happens only on a strictly later day, so latestKey keeps the first row
            // that reached that day.
            if (!latest.isValid() || day > latest) {
                latest = day;
                latestKey = q.intValue(0);
            }
        }
    }
    return *clock_;
}

bool OperationLog::receiptsLogged()
{
    // Queried once, then cached for every later call.
    if (!logged_)
        logged_ = conn_.scalar(kAnyReceiptLogged).toLongLong() != 0;
    return *logged_;
}

QString OperationLog::unloggedWhy()
{
    return receiptsLogged() ? QStringLiteral("它没有操作日志而别的收据有，系统日志可能被清理过")
                            : QStringLiteral("系统日志里没有任何收据的操作记录，可能被清空过");
}

OperationLog::ReceiptDay OperationLog::dayOf(const ItemLine &line)
{
    // The cache is keyed by receipt, so every line of one receipt reuses the first lookup.
    if (const auto it = days_.constFind(line.saleId); it != days_.cend())
        return *it;
    ReceiptDay out;
    {
        SqlQuery q = conn_.query(kReceiptLogDays, {line.saleId});
        while (q.next()) {
            out.logged = true;
            // Every work row is folded through Later, so the result is the receipt's latest worked
            // day.
            out.day = Later(out.day, ParseDateText(q.textValue(0)));
        }
    }
    // Bill and void dates are used only where no log row exists at all. A receipt whose rows'
    // dates cannot be read stays logged and is not dated from its bill.
    if (!out.logged)
        for (const QString &text : {line.billDate, line.voidDate})
            out.day = Later(out.day, ParseDateText(text));
    days_.insert(line.saleId, out);
    return out;
}

ReceiptDays ReceiptDaysOf(OperationLog &log, const QList<ItemLine> &lines)
{
    ReceiptDays out;
    QSet<qint64> seen;
    for (const ItemLine &l : lines) {
        // Each receipt is counted once, however many lines it has.
        if (seen.contains(l.saleId))
            continue;
        seen.insert(l.saleId);
        const OperationLog::ReceiptDay d = log.dayOf(l);
        // unlogged and undated keep the first such receipt in line order.
        if (!d.logged && out.unlogged.isEmpty())
            out.unlogged = l.billCode;
        // A receipt without a readable day is reported as undated and can never become the latest.
        if (!d.day.isValid()) {
            if (out.undated.isEmpty())
                out.undated = l.billCode;
            continue;
        }
        // The comparison is strict, so among receipts worked on the same latest day the first in
        // line order names latestCode.
        if (!out.latest.isValid() || d.day > out.latest) {
            out.latest = d.day;
            out.latestCode = l.billCode;
        }
    }
    return out;
}

const ItemLine *EarlierStepLatestLine(const QList<ItemLine> &valid, int kind)
{
    // the statement that build ran: order by (a meter: ifnull(nullif(enddate,''),billdate); else
    // nullif(enddate,'')) desc, billdate desc, saledetailid desc; a null first key comes last
    const auto first = [kind](const ItemLine &l) -> std::optional<QString> {
        // A null end date becomes "", which falls through to the bill date for a meter and to a
        // null key for other kinds.
        const QString end = l.endDate.isNull() ? QString() : l.endDate.toString();
        if (!end.isEmpty())
            return end;
        if (kind == ChargeKind::Metered)
            return l.billDate;
        return std::nullopt;
    };
    const ItemLine *latest = nullptr;
    for (const ItemLine &l : valid) {
        if (!latest) {
            latest = &l;
            continue;
        }
        const std::optional<QString> a = first(l), b = first(*latest);
        // A present key beats a null one. For a non-meter item, a line ending 2024-03-31 wins over
        // a line without an end date. Keys are compared as text.
        if (a != b) {
            if (a && (!b || *a > *b))
                latest = &l;
            continue;
        }
        // Ties on the first key fall to the bill date, then to the larger line id; an empty list
        // returns null.
        if (l.billDate != latest->billDate) {
            if (l.billDate > latest->billDate)
                latest = &l;
            continue;
        }
        if (l.lineId > latest->lineId)
            latest = &l;
    }
    return latest;
}

namespace {

// The row holds what the earlier step wrote from `latest`: its date and
// reading, and its quantity and price where the house holds the item once.
bool StandsWhereTheEarlierStepPutIt(const Row &r, const ItemLine &latest, bool oneRow)
{
    // Both dates must be missing, or both present with the same text.
    const bool date = NoDate(r.endDate) ? NoDate(latest.endDate)
                                        : !NoDate(latest.endDate) && r.endDate.toString() == latest.endDate.toString();
    const auto same = [](const QVariant &row, const QVariant &line) { return SameNumber(row, RealNumber(line)); };
    // Quantity and price must match only where the item is held in a single row.
    return date && same(r.endQty, latest.endQty) && (!oneRow || (same(r.qty, latest.qty) && same(r.price, latest.price)));
}

// Whether the earlier step moved a row holding `date` and `reading`: a
// paid-up date none or before the latest line's period end, or a meter
// reading below its end reading or at another valid line's reading.
bool TheEarlierStepMoves(int kind, const QList<ItemLine> &valid, const ItemLine &latest, const QVariant &date,
                         const QVariant &reading)
{
    const std::optional<QDate> end = RealDate(latest.endDate), at = RealDate(date);
    // The date test applies to every kind. With the latest end at 2024-06-30, a kept date of
    // 2024-05-31, or no date at all, counts as moved. Without a readable latest end, this test is
    // skipped.
    if (end && (NoDate(date) || (at && *at < *end)))
        return true;
    if (kind != ChargeKind::Metered)
        return false;
    const std::optional<double> value = RealNumber(reading), endQty = RealNumber(latest.endQty);
    // Without two readable readings only the date test can count as moved.
    if (!value || !endQty)
        return false;
    if (*value < *endQty)
        return true;
    // A reading above the end reading counts as moved only if it equals some valid line's start or
    // end reading.
    if (*value == *endQty)
        return false;
    for (const ItemLine &l : valid)
        if (SameNumber(l.startQty, value) || SameNumber(l.endQty, value))
            return true;
    return false;
}

} // namespace

KeptValueJudge::KeptValueJudge(const EarlierStep13 &step13, const HouseStateSettings &settings, OperationLog &log)
    : step13_(step13), settings_(settings), log_(log)
{
}

KeptValueVerdict KeptValueJudge::judge(const ItemAtHouse &item, const QList<ItemLine> &valid, const Row &r) const
{
    KeptValueVerdict out;
    // An unknown base or an item without lines yields kind None.
    if (!r.baseKnown || item.lines.isEmpty())
        return out;
    const ItemLine *latest = EarlierStepLatestLine(valid, item.kind);
    // A row not standing where the step would have put it is left None.
    if (!latest || !StandsWhereTheEarlierStepPutIt(r, *latest, item.rows.size() == 1))
        return out;
    const bool metered = item.kind == ChargeKind::Metered;
    // what the row held before its receipts: a date before their periods,
    // the reading its first line started from
    std::optional<QDate> firstStart;
    // Takes the earliest readable start date over all lines, not only the valid ones.
    for (const ItemLine &l : item.lines)
        if (const std::optional<QDate> d = RealDate(l.startDate); d && (!firstStart || *d < *firstStart))
            firstStart = d;
    const std::optional<QDate> baseDate = RealDate(r.baseDate);
    const std::optional<double> baseQty = RealNumber(r.baseQty), rowQty = RealNumber(r.endQty);
    // With the first start 2024-01-01, a base date of 2024-03-31 and a row end of 2024-06-30, the
    // base date counts as the clerk's.
    const bool clerkDate = baseDate && firstStart && *baseDate >= *firstStart && baseDate != RealDate(r.endDate);
    // Meters only: the base reading must differ from the row's reading and must not be the first
    // line's start reading.
    const bool clerkReading = metered && !r.baseQty.isNull() && baseQty && rowQty && *baseQty != *rowQty
                              && !SameNumber(item.lines.first().startQty, baseQty);
    if (!clerkDate && !clerkReading)
        return out;
    // Each part takes the kept value only where the clerk set it, else the row's own value, so
    // TheEarlierStepMoves judges the combined state.
    out.date = clerkDate ? r.baseDate : r.endDate;
    out.reading = clerkReading ? r.baseQty : r.endQty;
    if (!TheEarlierStepMoves(item.kind, valid, *latest, out.date, out.reading))
        return out;
    out.latestCode = latest->billCode;
    const StepOrder order = orderOfTheKeptValue(item, valid, KeptValue{clerkDate, clerkReading, baseDate, baseQty});
    // ReceiptSince comes first; Back needs both no receipt since and no doubt; otherwise the row
    // is Listed.
    out.kind = order.receiptSince ? KeptValueVerdict::ReceiptSince
               : order.doubt.isEmpty() ? KeptValueVerdict::Back
                                       : KeptValueVerdict::Listed;
    out.doubt = order.doubt;
    return out;
}

KeptValueJudge::StepOrder KeptValueJudge::orderOfTheKeptValue(const ItemAtHouse &item, const QList<ItemLine> &valid,
                                                              const KeptValue &kept) const
{
    const ReceiptDays days = ReceiptDaysOf(log_, item.lines);
    const QString clock = log_.clockWentBack();
    const QString clockDoubt =
        QStringLiteral("是此后的收据按收据重算的（操作日志的日期并不随记录先后递增：%1，电脑时钟曾被调回，收据的先后无法据此判断）")
            .arg(clock);
    // The checks run in this order and the first that matches decides. A receipt worked after the
    // step's day means ReceiptSince, unless the clock went back, in which case it becomes a doubt.
    if (step13_.on.isValid() && days.latest.isValid() && days.latest > step13_.on)
        return clock.isEmpty() ? StepOrder{true, {}} : StepOrder{false, clockDoubt};
    if (!step13_.on.isValid())
        return {false, QStringLiteral("是此后的收据按收据重算的（升级日志没有该次升级的日期）")};
    if (!clock.isEmpty())
        return {false, clockDoubt};
    if (!days.undated.isEmpty())
        return {false, QStringLiteral("是此后的收据 %1 按收据重算的（它的日期无法读出）").arg(days.undated)};
    if (!days.unlogged.isEmpty())
        return {false, QStringLiteral("是此后的收据 %1 按收据重算的（%2，它的开单日期不能说明它开在升级之前）")
                           .arg(days.unlogged, log_.unloggedWhy())};
    // A receipt worked on the step's own day cannot be placed before or after it.
    if (days.latest == step13_.on)
        return {false, QStringLiteral("是同日的收据 %1 按收据重算的").arg(days.latestCode)};
    if (item.anyVoided())
        return {false, QStringLiteral("是此后作废收据时按收据重算的")};
    // a line that starts from the value: written after it (from what the
    // entry proposed), or the line whose reading or period the clerk undid
    for (const ItemLine &l : valid) {
        // A valid line that starts from the kept reading, or after the kept paid-up date, may have
        // been written after the value.
        if ((kept.reading && SameNumber(l.startQty, kept.at)) || (kept.date && StartsAfterPaidUp(l, kept.on, settings_)))
            return {false, QStringLiteral("设在收据 %1 之前（该收据从此值开始）").arg(l.billCode)};
    }
    // a reading below where the first line started: a new meter's typed
    // after the receipts, or the reading the row was set up at, its first
    // receipt read further on
    const ItemLine &first = item.lines.first();
    const std::optional<double> firstQty = RealNumber(first.startQty);
    // The kept reading is below the first line's start reading.
    if (kept.reading && firstQty && *kept.at < *firstQty)
        return {false, QStringLiteral("是第一张收据之前建档时的读数（第一张收据 %1 从 %2 开始）")
                           .arg(first.billCode, NumberShown(first.startQty))};
    // Both fields are empty here, which judge turns into Back.
    return {};
}

// The version shown with the step's day from the upgrade log.
QString KeptValueJudge::stepShown() const { return UpgradeShown(kEarlierHouseRowsRepairVersion, step13_.on); }

QString KeptValueJudge::listedLine(const QString &houseCode, const ItemAtHouse &item, const Row &r,
                                   const KeptValueVerdict &v) const
{
    // The row's current state and the kept value are both shown, with the doubt that kept the row
    // from going back.
    return QStringLiteral("%1 %2：此行为 %3（按有效收据 %4），房屋资料保存的值 %5 可能被%6改掉，也可能%7；未改动，请核对")
        .arg(houseCode, item.rowName(r), StateShown(r.endDate, r.endQty), v.latestCode, StateShown(v.date, v.reading),
             stepShown(), v.doubt);
}

QString KeptValueJudge::backLine(const QString &houseCode, const ItemAtHouse &item, const Row &r,
                                 const KeptValueVerdict &v) const
{
    // Shows the current state, the arrow, the value the row returns to, and the receipt the step
    // took it from.
    return QStringLiteral("%1 %2：%3 → %4（回到房屋资料里收据之后手工设定的值，第 13 版升级曾按收据 %5 改掉它）")
        .arg(houseCode, item.rowName(r), StateShown(r.endDate, r.endQty), StateShown(v.date, v.reading),
             v.latestCode);
}
