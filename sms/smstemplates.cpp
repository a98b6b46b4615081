/*
 * Turns a message template into text for one origin row. OriginOf picks the query for the kind,
 * FillSmsTemplate reads the row into its result's table, and ReplacePlaceholders walks the
 * template once, asking a per-kind lookup about each <...> it meets. The lookup finds the
 * placeholder in that kind's list, takes the column named there and formats the cell with
 * SmsValueText; a placeholder it does not know stays as written. For the receipt kinds, <收费明细> is
 * expanded separately: every line of the receipt is filled into the line template (template 1),
 * and the lines are joined with 、.
 */
#include "sms/smstemplates.h"

#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "core/globals.h"
#include "core/settings/systemsettings.h"

#include <QLocale>

#include <cmath>
#include <functional>

namespace {

// A placeholder name paired with the column of the origin row that supplies it. The same name maps
// to different columns in different lists.
struct Placeholder {
    const char16_t *name;
    const char *column;
};

// The placeholders of each origin row, with the column that fills them.
constexpr Placeholder kReceipt[] = {
    {u"<门牌号>", "by_houseno"},      {u"<业主姓名>", "by_housename"},  {u"<联系人>", "linkman"},
    {u"<联系电话>", "phone"},         {u"<面积>", "by_marea"},          {u"<单元>", "by_units"},
    {u"<楼层>", "by_floors"},         {u"<物业状态>", "by_housestatus"}, {u"<押金余额>", "by_yjamt"},
    {u"<主管>", "zg_name"},           {u"<会计>", "kj_name"},           {u"<收款人>", "skr_name"},
    {u"<业务员>", "ywy_name"},        {u"<业务部门>", "department_name"}, {u"<收款方式>", "skfs_name"},
    {u"<收费区间>", "section_name"},  {u"<备注>", "m_remark"},          {u"<总金额>", "totalamt"},
    {u"<大写金额>", "cnamt"},         {u"<开单日期>", "billdate"},      {u"<单据编号>", "billcode"},
    {u"<开单人>", "op_name"},
};

// Used only for each receipt line inside <收费明细>, never on the receipt row itself.
constexpr Placeholder kReceiptLine[] = {
    {u"<收费编号>", "by_chargeitemno"}, {u"<收费名称>", "by_chargeitemname"}, {u"<起始日期>", "startdate"},
    {u"<截止日期>", "enddate"},         {u"<起码>", "startqty"},              {u"<止码>", "endqty"},
    {u"<数量>", "qty"},                 {u"<单价>", "price"},                 {u"<金额>", "amt"},
    {u"<说明>", "d_remark"},
};

constexpr Placeholder kChargeReminder[] = {
    {u"<门牌号>", "by_houseno"},         {u"<业主姓名>", "by_housename"},     {u"<联系人>", "by_linkman"},
    {u"<联系电话>", "by_phone"},         {u"<微信>", "by_wxcode"},            {u"<QQ>", "by_qq"},
    {u"<交房日期>", "by_rcvdate"},       {u"<入住日期>", "by_enterdate"},     {u"<合同起始>", "by_htstartdate"},
    {u"<合同截止>", "by_htenddate"},     {u"<最新交费>", "by_newchargedate"}, {u"<押金余额>", "by_yjamt"},
    {u"<备注>", "by_remark"},            {u"<面积>", "by_marea"},             {u"<单元>", "by_units"},
    {u"<楼层>", "by_floors"},            {u"<收费编号>", "by_chargeitemno"},  {u"<收费名称>", "by_chargeitemname"},
    {u"<起始日期>", "startdate"},        {u"<截止日期>", "enddate"},          {u"<起码>", "startqty"},
    {u"<止码>", "endqty"},               {u"<数量>", "qty"},                  {u"<单价>", "price"},
    {u"<金额>", "amt"},                  {u"<说明>", "remark"},
};

constexpr Placeholder kContract[] = {
    {u"<门牌号>", "tablecode"}, {u"<业主姓名>", "name"},       {u"<联系人>", "linkman"},  {u"<联系电话>", "phone"},
    {u"<微信>", "wxcode"},      {u"<QQ>", "qq"},               {u"<合同起始>", "htstartdate"}, {u"<合同截止>", "htenddate"},
    {u"<备注>", "remark"},      {u"<面积>", "marea"},          {u"<单元>", "units"},      {u"<楼层>", "floors"},
};

constexpr Placeholder kBirthday[] = {
    {u"<门牌号>", "tablecode"}, {u"<业主姓名>", "name"},        {u"<联系人>", "linkman"},      {u"<联系电话>", "phone"},
    {u"<微信>", "wxcode"},      {u"<QQ>", "qq"},                {u"<出生日期>", "birthday"},  {u"<今年生日>", "by_birthday"},
    {u"<备注>", "remark"},      {u"<面积>", "marea"},           {u"<单元>", "units"},          {u"<楼层>", "floors"},
};

constexpr Placeholder kOwner[] = {
    {u"<门牌号>", "tablecode"},         {u"<业主姓名>", "name"},        {u"<联系人>", "linkman"},
    {u"<联系电话>", "phone"},           {u"<微信>", "wxcode"},          {u"<QQ>", "qq"},
    {u"<交房日期>", "rcvdate"},         {u"<入住日期>", "enterdate"},   {u"<合同起始>", "htstartdate"},
    {u"<合同截止>", "htenddate"},       {u"<最新交费>", "newchargedate"}, {u"<押金余额>", "yjamt"},
    {u"<备注>", "remark"},              {u"<面积>", "marea"},           {u"<单元>", "units"},
    {u"<楼层>", "floors"},
};

const QString kLinesPlaceholder = QStringLiteral("<收费明细>");

// Where the origin row of a kind is read.
struct OriginQuery {
    QString from, columns, order, condition;
};

// Joins the charge item to its house and to its charge item definition, so a reminder can name
// both. The joined columns get the by_ aliases that kChargeReminder refers to.
const QString kChargeReminderFrom = QStringLiteral(
    "((aa_housechargeitem a left join aa_house b on a.houseid=b.houseid) "
    "left join aa_chargeitem d on a.chargeitemid=d.chargeitemid)");
const QString kChargeReminderFields = QStringLiteral(
    "a.*,b.tablecode as by_houseno,b.name as by_housename,b.marea as by_marea,b.units as by_units,"
    "b.floors as by_floors,b.linkman as by_linkman,b.phone as by_phone,b.htstartdate as by_htstartdate,"
    "b.htenddate as by_htenddate,b.newchargedate as by_newchargedate,b.wxcode as by_wxcode,b.qq as by_qq,"
    "b.yjamt as by_yjamt,b.rcvdate as by_rcvdate,b.enterdate as by_enterdate,b.remark as by_remark,"
    "d.tablecode as by_chargeitemno,d.name as by_chargeitemname,d.chargeflag as by_chargeflag,"
    "d.cycleflag as by_cycleflag");

// Kinds 1-3 read the receipt view, 5 the charge item join, 6 the bare house table, and 7 and 8 the
// house view. Kind 4 and unknown kinds have no origin, so FillSmsTemplate returns their template
// unfilled.
bool OriginOf(int kind, OriginQuery &q)
{
    switch (kind) {
    case 1:
    case 2:
    case 3: q = {gSaleViewFrom, gSaleViewFields, QStringLiteral("a.saleid desc"), QStringLiteral("a.saleid=?")}; return true;
    case 5:
        q = {kChargeReminderFrom, kChargeReminderFields, QStringLiteral("a.housechargeitemid desc"),
             QStringLiteral("a.housechargeitemid=?")};
        return true;
    case 6: q = {QStringLiteral("aa_house"), QStringLiteral("*"), QStringLiteral("houseid asc"), QStringLiteral("houseid=?")}; return true;
    case 7:
    case 8: q = {gHouseViewFrom, gHouseViewFields, QStringLiteral("a.houseid asc"), QStringLiteral("a.houseid=?")}; return true;
    default: return false;
    }
}

// The value of a placeholder of `list` on a row, formatted only when a text
// asks for it; false when the placeholder is not one of the list's or the
// row lacks its column.
template <size_t N>
bool RowValue(const MemTable &t, int row, const Placeholder (&list)[N], QStringView placeholder, QString &value)
{
    for (const Placeholder &p : list) {
        if (placeholder != QStringView(p.name))
            continue;
        // If the query did not return this column, the lookup fails and the placeholder is kept as
        // written rather than emptied.
        const int col = t.fieldIndex(QString::fromLatin1(p.column));
        if (col < 0)
            return false;
        value = SmsValueText(t.cell(row, col), t.field(col).kind);
        return true;
    }
    return false;
}

// Gives the value of a placeholder ("<门牌号>"), or false when it has none.
using PlaceholderValue = std::function<bool(QStringView placeholder, QString &value)>;

// One pass over the text: a placeholder found is replaced by its value and
// the scan goes on after it, so values are never scanned again.
QString ReplacePlaceholders(const QString &text, const PlaceholderValue &valueOf)
{
    QString out;
    out.reserve(text.size() + 64);
    QString value;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'<', i);
        if (open < 0) {
            out += QStringView(text).mid(i);
            break;
        }
        out += QStringView(text).mid(i, open - i);
        const qsizetype close = text.indexOf(u'>', open + 1);
        // A '<' with no '>' after it cannot start a placeholder, so the rest of the text is copied
        // unchanged.
        if (close < 0) {
            out += QStringView(text).mid(open);
            break;
        }
        // The candidate runs from this '<' to the first '>' after it. Example: in "a<b<门牌号>" the
        // first candidate "<b<门牌号>" is unknown, so only '<' is copied. The scan resumes one
        // character later, where "<门牌号>" is found and replaced.
        if (valueOf(QStringView(text).mid(open, close - open + 1), value)) {
            out += value;
            i = close + 1;
        } else {
            out += u'<';
            i = open + 1;
        }
    }
    return out;
}

