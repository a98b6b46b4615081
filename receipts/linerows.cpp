#include "receipts/linerows.h"

#include "charging/pickrules.h"
#include "core/db/memtable.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/datetext.h"
#include "core/util/numbertext.h"
#include "receipts/itemlines.h"
#include "receipts/lineamount.h"
#include "receipts/lineeffect.h"

namespace {

// The rows of a house, each with the reading its next line starts from as
// the house pick reads it (ContinuedReadingColumn): a line continues a row
// where the entry would start that row's next line.
const QString &RowsOfHouseSql()
{
    static const QString sql =
        QStringLiteral("select a.housechargeitemid,a.chargeitemid,a.startdate,a.enddate,a.qty,a.price,")
        + ContinuedReadingColumn()
        + QStringLiteral(",a.remark from aa_housechargeitem a where a.houseid=? order by a.housechargeitemid");
    return sql;
}

// A date as the rows store it, read as "yyyy-mm-dd" ("" none, an unreadable
// text as it stands: it continues nothing).
QString DateOf(const QString &stored)
{
    if (IsCanonicalDateText(stored))
        return stored; // read and written again it is the same text
    const QDate d = ParseDateText(stored);
    return d.isValid() ? DateText(d) : stored;
}

// The day the row's next line starts (RowNextPeriod), "" when none.
QString NextStart(const HouseRowState &r, const ImportedLineStart &line, const PeriodOffsets &offsets)
{
    return RowNextPeriod(r.paidUpTo, r.startDate, line.kind, line.cycle, r.qty, offsets).start;
}

bool Continues(const HouseRowState &r, const ImportedLineStart &line, const PeriodOffsets &offsets)
{
    if (line.kind == ChargeKind::Metered)
        return r.reading && *r.reading == line.startQty;
    return !line.startDate.isEmpty() && NextStart(r, line, offsets) == line.startDate;
}

} // namespace

bool KindKeepsRowState(int kind)
{
    return kind == ChargeKind::Periodic || kind == ChargeKind::Metered || kind == ChargeKind::SharedEnergy;
}

QHash<qint64, QList<HouseRowState>> LoadHouseRowsByItem(qint64 houseId)
{
    QHash<qint64, QList<HouseRowState>> rows;
    SqlConnection conn(gDbConnDefName);
    SqlQuery q = conn.query(RowsOfHouseSql(), {houseId});
    while (q.next()) {
        HouseRowState r;
        r.id = q.intValue(0);
        r.itemId = q.intValue(1);
        r.startDate = DateOf(q.textValue(2));
        r.paidUpTo = DateOf(q.textValue(3));
        r.qty = q.doubleValue(4);
        r.price = q.doubleValue(5);
        r.reading = RealNumber(q.value(6));
        r.remark = q.textValue(7);
        rows[r.itemId] << std::move(r);
    }
    return rows;
}

namespace {

// The columns of a line the rows are matched by.
struct LineColumns {
    int key, item, kind, name, start, end, startQty, endQty;
    explicit LineColumns(const MemTable &lines)
        : key(lines.fieldIndex(u"housechargeitemid")), item(lines.fieldIndex(u"chargeitemid")),
          kind(lines.fieldIndex(u"by_chargeflag")), name(lines.fieldIndex(u"by_chargeitemname")),
          start(lines.fieldIndex(u"startdate")), end(lines.fieldIndex(u"enddate")),
          startQty(lines.fieldIndex(u"startqty")), endQty(lines.fieldIndex(u"endqty"))
    {
    }
    bool usable() const { return key >= 0 && item >= 0; }
};

QString CellText(const MemTable &lines, int row, int col) { return col < 0 ? QString() : lines.cell(row, col).toString(); }

int KindOf(const MemTable &lines, int row, const LineColumns &c) { return c.kind >= 0 ? lines.cell(row, c.kind).toInt() : 0; }

// Whether the save writes the line.
bool Written(const MemTable &lines, int row)
{
    const MemTable::RowStatus status = lines.rowStatus(row);
    return status == MemTable::RowStatus::Inserted || status == MemTable::RowStatus::Modified;
}

// Whether a saved line's column differs from what was saved.
bool Changed(const MemTable &lines, int row, int col)
{
    return col >= 0 && lines.rowStatus(row) == MemTable::RowStatus::Modified
           && lines.valueAsLoaded(row, col) != lines.cell(row, col);
}

// Whether the house holds row `id` for any item.
bool HouseHolds(const QHash<qint64, QList<HouseRowState>> &rows, qint64 id)
{
    for (const QList<HouseRowState> &its : rows)
        for (const HouseRowState &h : its)
            if (h.id == id)
                return true;
    return false;
}

const HouseRowState *RowNamed(const QList<HouseRowState> &its, qint64 id)
{
    for (const HouseRowState &h : its)
        if (id != 0 && h.id == id)
            return &h;
    return nullptr;
}

} // namespace

