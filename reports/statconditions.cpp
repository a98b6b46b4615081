/*
 * Turns the panel's twenty conditions into one bound condition over the receipt-line join. kDefs,
 * indexed by StatCondition, gives each condition a column and a Kind. StatPanelCondition walks the
 * ticked entries in enum order and lets AppendCondition add one " and " part per kind, so the
 * params follow the placeholders. DefaultStatPanelValues and DefaultStatCondition describe the
 * same starting state.
 */
#include "reports/statconditions.h"

#include "core/util/datetext.h"

namespace {

// How a value becomes SQL: date ranges, like, equality, the house key, or the state chosen from a
// list.
enum class Kind { BillDates, VoidDates, Like, Equal, HouseKey, BillState };

struct ConditionDef {
    const char *column;
    Kind kind;
};

// By StatCondition.
constexpr ConditionDef kDefs[kStatConditionCount] = {
    {"aa.billdate", Kind::BillDates},  {"aa.zfdate", Kind::VoidDates},     {"aa.billcode", Kind::Like},
    {"aa.op_name", Kind::Equal},       {"aa.houseid", Kind::HouseKey},     {"bb.name", Kind::Like},
    {"aa.linkman", Kind::Like},        {"aa.phone", Kind::Like},           {"aa.billstate", Kind::BillState},
    {"aa.zg_name", Kind::Equal},       {"aa.kj_name", Kind::Equal},        {"aa.skr_name", Kind::Equal},
    {"aa.ywy_name", Kind::Equal},      {"aa.department_name", Kind::Equal}, {"aa.skfs_name", Kind::Equal},
    {"aa.section_name", Kind::Equal},  {"aa.m_remark", Kind::Like},        {"b.tablecode", Kind::Like},
    {"b.name", Kind::Like},            {"a.d_remark", Kind::Like},
};

// The valid receipts (state 0) and the void ones (state 2), by the index of
// 单据状态; 全部 adds nothing.
constexpr int kStateOfChoice[] = {-1, 0, 2};

// Every part begins with " and ", so the condition must already hold a base such as "1=1". Values
// are appended in placeholder order.
void Append(SqlCondition &c, const QString &part, const QList<QVariant> &values = {})
{
    c.sql += QStringLiteral(" and ") + part;
    c.params += values;
}

void AppendCondition(SqlCondition &c, const ConditionDef &def, const StatConditionValue &v)
{
    const QString column = QString::fromLatin1(def.column);
    switch (def.kind) {
    case Kind::BillDates:
        // Both ends are inclusive and compared as DateText.
        Append(c, column + QStringLiteral(">=? and ") + column + QStringLiteral("<=?"), {DateText(v.from), DateText(v.to)});
        return;
    case Kind::VoidDates: // the end day up to its last second
        // Example: an end day D binds D+1 with "<", so the void times during D still match.
        Append(c, column + QStringLiteral(">=? and ") + column + QStringLiteral("<?"),
               {DateText(v.from), DateText(v.to.addDays(1))});
        return;
    case Kind::Like:
        // Like, Equal and HouseKey skip an empty text even when ticked. HouseKey tests the text
        // but binds the picked key.
        if (!v.text.isEmpty())
            Append(c, column + QStringLiteral(" like ?"), {u'%' + v.text + u'%'});
        return;
    case Kind::Equal:
        if (!v.text.isEmpty())
            Append(c, column + QStringLiteral("=?"), {v.text});
        return;
    case Kind::HouseKey:
        if (!v.text.isEmpty())
            Append(c, column + QStringLiteral("=?"), {v.key});
        return;
    case Kind::BillState:
        // Choice 0 (全部) and out-of-range choices add nothing. Choice 1 binds state 0 and choice 2
        // binds state 2.
        if (v.choice > 0 && v.choice < int(std::size(kStateOfChoice)))
            Append(c, column + QStringLiteral("=?"), {kStateOfChoice[v.choice]});
        return;
    }
}

} // namespace

StatPanelValues DefaultStatPanelValues(const QDate &today)
{
    StatPanelValues v;
    // The first day of today's month starts both date ranges.
    const QDate first(today.year(), today.month(), 1);
    for (StatCondition c : {kStatBillDate, kStatVoidDate}) {
        v[c].from = first;
        v[c].to = today;
    }
    v[kStatBillDate].ticked = true;
    v[kStatBillState].ticked = true;
    v[kStatBillState].choice = 1;
    return v;
}

SqlCondition DefaultStatCondition(const QDate &today)
{
    const QDate first(today.year(), today.month(), 1);
    // Gives the same test and the same params, in the same order, as StatPanelCondition on
    // DefaultStatPanelValues, without the leading 1=1.
    return SqlCondition(QStringLiteral("aa.billdate>=? and aa.billdate<=? and aa.billstate=?"),
                        {DateText(first), DateText(today), 0});
}

SqlCondition StatPanelCondition(const StatPanelValues &values)
{
    // With nothing ticked, "1=1" alone matches every line.
    SqlCondition c(QStringLiteral("1=1"));
    for (int i = 0; i < kStatConditionCount; ++i)
        if (values[size_t(i)].ticked)
            AppendCondition(c, kDefs[i], values[size_t(i)]);
    return c;
}
