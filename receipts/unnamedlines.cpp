/*
 * Lists, without writing anything, the rows that saved lines naming no row are counted against
 * more than once. For each item a house holds in several rows that has such valid lines, every row
 * is tested alone against all those lines. Each row that the lines would give anything is a
 * candidate. Where two or more rows qualify, each of them becomes one listed line with its state
 * and the lines involved.
 */
#include "receipts/unnamedlines.h"

#include "core/db/sqlconnection.h"

namespace {

// The items held in more than one row with valid lines that name no row.
const QString kSharedItemsWithUnnamedLines = QStringLiteral(
    "select g.houseid,g.chargeitemid,g.chargeflag from (select h.houseid,h.chargeitemid,c.chargeflag,count(*) n "
    "from aa_housechargeitem h inner join aa_chargeitem c on c.chargeitemid=h.chargeitemid "
    "where c.chargeflag in (0,1,4) group by h.houseid,h.chargeitemid,c.chargeflag) g where g.n>1 and exists "
    "(select 1 from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid where b.houseid=g.houseid "
    "and a.chargeitemid=g.chargeitemid and b.billstate=0 and ifnull(a.housechargeitemid,0)=0) "
    "order by g.houseid,g.chargeitemid");

// "SK0001（2024-01-01～2024-02-29，0→0，2 × 100）"
QString LineShown(const ItemLine &l)
{
    // "无日期" appears only when both dates are absent; with one date missing, both sides are still
    // shown through DateShown.
    const QString period = NoDate(l.startDate) && NoDate(l.endDate)
                               ? QStringLiteral("无日期")
                               : QStringLiteral("%1～%2").arg(DateShown(l.startDate), DateShown(l.endDate));
    return QStringLiteral("%1（%2，%3→%4，%5 × %6）")
        .arg(l.billCode, period, NumberShown(l.startQty), NumberShown(l.endQty), NumberShown(l.qty),
             NumberShown(l.price));
}

// A row counts as taking the lines if they give it any of a date, a reading or a charge line.
bool TakesAny(const LinesGive &give) { return give.date || give.reading || give.chargeLine; }

} // namespace

HouseRowRepair ListRowsOfUnnamedLines(SqlConnection &conn)
{
    HouseRowRepair out;
    struct Shared {
        qint64 house, item;
        int kind;
    };
    QList<Shared> shared;
    {
        // The result set is read out and closed in this block before ItemOfHouse runs its own
        // queries on the same connection.
        SqlQuery q = conn.query(kSharedItemsWithUnnamedLines);
        while (q.next())
            shared.append({q.intValue(0), q.intValue(1), int(q.intValue(2))});
    }
    for (const Shared &s : std::as_const(shared)) {
        const ItemAtHouse item = ItemOfHouse(conn, s.house, s.item, s.kind, true);
        QList<ItemLine> unnamed;
        for (const ItemLine &l : item.lines)
            if (l.valid && l.rowId == 0)
                unnamed << l;
        QList<const Row *> taking;
        for (const Row &r : item.rows)
            if (TakesAny(WhatTheLinesGiveTheRow(unnamed, s.kind, RowStart{r.startDate, r.startQty, true, r.id})))
                taking << &r;
        if (taking.size() < 2)
            continue; // the lines can be one row's only
        QStringList lines;
        for (const ItemLine &l : std::as_const(unnamed))
            lines << LineShown(l);
        const QString house = HouseCodeOf(conn, s.house);
        for (const Row *r : std::as_const(taking)) {
            QString name = item.rowName(*r); // "停车费（第 1 行）": the house holds it twice
            // The remark goes just before the closing bracket: "停车费（第 1 行）" with remark "东"
            // becomes "停车费（第 1 行，东）".
            if (!r->remark.isEmpty())
                name.insert(name.size() - 1, QStringLiteral("，") + r->remark);
            // The text names the house's total rows for the item and how many of them take the
            // lines, then joins the lines with "、".
            out.listed << QStringLiteral("%1 %2：此行为 %3，数量 %4、单价 %5；本户有 %6 行%7，第 15 版之前开的收据行没有写明"
                                         "所缴的是哪一行，按规则同时算在其中 %8 行上：%9；未改动，请核对此行实际缴到哪里，在业主资料的固定收费项目里改好此行的截止日期（止码），此后即按改好的算")
                              .arg(house, name, StateShown(r->endDate, r->endQty), NumberShown(r->qty),
                                   NumberShown(r->price))
                              .arg(item.rows.size())
                              .arg(item.name)
                              .arg(taking.size())
                              .arg(lines.join(QStringLiteral("、")));
        }
    }
    return out;
}