QString NameLineRows(MemTable &lines, const QHash<qint64, QList<HouseRowState>> &rows, bool everyLine)
{
    const LineColumns c(lines);
    if (!c.usable())
        return {};
    for (int r = 0; r < lines.rowCount(); ++r) {
        if (!everyLine && !Written(lines, r))
            continue; // a line the save does not write keeps what it names
        const QList<HouseRowState> its = rows.value(lines.cell(r, c.item).toLongLong());
        const qint64 named = lines.cell(r, c.key).toLongLong();
        if (RowNamed(its, named))
            continue;
        if (!everyLine && lines.rowStatus(r) == MemTable::RowStatus::Modified) {
            // a saved line keeps the row it named: one the house gave up pays
            // no row; one saved before lines named their rows names none
            // until its item, period or readings change
            if (named != 0 && !HouseHolds(rows, named))
                continue;
            if (named == 0
                && !(Changed(lines, r, c.item) || Changed(lines, r, c.start) || Changed(lines, r, c.end)
                     || Changed(lines, r, c.startQty) || Changed(lines, r, c.endQty)))
                continue;
        }
        QVariant to; // none
        if (its.size() == 1) {
            to = its.first().id;
        } else if (its.size() > 1 && KindKeepsRowState(KindOf(lines, r, c))) {
            const QString itemName = CellText(lines, r, c.name);
            return QStringLiteral("收费明细：第(%1)行%2：本户有 %3 行%2，请在收费编号的下拉列表里选出所缴的那一行！")
                .arg(r + 1)
                .arg(itemName)
                .arg(its.size());
        }
        if (to.isNull() && lines.cellIsNull(r, c.key))
            continue;
        lines.setRecNo(r);
        lines.setFieldValue(c.key, to);
        lines.post();
    }
    return {};
}

namespace {

// What a line pays of its row: its period, or a meter's readings.
struct PaidSpan {
    bool known = false;
    bool readings = false;
    double from = 0, to = 0; // days since the epoch, or readings
    bool newMeter = false; // readings the clerk confirmed as a new meter's
};

// The span as a refusal names it (made only for one).
QString SpanText(const PaidSpan &s)
{
    if (s.readings)
        return QStringLiteral("读数 %1 至 %2").arg(GeneralNumberText(s.from), GeneralNumberText(s.to));
    return QStringLiteral("%1 至 %2").arg(DateText(QDate::fromJulianDay(qint64(s.from))),
                                         DateText(QDate::fromJulianDay(qint64(s.to))));
}

PaidSpan SpanOf(const LineEffect &e)
{
    if (e.metered()) {
        if (!e.reads || !(e.reads->from < e.reads->to))
            return {}; // no reading used: nothing paid twice
        const MeterReads &r = *e.reads;
        return {true, true, r.from, r.to, e.newMeter};
    }
    if (!e.start || !e.end || *e.end < *e.start)
        return {};
    return {true, false, double(e.start->toJulianDay()), double(e.end->toJulianDay())};
}

// Whether two spans of one row, `earlier` on a line before `later`, pay it
// twice: a reading both read (unless the clerk confirmed one of them as a
// new meter's: a roll-over reads none twice), or a day of both periods
// beyond the start-day convention (under start day 0 a period starts on the
// end day of the one before it: that day is the next period's, and only the
// same start, or a start before the other's end, is paid twice). Which line
// stands first decides nothing.
bool Overlap(const PaidSpan &earlier, const PaidSpan &later, int startDays)
{
    if (!earlier.known || !later.known || earlier.readings != later.readings)
        return false;
    const double from = std::max(earlier.from, later.from), to = std::min(earlier.to, later.to);
    if (earlier.readings)
        return from < to && !earlier.newMeter && !later.newMeter;
    if (startDays <= 0)
        return from < to || earlier.from == later.from;
    return from <= to;
}

} // namespace

