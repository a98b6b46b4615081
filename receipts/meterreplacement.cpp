#include "receipts/meterreplacement.h"

#include "core/db/memtable.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/numbertext.h"
#include "receipts/housestate.h"
#include "receipts/itemlines.h"
#include "receipts/lineamount.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <optional>

namespace {

QString LineText(const MemTable &lines, int row, QStringView name)
{
    const int col = lines.fieldIndex(name);
    return col < 0 ? QString() : lines.cell(row, col).toString();
}

// Whether a saved line's value of any of `names` differs from what was saved.
bool AnyChanged(const MemTable &lines, int row, std::initializer_list<const char16_t *> names)
{
    for (const char16_t *name : names) {
        const int col = lines.fieldIndex(name);
        if (col >= 0 && lines.valueAsLoaded(row, col) != lines.cell(row, col))
            return true;
    }
    return false;
}

// Whether the save asks about a line written anew that starts below its
// row: a new line, one whose item, row or readings changed, or one the
// clerk confirmed before (rewritten, it would start a new chain again). A
// saved line only re-priced or re-dated with the same readings is, below
// its row, a back payment as before: nothing to ask.
bool AskedAbout(const MemTable &lines, int row)
{
    if (lines.rowStatus(row) == MemTable::RowStatus::Inserted
        || AnyChanged(lines, row, {u"chargeitemid", u"housechargeitemid", u"startqty", u"endqty"}))
        return true;
    const int confirmed = lines.fieldIndex(u"newmeter");
    return confirmed >= 0 && lines.valueAsLoaded(row, confirmed).toInt() != 0;
}

// A meter line of a row, as far as its readings go.
struct MeterSpan {
    int line = -1;
    MeterReads reads;
    bool usable() const { return line >= 0; }
    // both read a reading (a roll-over, to below from, reads none twice)
    bool shares(const MeterSpan &o) const
    {
        const MeterReads &a = reads, &b = o.reads;
        return a.from < a.to && b.from < b.to && std::max(a.from, b.from) < std::min(a.to, b.to);
    }
};

MeterSpan MeterSpanOf(const MemTable &lines, int row)
{
    const std::optional<double> from = RealNumber(lines.value(row, u"startqty"));
    const std::optional<double> to = RealNumber(lines.value(row, u"endqty"));
    if (!from || !to)
        return {};
    return {row, {*from, *to}};
}

const HouseRowState *RowOf(const QHash<qint64, QList<HouseRowState>> &rows, qint64 itemId, qint64 rowId)
{
    const auto its = rows.constFind(itemId);
    if (rowId == 0 || its == rows.constEnd())
        return nullptr;
    for (const HouseRowState &h : *its)
        if (h.id == rowId)
            return &h;
    return nullptr;
}

} // namespace

bool LineWrittenAnew(const MemTable &lines, int row)
{
    // the columns the triggers that stamp ss_saledetail.writtenorder watch
    switch (lines.rowStatus(row)) {
    case MemTable::RowStatus::Inserted: return true;
    case MemTable::RowStatus::Modified:
        return AnyChanged(lines, row,
                          {u"chargeitemid", u"housechargeitemid", u"startdate", u"enddate", u"startqty", u"endqty",
                           u"qty", u"price"});
    default: return false;
    }
}

