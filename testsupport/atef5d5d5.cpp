#include "testsupport/atef5d5d5.h"

#include "core/db/sqlconnection.h"

#include <QDir>

namespace atef5d5d5 {

const char kKeepBase[] = "insert or ignore into aa_housechargeitem_base(housechargeitemid,enddate,endqty,known) "
                         "select housechargeitemid,enddate,endqty,1 from aa_housechargeitem where houseid=? and chargeitemid=?";
const char kUpdateRow[] = "update aa_housechargeitem set enddate=?,endqty=?,qty=?,price=? where housechargeitemid=?";
const char kUpdateHouse[] = "update aa_house set yjamt=?,newchargedate=? where houseid=?";

namespace {

// Its step hook of version 14 on the office (receipts/houserepair.cpp,
// RepairHouseRowsFromReceipts with the earlier step 13 of the upgrade log's
// day): each row it set, from what it found to what it wrote (its
// statement: the paid-up date, reading, quantity and price). These are the
// statements that build ran on this folder: it returned the rows standing
// where the step of 13 put them to the values kept for them (2-104's and
// 4-101's new meters, 2-107's date set back, 4-102's correction, 4-103's
// meter set back, 4-107's 5 under the 530 a receipt after step 13 had read,
// 4-109's set-up reading 0), and set 2-108 and 2-109 from their receipts.
struct SetRow {
    qint64 row;
    const char *wasDate;
    double wasReading;
    const char *date;
    double reading, qty, price;
};
const SetRow kRowsSet[] = {
    {242, nullptr, 220, nullptr, 3, 40, 3.5},
    {271, "2024-06-30", 0, "2024-03-31", 0, 6, 100},
    {282, nullptr, 170, "2024-04-30", 190, 40, 3.5},
    {292, "2024-03-31", 110, "2024-03-31", 125, 30, 3.5},
    {512, nullptr, 520, nullptr, 5, 40, 3.5},
    {522, nullptr, 120, nullptr, 110, 40, 3.5},
    {532, nullptr, 8, nullptr, 610, 16, 3.5},
    {572, nullptr, 530, nullptr, 5, 20, 3.5},
    {592, nullptr, 120, nullptr, 0, 140, 3.5},
};

// Its upgrade log entry (core/upgrade/upgradereport.cpp), after its heading
// and the line of its backup, as it wrote it on this folder.
const char kEntryRows[] = R"(改动的行（9 行）：
2-104 水费：无 / 220 → 无 / 3（回到房屋资料里收据之后手工设定的值，第 13 版升级曾按收据 SK0105 改掉它）
2-107 物业费：2024-06-30 / 0 → 2024-03-31 / 0（回到房屋资料里收据之后手工设定的值，第 13 版升级曾按收据 SK0108 改掉它）
2-108 水费：无 / 170 → 2024-04-30 / 190（按有效收据 SK0111）
2-109 水费：2024-03-31 / 110 → 2024-03-31 / 125（按有效收据 SK0113）
4-101 水费：无 / 520 → 无 / 5（回到房屋资料里收据之后手工设定的值，第 13 版升级曾按收据 SK0141 改掉它）
4-102 水费：无 / 120 → 无 / 110（回到房屋资料里收据之后手工设定的值，第 13 版升级曾按收据 SK0142 改掉它）
4-103 水费：无 / 8 → 无 / 610（回到房屋资料里收据之后手工设定的值，第 13 版升级曾按收据 SK0144 改掉它）
4-107 水费：无 / 530 → 无 / 5（回到房屋资料里收据之后手工设定的值，第 13 版升级曾按收据 SK0155 改掉它）
4-109 水费：无 / 120 → 无 / 0（回到房屋资料里收据之后手工设定的值，第 13 版升级曾按收据 SK0154 改掉它）
请核对的行（24 行）：
1-105 物业费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0003 从 2024-01-01 / 0 开始时（2023-12-31 / 0，数量 1、单价 100）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
1-105 水费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0003 从 2023-01-01 / 500 开始时（无 / 500，数量 80、单价 3.5）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
1-105 面积管理费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0003 从 2024-01-01 / 0 开始时（2023-12-31 / 0，数量 1、单价 1.5）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
1-106 物业费：收据全部作废，此行为 2024-01-01 / 0，数量 0、单价 0，像是作废时被清空的；第一张作废收据 SK0004 从 2024-01-01 / 0 开始，请核对
1-106 水费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0004 从 2023-06-01 / 600 开始时（无 / 600，数量 40、单价 3.5）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
1-106 面积管理费：收据全部作废，此行为 2024-01-01 / 0，数量 0、单价 0，像是作废时被清空的；第一张作废收据 SK0004 从 2024-01-01 / 0 开始，请核对
2-101 物业费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0101 从 2024-03-01 / 0 开始时（2024-02-29 / 0，数量 1、单价 100）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
2-101 水费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0101 从 2023-01-01 / 300 开始时（无 / 300，数量 40、单价 3.5）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
2-101 面积管理费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0101 从 2024-03-01 / 0 开始时（2024-02-29 / 0，数量 1、单价 1.5）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
2-101 季度服务费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0101 从 2024-04-01 / 0 开始时（2024-03-31 / 0，数量 1、单价 30）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
2-102 物业费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0102 从 2024-03-01 / 0 开始时（2024-02-29 / 0，数量 1、单价 100）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
2-102 水费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0102 从 2024-01-01 / 0 开始时（无 / 0，数量 30、单价 3.5）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
2-102 面积管理费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0102 从 2024-03-01 / 0 开始时（2024-02-29 / 0，数量 1、单价 1.5）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
2-102 季度服务费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0102 从 2024-04-01 / 0 开始时（2024-03-31 / 0，数量 1、单价 30）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
2-103 物业费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0103 从 2024-01-01 / 0 开始时（2023-12-31 / 0，数量 1、单价 100）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
2-103 水费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0103 从 2023-01-01 / 50 开始时（无 / 50，数量 24、单价 3.5）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
2-103 面积管理费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0103 从 2024-01-01 / 0 开始时（2023-12-31 / 0，数量 1、单价 1.5）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
2-103 季度服务费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0103 从 2024-01-01 / 0 开始时（2023-12-31 / 0，数量 1、单价 30）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
2-105 物业费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0106 从 2024-01-01 / 0 开始时（2023-12-31 / 0，数量 1、单价 100）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
2-105 水费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0106 从 2023-01-01 / 20 开始时（无 / 20，数量 20、单价 3.5）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
2-105 面积管理费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0106 从 2024-01-01 / 0 开始时（2023-12-31 / 0，数量 1、单价 1.5）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
2-105 季度服务费：收据全部作废，第 13 版升级（2024-06-03）可能把此行改成了第一张作废收据 SK0106 从 2024-01-01 / 0 开始时（2023-12-31 / 0，数量 1、单价 30）；若此前不是这样，请对照该次升级之前的数据备份核对（此后的备份已是改过的数据）
2-106 物业费（第 2 行）：截止日期 2024-01-31 早于此行的起始日期 2024-03-01，可能是第 13 版升级所设；房屋资料保存的原值为 无 / 0，请核对
4-105 水费：此行为 无 / 120（按有效收据 SK0147），房屋资料里收据之后手工设定的值 无 / 4 可能被第 13 版升级改掉，也可能是此后作废收据时按收据重算的；未改动，请核对
)";

QVariant DateOrNull(const char *d) { return d ? QVariant(QString::fromLatin1(d)) : QVariant(); }

} // namespace

