/*
 * Assembles a StatStatement for each of the three statistics. 单据明细统计 reads the receipt-line join
 * with columns the layout chooses. 单据汇总统计 sums amt inside a grouped subquery and selects from it.
 * 业主欠费明细统计 reads the house charge items whose end date has passed. The caption tables pair each
 * box item with its grouping column or expression, so an item's index is both its place in the box
 * and the key passed to ExpressionOf. Sources builds, once, the map from result names to select
 * items. StatStatement places fromParams before the where's params, matching the order of their
 * placeholders.
 */
#include "reports/statstatements.h"

#include "core/db/memtable.h"
#include "core/util/datetext.h"

#include <QHash>

#include <algorithm>

namespace {

// A box caption and the SQL it stands for.
struct Named {
    const char16_t *item;
    const char *expression;
};

// Captions in table order, so each index matches ExpressionOf on the same table.
QStringList ItemsOf(const Named *list, size_t n)
{
    QStringList items;
    for (size_t i = 0; i < n; ++i)
        items << QString::fromUtf16(list[i].item);
    return items;
}

template <size_t N> QString ExpressionOf(const Named (&list)[N], int index)
{
    // An index outside the table gives an empty string.
    return index >= 0 && size_t(index) < N ? QString::fromLatin1(list[index].expression) : QString();
}

// 单据明细统计: item and grouping column.
constexpr Named kDetailStats[] = {
    {u"收费编号统计", "by_chargeitemno"}, {u"收费名称统计", "by_chargeitemname"}, {u"门牌号统计", "by_houseno"},
    {u"业主姓名统计", "by_housename"},    {u"主管统计", "zg_name"},                {u"会计统计", "kj_name"},
    {u"收款人统计", "skr_name"},          {u"业务员统计", "ywy_name"},             {u"业务部门统计", "department_name"},
    {u"收款方式统计", "skfs_name"},       {u"收费区间统计", "section_name"},
};

// 单据汇总统计: item and the expression grouped and shown as by_name.
constexpr Named kTotalStats[] = {
    {u"门牌号统计", "bb.tablecode"},       {u"业主姓名统计", "bb.name"},       {u"主管统计", "aa.zg_name"},
    {u"会计统计", "aa.kj_name"},           {u"收款人统计", "aa.skr_name"},     {u"业务员统计", "aa.ywy_name"},
    {u"业务部门统计", "aa.department_name"}, {u"收款方式统计", "aa.skfs_name"}, {u"收费区间统计", "aa.section_name"},
    {u"收费编号统计", "b.tablecode"},      {u"收费名称统计", "b.name"},         {u"年月统计", "format(aa.billdate,'yyyy-mm')"},
};

// 业主欠费明细统计: item and grouping column.
constexpr Named kArrearsGroups[] = {
    {u"收费编号", "by_chargeitemno"}, {u"收费名称", "by_chargeitemname"}, {u"门牌号", "by_houseno"}};

// The same text as the 年月统计 expression; it is used for the by_date split.
const QString kMonthExpression = QStringLiteral("format(aa.billdate,'yyyy-mm')");

// The columns of a receipt line, of a receipt (those not named like a line
// column) and the joined names, with their sources.
const char *const kLineColumns[] = {"saledetailid", "saleid", "chargeitemid", "startdate", "enddate", "startqty",
                                    "endqty",       "qty",    "price",        "amt",       "d_remark"};
const char *const kDigitColumns[] = {"f1", "j1", "y1", "s1", "b1", "q1", "w1", "sw1", "bw1", "qw1", "yy1", "sy1", "by1", "qy1"};
const char *const kSaleColumns[] = {
    "billcode", "billdate", "billsource", "billtype",   "op_name",   "houseid",  "linkman",
    "phone",    "zg_name",  "kj_name",    "skr_name",   "ywy_name",  "department_name", "skfs_name",
    "section_name", "m_remark", "totalamt", "cnamt",    "billstate", "zf_name",  "zfdate",
    "printqty", "dj_smsqty", "dj_smsdate"};
// The first four come from the charge item (b) and the rest from the house (bb). Sources places
// the two groups on either side of the receipt columns.
const std::pair<const char *, const char *> kJoinedColumns[] = {
    {"by_chargeitemno", "b.tablecode"}, {"by_chargeitemname", "b.name"}, {"by_chargeflag", "b.chargeflag"},
    {"by_cycleflag", "b.cycleflag"},    {"by_houseno", "bb.tablecode"},  {"by_housename", "bb.name"},
    {"by_marea", "bb.marea"},           {"by_units", "bb.units"},        {"by_floors", "bb.floors"},
    {"by_htstartdate", "bb.htstartdate"}, {"by_htenddate", "bb.htenddate"}};

struct DetailSources {
    QStringList fields;             // every result name, in join order
    QHash<QString, QString> source; // lower-case name -> select item
};

const DetailSources &Sources()
{
    // The order is line columns, the second list, the four charge-item names, receipt columns,
    // then the house names. Example: by_houseno maps to "bb.tablecode as by_houseno" and amt maps
    // to "a.amt". Every key is lower case, so lookups through toLower match.
    static const DetailSources s = [] {
        DetailSources d;
        auto add = [&d](const char *name, const QString &item) {
            d.fields << QString::fromLatin1(name);
            d.source.insert(QString::fromLatin1(name), item);
        };
        for (const char *c : kLineColumns)
            add(c, QStringLiteral("a.") + QLatin1String(c));
        for (const char *c : kDigitColumns)
            add(c, QStringLiteral("a.") + QLatin1String(c));
        for (int i = 0; i < 4; ++i)
            add(kJoinedColumns[i].first,
                QLatin1String(kJoinedColumns[i].second) + QStringLiteral(" as ") + QLatin1String(kJoinedColumns[i].first));
        for (const char *c : kSaleColumns)
            add(c, QStringLiteral("aa.") + QLatin1String(c));
        for (size_t i = 4; i < std::size(kJoinedColumns); ++i)
            add(kJoinedColumns[i].first,
                QLatin1String(kJoinedColumns[i].second) + QStringLiteral(" as ") + QLatin1String(kJoinedColumns[i].first));
        return d;
    }();
    return s;
}

} // namespace

