/*
 * Defines the eight dictionary lists as one static table built on first call, with lookups by list
 * name or by table; both return pointers into that table, which live for the program's run. A
 * list's SQL condition and text length derive from its table and typeFlag.
 */
#include "charging/dictionarykinds.h"

SqlCondition DictionaryKind::condition() const
{
    // Only the two aa_remark kinds carry a flag (0 or 1), so only they select rows with
    // typeflag=?; the rest read their whole table.
    return typeFlag < 0 ? SqlCondition() : SqlCondition(QStringLiteral("typeflag=?"), {typeFlag});
}

int DictionaryKind::textLength() const
{
    return table == QLatin1String("aa_phrase") || table == QLatin1String("aa_remark") ? 255 : 50;
}

const QList<DictionaryKind> &DictionaryKinds()
{
    static const QList<DictionaryKind> kinds = {
        {QStringLiteral("物业状态"), QStringLiteral("aa_housestatus"), QStringLiteral("housestatusid"), QStringLiteral("状态")},
        {QStringLiteral("阶梯名称"), QStringLiteral("aa_step"), QStringLiteral("stepid"), QStringLiteral("名称")},
        {QStringLiteral("收费公式"), kFormulaTable, QStringLiteral("calcformulaid"), QStringLiteral("公式")},
        {QStringLiteral("收款方式"), QStringLiteral("aa_chargetype"), QStringLiteral("chargetypeid"), QStringLiteral("方式")},
        {QStringLiteral("收费区间"), QStringLiteral("aa_section"), QStringLiteral("sectionid"), QStringLiteral("区间")},
        {QStringLiteral("收据备注"), QStringLiteral("aa_remark"), QStringLiteral("remarkid"), QStringLiteral("备注"), 0},
        {QStringLiteral("收据说明"), QStringLiteral("aa_remark"), QStringLiteral("remarkid"), QStringLiteral("说明"), 1},
        {QStringLiteral("常用短信"), QStringLiteral("aa_phrase"), QStringLiteral("phraseid"), QStringLiteral("短信")},
    };
    return kinds;
}

const DictionaryKind *DictionaryKindNamed(const QString &listName)
{
    for (const DictionaryKind &k : DictionaryKinds())
        if (k.listName == listName)
            return &k;
    return nullptr;
}

const DictionaryKind *DictionaryKindOfTable(const QString &table)
{
    for (const DictionaryKind &k : DictionaryKinds())
        if (k.typeFlag < 0 && k.table.compare(table, Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}
