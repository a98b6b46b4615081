#include "receipts/itemlines.h"

#include "core/util/datetext.h"
#include "receipts/lineamount.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>

namespace {

// The house's receipts drive the join (a charge item has lines on most
// houses, a house has few receipts), whatever the planner would guess.
const QString kLines = QStringLiteral(
    "select a.saledetailid,b.saleid,b.billcode,b.billdate,b.zfdate,b.billstate,a.startdate,a.enddate,a.startqty,"
    "a.endqty,a.qty,a.price%1 from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid "
    "where b.houseid=? and a.chargeitemid=? %2order by b.billdate,b.saleid,a.saledetailid");

// The lines of some houses' receipts, in no order (the house and the item
// first: ItemLineOf reads from column 2; SortedAsWritten orders an item's):
// of the houses numbered from ? up to below ?, or of the receipts whose
// house is no number (none, or a text).
const QString kEveryLine = QStringLiteral(
    "select ifnull(b.houseid,0),ifnull(a.chargeitemid,0),a.saledetailid,b.saleid,b.billcode,b.billdate,b.zfdate,"
    "b.billstate,a.startdate,a.enddate,a.startqty,a.endqty,a.qty,a.price%1 from ss_sale b cross join ss_saledetail a "
    "on a.saleid=b.saleid where %2");
const QString kNumberedHouses = QStringLiteral("b.houseid>=? and b.houseid<?");
const QString kHousesOfNoNumber = QStringLiteral("b.houseid is null or b.houseid>=''");

// A reading, quantity or price of this size cannot be held whole in the
// fifteen significant digits numbers are stored and shown with.
constexpr double kLargestNumber = 1e15;

// The order of "latest": the time, then the bill date, then the line.
struct LineTime {
    std::optional<QDate> time; // none comes first
    QString billDate;
    qint64 lineId = 0;
    bool operator<(const LineTime &o) const
    {
        if (time != o.time)
            return !time || (o.time && *time < *o.time);
        if (billDate != o.billDate)
            return billDate < o.billDate;
        return lineId < o.lineId;
    }
};

// A line's time: its period end; a meter's line without one is read on
// its receipt's bill date.
LineTime TimeOf(const ItemLine &l, bool metered)
{
    return {metered ? LineReadOn(l) : RealDate(l.endDate), l.billDate, l.lineId};
}

// Whether `later` was entered after `earlier` (bill date, then line).
bool EnteredAfter(const ItemLine &later, const ItemLine &earlier)
{
    if (later.billDate != earlier.billDate)
        return later.billDate > earlier.billDate;
    return later.lineId > earlier.lineId;
}

using Lines = QList<const ItemLine *>;

const ItemLine *Latest(const Lines &lines, bool metered)
{
    const ItemLine *best = nullptr;
    for (const ItemLine *l : lines)
        if (!best || TimeOf(*best, metered) < TimeOf(*l, metered))
            best = l;
    return best;
}

// Whether `l` continues the chain at `at`: it starts at the reading `at`
// ended, and it was read at the same time (then the order they were
// written in says nothing) or entered after it.
bool Continues(const ItemLine &l, const ItemLine &at, double reached)
{
    const std::optional<double> from = RealNumber(l.startQty);
    if (!from || *from != reached)
        return false;
    const std::optional<QDate> time = TimeOf(l, true).time;
    return (time && time == TimeOf(at, true).time) || EnteredAfter(l, at);
}

// The line a meter's chain of readings ends with (see the header).
const ItemLine *ChainEnd(const Lines &valid)
{
    Lines read;
    for (const ItemLine *l : valid)
        if (RealNumber(l->endQty))
            read << l;
    const ItemLine *at = Latest(read, true);
    Lines passed{at};
    while (at) {
        const double reached = *RealNumber(at->endQty);
        Lines next;
        for (const ItemLine *l : std::as_const(read))
            if (!passed.contains(l) && Continues(*l, *at, reached))
                next << l;
        const ItemLine *following = Latest(next, true);
        if (!following)
            break;
        passed << following;
        at = following;
    }
    return at;
}

// The paid-up date the lines give: their latest period end (none without
// a dated line).
std::optional<QDate> LatestPeriodEnd(const Lines &lines)
{
    std::optional<QDate> latest;
    for (const ItemLine *l : lines) {
        const std::optional<QDate> end = RealDate(l->endDate);
        if (end && (!latest || *latest < *end))
            latest = end;
    }
    return latest;
}

LinesGive WhatTheseLinesGive(const Lines &valid, int kind)
{
    LinesGive give;
    if (valid.isEmpty())
        return give;
    give.date = LatestPeriodEnd(valid);
    give.decidesDate = give.date.has_value();
    const ItemLine *charge = kind == ChargeKind::Metered ? ChainEnd(valid) : Latest(valid, false);
    if (charge) {
        give.reading = RealNumber(charge->endQty);
        give.chargeLine = charge;
    }
    return give;
}

} // namespace