QString UpgradeTo14(SqlConnection &c, const QString &folder)
{
    for (const SetRow &r : kRowsSet) {
        const QVariant was = DateOrNull(r.wasDate);
        if (c.scalar("select count(*) from aa_housechargeitem where housechargeitemid=? and endqty=? and "
                     "ifnull(enddate,'')=ifnull(?,'')",
                     {r.row, r.wasReading, was})
                .toLongLong()
            != 1)
            throw SqlError(QStringLiteral("row %1 is not where the build of ef5d5d5 found it").arg(r.row));
        c.exec(kUpdateRow, {DateOrNull(r.date), r.reading, r.qty, r.price, r.row});
    }
    // its report (core/upgrade/upgradereport.cpp), removed once the login
    // after the upgrade showed it: its key stays taken
    c.exec("update xt_tablekey set maxkey=maxkey+1 where tablename='xt_accountset'");
    c.exec("update xt_accountset set cfgvalues='14' where cfgkey='dbver'");
    const QString backup = QDir(folder).filePath(QStringLiteral("自动备份数据/22.1_升级前备份_第13版_%1090000.zip")
                                                     .arg(QString::fromLatin1(kStep14Day).remove(u'-')));
    return QStringLiteral("%1 数据升级到第 14 版：\n升级前的数据已备份到：%2\n")
               .arg(QLatin1String(kStep14Day), QDir::toNativeSeparators(backup))
           + QString::fromUtf8(kEntryRows);
}

void WorkAfterStep14(SqlConnection &c)
{
    // its save engine: the receipt, its line, its operation log row
    // (core/save/savechangeset.cpp), then its recompute of 水费 at 4-101
    // (one row: its kept base stays, the row takes the chain's end 540 with
    // the line's quantity and price) and of the house
    const qint64 sale = c.scalar("update xt_tablekey set maxkey=maxkey+1 where tablename='ss_sale' returning maxkey").toLongLong();
    const qint64 line = c.scalar("select max(saledetailid)+1 from ss_saledetail").toLongLong();
    const QString code = QStringLiteral("SK%1").arg(sale, 4, 10, QLatin1Char('0'));
    c.exec("insert into ss_sale(saleid,billcode,billdate,op_name,houseid,skfs_name,totalamt) "
           "values(?,?,'2024-07-03','管理员',51,'现金',3745)",
           {sale, code});
    c.exec("insert into ss_saledetail(saledetailid,saleid,chargeitemid,startdate,enddate,startqty,endqty,qty,price,amt) "
           "values(?,?,2,'2023-01-01',null,5,540,1070,3.5,3745)",
           {line, sale});
    c.exec("update xt_tablekey set maxkey=? where tablename='ss_saledetail'", {line});
    const qint64 log = c.scalar("update xt_tablekey set maxkey=maxkey+1 where tablename='xt_log' returning maxkey").toLongLong();
    c.exec("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid) "
           "values('管理员','2024-07-03 09:00:00','【新增】单据',?,?,0,?)",
           {code, sale, log});
    c.exec(kKeepBase, {51, 2});
    c.exec(kUpdateRow, {QVariant(), 540.0, 1070.0, 3.5, 512});
    c.exec(kUpdateHouse, {0.0, QStringLiteral("2024-07-03"), 51});
}

} // namespace atef5d5d5
