#include "registry/houselist.h"

#include "core/db/joinviews.h"
#include "core/db/records.h"
#include "core/util/datetext.h"

namespace {

// The parts of the window's condition, over the columns as `prefix` names
// them ("a." for the house list, "" for the kept counts, whose tables have
// the same column names).
QStringList HouseFilterParts(HouseUseFilter use, bool category, const QString &prefix)
{
    QStringList parts;
    if (use == HouseUseFilter::InUse)
        parts << prefix + QStringLiteral("useflag=0");
    else if (use == HouseUseFilter::Stopped)
        parts << prefix + QStringLiteral("useflag=1");
    // the categories first (a few rows by their level index), then the
    // houses by their category index: the count needs no join
    if (category)
        parts << prefix +
                     QStringLiteral("housetypeid in (select housetypeid from aa_housetype where levelcode like ?)");
    return parts;
}

} // namespace

PagedSelect HouseListSelect()
{
    PagedSelect s;
    s.table = QStringLiteral("aa_house a");
    s.key = QStringLiteral("a.houseid");
    s.joins = {SelectJoin(QStringLiteral("b"), QStringLiteral("left join aa_housetype b on a.housetypeid=b.housetypeid"))};
    s.columns = gHouseViewFields;
    s.order = QStringLiteral("a.houseid asc");
    // the window's own conditions without search read the kept counts: per
    // use flag, and per category and use flag added up over the category
    // and those below it
    const QString and_ = QStringLiteral(" and ");
    for (bool category : {false, true}) {
        const QString table = category ? QStringLiteral("aa_house_typecount") : QStringLiteral("aa_house_count");
        for (HouseUseFilter use : {HouseUseFilter::All, HouseUseFilter::InUse, HouseUseFilter::Stopped}) {
            const QStringList parts = HouseFilterParts(use, category, QString());
            // a small category's page: its houses by the category index,
            // sorted, instead of the houses in key order until 30 match
            s.storedCounts.append(StoredCount{
                HouseFilterParts(use, category, QStringLiteral("a.")).join(and_),
                QStringLiteral("select ifnull(sum(cnt),0) from ") + table +
                    (parts.isEmpty() ? QString() : QStringLiteral(" where ") + parts.join(and_)),
                category ? QStringLiteral("aa_house a indexed by aa_house_type") : QString()});
        }
    }
    return s;
}

SqlCondition HouseListFilter(HouseUseFilter use, const QString &levelCode)
{
    const bool category = !levelCode.isEmpty();
    return SqlCondition(HouseFilterParts(use, category, QStringLiteral("a.")).join(QStringLiteral(" and ")),
                        category ? QList<QVariant>{levelCode + QStringLiteral("%")} : QList<QVariant>{});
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

void LoadShownHouseChargeItems(MemTable &items, qint64 houseId)
{
    OpenQueryToMemTable(items, kQueryAll, gHouseChargeItemViewFrom, gSaleDetailViewFields,
                        QStringLiteral("b.tablecode asc"), 1, QStringLiteral("a.houseid=?"), {houseId});
}
