/*
 * Turns the rows the options window edits into kept values and saves them as one change set. The
 * Load functions fill two MemTables from xt_accountset and xt_billconfig. As a row is posted,
 * CheckOptionRow or CheckSchemeRow passes its fields through the Normalized rules and writes a
 * field back only when a rule changed it. SystemOptionsChangeSet then takes both tables as detail
 * tables 0 and 1, with no master write.
 */
#include "admin/systemoptions.h"
#include "core/db/dataaccess.h"

#include "core/db/memtable.h"
#include "core/db/numbering.h"

QString NormalizedOptionValue(const QString &remark, const QString &value)
{
    if (remark != kYesNoRemark)
        return value;
    // Any value of a yes/no option other than "0" or "1", the empty text included, becomes "1":
    // both "2" and "" give "1".
    return value == u"0" || value == u"1" ? value : QStringLiteral("1");
}

QString NormalizedCodeType(const QString &codetype)
{
    return kCodeTypes.contains(codetype) ? codetype : QStringLiteral("自定义");
}

QString NormalizedStartNo(const QString &startno)
{
    return kStartNumbers.contains(startno) ? startno : QStringLiteral("0001");
}

QString BuildBillCodeExample(const QString &mark, const QString &separator, const QString &codetype,
                             bool dateSeparator, const QString &startno, const QDate &date)
{
    // When the date separator is off, an empty separator is passed, so the date components run
    // together; the separator between mark, date part and start number is used either way.
    const QString datePart =
        BillCodeDatePart(NormalizedCodeType(codetype), dateSeparator ? separator : QString(), date);
    const QString start = NormalizedStartNo(startno);
    // An empty date part also drops the second separator: mark "SK", separator "-" and start
    // "0001" give "SK-0001".
    if (datePart.isEmpty())
        return mark + separator + start;
    return mark + separator + datePart + separator + start;
}

void CheckOptionRow(MemTable &options)
{
    const QString value = options.fieldText(u"cfgvalues");
    const QString kept = NormalizedOptionValue(options.fieldText(u"remark"), value);
    if (kept != value)
        options.setFieldValue(u"cfgvalues", kept);
}

void CheckSchemeRow(MemTable &schemes, const QDate &today)
{
    const QString codetype = NormalizedCodeType(schemes.fieldText(u"codetype"));
    const QString startno = NormalizedStartNo(schemes.fieldText(u"startno"));
    if (codetype != schemes.fieldText(u"codetype"))
        schemes.setFieldValue(u"codetype", codetype);
    if (startno != schemes.fieldText(u"startno"))
        schemes.setFieldValue(u"startno", startno);
    // The example is built from the normalized code type and start number held in the locals, not
    // from the row's earlier text, so it matches the values just written back.
    const QString example =
        BuildBillCodeExample(schemes.fieldText(u"billmark"), schemes.fieldText(u"separator"), codetype,
                             schemes.fieldInt(u"dateseparator") != 0, startno, today);
    if (example != schemes.fieldText(u"example"))
        schemes.setFieldValue(u"example", example);
}

ChangeSet SystemOptionsChangeSet(const MemTable &options, const MemTable &schemes)
{
    ChangeSet c;
    c.kind = ChangeSetKind::Bill;
    c.billFlag = BillFlag::Settings;
    c.write = MasterWrite::None;
    AddDetailTableToChangeSet(options, c, 0, QStringLiteral("xt_accountset"), QStringLiteral("accountsetid"));
    AddDetailTableToChangeSet(schemes, c, 1, QStringLiteral("xt_billconfig"), QStringLiteral("billconfigid"));
    return c;
}

void LoadSystemOptionRows(MemTable &rows)
{
    OpenQueryToMemTable(rows, kQueryAll, QStringLiteral("xt_accountset"), QStringLiteral("*"),
                        QStringLiteral("remark asc,cfgkey asc"), 1, QStringLiteral("typeflag=0"));
}

void LoadBillSchemeRows(MemTable &rows)
{
    OpenQueryToMemTable(rows, kQueryAll, QStringLiteral("xt_billconfig"), QStringLiteral("*"),
                        QStringLiteral("billconfigid asc"), 1, QString());
}