// --- StatStatement --------------------------------------------------------------------

QueryCounts StatStatement::load(MemTable &target) const
{
    // Loads every row with the where's SQL and the combined params.
    return OpenQueryToMemTable(target, kQueryAll, from, columns, order, 1, where.sql, params());
}

QString StatStatement::sql() const
{
    // An empty where becomes 1=1, so the text always has a where clause.
    return QStringLiteral("select ") + columns + QStringLiteral(" from ") + from + QStringLiteral(" where ") +
           (where.isEmpty() ? QStringLiteral("1=1") : where.sql) + QStringLiteral(" order by ") + order;
}

QList<QVariant> StatStatement::params() const
{
    // The from's placeholders come before the where's in the text, so their values must too.
    return fromParams + where.params;
}

// --- 单据明细统计 -------------------------------------------------------------------

QStringList SaleDetailStatItems()
{
    return ItemsOf(kDetailStats, std::size(kDetailStats));
}

QString SaleDetailStatGroupField(int statistic)
{
    return ExpressionOf(kDetailStats, statistic);
}

QStringList SaleDetailStatFields()
{
    return Sources().fields;
}

QString SaleDetailStatColumns(const QStringList &fields)
{
    const DetailSources &s = Sources();
    // saledetailid always comes first, whatever the fields. taken drops repeats without regard to
    // case, and unknown names are skipped. Example: AMT, by_houseno, amt and xyz give
    // "a.saledetailid,a.amt,bb.tablecode as by_houseno".
    QStringList items{s.source.value(QStringLiteral("saledetailid"))};
    QStringList taken{QStringLiteral("saledetailid")};
    for (const QString &f : fields) {
        const QString name = f.toLower();
        const auto it = s.source.constFind(name);
        if (it == s.source.cend() || taken.contains(name))
            continue;
        taken << name;
        items << it.value();
    }
    return items.join(u',');
}

StatStatement SaleDetailStatement(const SqlCondition &condition, const QString &columns)
{
    // No fromParams; only the condition's values are bound.
    return StatStatement{kSaleLineJoin, columns, QStringLiteral("aa.billcode,b.tablecode asc"), condition, {}};
}

// --- 单据汇总统计 -------------------------------------------------------------------

QStringList SaleTotalStatItems()
{
    return ItemsOf(kTotalStats, std::size(kTotalStats));
}

