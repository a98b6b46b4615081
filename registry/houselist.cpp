#include "registry/houselist.h"

#include "core/db/joinviews.h"
#include "core/db/records.h"
#include "core/util/datetext.h"

PagedSelect HouseListSelect()
{
    PagedSelect s;
    s.table = QStringLiteral("aa_house a");
    s.key = QStringLiteral("a.houseid");
    s.joins = {SelectJoin(QStringLiteral("b"), QStringLiteral("left join aa_housetype b on a.housetypeid=b.housetypeid"))};
    s.columns = gHouseViewFields;
    s.order = QStringLiteral("a.houseid asc");
    // the use-flag views without category or search: the kept count
    s.storedCounts = {
        {QString(), QStringLiteral("select ifnull(sum(cnt),0) from aa_house_count")},
        {QStringLiteral("a.useflag=0"), QStringLiteral("select ifnull((select cnt from aa_house_count where useflag=0),0)")},
        {QStringLiteral("a.useflag=1"), QStringLiteral("select ifnull((select cnt from aa_house_count where useflag=1),0)")},
    };
    return s;
}

SqlCondition HouseListFilter(HouseUseFilter use, const QString &levelCode)
{
    QStringList parts;
    QList<QVariant> params;
    if (use == HouseUseFilter::InUse)
        parts << QStringLiteral("a.useflag=0");
    else if (use == HouseUseFilter::Stopped)
        parts << QStringLiteral("a.useflag=1");
    if (!levelCode.isEmpty()) {
        // the categories first (a few rows by their level index), then the
        // houses by their category index: the count needs no join
        parts << QStringLiteral("a.housetypeid in (select housetypeid from aa_housetype where levelcode like ?)");
        params << levelCode + QStringLiteral("%");
    }
    return SqlCondition(parts.join(QStringLiteral(" and ")), params);
}

HouseCellStyle HouseCellStyleFor(const QString &field, const QString &text)
{
    const QString f = field.toLower();
    if (f == QLatin1String("tablecode") || f == QLatin1String("newchargedate") || f == QLatin1String("htenddate"))
        return text.isEmpty() ? HouseCellStyle::Plain : HouseCellStyle::RedBold;
    const bool zero = text == QLatin1String("0");
    if (f == QLatin1String("yjamt"))
        return zero ? HouseCellStyle::Grey : HouseCellStyle::RedBold;
    static const QStringList greyWhenZero = {QStringLiteral("sr_smsqty"), QStringLiteral("ht_smsqty"),
                                             QStringLiteral("yz_smsqty"), QStringLiteral("marea"),
                                             QStringLiteral("floors"), QStringLiteral("units")};
    if (zero && greyWhenZero.contains(f))
        return HouseCellStyle::Grey;
    return HouseCellStyle::Plain;
}

QString PatchHouse(const HousePatch &patch, qint64 houseId, const QDateTime &now, const QString &operatorName)
{
    UpdateRecordRequest r;
    r.table = QStringLiteral("aa_house");
    r.keyColumn = QStringLiteral("houseid");
    if (patch.mode < 0) {
        r.columns << patch.field;
        r.values << patch.value;
    } else {
        r.columns << patch.textField;
        r.values << patch.text;
    }
    r.columns << QStringLiteral("updatetime") << QStringLiteral("updateop");
    r.values << DateTimeText(now) << operatorName;
    r.existence = r.where = SqlCondition(QStringLiteral("houseid=?"), {houseId});
    r.duplicate = SqlCondition(QStringLiteral("houseid=0"));
    return UpdateRecord(r);
}
