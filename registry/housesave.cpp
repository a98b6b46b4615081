#include "registry/housesave.h"

#include "core/db/dataaccess.h"
#include "core/db/joinviews.h"
#include "core/save/savechangeset.h"
#include "core/util/datetext.h"

#include <exception>

const QStringList kHouseChargeItemKeptColumns = {QStringLiteral("sf_smsqty"), QStringLiteral("sf_smsdate"),
                                                 QStringLiteral("amt")};

namespace {

bool IsEmpty(const QVariant &v)
{
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

} // namespace

DetailChanges HouseChargeItemChanges(const MemTable &items)
{
    DetailChanges d = CollectDetailChanges(items, QStringLiteral("housechargeitemid"), kHouseChargeItemKeptColumns);
    d.table = QStringLiteral("aa_housechargeitem");
    return d;
}

ChangeSet BuildHouseChangeSet(const HouseSaveInput &in, const QString &operatorName)
{
    ChangeSet cs;
    cs.kind = ChangeSetKind::MasterData;
    cs.billFlag = BillFlag::House;
    cs.write = in.insert ? MasterWrite::Insert : MasterWrite::Update;
    cs.table = QStringLiteral("aa_house");
    cs.keyColumn = QStringLiteral("houseid");
    cs.key = in.insert ? 0 : in.houseId;
    cs.code = in.code;
    cs.scheme = 1;
    const bool codeChanged = in.insert || in.code != in.loadedCode;
    if (codeChanged)
        cs.duplicateCheck.append({QStringLiteral("tablecode"), QJsonValue(in.code)});
    for (const HouseColumn &c : in.columns) {
        if (c.column.compare(QLatin1String("tablecode"), Qt::CaseInsensitive) == 0)
            continue;
        if (in.insert ? IsEmpty(c.value) : !EditedValueDiffers(c.value, c.loaded))
            continue;
        AddJsonPair(cs, c.column, c.value);
    }
    if (in.insert) {
        AddJsonPair(cs, QStringLiteral("startdate"), DateText(in.now.date()));
    } else if (codeChanged) {
        AddJsonPair(cs, QStringLiteral("tablecode"), in.code);
    }
    AddJsonPair(cs, QStringLiteral("updatetime"), DateTimeText(in.now));
    AddJsonPair(cs, QStringLiteral("updateop"), operatorName);
    DetailChanges items = in.chargeItems;
    items.table = QStringLiteral("aa_housechargeitem");
    cs.details = {items};
    return cs;
}

HouseSaveResult SaveHouse(const HouseSaveInput &input, const OperatorSnapshot &op)
{
    HouseSaveResult out;
    try {
        const SaveReply reply = SaveChangeSet(BuildHouseChangeSet(input, op.name), op);
        out.msg = reply.msg;
        out.houseId = reply.ok() ? reply.key : 0;
        out.code = reply.code;
    } catch (const std::exception &) {
        out.msg = QStringLiteral("保存失败！");
    }
    return out;
}

void ReadSavedHouse(MemTable &saved, qint64 houseId)
{
    OpenQueryToMemTable(saved, kQueryAll, gHouseViewFrom, gHouseViewFields, QStringLiteral("a.houseid asc"), 1,
                        QStringLiteral("a.houseid=?"), {houseId});
}
