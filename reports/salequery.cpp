/*
 * Builds the receipt query's paged select, turns a search mode and typed text into a bound
 * condition, turns a period word into a clause, and reads one receipt or its lines into a
 * MemTable. The table kModes drives both SaleSearchModes and SaleSearchCondition, so a mode's
 * index in the search box is its index in kModes. The static_assert ties that table's length to
 * kSaleSearchShowAll. Every condition built here starts with a space, and every typed value goes
 * into params rather than into the SQL text.
 */
#include "reports/salequery.h"

#include "core/db/housesearch.h"
#include "receipts/receiptlines.h"
#include "core/db/joinviews.h"
#include "core/db/periodrange.h"

PagedSelect SaleQuerySelect()
{
    return {QStringLiteral("ss_sale a"),
            QStringLiteral("a.saleid"),
            {{QStringLiteral("b"), QStringLiteral("left join aa_house b on a.houseid=b.houseid")}},
            gSaleViewFields,
            QStringLiteral("a.saleid desc")};
}

namespace {

// One search mode: the columns the text is looked for in, or the column of
// the charge item (aa_chargeitem y) that one of the receipt's lines must match.
struct SaleSearchMode {
    const char16_t *caption;
    std::initializer_list<const char *> columns;
    // When set, columns is empty and the search tests the receipt's lines through the charge item
    // instead of the receipt's own columns.
    const char *lineItemColumn = nullptr;
};

// Order is the search box's order. 显示全部 comes last with neither columns nor a line column, so with
// a text it yields no condition. Example: 按业主查询 searches b.name among the houses and a.linkman and
// a.phone on the receipt.
const SaleSearchMode kModes[] = {
    {u"模糊查询", {"a.billcode", "a.billdate", "b.tablecode", "b.name", "a.linkman", "a.phone", "a.m_remark"}},
    {u"按单据编号查询", {"a.billcode"}},
    {u"按开单日期查询", {"a.billdate"}},
    {u"按开单人查询", {"a.op_name"}},
    {u"按门牌号查询", {"b.tablecode"}},
    {u"按业主查询", {"b.name", "a.linkman", "a.phone"}},
    {u"按主管查询", {"a.zg_name"}},
    {u"按会计查询", {"a.kj_name"}},
    {u"按收款人查询", {"a.skr_name"}},
    {u"按业务员查询", {"a.ywy_name"}},
    {u"按业务部门查询", {"a.department_name"}},
    {u"按收款方式查询", {"a.skfs_name"}},
    {u"按收费区间查询", {"a.section_name"}},
    {u"按作废日期查询", {"a.zfdate"}},
    {u"按作废人查询", {"a.zf_name"}},
    {u"按单据备注查询", {"a.m_remark"}},
    {u"按收费编号查询", {}, "y.tablecode"},
    {u"按收费名称查询", {}, "y.name"},
    {u"显示全部", {}},
};
// Adding or removing a mode without moving kSaleSearchShowAll stops the build.
static_assert(std::size(kModes) == kSaleSearchShowAll + 1);

} // namespace

const QStringList &SaleSearchModes()
{
    // Built once on the first call, so the returned reference stays valid for the whole run.
    static const QStringList captions = [] {
        QStringList list;
        for (const SaleSearchMode &m : kModes)
            list << QString::fromUtf16(m.caption);
        return list;
    }();
    return captions;
}

std::optional<SqlCondition> SaleSearchCondition(int mode, const QString &text)
{
    // The empty text is tested before the range, so even an out-of-range mode gets " 1=1" here.
    if (text.isEmpty())
        return SqlCondition(QStringLiteral(" 1=1"));
    if (mode < 0 || mode >= int(std::size(kModes)))
        return std::nullopt;
    const SaleSearchMode &m = kModes[mode];
    // Example: the text A05 is bound as %A05%.
    const QString pattern = u'%' + text + u'%';
    // Line-item modes use a correlated exists over the receipt's lines (a.saleid=x.saleid) with
    // one bound pattern.
    if (m.lineItemColumn)
        return SqlCondition(QStringLiteral(" exists (select 1 from ss_saledetail x left join aa_chargeitem y on "
                                           "x.chargeitemid=y.chargeitemid where a.saleid=x.saleid and %1 like ?)")
                                .arg(QLatin1String(m.lineItemColumn)),
                            {pattern});
    if (m.columns.size() == 0)
        return std::nullopt; // 显示全部 with a text
    // The house's columns (alias b in the list) are searched once among the
    // houses (alias h, so the receipts' statements need no join), through the
    // house search index where it serves: each receipt then only tests its
    // house key instead of reading its house to test the text.
    QStringList columns;
    QStringList houseColumns;
    // Example: 模糊查询 gives h.tablecode and h.name as house columns, and a.billcode, a.billdate,
    // a.linkman, a.phone and a.m_remark as the receipt's own columns.
    for (const char *c : m.columns) {
        if (qstrncmp(c, "b.", 2) == 0)
            houseColumns << QStringLiteral("h.") + QLatin1String(c + 2);
        else
            columns << QLatin1String(c);
    }
    std::optional<SqlCondition> houses;
    if (!houseColumns.isEmpty()) {
        const SqlCondition found = HouseSearchCondition(houseColumns, text, QStringLiteral("h.houseid"));
        houses = SqlCondition(QStringLiteral(" a.houseid in (select h.houseid from aa_house h where") + found.sql +
                                  u')',
                              found.params);
    }
    // Only house columns (按门牌号查询): the house subquery alone.
    if (columns.isEmpty())
        return houses;
    // A single column gets a plain like on the pattern; several go through LikeAnyOf with the raw
    // text.
    SqlCondition own = columns.size() == 1 ? SqlCondition(u' ' + columns.first() + QStringLiteral(" like ?"), {pattern})
                                           : LikeAnyOf(columns, text);
    if (!houses)
        return own;
    // Both kinds are or'ed in one parenthesis. The house params come first because the house part
    // comes first in the text.
    return SqlCondition(QStringLiteral(" (") + houses->sql.trimmed() + QStringLiteral(" or ") + own.sql.trimmed() + u')',
                        houses->params + own.params);
}

SqlCondition SalePeriodCondition(const QString &word, const QDate &today)
{
    // The root 全部 gives an empty condition.
    if (word.isEmpty())
        return {};
    // 已作废 selects by state alone, so void receipts of every date are listed.
    if (word == u"已作废")
        return SqlCondition(QStringLiteral("a.billstate=2"));
    return QuickFilterRange(word, QStringLiteral("a.billdate"), today);
}

void ReadSaleRow(MemTable &target, qint64 saleId) { LoadReceiptHeader(target, saleId); }

void ReadSaleLines(MemTable &lines, qint64 saleId)
{
    // Bound by the receipt's key and ordered by the charge item's code.
    OpenQueryToMemTable(lines, kQueryAll, gSaleDetailViewFrom, gSaleDetailViewFields, QStringLiteral("tablecode asc"),
                        1, QStringLiteral("a.saleid=?"), {saleId});
}