// "<收费明细>" of a receipt: its lines filled into the line template, or
// false when it has none.
bool ReceiptLines(qint64 saleId, SqlConnection *conn, QString &detail)
{
    MemTable lines;
    const QString order = QStringLiteral("b.tablecode asc,a.saledetailid asc");
    const QString condition = QStringLiteral("a.saleid=?");
    // With the caller's connection, the lines are read inside its transaction, the same way as the
    // origin row.
    if (conn)
        OpenQueryToMemTable(*conn, lines, kQueryAll, gSaleDetailViewFrom, gSaleDetailViewFields, order, 0, condition,
                            {saleId});
    else
        OpenQueryToMemTable(lines, kQueryAll, gSaleDetailViewFrom, gSaleDetailViewFields, order, 0, condition, {saleId});
    // With no lines, the lookup rejects <收费明细>, so it stays in the text as written.
    if (!lines.isActive() || lines.isEmpty())
        return false;
    // Template 1 is the line template. An empty one gives empty lines, so only the separators
    // remain.
    const QString lineTemplate = CurrentSettings().smsTemplets.value(1);
    detail.clear();
    for (int r = 0; r < lines.rowCount(); ++r) {
        const QString line = ReplacePlaceholders(lineTemplate, [&](QStringView placeholder, QString &value) {
            return RowValue(lines, r, kReceiptLine, placeholder, value);
        });
        if (!detail.isEmpty())
            detail += u'、';
        detail += line;
    }
    return true;
}

} // namespace