QString RowCaptionOf(const HouseRowState &h)
{
    return h.remark.isEmpty() ? QString() : QStringLiteral("（%1）").arg(h.remark);
}

LineRowRefusal FindLineRowRefusal(const LineEffects &effects, int startDays, bool everyLineWritten)
{
    if (!effects.rowsNamed)
        return {};
    struct Paid {
        const LineEffect *line;
        PaidSpan span;
    };
    QList<Paid> paid;
    for (const LineEffect &e : effects.lines) {
        const HouseRowState *h = e.row;
        if (!h || !KindKeepsRowState(e.kind))
            continue;
        // a line written now never pays a row for a time before the row began
        const QDate began = ParseDateText(h->startDate);
        if ((everyLineWritten || e.reDated) && e.end && began.isValid() && *e.end < began)
            return {e.line, -1, e.itemName,
                    QStringLiteral("截止日期 %1 早于所缴那一行%2的起始日期 %3，此行在本行收费项目开始之前")
                        .arg(DateText(*e.end), RowCaptionOf(*h), DateText(began))};
        const PaidSpan span = SpanOf(e);
        for (const Paid &p : std::as_const(paid)) {
            if (p.line->row != h || !Overlap(p.span, span, startDays)
                || (!everyLineWritten && !p.line->saved && !e.saved))
                continue;
            return {p.line->line, e.line, e.itemName,
                    QStringLiteral("缴的是同一行%1的同一期间（%2 与 %3），一张单据不能把同一期间缴两次")
                        .arg(RowCaptionOf(*h), SpanText(p.span), SpanText(span))};
        }
        paid.append({&e, span});
    }
    return {};
}

LineRowRefusal FindLineRowRefusal(const MemTable &lines, const QHash<qint64, QList<HouseRowState>> &rows,
                                  int startDays, bool everyLineWritten)
{
    return FindLineRowRefusal(LineEffectsOf(lines, rows), startDays, everyLineWritten);
}

QString CheckLineRows(const LineEffects &effects, int startDays)
{
    const LineRowRefusal refusal = FindLineRowRefusal(effects, startDays);
    if (refusal.line < 0)
        return {};
    if (refusal.otherLine < 0)
        return QStringLiteral("收费明细：第(%1)行%2：%3，请改正日期或在收费编号的下拉列表里选出所缴的那一行！")
            .arg(refusal.line + 1)
            .arg(refusal.itemName, refusal.reason);
    return QStringLiteral("收费明细：第(%1)行和第(%2)行%3%4，请删去或改正其中一行！")
        .arg(refusal.line + 1)
        .arg(refusal.otherLine + 1)
        .arg(refusal.itemName, refusal.reason);
}

QString CheckLineRows(const MemTable &lines, const QHash<qint64, QList<HouseRowState>> &rows, int startDays)
{
    return CheckLineRows(LineEffectsOf(lines, rows), startDays);
}

std::optional<qint64> RowTheLineContinues(QList<HouseRowState> &rowsOfItem, const ImportedLineStart &line,
                                          const PeriodOffsets &offsets)
{
    QList<HouseRowState *> continued;
    for (HouseRowState &r : rowsOfItem)
        if (Continues(r, line, offsets))
            continued << &r;
    if (continued.isEmpty())
        return std::nullopt;
    HouseRowState *chosen = continued.first();
    for (HouseRowState *r : std::as_const(continued))
        if (r->price == line.price) {
            chosen = r;
            break;
        }
    // the row moves on to where the line ends
    if (line.kind == ChargeKind::Metered)
        chosen->reading = line.endQty;
    if (!line.endDate.isEmpty())
        chosen->paidUpTo = line.endDate;
    return chosen->id;
}
