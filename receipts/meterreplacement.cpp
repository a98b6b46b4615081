#include "receipts/meterreplacement.h"

#include "core/db/memtable.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/numbertext.h"
#include "receipts/housestate.h"
#include "receipts/itemlines.h"
#include "receipts/lineamount.h"

#include <QDate>
#include <QHash>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <optional>

namespace {

// A meter line of a row, as far as its readings go.
struct MeterSpan {
    int line = -1;
    MeterReads reads;
    // both read a reading (a roll-over, to below from, reads none twice)
    bool shares(const MeterSpan &o) const
    {
        const MeterReads &a = reads, &b = o.reads;
        return a.from < a.to && b.from < b.to && std::max(a.from, b.from) < std::min(a.to, b.to);
    }
};

// The meter lines of one row the save writes anew, as the row meets them.
struct RowMeterLines {
    const HouseRowState *row = nullptr;
    QList<MeterSpan> anew, all; // written anew; all (old meter lines a new one may share readings with)
    QList<int> chain;           // the lines of `anew` that move the meter, in the meter's order
    QList<MeterSpan> left;      // those starting below where the row stands
    // the lines of the chain starting above the reading they meet (readings
    // missed between), each with that reading
    QList<QPair<int, double>> jumped;
    std::optional<double> standsAfter; // where the chain leaves the row
    bool missed(int line) const
    {
        return std::any_of(jumped.begin(), jumped.end(), [&](const auto &j) { return j.first == line; });
    }
};

// Per row: the lines written anew (all of them with `everyLineWritten`) go on
// from the reading the row's history gives, in the meter's order; a dated
// line ending on or before the row's paid-up date is a back payment by its
// period (judged at the replay, nothing asked) and in neither list, where
// `byPeriod`.
QList<RowMeterLines> MeterLinesOfRows(const LineEffects &effects, bool everyLineWritten, bool byPeriod)
{
    QList<RowMeterLines> byRow;
    if (!effects.rowsNamed || !effects.kinds)
        return byRow;
    for (const LineEffect &e : effects.lines) {
        if (!e.metered() || !e.row || !e.reads)
            continue;
        auto it = std::find_if(byRow.begin(), byRow.end(), [&](const RowMeterLines &o) { return o.row == e.row; });
        if (it == byRow.end())
            it = byRow.insert(byRow.end(), RowMeterLines{e.row, {}, {}, {}, {}, {}, {}});
        const MeterSpan reading{e.line, *e.reads};
        it->all << reading;
        const std::optional<QDate> paidUp = RealDate(e.row->paidUpTo);
        if ((everyLineWritten || e.anew) && !(byPeriod && e.end && paidUp && *e.end <= *paidUp))
            it->anew << reading;
    }
    for (RowMeterLines &o : byRow) {
        QList<std::optional<MeterReads>> readings;
        for (const MeterSpan &m : std::as_const(o.anew))
            readings << m.reads;
        o.chain = MeterChain(o.row->reading, readings, &o.standsAfter);
        std::optional<double> at = o.row->reading;
        for (int i : std::as_const(o.chain)) {
            if (at && o.anew[i].reads.from != *at)
                o.jumped.append({o.anew[i].line, *at});
            at = o.anew[i].reads.to;
        }
        for (int i = 0; i < o.anew.size(); ++i)
            if (!o.chain.contains(i))
                o.left << o.anew[i];
    }
    return byRow;
}

// The question about a line of `o` off where its row stands (`at`).
MeterBelow MeterBelowOf(const LineEffect &e, const RowMeterLines &o, double at)
{
    MeterBelow m;
    m.line = e.line;
    m.itemName = e.itemName;
    m.rowCaption = RowCaptionOf(*o.row);
    m.standsAt = at;
    m.startQty = e.reads->from;
    m.endQty = e.reads->to;
    m.units = e.units;
    return m;
}

// FindMetersBelow of the rows' meter lines `byRow` (MeterLinesOfRows).
QList<MeterBelow> MetersBelowIn(const LineEffects &effects, const QList<RowMeterLines> &byRow)
{
    QList<MeterBelow> below;
    for (const RowMeterLines &o : byRow) {
        for (const MeterSpan &b : o.left) {
            MeterBelow m = MeterBelowOf(effects.lines[b.line], o, o.standsAfter.value_or(b.reads.from));
            for (const MeterSpan &other : o.all)
                if (other.line != b.line && other.shares(b)
                    && std::none_of(o.left.begin(), o.left.end(), [&](const MeterSpan &l) { return l.line == other.line; }))
                    m.oldLines << other.line;
            below << m;
        }
        for (const auto &[line, at] : o.jumped) {
            MeterBelow m = MeterBelowOf(effects.lines[line], o, at);
            m.above = true;
            below << m;
        }
    }
    std::sort(below.begin(), below.end(), [](const MeterBelow &a, const MeterBelow &b) { return a.line < b.line; });
    return below;
}

// The places KeepMeterPlaces keeps, decided into `effects` of the rows'
// meter lines `byRow` (MeterLinesOfRows): of every line written anew (all
// with `everyLineWritten`); false where the lines keep none.
bool DecideMeterPlaces(LineEffects &effects, const QList<int> &confirmed, bool everyLineWritten,
                       const QList<RowMeterLines> &byRow)
{
    if (!effects.meterPlaces || !effects.kinds)
        return false;
    // a line written anew reads after the lines of its row the receipt keeps
    QHash<QPair<qint64, qint64>, int> keptPlaces;
    for (const LineEffect &e : std::as_const(effects.lines))
        if (!everyLineWritten && !e.anew && e.metered()) {
            int &highest = keptPlaces[{e.itemId, e.rowId}];
            highest = std::max(highest, e.meterPlace);
        }
    QHash<int, int> places; // line -> its place in the meter's order of its row
    for (const RowMeterLines &o : byRow) {
        int place = keptPlaces.value({o.row->itemId, o.row->id}, 0);
        for (int i : o.chain) {
            const int line = o.anew[i].line;
            if (!o.missed(line) || confirmed.contains(line)) // readings missed: the clerk's word
                places.insert(line, ++place);
        }
        for (const MeterSpan &m : o.left)
            if (confirmed.contains(m.line)) // a new meter: read after the old one
                places.insert(m.line, ++place);
    }
    for (LineEffect &e : effects.lines)
        if (everyLineWritten || e.anew) // a line not written anew keeps what was decided
            e.meterPlace = e.metered() ? places.value(e.line, 0) : 0;
    return true;
}

// A decided line's meterplace as its cell holds it (none: not a meter line).
QVariant PlaceCell(const LineEffect &e) { return e.metered() ? QVariant(e.meterPlace) : QVariant(); }

// KeepMeterPlaces of the rows' meter lines `byRow` (MeterLinesOfRows).
void KeepMeterPlacesBy(MemTable &lines, LineEffects &effects, const QList<int> &confirmed, bool everyLineWritten,
                       const QList<RowMeterLines> &byRow)
{
    const int col = lines.fieldIndex(u"meterplace");
    if (col < 0 || !DecideMeterPlaces(effects, confirmed, everyLineWritten, byRow))
        return;
    for (const LineEffect &e : std::as_const(effects.lines)) {
        if (!everyLineWritten && !e.anew)
            continue;
        const QVariant place = PlaceCell(e);
        if (lines.cell(e.line, col) == place && lines.cellIsNull(e.line, col) == place.isNull())
            continue;
        lines.setRowValue(e.line, col, place);
    }
}

// The newmeter MarkNewMeters sets, decided into `effects`: of every line
// written anew; false where the lines keep none.
bool DecideNewMeters(LineEffects &effects, const QList<int> &confirmed)
{
    if (!effects.newMeters)
        return false;
    for (LineEffect &e : effects.lines)
        if (e.anew)
            e.newMeter = confirmed.contains(e.line);
    return true;
}

// What the save writes of the decisions of the lines written anew
// (newmeter, meterplace), for the change set to carry in place of the cells.
ValuesInPlace DecisionsInPlace(const MemTable &lines, const LineEffects &effects, bool newMeters, bool places)
{
    std::vector<int> columns;
    if (newMeters)
        columns.push_back(lines.fieldIndex(u"newmeter"));
    if (places)
        columns.push_back(lines.fieldIndex(u"meterplace"));
    ValuesInPlace in(columns, lines.rowCount());
    if (columns.empty())
        return in;
    for (const LineEffect &e : effects.lines) {
        if (!e.anew)
            continue;
        std::vector<QVariant> values;
        if (newMeters)
            values.push_back(e.newMeter ? 1 : 0);
        if (places)
            values.push_back(PlaceCell(e));
        in.set(e.line, std::move(values));
    }
    return in;
}

} // namespace

