#include "core/globals.h"

#include "core/util/formatfloat.h"
#include "core/util/textutil.h"

bool gLoginOwnerless = true;
bool gUserInfoOwnerless = true;

int gCopySaleIdMaster = 0;
int gCopySaleIdDetail = 0;
int gChargeRemindHouseId = 0;
int gChargeRemindHouseChargeItemId = 0;
int gContractRemindHouseIdMaster = 0;
int gContractRemindHouseIdDetail = 0;
int gOwnerRemindHouseIdMaster = 0;
int gOwnerRemindHouseIdDetail = 0;

const QString gProductName = QStringLiteral("物业收费管理系统");
const QString gWaitTextLoading = QStringLiteral("正在加载数据，请稍候......");
const QString gWaitTextSaving = QStringLiteral("正在保存数据，请稍候......");
const QString gWaitTextDeleting = QStringLiteral("正在删除数据，请稍候......");
const QString gWaitTextGridConfig = QStringLiteral("正在配置表格，请稍候......");
const QString gWaitTextBackup = QStringLiteral("正在备份数据，请稍候......");
const QString gEmptyGridText = QStringLiteral("提示：当前没有可显示的数据！");
const QString gCopyrightShort = QStringLiteral("© PropFee");
const QString gCopyrightLine = QStringLiteral("PropFee 物业收费管理系统 · 开源软件");
const QString gOfficialUrl = QStringLiteral("https://propfee.example.org");

QString gDbConnDefName;
QString gGridCfgConnDefName;
QString gUpdateCfgConnDefName;

QString VersionText()
{
    return FormatOneDecimal(gVersion);
}

QString AppTitle()
{
    return gProductName + VersionText();
}

void InitGlobalDefaults()
{
    const QString guid = NewGuidText();
    const QString version = VersionText();
    gDbConnDefName = guid + QStringLiteral("_Pool_Clt_DBName_") + version;
    gGridCfgConnDefName = guid + QStringLiteral("_Pool_Clt_GridCfg_") + version;
    gUpdateCfgConnDefName = guid + QStringLiteral("_Pool_Clt_UpdateCfg_") + version;
}

const QStringList gChargeFlagNames = {
    QStringLiteral("周期性收费"), QStringLiteral("计量性收费"), QStringLiteral("一次性收费"),
    QStringLiteral("预收押金类"), QStringLiteral("公摊能耗类"),
};

const QStringList gCycleFlagNames = {
    QStringLiteral("天"), QStringLiteral("月"), QStringLiteral("季"),   QStringLiteral("年"),
    QStringLiteral("吨"), QStringLiteral("度"), QStringLiteral("立方"), QStringLiteral("张"),
    QStringLiteral("个"), QStringLiteral("次"), QStringLiteral("平方"), QStringLiteral("其它"),
};

const QStringList gGtFlagNames = {QStringLiteral("按户公摊"), QStringLiteral("按面积公摊")};

QString NameOfCode(const QStringList &table, int code)
{
    return (code >= 0 && code < table.size()) ? table[code] : QString();
}

const QString gChargeItemViewFrom = QStringLiteral(
    "(((aa_chargeitem a left join aa_chargeitemtype b on a.chargeitemtypeid=b.chargeitemtypeid) "
    "left join aa_calcformula c on a.calcformulaid=c.calcformulaid) "
    "left join aa_step d on a.stepid=d.stepid) ");
const QString gChargeItemViewFields =
    QStringLiteral("a.*,b.levelcode,b.name as by_chargeitemtype,c.name as by_calcformula,d.name as by_step");

const QString gHouseViewFrom = QStringLiteral("(aa_house a left join aa_housetype b on a.housetypeid=b.housetypeid)");
const QString gHouseViewFields =
    QStringLiteral("a.*,format(a.birthday,'mm-dd') as by_birthday,b.levelcode,b.name as by_housetype");

const QString gSaleDetailViewFrom = QStringLiteral(
    "((ss_saledetail a left join aa_chargeitem b on a.chargeitemid=b.chargeitemid) "
    "left join aa_calcformula c on b.calcformulaid=c.calcformulaid)");
const QString gSaleDetailViewFields = QStringLiteral(
    "a.*,b.tablecode as by_chargeitemno,b.name as by_chargeitemname,b.chargeflag as by_chargeflag,"
    "b.cycleflag as by_cycleflag,"
    "b.gtflag as by_gtflag,b.gtrate as by_gtrate,b.dfrate as by_dfrate,b.stepid as by_stepid,"
    "c.name as by_calcformula");

const QString gSaleViewFrom = QStringLiteral("(ss_sale a left join aa_house b on a.houseid=b.houseid)");
const QString gSaleViewFields = QStringLiteral(
    "a.*,b.tablecode as by_houseno,b.name as by_housename,b.marea as by_marea,b.units as by_units,"
    "b.floors as by_floors,b.housestatus_name as by_housestatus,b.yjamt as by_yjamt");
