/*
 * Defines the texts declared in globals.h and builds the run's three connection definition names.
 * VersionText and AppTitle are derived from gVersion at each call.
 */
#include "core/globals.h"

#include "core/util/formatfloat.h"
#include "core/util/textutil.h"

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

// Empty until InitGlobalDefaults runs.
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
    // One GUID and one version text serve all three names, so they differ only in their middle
    // part.
    const QString guid = NewGuidText();
    const QString version = VersionText();
    gDbConnDefName = guid + QStringLiteral("_Pool_Clt_DBName_") + version;
    gGridCfgConnDefName = guid + QStringLiteral("_Pool_Clt_GridCfg_") + version;
    gUpdateCfgConnDefName = guid + QStringLiteral("_Pool_Clt_UpdateCfg_") + version;
}
