/*
 * Lists, without writing, the rows of items a house holds more than once to which valid lines
 * naming no row give something. The query finds house and item pairs of charge flags 0, 1 and 4
 * held in more than one row where some billstate-0 line has no row id. For each pair, ItemOfHouse
 * loads the item and WhatTheLinesGiveTheRow is asked, row by row, what the unnamed valid lines
 * give it. Where two or more rows take from them, each such row gets a listed line showing its
 * state, its quantity and price, and those lines.
 */
#include "receipts/upgrade/unnamedlines.h"

#include "core/db/sqlconnection.h"
#include "receipts/lineamount.h"

#include <algorithm>

namespace {

// The items held in more than one row with valid lines that name no row.
const QString kSharedItemsWithUnnamedLines = QStringLiteral(
    "select g.houseid,g.chargeitemid,g.chargeflag from (select h.houseid,h.chargeitemid,c.chargeflag,count(*) n "
    "from aa_housechargeitem h inner join aa_chargeitem c on c.chargeitemid=h.chargeitemid "
    "where c.chargeflag in (0,1,4) group by h.houseid,h.chargeitemid,c.chargeflag) g where g.n>1 and exists "
    "(select 1 from ss_sale b cross join ss_saledetail a on a.saleid=b.saleid where b.houseid=g.houseid "
    "and a.chargeitemid=g.chargeitemid and b.billstate=0 and ifnull(a.housechargeitemid,0)=0) "
    "order by g.houseid,g.chargeitemid");

// A line in the office's words: a meter's readings first
// ("SK0001（100→130，2024-01-01～2024-01-31，30 × 3.2）"), another's period
// ("SK0001（2024-01-01～2024-02-29，2 × 100）").
QString LineShown(const ItemLine &l, int kind)
{
    // The no-date text is used only when both dates are missing; one missing date still shows the
    // range.
    const QString period = NoDate(l.startDate) && NoDate(l.endDate)
                               ? QStringLiteral("无日期")
                               : QStringLiteral("%1～%2").arg(DateShown(l.startDate), DateShown(l.endDate));
    const QString amount = QStringLiteral("%1 × %2").arg(NumberShown(l.qty), NumberShown(l.price));
    if (kind == ChargeKind::Metered)
        return QStringLiteral("%1（%2→%3，%4，%5）")
            .arg(l.billCode, NumberShown(l.startQty), NumberShown(l.endQty), period, amount);
    return QStringLiteral("%1（%2，%3）").arg(l.billCode, period, amount);
}

// The lines a listed row shows: all of them up to kLinesShown, else their
// count and the latest kLinesShown (the rest are the house's receipts,
// which 收据开单's 业主历史收据 opens).
constexpr qsizetype kLinesShown = 3;
QString LinesShown(const QList<ItemLine> &lines, int kind)
{
    QStringList shown;
    // The start index is clamped at 0: with 5 lines it runs 2 to 4, showing the last three; with 2
    // lines it shows both.
    for (qsizetype i = std::max<qsizetype>(0, lines.size() - kLinesShown); i < lines.size(); ++i)
        shown << LineShown(lines[i], kind);
    // Up to three lines are joined after a colon. With more, the text gives their count and the
    // last three, such as 共 5 行，最近 3 行.
    if (lines.size() <= kLinesShown)
        return QStringLiteral("：") + shown.join(QStringLiteral("、"));
    return QStringLiteral("，共 %1 行，最近 %2 行：%3（其余见 收据开单 的 业主历史收据）")
        .arg(lines.size())
        .arg(shown.size())
        .arg(shown.join(QStringLiteral("、")));
}

// The row's state in the office's words: a meter's reading, another's
// paid-up date.
QString StateInWords(const Row &r, int kind)
{
    // A meter shows its reading, adding the end date only when one is present.
    if (kind == ChargeKind::Metered)
        return NoDate(r.endDate) ? QStringLiteral("此行读数为 %1").arg(NumberShown(r.endQty))
                                 : QStringLiteral("此行读数为 %1（截止日期 %2）").arg(NumberShown(r.endQty), DateShown(r.endDate));
    return NoDate(r.endDate) ? QStringLiteral("此行没有缴费截止日期") : QStringLiteral("此行缴到 %1").arg(DateShown(r.endDate));
}

// A row counts as taking from the lines if they give it any of a date, a reading or a charge line.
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
        // The pairs are collected first and the query ends with the block, before the per-item
        // reads run on the same connection.
        SqlQuery q = conn.query(kSharedItemsWithUnnamedLines);
        while (q.next())
            shared.append({q.intValue(0), q.intValue(1), int(q.intValue(2))});
    }
    for (const Shared &s : std::as_const(shared)) {
        const ItemAtHouse item = ItemOfHouse(conn, s.house, s.item, s.kind, true);
        QList<ItemLine> unnamed;
        // Only valid lines whose rowId is 0 are kept.
        for (const ItemLine &l : item.lines)
            if (l.valid && l.rowId == 0)
                unnamed << l;
        QList<const Row *> taking;
        // Each row is tested from its own start date, its start reading and its id.
        for (const Row &r : item.rows)
            if (TakesAny(WhatTheLinesGiveTheRow(unnamed, s.kind, RowStart{r.startDate, r.startQty, true, r.id})))
                taking << &r;
        // Fewer than two taking rows means the lines can belong to one row only, so nothing is
        // listed.
        if (taking.size() < 2)
            continue; // the lines can be one row's only
        const QString lines = LinesShown(unnamed, s.kind);
        const QString check = s.kind == ChargeKind::Metered
                                  ? QStringLiteral("请核对此行的读数实际到多少，在业主资料的固定收费项目里改好此行的止码，此后即按改好的算")
                                  : QStringLiteral("请核对此行实际缴到哪一天，在业主资料的固定收费项目里改好此行的截止日期，此后即按改好的算");
        const QString house = HouseCodeOf(conn, s.house);
        // Every taking row gets the same lines text and the same count of taking rows.
        for (const Row *r : std::as_const(taking)) {
            const QString name = item.rowNameWithRemark(*r); // "停车费（第 1 行，…）": the house holds it twice
            out.list(r->id, QStringLiteral("%1 %2：%3，数量 %4、单价 %5；本户有 %6 行%7，旧版程序开的收据行没有写明"
                                           "所缴的是哪一行，按规则同时算在其中 %8 行上%9；未改动，%10")
                                .arg(house, name, StateInWords(*r, s.kind), NumberShown(r->qty), NumberShown(r->price))
                                .arg(item.rows.size())
                                .arg(item.name)
                                .arg(taking.size())
                                .arg(lines, check));
        }
    }
    return out;
}
