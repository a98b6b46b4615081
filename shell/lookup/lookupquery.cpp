/*
 * Builds the parts of a lookup list select from the frame kind, table name, search text and host
 * filter: the search condition, where clause, from clause, column list and order, plus the list's
 * column captions. BuildLookupLoad combines LookupFrom, LookupSearchCondition and LookupWhere into
 * a LookupLoad, and RunLookupLoad passes that load to OpenQueryToMemTable. Table names are
 * compared case-insensitively with three known tables; any other table falls back to searching and
 * showing name and mnemonic code.
 */
#include "shell/lookup/lookupquery.h"

#include "core/db/housesearch.h"

#include <QStringList>

namespace {

// Case-insensitive, so "AA_House" matches u"aa_house".
bool SameName(const QString &a, const char16_t *b)
{
    return a.compare(QStringView(b), Qt::CaseInsensitive) == 0;
}

// The columns the search text is looked for in, besides name and mnemonic code.
QStringList ExtraSearchColumns(LookupKind kind, const QString &table)
{
    if (kind == LookupKind::OneList)
        return {};
    if (SameName(table, u"aa_house"))
        return {QStringLiteral("tablecode"), QStringLiteral("linkman"), QStringLiteral("phone"),
                QStringLiteral("remark")};
    if (SameName(table, u"aa_chargeitem"))
        return {QStringLiteral("tablecode"), QStringLiteral("remark")};
    if (SameName(table, u"aa_staff"))
        return {QStringLiteral("tablecode"), QStringLiteral("phone"), QStringLiteral("adr"), QStringLiteral("remark")};
    return {};
}

} // namespace

SqlCondition LookupSearchCondition(LookupKind kind, const QString &table, const QString &text)
{
    if (text.isEmpty())
        return SqlCondition(QStringLiteral(" 1=1"));
    QStringList columns{QStringLiteral("a.name"), QStringLiteral("a.namecode")};
    for (const QString &column : ExtraSearchColumns(kind, table))
        columns << QStringLiteral("a.") + column;
    // The two-column house search goes through HouseSearchCondition with the same column list.
    // Every other case uses LikeAnyOf over the columns; for example, OneList on any table searches
    // only a.name and a.namecode.
    if (kind == LookupKind::TwoColumn && SameName(table, u"aa_house"))
        return HouseSearchCondition(columns, text); // through the house search index
    return LikeAnyOf(columns, text);
}

SqlCondition LookupWhere(const SqlCondition &search, const QString &filter)
{
    SqlCondition where = search;
    // AllData returns the search condition unchanged, so stopped rows (useflag not 0) are listed
    // too and no host filter is appended.
    if (filter == kLookupAllData)
        return where;
    where.sql += QStringLiteral(" and a.useflag=0");
    if (!filter.isEmpty())
        where.sql += QStringLiteral(" and ") + filter;
    return where;
}

QString LookupFrom(LookupKind kind, const QString &table)
{
    // A two-column table text that holds a join is already a whole from clause with its own
    // aliases, so the " a" alias is not appended.
    if (kind == LookupKind::TwoColumn && table.contains(QStringLiteral("left join"), Qt::CaseInsensitive))
        return table;
    return table + QStringLiteral(" a");
}

LookupLoad BuildLookupLoad(LookupKind kind, const QString &table, const QString &keyField, const QString &columns,
                           const QString &filter, const QString &searchText, int pageSize, qint64 houseRows)
{
    LookupLoad load;
    load.from = LookupFrom(kind, table);
    // qMax keeps the row limit at 1 or more: a pageSize of 0 or -5 still yields "top 1 ".
    load.columns = QStringLiteral("top %1 ").arg(qMax(pageSize, 1)) + columns;
    load.order = keyField + QStringLiteral(" asc");
    load.where = LookupWhere(LookupSearchCondition(kind, table, searchText), filter);
    // For a picked house, the charge items are left-joined with that house's rows. An item the
    // house holds appears once per row, and one it lacks appears once with null h columns, where
    // hc_listprice falls back to the item's own price.
    if (houseRows > 0 && kind == LookupKind::TwoColumn && SameName(table, u"aa_chargeitem")) {
        // the house's key is a number of the program's, not a text typed
        load.from = QStringLiteral("aa_chargeitem a left join aa_housechargeitem h on h.chargeitemid=a.chargeitemid "
                                   "and h.houseid=%1")
                        .arg(houseRows);
        load.columns = QStringLiteral("top %1 a.*,h.housechargeitemid as hc_housechargeitemid,"
                                      "h.startdate as hc_startdate,h.enddate as hc_enddate,h.endqty as hc_endqty,"
                                      "h.qty as hc_qty,h.price as hc_price,h.remark as hc_remark,"
                                      "case when h.housechargeitemid is null then a.price else h.price end as hc_listprice")
                           .arg(qMax(pageSize, 1));
        // Ordering by item key, then row key, keeps the rows of one item together.
        load.order = QStringLiteral("a.chargeitemid asc,h.housechargeitemid asc");
    }
    return load;
}

void RunLookupLoad(MemTable &target, const LookupLoad &load)
{
    // kQueryNoCount runs the select without a row count, which fits the top N limit carried in the
    // column list. The where SQL and its bound params are passed separately.
    OpenQueryToMemTable(target, kQueryNoCount, load.from, load.columns, load.order, 1, load.where.sql,
                        load.where.params);
}

QList<LookupColumn> LookupListColumns(LookupKind kind, const QString &table, bool houseRows)
{
    auto col = [](const char16_t *caption, const char *field, int width) {
        return LookupColumn{QString::fromUtf16(caption), QString::fromLatin1(field), width};
    };
    // Only the two-column frame has table-specific columns; the single-list frame and unknown
    // tables get 名称 and 助记码.
    if (kind == LookupKind::TwoColumn) {
        if (SameName(table, u"aa_house"))
            return {col(u"门牌号", "tablecode", 70), col(u"业主名称", "name", 120), col(u"联系人", "linkman", 70),
                    col(u"联系电话", "phone", 120), col(u"面积", "marea", 120)};
        if (SameName(table, u"aa_chargeitem")) {
            // a row's entry shows the row's own price (an item's entry the item's)
            QList<LookupColumn> columns = {col(u"收费编号", "tablecode", 70), col(u"收费名称", "name", 120),
                                           col(u"收费类型", "chargeflag", 120), col(u"收费周期", "cycleflag", 70),
                                           houseRows ? col(u"单价", "hc_listprice", 90) : col(u"单价", "price", 120)};
            // With house rows, the price column reads hc_listprice, so each row shows its own
            // price, and four hc_ columns follow it.
            if (houseRows) // what tells two rows of one item apart
                columns << col(u"起始日期", "hc_startdate", 90) << col(u"截止日期", "hc_enddate", 90)
                        << col(u"止码", "hc_endqty", 70) << col(u"说明", "hc_remark", 100);
            return columns;
        }
        if (SameName(table, u"aa_staff"))
            return {col(u"员工编号", "tablecode", 100), col(u"员工姓名", "name", 100), col(u"助记码", "namecode", 100)};
    }
    return {col(u"名称", "name", 100), col(u"助记码", "namecode", 100)};
}

const DictionaryList *FindDictionaryList(const QString &table)
{
    return DictionaryKindOfTable(table);
}