QList<MeterBelow> FindMetersBelow(const LineEffects &effects, bool everyLineWritten, bool byPeriod)
{
    return MetersBelowIn(effects, MeterLinesOfRows(effects, everyLineWritten, byPeriod));
}

QList<MeterBelow> FindMetersBelow(const MemTable &lines, const QHash<qint64, QList<HouseRowState>> &rows,
                                  bool everyLineWritten, bool byPeriod)
{
    return FindMetersBelow(LineEffectsOf(lines, rows), everyLineWritten, byPeriod);
}

void KeepMeterPlaces(MemTable &lines, LineEffects &effects, const QList<int> &confirmed, bool everyLineWritten,
                     bool byPeriod)
{
    KeepMeterPlacesBy(lines, effects, confirmed, everyLineWritten, MeterLinesOfRows(effects, everyLineWritten, byPeriod));
}

void KeepMeterPlaces(MemTable &lines, const QHash<qint64, QList<HouseRowState>> &rows, const QList<int> &confirmed,
                     bool everyLineWritten, bool byPeriod)
{
    LineEffects effects = LineEffectsOf(lines, rows);
    KeepMeterPlaces(lines, effects, confirmed, everyLineWritten, byPeriod);
}

QString MeterReplacedQuestion(const MeterBelow &b)
{
    const QString units = GeneralNumberText(RealNumber(b.units).value_or(b.endQty - b.startQty));
    if (b.above)
        return QStringLiteral("收费明细：第(%1)行%2%3：起码 %4 高于这块表现在的读数 %5，%5 至 %4 的读数不收，此行用量 %6。\n"
                              "是否换了新表？\n"
                              "选“是”：中间的读数不收，此行接着收（%4 至 %7），以后从 %7 接着收；\n"
                              "选“否”：此行按补缴保存，不改变这块表的读数（仍为 %5）。")
            .arg(b.line + 1)
            .arg(b.itemName, b.rowCaption, GeneralNumberText(b.startQty), GeneralNumberText(b.standsAt), units,
                 GeneralNumberText(b.endQty));
    if (b.oldLines.isEmpty())
        return QStringLiteral("收费明细：第(%1)行%2%3：起码 %4 低于这块表现在的读数 %5，此行用量 %6。\n"
                              "是否换了新表？\n"
                              "选“是”：此行是新表的读数（%4 至 %7），以后从 %7 接着收；\n"
                              "选“否”：此行按补缴保存，不改变这块表的读数（仍为 %5）。")
            .arg(b.line + 1)
            .arg(b.itemName, b.rowCaption, GeneralNumberText(b.startQty), GeneralNumberText(b.standsAt), units, GeneralNumberText(b.endQty));
    const int old = b.oldLines.first();
    return QStringLiteral("收费明细：第(%1)行和第(%2)行%3%4缴了同一段读数：这块表读到 %5，第(%2)行起码 %6 低于它，"
                          "此行用量 %7。\n"
                          "是否换了新表？\n"
                          "选“是”：第(%1)行是旧表，第(%2)行是新表（%6 至 %8），以后从 %8 接着收；\n"
                          "选“否”：一张单据不能把同一段读数缴两次，不保存，请删去或改正其中一行。")
        .arg(old + 1)
        .arg(b.line + 1)
        .arg(b.itemName, b.rowCaption, GeneralNumberText(b.standsAt), GeneralNumberText(b.startQty), units, GeneralNumberText(b.endQty));
}

