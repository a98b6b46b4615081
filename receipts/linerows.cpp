#include "receipts/linerows.h"

#include "charging/pickrules.h"
#include "core/db/memtable.h"
#include "core/db/sqlconnection.h"
#include "core/globals.h"
#include "core/util/datetext.h"
#include "receipts/itemlines.h"
#include "receipts/lineamount.h"

namespace {

// The rows of a house, each with the reading its next line starts from as
// the house pick reads it (ContinuedReadingColumn): a line continues a row
// where the entry would start that row's next line.
QString RowsOfHouseSql()
{
    return QStringLiteral("select a.housechargeitemid,a.chargeitemid,a.startdate,a.enddate,a.qty,a.price,")
           + ContinuedReadingColumn()
           + QStringLiteral(" from aa_housechargeitem a where a.houseid=? order by a.housechargeitemid");
}

// A date as the rows store it, read as "yyyy-mm-dd" ("" none, an unreadable
// text as it stands: it continues nothing).
QString DateOf(const QString &stored)
{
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
        rows[r.itemId] << r;
    }
    return rows;
}

QString NameLineRows(MemTable &lines, const QHash<qint64, QList<HouseRowState>> &rows, bool everyLine)
{
    const int key = lines.fieldIndex(u"housechargeitemid");
    const int item = lines.fieldIndex(u"chargeitemid");
    const int kind = lines.fieldIndex(u"by_chargeflag");
    const int name = lines.fieldIndex(u"by_chargeitemname");
    if (key < 0 || item < 0)
        return {};
    for (int r = 0; r < lines.rowCount(); ++r) {
        const MemTable::RowStatus status = lines.rowStatus(r);
        if (!everyLine && status != MemTable::RowStatus::Inserted && status != MemTable::RowStatus::Modified)
            continue; // a line the save does not write keeps what it names
        const QList<HouseRowState> its = rows.value(lines.cell(r, item).toLongLong());
        const qint64 named = lines.cell(r, key).toLongLong();
        bool held = false;
        for (const HouseRowState &h : its)
            held = held || (named != 0 && h.id == named);
        if (held)
            continue;
        QVariant to; // none
        if (its.size() == 1) {
            to = its.first().id;
        } else if (its.size() > 1 && KindKeepsRowState(kind >= 0 ? lines.cell(r, kind).toInt() : 0)) {
            const QString itemName = name >= 0 ? lines.cell(r, name).toString() : QString();
            return QStringLiteral("收费明细：第(%1)行%2：本户有 %3 行%2，请在收费编号的下拉列表里选出所缴的那一行！")
                .arg(r + 1)
                .arg(itemName)
                .arg(its.size());
        }
        if (to.isNull() && lines.cellIsNull(r, key))
            continue;
        lines.setRecNo(r);
        lines.setFieldValue(key, to);
        lines.post();
    }
    return {};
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