ItemLine ItemLineOf(const SqlQuery &q, int at, bool rowsNamed, bool stamped, bool decided, const ItemLine *before)
{
    const qint64 lineId = q.intValue(at + 0);
    const qint64 saleId = q.intValue(at + 1);
    const bool sameReceipt = before && before->saleId == saleId; // its texts shared
    // every member made from its column where it lies: nothing assigned again
    return ItemLine{
        .lineId = lineId,
        .saleId = saleId,
        .rowId = !rowsNamed || q.isNull(at + 12) ? 0 : q.intValue(at + 12),
        .billCode = sameReceipt ? before->billCode : q.textValue(at + 2),
        .billDate = sameReceipt ? before->billDate : q.textValue(at + 3),
        .voidDate = sameReceipt ? before->voidDate : q.textValue(at + 4),
        .valid = !q.isNull(at + 5) && q.intValue(at + 5) == 0,
        .startDate = q.value(at + 6),
        .endDate = q.value(at + 7),
        .startQty = q.value(at + 8),
        .endQty = q.value(at + 9),
        .qty = q.value(at + 10),
        .price = q.value(at + 11),
        .order = stamped ? q.intValue(at + 13) : lineId,
        .newMeter = stamped && q.intValue(at + 14) != 0,
        .meterPlace = decided && !q.isNull(at + 15) ? int(q.intValue(at + 15)) : -1,
    };
}

QList<ItemLine> LoadItemLines(SqlConnection &conn, qint64 houseId, qint64 chargeItemId, bool validOnly,
                              bool rowsNamed, bool stamped, bool decided)
{
    QList<ItemLine> lines;
    stamped = stamped && rowsNamed;
    decided = decided && stamped;
    SqlQuery q = conn.query(ItemLinesStatement(validOnly, rowsNamed, stamped, decided), {houseId, chargeItemId});
    while (q.next())
        lines << ItemLineOf(q, 0, rowsNamed, stamped, decided);
    return lines;
}

namespace {

QString LineColumnList(bool rowsNamed, bool stamped, bool decided)
{
    QString columns;
    if (rowsNamed)
        columns = QStringLiteral(",a.housechargeitemid");
    if (rowsNamed && stamped)
        columns += QStringLiteral(",a.writtenorder,a.newmeter");
    if (rowsNamed && stamped && decided)
        columns += QStringLiteral(",a.meterplace");
    return columns;
}

} // namespace

QString ItemLinesStatement(bool validOnly, bool rowsNamed, bool stamped, bool decided)
{
    // a recompute asks for one per item of its house: each text is made once
    static const std::array<QString, 16> made = [] {
        std::array<QString, 16> m;
        for (size_t k = 0; k < m.size(); ++k)
            m[k] = kLines.arg(LineColumnList(k & 2, k & 4, k & 8), k & 1 ? QStringLiteral("and b.billstate=0 ") : QString());
        return m;
    }();
    return made[size_t(validOnly) | size_t(rowsNamed) << 1 | size_t(stamped) << 2 | size_t(decided) << 3];
}