QString SmsTemplateByKind(int index)
{
    // Valid indexes are 0-5; any other gives an empty template, which QueueReceiptSms treats as
    // nothing to send.
    if (index < 0 || index > 5)
        return {};
    return CurrentSettings().smsTemplets.value(index);
}

QString SmsValueText(const QVariant &value, FieldKind kind)
{
    // A null or missing value prints as empty text, whatever the field kind.
    if (!value.isValid() || value.isNull())
        return {};
    switch (kind) {
    case FieldKind::Integer: return QString::number(value.toLongLong());
    case FieldKind::Boolean: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case FieldKind::Date:
    case FieldKind::DateTime: {
        QString text = value.toString();
        // A date-time at midnight prints as its date alone: a text longer than 10 characters that
        // ends with " 00:00:00" keeps only its first 10.
        if (text.size() > 10 && text.endsWith(QLatin1String(" 00:00:00")))
            text.truncate(10);
        return text;
    }
    case FieldKind::Real: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return QString::number(d);
        // 15 significant digits, then without trailing zeros
        const int whole = std::fabs(d) < 1 ? 1 : int(std::floor(std::log10(std::fabs(d)))) + 1;
        QString text = QLocale::c().toString(d, 'f', qMax(0, 15 - whole));
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
        // -0.0, or a tiny negative value, rounds to "-0" after trimming, which is shown as 0.
        if (text == QLatin1String("-0"))
            text = QStringLiteral("0");
        return text;
    }
    case FieldKind::Blob: return {};
    case FieldKind::Text: break;
    }
    // A Text field that holds a double is formatted by the Real rules above.
    if (value.typeId() == QMetaType::Double)
        return SmsValueText(value, FieldKind::Real);
    return value.toString();
}