StatStatement SaleTotalStatement(int dimension, bool byMonth, const SqlCondition &condition)
{
    // The dimension is clamped: -1 becomes 0 (门牌号统计) and 20 becomes 11 (年月统计).
    const QString e = ExpressionOf(kTotalStats, std::clamp(dimension, 0, int(std::size(kTotalStats)) - 1));
    const QString m1 = byMonth ? QStringLiteral("(") + kMonthExpression + QStringLiteral(") as by_date,") : QString();
    const QString m2 = byMonth ? kMonthExpression + u',' : QString();
    StatStatement s;
    // Example: dimension 0 without a month split gives "(select bb.tablecode as by_name,sum(a.amt)
    // as amt from <join> where <condition> group by bb.tablecode) x". With the split, the month
    // expression leads both the select and the group by.
    s.from = QStringLiteral("(select ") + m1 + e + QStringLiteral(" as by_name,sum(a.amt) as amt from ") + kSaleLineJoin +
             QStringLiteral(" where ") + (condition.isEmpty() ? QStringLiteral("1=1") : condition.sql) +
             QStringLiteral(" group by ") + m2 + e + QStringLiteral(") x");
    // The condition lives inside the subquery, so its values go in fromParams and the outer where
    // stays empty.
    s.fromParams = condition.params;
    // A null sum is shown as 0.
    s.columns = QStringLiteral("IIF(x.amt is null,0,x.amt) as by_totalamt,") +
                (byMonth ? QStringLiteral("x.by_date,x.by_name") : QStringLiteral("x.by_name"));
    // With the split, the newest month comes first.
    s.order = byMonth ? QStringLiteral("by_date desc,by_name asc") : QStringLiteral("by_name asc");
    return s;
}

QString SaleTotalTitle(int dimension, bool byMonth)
{
    const QStringList items = SaleTotalStatItems();
    // A dimension out of range takes the first item's title.
    const QString item = items.value(dimension, items.first());
    return byMonth ? item + QStringLiteral("【按年月分组小计】") : item;
}

// --- 业主欠费明细统计 ---------------------------------------------------------------

SqlCondition ArrearsCondition(const ArrearsFilters &f)
{
    // Each filter counts only when it is ticked and its text is not empty. The house matches its
    // number exactly; the others go through LikeAnyOf.
    SqlCondition c(QStringLiteral("1=1"));
    if (f.houseTicked && !f.house.isEmpty())
        c = AndConditions(c, SqlCondition(QStringLiteral("b.tablecode=?"), {f.house}));
    if (f.ownerTicked && !f.owner.isEmpty())
        c = AndConditions(c, LikeAnyOf({QStringLiteral("b.name"), QStringLiteral("b.namecode"), QStringLiteral("b.linkman"),
                                        QStringLiteral("b.phone")},
                                       f.owner));
    if (f.codeTicked && !f.chargeCode.isEmpty())
        c = AndConditions(c, LikeAnyOf({QStringLiteral("d.tablecode")}, f.chargeCode));
    if (f.nameTicked && !f.chargeName.isEmpty())
        c = AndConditions(c, LikeAnyOf({QStringLiteral("d.name"), QStringLiteral("d.namecode")}, f.chargeName));
    return c;
}

StatStatement ArrearsStatement(const SqlCondition &filters, const QDate &date)
{
    StatStatement s;
    s.from = QStringLiteral("((aa_housechargeitem a left join aa_house b on a.houseid=b.houseid) left join "
                            "aa_chargeitem d on a.chargeitemid=d.chargeitemid)");
    s.columns = QStringLiteral(
        "a.*,b.tablecode as by_houseno,b.name as by_housename,b.marea as by_marea,b.floors as by_floors,"
        "b.linkman as by_linkman,b.phone as by_phone,b.newchargedate as by_newchargedate,d.tablecode as "
        "by_chargeitemno,d.name as by_chargeitemname,d.chargeflag as by_chargeflag,d.cycleflag as by_cycleflag");
    s.order = QStringLiteral("b.tablecode asc");
    // likely(): nearly every house is in use, so the planner finds a
    // 门牌号 filter's house by its number rather than walking the use flag.
    s.where = AndConditions(filters.isEmpty() ? SqlCondition(QStringLiteral("1=1")) : filters,
                            SqlCondition(QStringLiteral("likely(b.useflag=0) and a.enddate is not null and "
                                                        "(datediff('d',?,a.enddate)<0)"),
                                         {DateText(date)}));
    return s;
}

QStringList ArrearsGroupItems()
{
    // Captions in the same order as ArrearsGroupField's indexes.
    return ItemsOf(kArrearsGroups, std::size(kArrearsGroups));
}

QString ArrearsGroupField(int choice)
{
    // An index outside the table gives an empty field.
    return ExpressionOf(kArrearsGroups, choice);
}