QString MeterBelowImportRefusal(const MeterBelow &b, int sheetRow)
{
    if (b.above)
        return QStringLiteral("第(%1)行%2%3：起码 %4 高于这块表现在的读数 %5（%5 至 %4 的读数不收），导入无法确认；"
                              "请在 收据开单 中录入此收据，保存时确认，或改正起码，再导入此收据！")
            .arg(sheetRow)
            .arg(b.itemName, b.rowCaption, GeneralNumberText(b.startQty), GeneralNumberText(b.standsAt));
    return QStringLiteral("第(%1)行%2%3：起码 %4 低于这块表现在的读数 %5，导入无法确认是否换了新表；"
                          "如果换了新表，请在 收据开单 中录入此收据，保存时确认换表（或先在 业主资料 中把此行的止码改为新表的起码），"
                          "不是换表请改正起码，再导入此收据！")
        .arg(sheetRow)
        .arg(b.itemName, b.rowCaption, GeneralNumberText(b.startQty), GeneralNumberText(b.standsAt));
}

void MarkNewMeters(MemTable &lines, LineEffects &effects, const QList<int> &confirmed)
{
    const int col = lines.fieldIndex(u"newmeter");
    if (col < 0 || !DecideNewMeters(effects, confirmed))
        return;
    for (const LineEffect &e : std::as_const(effects.lines)) {
        const int r = e.line;
        if (!e.anew)
            continue;
        const QVariant mark = e.newMeter ? 1 : 0;
        if (lines.cell(r, col).toInt() == mark.toInt() && !lines.cellIsNull(r, col))
            continue;
        lines.setRowValue(r, col, mark);
    }
}