void SortedAsWritten(QList<ItemLine> &lines)
{
    const auto before = [](const ItemLine &a, const ItemLine &b) {
        if (a.billDate != b.billDate)
            return a.billDate < b.billDate;
        return a.saleId != b.saleId ? a.saleId < b.saleId : a.lineId < b.lineId;
    };
    // read by house, a house's lines mostly come in this order already
    if (!std::is_sorted(lines.cbegin(), lines.cend(), before))
        std::stable_sort(lines.begin(), lines.end(), before);
}

QString HousesItemLineStatement(bool stamped, bool decided)
{
    return kEveryLine.arg(LineColumnList(true, stamped, stamped && decided), kNumberedHouses);
}

QString UnnumberedHousesItemLineStatement(bool stamped, bool decided)
{
    return kEveryLine.arg(LineColumnList(true, stamped, stamped && decided), kHousesOfNoNumber);
}

std::optional<QDate> RealDate(const QVariant &stored)
{
    if (stored.isNull() || stored.typeId() != QMetaType::QString)
        return std::nullopt;
    const QDate d = ParseDateText(stored.toString());
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

std::optional<double> RealNumber(const QVariant &stored)
{
    if (stored.isNull())
        return 0.0;
    if (stored.typeId() != QMetaType::Double && stored.typeId() != QMetaType::LongLong)
        return std::nullopt; // a text or a blob in a number column
    const double v = stored.toDouble();
    if (!std::isfinite(v) || std::fabs(v) >= kLargestNumber)
        return std::nullopt;
    return v;
}

LinesGive WhatTheLinesGive(const QList<ItemLine> &valid, int kind)
{
    Lines all;
    for (const ItemLine &l : valid)
        all << &l;
    return WhatTheseLinesGive(all, kind);
}

bool RowTakesQuantityAndPrice(const ItemLine &line, const RowStart &row)
{
    return !row.sharesItsItem || (line.rowId != 0 && line.rowId == row.id);
}

const ItemLine *RowChargeLine(const LinesGive &give, const RowStart &row)
{
    return give.chargeLine && RowTakesQuantityAndPrice(*give.chargeLine, row) ? give.chargeLine : nullptr;
}

std::optional<QDate> LineReadOn(const ItemLine &line)
{
    if (const std::optional<QDate> end = RealDate(line.endDate))
        return end;
    const QDate billed = ParseDateText(line.billDate);
    return billed.isValid() ? std::optional<QDate>(billed) : std::nullopt;
}

bool ReadSinceRowStart(const ItemLine &line, const std::optional<QDate> &rowStart)
{
    const std::optional<QDate> read = LineReadOn(line);
    return !rowStart || !read || *read >= *rowStart;
}

qint64 LineOrder(const ItemLine &line) { return line.order != 0 ? line.order : line.lineId; }

RowGive WhatTheLinesGiveTheRow(const QList<ItemLine> &valid, int kind, const RowStart &row)
{
    const std::optional<QDate> start = RealDate(row.startDate);
    // a back payment (a line ending on or before the date the row was paid
    // to before its first receipt, or that the clerk set) gives the row
    // nothing: neither date, reading, quantity nor price
    const auto backPayment = [&](const ItemLine &l) {
        const std::optional<QDate> end = RealDate(l.endDate);
        return row.paidUpBefore && end && *end <= *row.paidUpBefore;
    };
    Lines its, named;
    bool anyLine = false, anyNamed = false;
    for (const ItemLine &l : valid) {
        if (LineOrder(l) <= row.linesAfter)
            continue; // saved before the row was made, or before the clerk set the value
        if (l.rowId != 0 && l.rowId != row.id)
            continue; // another row's line, or one of a row no longer held
        if (l.rowId == 0 && !ReadSinceRowStart(l, start))
            continue; // naming no row: the row's only from its start
        anyLine = true;
        anyNamed = anyNamed || l.rowId != 0;
        if (backPayment(l))
            continue;
        if (l.rowId != 0)
            named << &l;
        its << &l;
    }
    RowGive give;
    static_cast<LinesGive &>(give) = WhatTheseLinesGive(its, kind);
    give.charged = anyLine;
    if (row.sharesItsItem && kind == ChargeKind::Metered && give.reading && give.chargeLine
        && !RowTakesQuantityAndPrice(*give.chargeLine, row)) {
        const std::optional<double> from = RealNumber(row.startQty);
        if (from && *give.reading < *from) { // another row's meter: the row's own lines only
            const std::optional<QDate> date = give.date;
            static_cast<LinesGive &>(give) = WhatTheseLinesGive(named, kind);
            give.date = date;
            give.decidesDate = date.has_value();
            give.charged = anyNamed;
        }
    }
    return give;
}

// ---------------------------------------------------------------- the replay

QVariant ReadingMet(const ReplayState &state, const QVariant &startQty)
{
    if (state.read)
        return state.endQty;
    const std::optional<double> set = RealNumber(state.endQty);
    return set && *set != 0 ? state.endQty : startQty;
}

bool IsBackPayment(int kind, const ItemLine &line, const ReplayState &state, const QVariant &startQty)
{
    if (kind == ChargeKind::Metered) {
        if (line.newMeter)
            return false; // the clerk's word: a new meter
        const std::optional<double> from = RealNumber(line.startQty);
        const std::optional<double> at = RealNumber(ReadingMet(state, startQty));
        return from && at && *from < *at;
    }
    const std::optional<QDate> end = RealDate(line.endDate);
    const std::optional<QDate> paidUp = RealDate(state.endDate);
    return end && paidUp && *end <= *paidUp;
}

namespace {

// Where a line stands in its row's history: its stamp; a confirmed new
// meter's line without a kept decision stands after the other lines of its
// receipt for the row (the old meter was read before it was taken off),
// whatever their places on it.
struct HistoryPlace {
    qint64 order = 0;
    bool afterItsReceipt = false;
    bool operator<(const HistoryPlace &o) const
    {
        return order != o.order ? order < o.order : (!afterItsReceipt && o.afterItsReceipt);
    }
};

QList<HistoryPlace> HistoryPlaces(const QList<RowEvent> &events)
{
    QHash<qint64, qint64> lastOldMeterLine; // receipt -> the latest stamp of its other lines
    for (const RowEvent &e : events)
        if (e.line && !e.line->newMeter) {
            qint64 &last = lastOldMeterLine[e.line->saleId];
            last = std::max(last, e.order);
        }
    QList<HistoryPlace> places;
    places.reserve(events.size());
    for (const RowEvent &e : events) {
        const qint64 last = e.line && e.line->newMeter && e.line->meterPlace < 0
                                ? lastOldMeterLine.value(e.line->saleId, 0)
                                : 0;
        places << (last > e.order ? HistoryPlace{last, true} : HistoryPlace{e.order, false});
    }
    return places;
}

} // namespace

QList<int> MeterChain(std::optional<double> standsAt, const QList<std::optional<MeterReads>> &readings,
                      std::optional<double> *standsAfter)
{
    QList<int> left, chain;
    for (int i = 0; i < readings.size(); ++i)
        if (readings[i])
            left << i;
    while (!left.isEmpty()) {
        auto next = left.end();
        for (auto it = left.begin(); it != left.end(); ++it) {
            const double from = readings[*it]->from;
            if (standsAt && from == *standsAt) {
                next = it; // the first line starting where the row stands
                break;
            }
            if ((!standsAt || from > *standsAt) && (next == left.end() || from < readings[*next]->from))
                next = it; // else the nearest above (without a reading: the lowest)
        }
        if (next == left.end())
            break;
        standsAt = readings[*next]->to;
        chain << *next;
        left.erase(next);
    }
    if (standsAfter)
        *standsAfter = standsAt;
    return chain;
}

namespace {

// A line's readings, where both are numbers.
std::optional<MeterReads> ReadsOf(const ItemLine &line)
{
    const std::optional<double> from = RealNumber(line.startQty), to = RealNumber(line.endQty);
    return from && to ? std::optional<MeterReads>(MeterReads{*from, *to}) : std::nullopt;
}

// The meter lines of one receipt without a kept decision, standing together
// in the history, in the order the meter read them: the chain from where the
// row stands, then the lines below it, then the new meter's. Their places in
// `run`.
QList<int> InReadingOrder(const QList<RowEvent> &run, const QVariant &standsAt)
{
    QList<std::optional<MeterReads>> readings;
    for (const RowEvent &e : run)
        readings << (e.line->newMeter ? std::nullopt : ReadsOf(*e.line));
    QList<int> ordered = MeterChain(RealNumber(standsAt), readings);
    for (const bool newMeter : {false, true})
        for (int i = 0; i < run.size(); ++i)
            if (run[i].line->newMeter == newMeter && !ordered.contains(i))
                ordered << i;
    return ordered;
}

// Whether a meter line with a kept decision is a back payment where its
// receipt's lines meet a row paid up to `paidUpBefore`: a dated line ending
// on or before that date, or one decided so.
bool DecidedBackPayment(const ItemLine &line, const QVariant &paidUpBefore)
{
    const std::optional<QDate> end = RealDate(line.endDate);
    const std::optional<QDate> paidUp = RealDate(paidUpBefore);
    return line.meterPlace == 0 || (end && paidUp && *end <= *paidUp);
}

// Applies one event; returns whether its line moved the row (false for a
// change by hand and a back payment). `paidUpBefore`: the paid-up date the
// lines of the line's receipt standing together met.
bool Apply(int kind, ReplayState &s, const RowEvent &e, const QVariant &startQty, const QVariant &paidUpBefore)
{
    if (const HandChange *h = e.hand) {
        switch (h->field) {
        case HandChange::Date: s.endDate = DateOrNull(h->value); break;
        case HandChange::Reading:
            s.endQty = NumberOrZero(h->value);
            s.read = true; // a 止码 set by hand counts as read
            break;
        case HandChange::Quantity: s.qty = NumberOrZero(h->value); break;
        default: s.price = NumberOrZero(h->value); break;
        }
        return false;
    }
    const ItemLine &l = *e.line;
    const bool decided = kind == ChargeKind::Metered && l.meterPlace >= 0;
    if (decided ? DecidedBackPayment(l, paidUpBefore) : IsBackPayment(kind, l, s, startQty))
        return false; // changes nothing
    if (const std::optional<QDate> end = RealDate(l.endDate)) {
        const std::optional<QDate> paidUp = RealDate(s.endDate);
        if (!paidUp || *paidUp < *end) // a paid-up date only moves forward
            s.endDate = DateText(*end);
    }
    s.endQty = NumberOr(l.endQty, s.endQty);
    s.qty = NumberOr(l.qty, s.qty);
    s.price = NumberOr(l.price, s.price);
    s.read = true;
    return true;
}

// The meter lines of one receipt standing together, each with a kept
// decision, in the order fixed at the save (back payments first: they
// change nothing).
QList<int> InKeptOrder(const QList<RowEvent> &run)
{
    QList<int> at(run.size());
    std::iota(at.begin(), at.end(), 0);
    std::stable_sort(at.begin(), at.end(),
                     [&](int i, int j) { return run[i].line->meterPlace < run[j].line->meterPlace; });
    return at;
}

} // namespace

ReplayState ReplayRowHistory(int kind, const ReplayState &setUp, const QVariant &startQty, QList<RowEvent> events,
                             QList<int> *decided)
{
    const QList<HistoryPlace> places = HistoryPlaces(events);
    QList<int> at(events.size());
    std::iota(at.begin(), at.end(), 0);
    std::stable_sort(at.begin(), at.end(), [&](int i, int j) {
        if (places[i] < places[j])
            return true;
        if (places[j] < places[i])
            return false;
        // unstamped lines (none after the upgrade) by their key
        const RowEvent &a = events[i], &b = events[j];
        return a.line && b.line && a.line->lineId < b.line->lineId;
    });
    QList<RowEvent> sorted;
    sorted.reserve(events.size());
    for (int i : std::as_const(at))
        sorted << events[i];
    if (decided)
        decided->fill(-1, events.size());
    ReplayState s = setUp;
    for (qsizetype i = 0; i < sorted.size();) {
        // a meter's lines of one receipt standing together read in the
        // meter's order: the one kept at the save, else from where the row
        // stands, whichever place each was typed on
        qsizetype end = i + 1;
        if (kind == ChargeKind::Metered && sorted[i].line)
            while (end < sorted.size() && sorted[end].line && sorted[end].line->saleId == sorted[i].line->saleId)
                ++end;
        const QList<RowEvent> run = sorted.mid(i, end - i);
        const bool kept = std::all_of(run.begin(), run.end(), [](const RowEvent &e) {
            return e.line && e.line->meterPlace >= 0;
        });
        QList<int> order(run.size());
        std::iota(order.begin(), order.end(), 0);
        if (run.size() > 1)
            order = kept ? InKeptOrder(run) : InReadingOrder(run, ReadingMet(s, startQty));
        const QVariant paidUpBefore = s.endDate;
        int moved = 0;
        for (int k : std::as_const(order)) {
            const bool moves = Apply(kind, s, run[k], startQty, paidUpBefore);
            if (decided && run[k].line)
                (*decided)[at[i + k]] = moves ? ++moved : 0;
        }
        i = end;
    }
    return s;
}

// ------------------------------------------------------------- the decision

QVariant DateOrNull(const QVariant &v) { return v.isNull() || v.toString().isEmpty() ? QVariant() : v; }

QVariant NumberOrZero(const QVariant &v) { return v.isNull() ? QVariant(0.0) : v; }

QVariant NumberOr(const QVariant &stored, const QVariant &otherwise)
{
    const std::optional<double> v = RealNumber(stored);
    return v ? QVariant(*v) : otherwise;
}

namespace {

// What a row held before the first receipt that changed it: its kept base;
// for a base kept before the bases were known, the start of the item's first
// line (no date where the row starts there); without a base, what it holds.
QVariant BaseDate(const ItemRow &r, const FirstLineStart &first)
{
    if (r.baseKnown == 1)
        return DateOrNull(r.baseDate);
    if (r.baseKnown != 0)
        return DateOrNull(r.endDate);
    if (!first.known)
        return QVariant();
    return DateOrNull(r.startDate).toString() == first.start ? QVariant() : first.paidUpTo;
}

// The quantity and price the row was set up with, where its kept base holds
// them; else (a base kept before it held them, or none yet: it is kept from
// what the row holds now) what it holds.
QVariant BaseQuantity(const ItemRow &r)
{
    return r.baseKnown == 1 && !r.baseQuantity.isNull() ? r.baseQuantity : r.qty;
}

QVariant BasePrice(const ItemRow &r)
{
    return r.baseKnown == 1 && !r.basePrice.isNull() ? r.basePrice : r.price;
}

// Whether the row's set-up quantity and price are not known: a base kept
// before the bases held them.
bool SetUpUnknown(const ItemRow &r)
{
    return r.baseHoldsSetUp && (r.baseKnown == 0 || (r.baseKnown == 1 && (r.baseQuantity.isNull() || r.basePrice.isNull())));
}

QVariant BaseReading(const ItemRow &r, const FirstLineStart &first)
{
    if (r.baseKnown == 1)
        return NumberOrZero(r.baseQty);
    if (r.baseKnown != 0 || !first.known)
        return r.endQty;
    return first.startQty;
}

// The paid-up date: the lines' latest period end, never before what the
// row held before its first receipt (a back payment leaves it there).
QVariant PaidUpDate(const LinesGive &give, const QVariant &base)
{
    if (!give.date)
        return base;
    const std::optional<QDate> before = RealDate(base);
    return before && *before > *give.date ? base : QVariant(DateText(*give.date));
}

} // namespace

FirstLineStart FirstLineOf(const QList<ItemLine> &lines, int startDays)
{
    FirstLineStart f;
    if (lines.isEmpty())
        return f;
    const ItemLine &first = lines.first();
    f.known = true;
    f.startQty = NumberOrZero(first.startQty);
    const QDate start = ParseDateText(first.startDate.toString());
    if (start.isValid()) {
        f.start = DateText(start);
        f.paidUpTo = DateText(start.addDays(-startDays));
    }
    return f;
}

namespace {

// The row's history, when it is replayed: its valid lines written after it
// was made and its changes by hand; none where it takes a line naming no row
// (such lines follow the rule of lines naming no row).
std::optional<QList<RowEvent>> RowHistory(const QList<ItemLine> &valid, const ItemRow &r)
{
    QList<RowEvent> events;
    const std::optional<QDate> start = RealDate(r.startDate);
    for (const ItemLine &l : valid) {
        if (LineOrder(l) <= r.bornAfter)
            continue; // written before the row was made
        if (l.rowId == 0) {
            if (ReadSinceRowStart(l, start))
                return std::nullopt;
            continue;
        }
        if (l.rowId == r.id)
            events.append({LineOrder(l), &l, nullptr});
    }
    for (const HandChange &h : r.hand)
        events.append({h.order, nullptr, &h});
    return events;
}

// The row's history replayed from its set-up.
RowState ReplayedRow(int kind, const ItemRow &r, const FirstLineStart &first, const QList<RowEvent> &events)
{
    const ReplayState setUp{BaseDate(r, first), BaseReading(r, first), BaseQuantity(r), BasePrice(r)};
    const ReplayState s = ReplayRowHistory(kind, setUp, r.startQty, events);
    return RowState{r.id, s.endDate, s.endQty, s.qty, s.price, s.read, s.read != r.charged};
}

// A row that follows the rule of lines naming no row keeps what the clerk
// last set by hand as its base value (the lines before no longer move it).
ItemRow WithHandValues(const ItemRow &r)
{
    ItemRow out = r;
    if (r.baseKnown != 1)
        return out;
    for (const HandChange &h : r.hand) {
        switch (h.field) {
        case HandChange::Date: out.baseDate = DateOrNull(h.value); break;
        case HandChange::Reading: out.baseQty = NumberOrZero(h.value); break;
        case HandChange::Quantity: out.baseQuantity = NumberOrZero(h.value); break;
        default: out.basePrice = NumberOrZero(h.value); break;
        }
    }
    return out;
}

} // namespace

RowState RowByItsLines(int kind, const QList<ItemLine> &valid, const ItemRow &r, bool shared,
                       const FirstLineStart &first)
{
    const QVariant base = BaseDate(r, first);
    RowStart row{r.startDate, r.startQty, shared, r.id, RealDate(base)};
    // each value from the lines saved after the row was made and after
    // the clerk last set that value by hand
    std::map<qint64, RowGive> byCut; // references into it stay valid
    const auto giveAfter = [&](qint64 setAfter) -> const RowGive & {
        const qint64 cut = std::max(r.bornAfter, setAfter);
        auto it = byCut.find(cut);
        if (it == byCut.end()) {
            row.linesAfter = cut;
            it = byCut.emplace(cut, WhatTheLinesGiveTheRow(valid, kind, row)).first;
        }
        return it->second;
    };
    const RowGive &dated = giveAfter(r.dateSetAfter);
    const RowGive &read = giveAfter(r.readingSetAfter);
    const ItemLine *qtyLine = RowChargeLine(giveAfter(r.qtySetAfter), row);
    const ItemLine *priceLine = RowChargeLine(giveAfter(r.priceSetAfter), row);
    return RowState{r.id, PaidUpDate(dated, base),
                    read.reading ? QVariant(*read.reading) : BaseReading(r, first),
                    qtyLine ? NumberOr(qtyLine->qty, BaseQuantity(r)) : BaseQuantity(r),
                    priceLine ? NumberOr(priceLine->price, BasePrice(r)) : BasePrice(r), read.charged,
                    read.charged != r.charged};
}

ItemDecision DecideItemRowsBy(int kind, const QList<ItemLine> &lines, const QList<ItemRow> &rows, int startDays,
                              const RowOfLines &rowOfLines)
{
    ItemDecision d;
    QList<ItemLine> valid;
    for (const ItemLine &l : lines)
        if (l.valid)
            valid << l;
    if (rows.isEmpty()) {
        // a row the house does not hold: only from lines that name none
        QList<ItemLine> unnamed;
        for (const ItemLine &l : std::as_const(valid))
            if (l.rowId == 0)
                unnamed << l;
        if (unnamed.isEmpty())
            return d;
        const LinesGive give = WhatTheLinesGive(unnamed, kind);
        const ItemLine &line = give.chargeLine ? *give.chargeLine : unnamed.last();
        d.newRow = NewRowState{RealDate(line.startDate) ? DateOrNull(line.startDate) : QVariant(),
                               give.date ? QVariant(DateText(*give.date)) : QVariant(),
                               NumberOr(line.startQty, 0.0),
                               give.reading ? QVariant(*give.reading) : QVariant(0.0),
                               NumberOr(line.qty, 0.0),
                               NumberOr(line.price, 0.0)};
        return d;
    }
    const FirstLineStart first = FirstLineOf(lines, startDays);
    if (valid.isEmpty()) {
        for (const ItemRow &r : rows) {
            if (!r.hand.isEmpty()) { // the set-up, then the clerk's changes
                RowState kept = ReplayedRow(kind, r, first, *RowHistory(valid, r));
                kept.keepsBase = true;
                d.rows << kept;
                continue;
            }
            RowState back;
            if (r.baseKnown == 1) // the kept values as they stand
                back = RowState{r.id, r.baseDate, r.baseQty, BaseQuantity(r), BasePrice(r)};
            else if (r.baseKnown == 0)
                back = RowState{r.id, BaseDate(r, first), first.known ? first.startQty : r.startQty, r.qty, r.price};
            else
                continue;
            back.setUpUnknown = SetUpUnknown(r);
            d.rows << back;
        }
        d.forgetBases = true;
        return d;
    }
    d.keepBases = true;
    const bool shared = rows.size() > 1;
    for (const ItemRow &r : rows)
        d.rows << rowOfLines(kind, valid, r, shared, first);
    return d;
}

ItemDecision DecideItemRows(int kind, const QList<ItemLine> &lines, const QList<ItemRow> &rows, int startDays)
{
    return DecideItemRowsBy(kind, lines, rows, startDays,
                            [](int kind, const QList<ItemLine> &valid, const ItemRow &r, bool shared,
                               const FirstLineStart &first) {
                                if (const std::optional<QList<RowEvent>> events = RowHistory(valid, r))
                                    return ReplayedRow(kind, r, first, *events);
                                return RowByItsLines(kind, valid, WithHandValues(r), shared, first);
                            });
}

QHash<qint64, int> MeterPlacesAtReplay(const QList<ItemLine> &lines, const QList<ItemRow> &rows, int startDays,
                                       qint64 guessedBelow)
{
    QHash<qint64, int> places;
    if (rows.isEmpty())
        return places;
    const FirstLineStart first = FirstLineOf(lines, startDays);
    QList<ItemLine> valid;
    QList<qint64> voided; // the voided receipts, once each
    for (const ItemLine &l : lines) {
        if (l.valid)
            valid << l;
        else if (!voided.contains(l.saleId))
            voided << l.saleId;
    }
    // the places the replay of `history` gives the lines of `saleId` (0: every line)
    const auto placesIn = [&](const QList<ItemLine> &history, const ItemRow &r, qint64 saleId) {
        const std::optional<QList<RowEvent>> events = RowHistory(history, r);
        if (!events)
            return; // the row follows the rule of lines naming no row
        const ReplayState setUp{BaseDate(r, first), BaseReading(r, first), BaseQuantity(r), BasePrice(r)};
        QList<int> decided;
        ReplayRowHistory(ChargeKind::Metered, setUp, r.startQty, *events, &decided);
        for (qsizetype i = 0; i < events->size(); ++i)
            if (const ItemLine *l = (*events)[i].line; l && (saleId == 0 || l->saleId == saleId))
                places.insert(l->lineId, decided[i]);
    };
    for (const ItemRow &r : rows) {
        placesIn(valid, r, 0);
        for (const qint64 saleId : std::as_const(voided)) {
            // the receipt as if it were valid, at its place
            QList<ItemLine> with = valid;
            for (const ItemLine &l : lines)
                if (l.saleId == saleId) {
                    with << l;
                    with.last().valid = true;
                    if (l.order == 2 * l.lineId && l.order < guessedBelow)
                        with.last().newMeter = false; // the step of 20's guess, no clerk's confirmation
                }
            placesIn(with, r, saleId);
        }
    }
    return places;
}