QList<MeterBelow> FindMetersBelow(const MemTable &lines, const QHash<qint64, QList<HouseRowState>> &rows,
                                  bool everyLineWritten)
{
    const int item = lines.fieldIndex(u"chargeitemid"), key = lines.fieldIndex(u"housechargeitemid");
    const int kind = lines.fieldIndex(u"by_chargeflag");
    if (item < 0 || key < 0 || kind < 0)
        return {};
    // the meter lines of each row: those written anew, and all (old meter
    // lines a new one may share readings with)
    struct OfRow {
        const HouseRowState *row = nullptr;
        QList<MeterSpan> anew, all;
    };
    QList<OfRow> byRow;
    for (int r = 0; r < lines.rowCount(); ++r) {
        if (lines.cell(r, kind).toInt() != ChargeKind::Metered)
            continue;
        const HouseRowState *h = RowOf(rows, lines.cell(r, item).toLongLong(), lines.cell(r, key).toLongLong());
        const MeterSpan reading = MeterSpanOf(lines, r);
        if (!h || !reading.usable())
            continue;
        auto it = std::find_if(byRow.begin(), byRow.end(), [h](const OfRow &o) { return o.row == h; });
        if (it == byRow.end())
            it = byRow.insert(byRow.end(), OfRow{h, {}, {}});
        it->all << reading;
        if (everyLineWritten || LineWrittenAnew(lines, r))
            it->anew << reading;
    }
    QList<MeterBelow> below;
    for (const OfRow &o : std::as_const(byRow)) {
        QList<std::optional<MeterReads>> readings;
        for (const MeterSpan &m : o.anew)
            readings << m.reads;
        std::optional<double> standsAt;
        const QList<int> chain = MeterChain(o.row->reading, readings, &standsAt);
        QList<MeterSpan> left;
        for (int i = 0; i < o.anew.size(); ++i)
            if (!chain.contains(i))
                left << o.anew[i];
        for (const MeterSpan &b : std::as_const(left)) {
            if (!everyLineWritten && !AskedAbout(lines, b.line))
                continue;
            MeterBelow m;
            m.line = b.line;
            for (const MeterSpan &other : o.all)
                if (other.line != b.line && other.shares(b)
                    && std::none_of(left.begin(), left.end(), [&](const MeterSpan &l) { return l.line == other.line; }))
                    m.oldLines << other.line;
            m.itemName = LineText(lines, b.line, u"by_chargeitemname");
            m.rowCaption = RowCaptionOf(*o.row);
            m.standsAt = standsAt.value_or(b.reads.from);
            m.startQty = b.reads.from;
            m.endQty = b.reads.to;
            m.units = lines.value(b.line, u"qty");
            below << m;
        }
    }
    std::sort(below.begin(), below.end(), [](const MeterBelow &a, const MeterBelow &b) { return a.line < b.line; });
    return below;
}

QString MeterReplacedQuestion(const MeterBelow &b)
{
    const QString units = GeneralNumberText(RealNumber(b.units).value_or(b.endQty - b.startQty));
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
    return QStringLiteral("第(%1)行%2%3：起码 %4 低于这块表现在的读数 %5，导入无法确认是否换了新表；"
                          "如果换了新表，请在 收据开单 中录入此收据，保存时确认换表（或先在 业主资料 中把此行的止码改为新表的起码），"
                          "不是换表请改正起码，再导入此收据！")
        .arg(sheetRow)
        .arg(b.itemName, b.rowCaption, GeneralNumberText(b.startQty), GeneralNumberText(b.standsAt));
}

void MarkNewMeters(MemTable &lines, const QList<int> &confirmed)
{
    const int col = lines.fieldIndex(u"newmeter");
    if (col < 0)
        return;
    for (int r = 0; r < lines.rowCount(); ++r) {
        if (!LineWrittenAnew(lines, r))
            continue;
        const QVariant mark = confirmed.contains(r) ? 1 : 0;
        if (lines.cell(r, col).toInt() == mark.toInt() && !lines.cellIsNull(r, col))
            continue;
        lines.setRecNo(r);
        lines.setFieldValue(col, mark);
        lines.post();
    }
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
        for (const DecidedRow &d : DecideHouseItemRows(conn, houseId, itemId, true, settings, rewritten))
            for (HouseRowState &h : its)
                if (h.id == d.id)
                    h.reading = RealNumber(d.readingMet);
    }
}

QString SettleLineRows(MemTable &lines, qint64 houseId, qint64 saleId, bool houseChanged, int startDays,
                       const std::function<bool(const QString &question)> &ask)
{
    QHash<qint64, QList<HouseRowState>> rows = LoadHouseRowsByItem(houseId);
    if (QString refused = NameLineRows(lines, rows, houseChanged); !refused.isEmpty())
        return refused;
    if (saleId != 0 && !houseChanged) {
        SqlConnection conn(gDbConnDefName);
        ReadRowsBeforeRewrite(conn, rows, houseId, saleId, lines);
    }
    QList<int> confirmed;
    for (const MeterBelow &b : FindMetersBelow(lines, rows, houseChanged))
        if (ask && ask(MeterReplacedQuestion(b)))
            confirmed << b.line;
    MarkNewMeters(lines, confirmed);
    return CheckLineRows(lines, rows, startDays);
}