FilledSms FillSmsTemplate(int kind, qint64 key, const QString &tmpl, SqlConnection *conn)
{
    FilledSms result;
    result.text = tmpl;
    OriginQuery q;
    // An unknown kind or a missing origin row returns the template unchanged, with result.origin
    // as it was read.
    if (!OriginOf(kind, q))
        return result;
    if (conn)
        OpenQueryToMemTable(*conn, result.origin, kQueryAll, q.from, q.columns, q.order, 0, q.condition, {key});
    else
        OpenQueryToMemTable(result.origin, kQueryAll, q.from, q.columns, q.order, 0, q.condition, {key});
    if (!result.origin.isActive() || result.origin.isEmpty())
        return result;

    // The lookups hold origin by reference. They are used only within this call, while result
    // still owns the table.
    const MemTable &origin = result.origin;
    PlaceholderValue valueOf;
    switch (kind) {
    case 5: valueOf = [&](QStringView p, QString &v) { return RowValue(origin, 0, kChargeReminder, p, v); }; break;
    case 6: valueOf = [&](QStringView p, QString &v) { return RowValue(origin, 0, kContract, p, v); }; break;
    case 7: valueOf = [&](QStringView p, QString &v) { return RowValue(origin, 0, kBirthday, p, v); }; break;
    case 8: valueOf = [&](QStringView p, QString &v) { return RowValue(origin, 0, kOwner, p, v); }; break;
    default: {
        // the receipt's lines, read before the text is filled when it names them
        QString detail;
        // The lines are read only when the template names them, which saves a query for templates
        // without <收费明细>.
        const bool hasLines = tmpl.contains(kLinesPlaceholder) && ReceiptLines(key, conn, detail);
        valueOf = [&, hasLines, detail](QStringView p, QString &v) {
            // Any other placeholder is looked up in the receipt list. <收费明细> yields the joined
            // lines, or stays as written when the receipt has none.
            if (p != kLinesPlaceholder)
                return RowValue(origin, 0, kReceipt, p, v);
            if (hasLines)
                v = detail;
            return hasLines;
        };
        break;
    }
    }
    result.text = ReplacePlaceholders(tmpl, valueOf);
    return result;
}

void LoadPhrasesInUse(MemTable &phrases)
{
    // Only phrases with useflag 0 are loaded, sorted by name.
    OpenQueryToMemTable(phrases, kQueryAll, QStringLiteral("aa_phrase"), QStringLiteral("name"),
                        QStringLiteral("name asc"), 0, QStringLiteral("useflag=0"));
}