void MarkNewMeters(MemTable &lines, const QList<int> &confirmed)
{
    LineEffects effects = LineEffectsOf(lines, {});
    MarkNewMeters(lines, effects, confirmed);
}

void ReadRowsBeforeRewrite(SqlConnection &conn, QHash<qint64, QList<HouseRowState>> &rows, qint64 houseId,
                           qint64 saleId, const MemTable &lines)
{
    const int item = lines.fieldIndex(u"chargeitemid"), kind = lines.fieldIndex(u"by_chargeflag");
    const int id = lines.fieldIndex(u"saledetailid");
    if (saleId == 0 || item < 0 || kind < 0 || id < 0)
        return;
    QSet<qint64> kept, items;
    for (int r = 0; r < lines.rowCount(); ++r) {
        if (!LineWrittenAnew(lines, r))
            kept << lines.cell(r, id).toLongLong();
        else if (lines.cell(r, kind).toInt() == ChargeKind::Metered)
            items << lines.cell(r, item).toLongLong();
    }
    const auto rewritten = [&](const ItemLine &l) { return l.saleId == saleId && !kept.contains(l.lineId); };
    const HouseStateSettings settings = CurrentHouseStateSettings();
    for (const qint64 itemId : std::as_const(items)) {
        QList<HouseRowState> &its = rows[itemId];
        for (const DecidedRow &d : DecideHouseItemRows(conn, houseId, itemId, kTodaysRule, settings, rewritten))
            for (HouseRowState &h : its)
                if (h.id == d.id) {
                    h.reading = RealNumber(d.readingMet);
                    h.paidUpTo = DateOrNull(d.endDate).toString();
                }
    }
}

QString SettleLineRows(MemTable &lines, qint64 houseId, qint64 saleId, bool houseChanged, int startDays,
                       const std::function<std::optional<bool>(const QString &question)> &ask,
                       std::optional<ValuesInPlace> *decisions)
{
    QHash<qint64, QList<HouseRowState>> rows = LoadHouseRowsByItem(houseId);
    if (QString refused = NameLineRows(lines, rows, houseChanged); !refused.isEmpty())
        return refused;
    if (saleId != 0 && !houseChanged) {
        SqlConnection conn(gDbConnDefName);
        ReadRowsBeforeRewrite(conn, rows, houseId, saleId, lines);
    }
    // what each line does to its row, read once: every step below asks it
    LineEffects effects = LineEffectsOf(lines, rows);
    // the rows' meter lines, read once for the question and the places
    const QList<RowMeterLines> byRow = MeterLinesOfRows(effects, houseChanged, true);
    QList<int> confirmed, newMeters;
    for (const MeterBelow &b : MetersBelowIn(effects, byRow)) {
        const std::optional<bool> yes = ask ? ask(MeterReplacedQuestion(b)) : std::optional<bool>(false);
        if (!yes)
            return kNotSaved; // withdrawn: nothing is saved
        if (*yes)
            confirmed << b.line;
        if (*yes && !b.above)
            newMeters << b.line;
    }
    if (decisions && !houseChanged) {
        const bool marks = DecideNewMeters(effects, newMeters);
        const bool places = DecideMeterPlaces(effects, confirmed, false, byRow);
        decisions->emplace(DecisionsInPlace(lines, effects, marks, places));
    } else {
        MarkNewMeters(lines, effects, newMeters);
        KeepMeterPlacesBy(lines, effects, confirmed, houseChanged, byRow);
    }
    return CheckLineRows(effects, startDays);
}
